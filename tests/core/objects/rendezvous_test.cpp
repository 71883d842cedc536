// Named client/server rendezvous and the notification links of connections.
#include "core/objects/rendezvous.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/dispatch_fixture.h"

namespace {

using dispatch_test::console_lines;
using dispatch_test::Line;
using dispatch_test::M;

// The message methods are plain functions without access to the fixture, so they share this one
// list. SetUp clears it, and take() empties it after each check.
std::vector<std::string> &heard() {
  static std::vector<std::string> h;
  return h;
}

// Clients chain through their own `link` field.
struct party {
  t_object ob;
  const char *name;
  party *link;
};

// Gives the connection both the next client and the address of the link that holds it. With that
// address the list can be rewritten in place, so a client can be added or removed without separate
// list nodes.
void *party_next(void *client, void ***field) {
  party *p = (party *)client;
  *field = (void **)&p->link;
  return p->link;
}

std::string name_of(void *o) { return o ? ((party *)o)->name : "none"; }

void on_newserver(party *x, party *server, void *) { heard().push_back(std::string(x->name) + " newserver " + name_of(server)); }
void on_freeserver(party *x, party *server, void *) {
  heard().push_back(std::string(x->name) + " freeserver " + name_of(server));
}
void on_ping(party *x, party *server, void *arg) {
  heard().push_back(std::string(x->name) + " ping " + name_of(server) + " " + (const char *)arg);
}

t_class *client_class() {
  static t_class *c = [] {
    t_class *k = class_new("rdv_client", nullptr, nullptr, sizeof(party), nullptr, 0);
    class_addmethod(k, M(on_newserver), "newserver", A_CANT, 0);
    class_addmethod(k, M(on_freeserver), "freeserver", A_CANT, 0);
    class_addmethod(k, M(on_ping), "ping", A_CANT, 0);
    return k;
  }();
  return c;
}

// Looks the class up before making it, since several tests ask for the same name and a class must
// be registered only once. Registration puts the name where a client's expected server class can
// be compared with it.
t_class *server_class(const char *name) {
  t_class *c = class_findbyname(gensym("nobox"), gensym(name));
  if (c) return c;
  c = class_new(name, nullptr, nullptr, sizeof(party), nullptr, 0);
  class_register(gensym("nobox"), c);
  return c;
}

class Rendezvous : public dispatch_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    heard().clear();
  }
  // Objects are freed only here, so a party that has left a name with connection_delete can still
  // be inspected or join again within the test.
  void TearDown() override {
    for (party *p : made_) object_free(p);
    made_.clear();
  }
  party *make(const char *name, t_class *c = nullptr) {
    party *p = (party *)object_alloc(c ? c : client_class());
    p->name = name;
    made_.push_back(p);
    return p;
  }
  std::vector<std::string> take() {
    std::vector<std::string> h;
    h.swap(heard());
    return h;
  }

 private:
  std::vector<party *> made_;
};

// The connection of a name is found through the symbol made of that name plus ".connect"; null
// means that no connection exists.
t_object *thing(const char *name) { return gensym(name)->s_thing; }

TEST_F(Rendezvous, AClientBeforeItsServerIsConnectedWhenTheServerAppears) {
  t_symbol *name = gensym("rdv_early");
  party *a = make("a"), *b = make("b");
  party *srv = make("srv", server_class("rdv_server"));
  // Null means joined but still waiting for a server. The first client to join already creates the
  // connection, which the check of the ".connect" symbol shows.
  EXPECT_EQ(connection_client(&a->ob, name, gensym("rdv_server"), party_next), nullptr);
  EXPECT_EQ(connection_client(&b->ob, name, gensym("rdv_server"), party_next), nullptr);
  EXPECT_NE(thing("rdv_early.connect"), nullptr);
  // The waiting clients are told in the order in which they joined.
  connection_server(&srv->ob, name);
  EXPECT_EQ(take(), (std::vector<std::string>{"a newserver srv", "b newserver srv"}));

  connection_send(&srv->ob, name, gensym("ping"), (void *)"hello");
  // Only the name's server reaches the clients.
  connection_send(&a->ob, name, gensym("ping"), (void *)"forged");
  EXPECT_EQ(take(), (std::vector<std::string>{"a ping srv hello", "b ping srv hello"}));

  // A client joining now gets the server at once and hears nothing.
  party *c = make("c");
  EXPECT_EQ(connection_client(&c->ob, name, gensym("rdv_server"), party_next), srv);
  EXPECT_TRUE(take().empty());

  // A new server: the old one leaves first.
  party *srv2 = make("srv2", server_class("rdv_server"));
  connection_server(&srv2->ob, name);
  EXPECT_EQ(take(), (std::vector<std::string>{"a freeserver srv", "b freeserver srv", "c freeserver srv",
                                              "a newserver srv2", "b newserver srv2", "c newserver srv2"}));

  // The server leaves; the clients stay joined for the next one.
  connection_delete(&srv2->ob, name);
  EXPECT_EQ(take(), (std::vector<std::string>{"a freeserver srv2", "b freeserver srv2", "c freeserver srv2"}));
  // b sits in the middle of the chain a, b, c. Removing it links a to c and clears b's own link,
  // so the next server is announced to a and c only.
  connection_delete(&b->ob, name);
  connection_server(&srv->ob, name);
  EXPECT_EQ(take(), (std::vector<std::string>{"a newserver srv", "c newserver srv"}));
  EXPECT_EQ(b->link, nullptr);

  // The connection lasts as long as anyone is joined, so its symbol is cleared once the clients
  // and then the server have left.
  for (party *p : {a, c}) connection_delete(&p->ob, name);
  connection_delete(&srv->ob, name);
  EXPECT_EQ(thing("rdv_early.connect"), nullptr);
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(Rendezvous, AClientExpectingAnotherServerClassIsRefused) {
  t_symbol *name = gensym("rdv_typed");
  party *srv = make("srv", server_class("rdv_server"));
  connection_server(&srv->ob, name);
  party *wrong = make("wrong"), *any = make("any");
  // A refusal answers -1, which keeps it apart from null, the answer for a client that waits. The
  // refused client is not joined, so the ping below reaches only the other one. A null class
  // accepts a server of whatever class.
  EXPECT_EQ(connection_client(&wrong->ob, name, gensym("rdv_other"), party_next), (void *)-1);
  EXPECT_EQ(connection_client(&any->ob, name, nullptr, party_next), srv);
  connection_send(&srv->ob, name, gensym("ping"), (void *)"x");
  EXPECT_EQ(take(), (std::vector<std::string>{"any ping srv x"}));
  connection_delete(&any->ob, name);
  connection_delete(&srv->ob, name);
  EXPECT_EQ(thing("rdv_typed.connect"), nullptr);
}

TEST_F(Rendezvous, DeletingALoneServerFreesTheConnection) {
  t_symbol *name = gensym("rdv_lone");
  party *srv = make("srv", server_class("rdv_server"));
  connection_server(&srv->ob, name);
  t_object *first = thing("rdv_lone.connect");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(object_classname(first), gensym("connection"));
  connection_delete(&srv->ob, name);
  EXPECT_EQ(thing("rdv_lone.connect"), nullptr);
  party *a = make("a");
  // The name can be used again after its connection was freed: a client finds no trace of the old
  // server, and a new connection is bound.
  EXPECT_EQ(connection_client(&a->ob, name, nullptr, party_next), nullptr);
  EXPECT_NE(thing("rdv_lone.connect"), nullptr);
  connection_delete(&a->ob, name);
  EXPECT_EQ(thing("rdv_lone.connect"), nullptr);
  EXPECT_TRUE(take().empty());
}

TEST_F(Rendezvous, ClientsWithoutTheMethodAreReportedAndTheOthersStillHear) {
  t_symbol *name = gensym("rdv_missing");
  static t_class *mute = [] { return class_new("rdv_mute", nullptr, nullptr, sizeof(party), nullptr, 0); }();
  party *a = make("a"), *m = make("m", mute), *b = make("b");
  // m has no "newserver" method and stands between a and b, so b's line below shows that the walk
  // goes on past the failing client.
  for (party *p : {a, m, b}) connection_client(&p->ob, name, nullptr, party_next);
  // A second entry for a would show up as a second "a newserver srv" in the list below.
  connection_client(&a->ob, name, nullptr, party_next);  // joining twice keeps one place
  party *srv = make("srv", server_class("rdv_server"));
  connection_server(&srv->ob, name);
  EXPECT_EQ(take(), (std::vector<std::string>{"a newserver srv", "b newserver srv"}));
  EXPECT_EQ(console_lines(), (std::vector<Line>{{1, "doesn't understand \"newserver\""}}));
  for (party *p : {m, a, b, srv}) connection_delete(&p->ob, name);
  EXPECT_EQ(thing("rdv_missing.connect"), nullptr);
}

TEST_F(Rendezvous, LongNamesAreCutTo247Characters) {
  std::string longname(300, 'n');
  party *srv = make("srv", server_class("rdv_server"));
  connection_server(&srv->ob, gensym(longname.c_str()));
  // 247 characters plus the 8 of ".connect" make a key of 255. Joining and leaving must cut the
  // name alike, or the delete below would not find the connection.
  std::string key = longname.substr(0, 247) + ".connect";
  EXPECT_NE(thing(key.c_str()), nullptr);
  connection_delete(&srv->ob, gensym(longname.c_str()));
  EXPECT_EQ(thing(key.c_str()), nullptr);
}

// ---- Links -----------------------------------------------------------------

std::vector<t_dll *> walk(t_dll *head) {
  std::vector<t_dll *> v;
  t_dll *prev = nullptr;
  for (t_dll *l = head; l; prev = l, l = l->next) {
    EXPECT_EQ(l->prev, prev);
    v.push_back(l);
  }
  return v;
}

TEST_F(Rendezvous, LinksJoinTheirNeighboursWhenFreedAndMoveToOtherLists) {
  dll_initclass();
  // dll_new puts the new link in front of the one it is given, so making c, b and a in this order
  // gives the list a, b, c.
  t_dll *c = dll_new(nullptr);
  t_dll *b = dll_new(c);
  t_dll *a = dll_new(b);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(object_classname(a), gensym("dll"));
  EXPECT_EQ(a->flags, 0u);
  EXPECT_EQ(walk(a), (std::vector<t_dll *>{a, b, c}));

  t_dll *other = dll_new(nullptr);
  // Moving b takes two repairs: a and c become neighbours in the old list, and b is placed in
  // front of other with no link before it.
  dll_relink(b, other);  // b now heads the other list
  EXPECT_EQ(walk(a), (std::vector<t_dll *>{a, c}));
  EXPECT_EQ(walk(b), (std::vector<t_dll *>{b, other}));

  // c becomes the first link and its prev must be cleared, which walk(c) checks.
  object_free(a);  // the caller moves its head
  EXPECT_EQ(walk(c), (std::vector<t_dll *>{c}));
  object_free(other);
  EXPECT_EQ(walk(b), (std::vector<t_dll *>{b}));
  object_free(b);
  object_free(c);
}

struct monitor {
  t_object ob;
  std::vector<std::string> *got;
};

// Records the selector followed by its arguments, so an int of 5 becomes "int 5". An atom that is
// not A_INT is read as a symbol, so only those two types may be sent to it.
void monitor_method(monitor *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  std::string line = s->s_name;
  for (t_qor_int i = 0; i < ac; i++) {
    line += " ";
    line += av[i].a_type == A_INT ? std::to_string(av[i].a_w.w_long) : av[i].a_w.w_sym->s_name;
  }
  x->got->push_back(line);
}

void rx_int(t_object *, t_qor_int) { heard().push_back("rx int"); }

TEST_F(Rendezvous, AMonitorOnALinkHearsEveryMessageThroughTheCord) {
  static t_class *mon = [] {
    t_class *k = class_new("rdv_monitor", nullptr, nullptr, sizeof(monitor), nullptr, 0);
    class_addmethod(k, M(monitor_method), "monitor", A_CANT, 0);
    return k;
  }();
  static t_class *rxc = [] {
    t_class *k = class_new("rdv_rx", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, M(rx_int), "int", A_INT, 0);
    return k;
  }();
  std::vector<std::string> got;
  monitor *m = (monitor *)object_alloc(mon);
  m->got = &got;
  // The sender has the same class as the receiver only for convenience; what matters here is its
  // outlet.
  t_object *tx = (t_object *)object_alloc(rxc);
  t_object *rx = (t_object *)object_alloc(rxc);
  void *out = outlet_new(tx, nullptr);
  ASSERT_EQ(outlet_add(out, rx), 0);
  // The monitor is attached to the connection between out and rx, so that connection has to be
  // made first.
  ASSERT_EQ(outlet_addmonitor(out, &m->ob, rx, gensym("monitor"), DLL_FLAG_MONITOR), QOR_ERR_NONE);
  t_dll *link = ((t_outlet *)out)->connections;
  EXPECT_EQ(link->flags, (t_qor_uint)DLL_FLAG_MONITOR);
  outlet_int(out, 5);
  t_atom a[2];
  atom_setsym(a, gensym("x"));
  atom_setlong(a + 1, 2);
  outlet_anything(out, gensym("set"), 2, a);  // rx does not understand it: not monitored
  // The bang is reported although rx only defines an int method. The selector comes first and a
  // symbol argument follows, which gives "bang bang".
  outlet_bang(out);
  EXPECT_EQ(got, (std::vector<std::string>{"int 5", "bang bang"}));
  console_lines();

  // Another monitor under the same key replaces the first, which the link
  // never owned.
  std::vector<std::string> got2;
  monitor *m2 = (monitor *)object_alloc(mon);
  m2->got = &got2;
  // The entry is stored with two flags, so removing it with DLL_FLAG_MONITOR alone leaves
  // DLL_FLAG_BREAK set on the link.
  dll_addentry(link, DLL_FLAG_MONITOR | DLL_FLAG_BREAK, gensym("monitor"), &m2->ob);
  EXPECT_EQ(m->ob.o_magic, QOR_OBJECT_MAGIC);
  // Notifies the link directly, without a message through the outlet. a + 1 is the atom holding 2,
  // hence "list 2".
  dll_notify(link, gensym("monitor"), gensym("list"), 1, a + 1);
  EXPECT_EQ(got2, (std::vector<std::string>{"list 2"}));
  dll_removeentry(link, DLL_FLAG_MONITOR, gensym("monitor"));
  EXPECT_EQ(link->flags, (t_qor_uint)DLL_FLAG_BREAK);
  // The entry is gone, so this int adds nothing and got2 still holds its single line.
  outlet_int(out, 6);
  EXPECT_EQ(got2.size(), 1u);
  // Removing the connection leaves the monitor alive, as its magic number shows; the test has to
  // free both monitors itself.
  outlet_rm(out, rx);
  EXPECT_EQ(m2->ob.o_magic, QOR_OBJECT_MAGIC);
  object_free(tx);
  object_free(rx);
  object_free(m);
  object_free(m2);
}

}  // namespace
