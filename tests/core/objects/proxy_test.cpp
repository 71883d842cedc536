// Proxies: the inlet number seen by the owner (nested, per thread, and in the
// owner's variable), forwarding of each kind of message, and making and
// deleting proxies.
#include "core/objects/proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/objects/inlet.h"
#include "core/objects/outlet.h"
#include "core/wiring_fixture.h"

namespace wiring_test {
namespace {

struct proxied {
  t_object ob;
  const char *name;
  t_qor_int in;  // the proxy number during a message
  void *out;       // sent through when an int of 100 arrives
  std::vector<std::string> *seen;
};

// Each record carries the number twice, once looked up with proxy_getinlet and once read from the
// owner's variable, so one expected string checks that both sources agree while the message is
// running.
void seen(proxied *x, const std::string &what) {
  x->seen->push_back(std::string(x->name) + " " + what + " inlet " + std::to_string(proxy_getinlet(&x->ob)) +
                     " in " + std::to_string(x->in));
}

// An int of 100 sends a 1 out of x->out from inside the method and then records again. The nested
// message carries 1, not 100, so the nesting ends after one level even when the outlet leads back
// to x.
void proxied_int(proxied *x, t_qor_int n) {
  seen(x, "int " + std::to_string(n));
  if (n == 100 && x->out) {
    outlet_int(x->out, 1);
    seen(x, "after");
  }
}
void proxied_bang(proxied *x) { seen(x, "bang"); }
void proxied_list(proxied *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  seen(x, "list" + atoms_text(ac, av));
}
void proxied_anything(proxied *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  seen(x, std::string(s->s_name) + atoms_text(ac, av));
}
void proxied_mapped(proxied *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  seen(x, "mapped " + std::string(s->s_name) + atoms_text(ac, av));
}

t_class *proxied_class() {
  static t_class *c = [] {
    t_class *k = class_new("wire_proxied", nullptr, nullptr, sizeof(proxied), nullptr, 0);
    class_addmethod(k, M(proxied_int), "int", A_INT, 0);
    class_addmethod(k, M(proxied_bang), "bang", 0);
    class_addmethod(k, M(proxied_list), "list", A_GIMME, 0);
    class_addmethod(k, M(proxied_anything), "anything", A_GIMME, 0);
    class_addmethod(k, M(proxied_mapped), "mapped", A_CANT, 0);
    return k;
  }();
  return c;
}

class ProxyTest : public WiringTest {
 protected:
  void SetUp() override {
    WiringTest::SetUp();
    proxy_init();
  }
  // Outlets go first, then proxies, and the owners last, because proxies and outlets are attached
  // to an owner that must still exist when they are freed.
  void TearDown() override {
    WiringTest::TearDown();
    for (proxied *x : objects_)
      while (x->ob.o_outlet) object_free(x->ob.o_outlet);
    for (void *p : proxies_) object_free(p);
    for (proxied *x : objects_) destroy(x);
  }
  proxied *make_proxied(const char *name) {
    proxied *x = (proxied *)object_alloc(proxied_class());
    x->name = name;
    x->seen = &seen_;
    objects_.push_back(x);
    return x;
  }
  // The proxy gets the address of x->in as the place to store its number. Whatever is returned
  // here is freed in TearDown, so a test that deletes a proxy itself must take it out of proxies_.
  void *proxy(proxied *x, t_qor_int n, bool append = false) {
    void *p = append ? proxy_append(x, n, &x->in) : proxy_new(x, n, &x->in);
    proxies_.push_back(p);
    return p;
  }
  std::vector<std::string> take_seen() {
    std::vector<std::string> s;
    s.swap(seen_);
    return s;
  }

  std::vector<std::string> seen_;
  std::vector<void *> proxies_;
  std::vector<proxied *> objects_;
};

TEST_F(ProxyTest, OwnerSeesTheNumberOfTheProxyAMessageCameThrough) {
  proxied *x = make_proxied("x");
  void *p2 = proxy(x, 2);
  void *p1 = proxy(x, 1);
  // Two proxies plus the owner's own inlet, number 0, make three.
  EXPECT_EQ(inlet_count(x), 3);
  EXPECT_EQ(inlet_nth(x, 1), proxy_getinletptr(p1));  // made right to left
  EXPECT_EQ(inlet_nth(x, 2), proxy_getinletptr(p2));

  probe *tx = make("tx");
  void *out = intout(tx);
  outlet_add(out, inlet_nth(x, 2));
  outlet_int(out, 5);
  // Without this removal the 6 would reach x a second time through the proxy.
  outlet_rm(out, inlet_nth(x, 2));
  outlet_add(out, x);
  outlet_int(out, 6);
  EXPECT_EQ(take_seen(), (std::vector<std::string>{"x int 5 inlet 2 in 2", "x int 6 inlet 0 in 0"}));
  EXPECT_EQ(proxy_getinlet(&x->ob), 0);
  EXPECT_EQ(x->in, 0);
}

TEST_F(ProxyTest, NestedMessagesSeeTheirOwnNumberAndTheOuterOneAfterwards) {
  proxied *x = make_proxied("x");
  proxy(x, 2);
  proxy(x, 1);
  proxied *y = make_proxied("y");  // another object reached from inside
  x->out = outlet_new(x, nullptr);
  outlet_add(x->out, inlet_nth(x, 1));
  outlet_add(x->out, y);
  // The 100 enters at inlet 2 and x sends 1 to both y and its own inlet 1. y was connected last
  // but is served first. y sees 0 although x is still handling inlet 2, and once both nested
  // messages return x reads 2 again.
  typedmess((t_object *)inlet_nth(x, 2), ps_int, 1, [] {
    // Static, because the pointer to the atom is used after the lambda has returned.
    static t_atom a;
    atom_setlong(&a, 100);
    return &a;
  }());
  EXPECT_EQ(take_seen(), (std::vector<std::string>{"x int 100 inlet 2 in 2", "y int 1 inlet 0 in 0",
                                                   "x int 1 inlet 1 in 1", "x after inlet 2 in 2"}));
}

TEST_F(ProxyTest, EachKindOfMessageIsForwarded) {
  proxied *x = make_proxied("x");
  void *p = proxy(x, 3);
  t_atom a[2];
  atom_setlong(a, 1);
  atom_setsym(a + 1, gensym("b"));
  typedmess((t_object *)p, ps_bang, 0, nullptr);
  typedmess((t_object *)p, ps_list, 2, a);
  typedmess((t_object *)p, gensym("foo"), 2, a);
  // From here on a message without a method of its own goes to the owner's "mapped" method instead
  // of "anything". The method still receives the original selector, hence "mapped foo 1".
  object_method(p, gensym("anythingmap"), gensym("mapped"));
  typedmess((t_object *)p, gensym("foo"), 1, a);
  EXPECT_EQ(take_seen(), (std::vector<std::string>{"x bang inlet 3 in 3", "x list 1 b inlet 3 in 3",
                                                   "x foo 1 b inlet 3 in 3", "x mapped foo 1 inlet 3 in 3"}));

  // Neither "anything" nor the mapping takes the float. The report names the owner's class rather
  // than the proxy's, and the owner's variable is back at 0 after the failure.
  typedmess((t_object *)p, ps_float, 1, a);  // the owner has no float method
  EXPECT_EQ(texts(console_lines()), std::vector<std::string>{"wire_proxied doesn't understand \"float\""});
  EXPECT_EQ(x->in, 0);
}

TEST_F(ProxyTest, AppendDeleteAndRetargetInlets) {
  proxied *x = make_proxied("x");
  void *first = proxy(x, 1);
  // The number and the position are independent: this proxy reports 9 but sits at position 2.
  void *last = proxy(x, 9, true);
  EXPECT_EQ(inlet_nth(x, 2), proxy_getinletptr(last));
  void *own = inlet_new(x, nullptr);  // an ordinary inlet handed to a proxy
  void *p = proxy_new_forinlet(x, 4, nullptr, own);
  proxies_.push_back(p);
  EXPECT_EQ(((t_inlet *)own)->to, p);
  // The proxy gives up its own inlet, which then points straight at the owner, and shares the
  // inlet of the first proxy.
  proxy_setinletptr(p, proxy_getinletptr(first));
  EXPECT_EQ(((t_inlet *)own)->to, &x->ob);  // back to the owner
  EXPECT_EQ(proxy_getinletptr(p), proxy_getinletptr(first));

  const t_qor_int count = inlet_count(x);
  proxy_delete(last);
  // TearDown frees everything left in proxies_, so the deleted proxy would be freed twice if it
  // stayed in the list.
  proxies_.erase(std::find(proxies_.begin(), proxies_.end(), last));
  EXPECT_EQ(inlet_count(x), count - 1);
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(ProxyTest, NumbersArePerThread) {
  static t_class *reader = [] {
    t_class *k = class_new("wire_proxyreader", nullptr, nullptr, sizeof(proxied), nullptr, 0);
    // Each sender passes the number of its own proxy as the value, so a mismatch means the lookup
    // saw another thread's number. The variable changes only on a mismatch and must therefore
    // still be 0 at the end.
    class_addmethod(k, M(+[](proxied *x, t_qor_int n) {
                      if (proxy_getinlet(&x->ob) != n) x->in = -1;  // a number from another thread
                    }),
                    "int", A_INT, 0);
    return k;
  }();
  proxied *r = (proxied *)object_alloc(reader);
  std::vector<void *> rps;
  // No variable is given for the number, since four threads would otherwise write to the same
  // field of r.
  for (t_qor_int n = 1; n <= 4; n++) rps.push_back(proxy_new(r, n, nullptr));
  std::vector<std::thread> threads;
  // n is captured by value because the loop goes on changing it while the threads run; rps[n - 1]
  // is the proxy with number n.
  for (t_qor_int n = 1; n <= 4; n++)
    threads.emplace_back([&, n] {
      for (int i = 0; i < 2000; i++) inlet_int((t_inlet *)proxy_getinletptr(rps[n - 1]), n);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(r->in, 0);
  for (void *p : rps) object_free(p);
  destroy(r);
}

TEST_F(ProxyTest, InitBindsTheLookup) {
  EXPECT_EQ((void *)gensym("__proxy_getinlet__")->s_thing, (void *)proxy_getinlet);
}

}  // namespace
}  // namespace wiring_test
