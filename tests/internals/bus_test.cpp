// The named bus and the send, receive and value objects: delivery order,
// messages to the name itself, the shared value, references, preset capture,
// and hand-over to receivers on other schedulers through their peer's clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "bus_fixture.h"
#include "core/objects/binbuf.h"
#include "core/console_capture.h"
#include "core/sched_fixture.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/sendreceive.h"
#include "internals/through.h"

using namespace bus_test;
using console_capture::console_texts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Sends a message to an object through typed dispatch, as a cord would.
void tell(void *x, const char *sel, std::vector<t_atom> atoms = {}) {
  // The atoms are taken by value, so the receiving method gets a writable array and the const case
  // tables of the tests stay as they were.
  typedmess(static_cast<t_object *>(x), gensym(sel), (t_qor_int)atoms.size(), atoms.data());
}

// A receive whose outlet feeds a sink.
struct Listener {
  t_receive *r = nullptr;
  t_sink *sink = nullptr;
  // receive_new gives null when the name belongs to something other than a bus, so the outlet is
  // wired only if a receive came back. The sink exists either way, and heard() can be called on
  // it.
  Listener(const char *name) {
    r = static_cast<t_receive *>(receive_new(gensym(name)));
    sink = sink_new();
    if (r) outlet_add(r->r_ob.o_outlet, sink);
  }
  // The receive goes before the sink its outlet points to. A test that frees the receive itself
  // must set r to null, or it would be freed a second time here.
  ~Listener() {
    if (r) object_free(r);
    object_free(sink);
  }
};

class Bus : public SchedFixture {
 protected:
  // console_texts() hands over the captured lines and empties the capture, so calling it here
  // drops what set-up printed, and a test sees its own lines only.
  void SetUp() override {
    SchedFixture::SetUp();
    console_texts();
  }
};

// ---- Delivery on one scheduler ----------------------------------------------

TEST_F(Bus, SendReachesReceiversInOtherPatchersNewestConnectionFirst) {
  // Neither patcher carries a scheduler, so both sides run on the global one and delivery is
  // immediate. The name alone joins them, whatever patcher they were made in.
  t_object *pa = fakepatcher_new();
  t_object *pb = fakepatcher_new();
  t_send *s;
  {
    InPatcher in(pa);
    s = static_cast<t_send *>(send_new(gensym("bus_two")));
  }
  ASSERT_NE(s, nullptr);
  Listener *first, *second;
  {
    InPatcher in(pb);
    first = new Listener("bus_two");
    second = new Listener("bus_two");
  }
  ASSERT_NE(first->r, nullptr);
  ASSERT_NE(second->r, nullptr);

  struct Case {
    const char *sel;
    std::vector<t_atom> atoms;
    const char *expected;
  } const cases[] = {
      {"bang", {}, "bang"},
      {"int", {num(5)}, "int 5"},
      {"float", {flt(2.5)}, "float 2.5"},
      {"list", {num(1), num(2), num(3)}, "list 1 2 3"},
      {"hello", {sym("there"), num(4)}, "hello there 4"},
  };
  for (const Case &c : cases) tell(s, c.sel, c.atoms);
  // Each receiver must hear all five messages in the order sent, so one expected list serves both
  // sinks.
  std::vector<std::string> expected;
  for (const Case &c : cases) expected.push_back(c.expected);
  EXPECT_EQ(heard(first->sink), expected);
  EXPECT_EQ(heard(second->sink), expected);

  delete first;
  delete second;
  object_free(s);
  object_free(pa);
  object_free(pb);
}

// Separate sinks keep separate logs and can't show who was reached first. Here each receive feeds
// an object that writes its id into one common vector: r1 connects before r2, so a single int must
// leave 2, 1.
TEST_F(Bus, TheReceiveConnectedLastHearsFirst) {
  // One sink per receive, recording into one shared log.
  struct Log {
    std::vector<int> order;
  } log;
  struct t_tag {
    t_object ob;
    struct hashtab *obex;
    Log *log;
    int id;
  };
  static t_class *tag_class = [] {
    t_class *k = class_new("bustest_tag", nullptr, nullptr, sizeof(t_tag), nullptr, A_CANT, 0);
    class_obexoffset_set(k, offsetof(t_tag, obex));
    // The plus sign turns the captureless lambda into a plain function pointer, the form as_method
    // is given elsewhere. The int itself is ignored, as only the order matters.
    class_addmethod(k, as_method(+[](t_tag *x, t_qor_int) { x->log->order.push_back(x->id); }), "int", A_INT,
                    0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  t_receive *r1 = static_cast<t_receive *>(receive_new(gensym("bus_order")));
  t_receive *r2 = static_cast<t_receive *>(receive_new(gensym("bus_order")));
  t_tag *t1 = static_cast<t_tag *>(object_alloc(tag_class));
  t_tag *t2 = static_cast<t_tag *>(object_alloc(tag_class));
  // object_alloc leaves these members for the caller to fill, so the log pointer and ids must be
  // set before the first message arrives.
  t1->log = t2->log = &log;
  t1->id = 1;
  t2->id = 2;
  outlet_add(r1->r_ob.o_outlet, t1);
  outlet_add(r2->r_ob.o_outlet, t2);
  t_send *s = static_cast<t_send *>(send_new(gensym("bus_order")));
  tell(s, "int", {num(1)});
  EXPECT_EQ(log.order, (std::vector<int>{2, 1}));
  object_free(s);
  object_free(r1);
  object_free(r2);
  object_free(t1);
  object_free(t2);
}

// No send object takes part. The leading semicolon makes the next symbol the destination, so the
// line "; bus_line 5" goes to whatever the name is bound to, and the bus passes the 5 on to both
// receives as an int.
TEST_F(Bus, AMessageLineToTheNameTravelsTheBus) {
  Listener a("bus_line"), b("bus_line");
  t_binbuf *line = binbuf_new();
  t_atom atoms[3];
  atoms[0].a_type = A_SEMI;
  atoms[0].a_w.w_long = 0;
  atoms[1] = sym("bus_line");
  atoms[2] = num(5);
  binbuf_set(line, nullptr, 3, atoms);
  binbuf_eval(line, 0, nullptr, nullptr);
  EXPECT_THAT(heard(a.sink), ElementsAre("int 5"));
  EXPECT_THAT(heard(b.sink), ElementsAre("int 5"));
  object_free(line);
}

// ---- Binding and references -------------------------------------------------

TEST_F(Bus, TheBusLivesWhileItHasHoldersAndThenUnbinds) {
  // The name must start unbound, or the test would be looking at another test's bus.
  t_symbol *name = gensym("bus_life");
  ASSERT_EQ(name->s_thing, nullptr);
  t_send *s = static_cast<t_send *>(send_new(name));
  // The temporary vector lives until the end of the full expression, so its data stays valid
  // throughout value_new.
  t_value *v = static_cast<t_value *>(value_new(gensym("v"), 1, std::vector<t_atom>{sym("bus_life")}.data()));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(name->s_thing, &s->s_bus->t_ob);
  EXPECT_EQ(s->s_bus, v->v_bus);
  // One reference for the send and one for the value. Freeing the send leaves one, so the name
  // stays bound; freeing the value drops the last and clears s_thing.
  EXPECT_EQ(s->s_bus->t_refcount, 2);
  object_free(s);
  EXPECT_EQ(name->s_thing, &v->v_bus->t_ob);
  object_free(v);
  EXPECT_EQ(name->s_thing, nullptr);
}

// The name is bound to a sink, which is no bus. Each of the four constructors must return null,
// print one line and leave the binding alone.
TEST_F(Bus, ANameBoundToAnotherObjectMakesNoBusObjects) {
  t_symbol *name = gensym("bus_taken");
  t_sink *other = sink_new();
  name->s_thing = &other->ob;
  t_atom arg = sym("bus_taken");
  EXPECT_EQ(through_new(name), nullptr);
  EXPECT_EQ(send_new(name), nullptr);
  EXPECT_EQ(receive_new(name), nullptr);
  EXPECT_EQ(value_new(gensym("value"), 1, &arg), nullptr);
  EXPECT_THAT(console_texts(), ElementsAre(HasSubstr("bus_taken: already exists"),
                                           HasSubstr("bus_taken: already exists"),
                                           HasSubstr("bus_taken: already exists"),
                                           HasSubstr("bus_taken: already exists")));

  // receive's set to that name keeps the current bus.
  Listener l("bus_kept");
  tell(l.r, "set", {sym("bus_taken")});
  EXPECT_EQ(l.r->r_bus->t_name, gensym("bus_kept"));
  EXPECT_EQ(name->s_thing, &other->ob);
  // The name is unbound before the sink is freed, so the symbol never points at a dead object.
  name->s_thing = nullptr;
  object_free(other);
}

// The log shows membership at each step. 1 goes to a bus already left, 2 arrives after the move, 3
// arrives once although the same bus was set twice, 4 is lost because the empty name leaves the
// bus, and 5 arrives after rejoining.
TEST_F(Bus, ReceiveSetLeavesAndJoins) {
  Listener l("bus_set_a");
  t_send *a = static_cast<t_send *>(send_new(gensym("bus_set_a")));
  t_send *b = static_cast<t_send *>(send_new(gensym("bus_set_b")));

  tell(l.r, "set", {sym("bus_set_b")});
  tell(a, "int", {num(1)});
  tell(b, "int", {num(2)});
  tell(l.r, "set", {sym("bus_set_b")});  // the same bus: nothing changes
  tell(b, "int", {num(3)});
  tell(l.r, "set", {sym("")});
  tell(b, "int", {num(4)});
  EXPECT_EQ(l.r->r_bus, nullptr);
  tell(l.r, "set", {sym("bus_set_a")});
  tell(a, "int", {num(5)});
  EXPECT_THAT(heard(l.sink), ElementsAre("int 2", "int 3", "int 5"));
  // The bus left holds only its send.
  EXPECT_EQ(b->s_bus->t_refcount, 1);

  // From another thread the change waits for the main thread, and goes
  // with a receive freed before it runs.
  std::thread t([&] { tell(l.r, "set", {sym("bus_set_b")}); });
  // The join ends only the request. The receive is still on bus_set_a until tick_at lets the main
  // thread carry out the waiting change.
  t.join();
  EXPECT_EQ(l.r->r_bus->t_name, gensym("bus_set_a"));
  tick_at(t0_ + 1);
  EXPECT_EQ(l.r->r_bus->t_name, gensym("bus_set_b"));
  t_receive *gone = static_cast<t_receive *>(receive_new(gensym("bus_set_a")));
  std::thread u([&] { tell(gone, "set", {sym("bus_set_b")}); });
  u.join();
  // Freed between the request and the tick, so the waiting change must be dropped with it. Had it
  // run, bus_set_b would count three holders instead of two.
  object_free(gone);
  tick_at(t0_ + 2);
  EXPECT_EQ(b->s_bus->t_refcount, 2);  // the send and l's receive
  object_free(a);
  object_free(b);
}

// c_noinlet belongs to the class, not to one object: it reads 1 after a named receive is made and
// 0 after a nameless one, though both share the class. The named receive has to be created first
// for the change to show.
TEST_F(Bus, ReceiveWithoutANameHasAnInletAndJoinsLater) {
  t_receive *named = static_cast<t_receive *>(receive_new(gensym("bus_noname")));
  t_class *c = object_class(named);
  EXPECT_EQ(c->c_noinlet, 1);
  Listener l("");
  EXPECT_EQ(c->c_noinlet, 0);
  EXPECT_EQ(l.r->r_bus, nullptr);
  char text[BUS_ASSIST_MAX];
  // The first number picks the side, 1 for inlet and 2 for outlet; the second is the index on that
  // side. The reply is written into text, which must hold BUS_ASSIST_MAX characters.
  object_method(l.r, gensym("assist"), nullptr, (void *)1, (void *)0, text);
  EXPECT_STREQ(text, "set Changes Receive Source (currently not assigned)");
  object_method(l.r, gensym("assist"), nullptr, (void *)2, (void *)0, text);
  EXPECT_STREQ(text, "Message Received from send ");
  tell(l.r, "set", {sym("bus_noname")});
  object_method(l.r, gensym("assist"), nullptr, (void *)1, (void *)0, text);
  EXPECT_STREQ(text, "set Changes Receive Source (currently bus_noname)");
  t_send *s = static_cast<t_send *>(send_new(gensym("bus_noname")));
  tell(s, "bang");
  EXPECT_THAT(heard(l.sink), ElementsAre("bang"));
  object_method(s, gensym("assist"), nullptr, (void *)1, (void *)0, text);
  EXPECT_STREQ(text, "Message to Send to receive bus_noname");
  object_free(s);
  object_free(named);
}

// ---- value ------------------------------------------------------------------

TEST_F(Bus, ValueSharesItsValue) {
  // Two value objects, made under the names value and v, share one bus. What is stored through the
  // first must come out of the second, which alone feeds the sink.
  t_atom name = sym("bus_value");
  t_value *setter = static_cast<t_value *>(value_new(gensym("value"), 1, &name));
  t_value *getter = static_cast<t_value *>(value_new(gensym("v"), 1, &name));
  t_sink *sink = sink_new();
  outlet_add(getter->v_ob.o_outlet, sink);
  // The stored selector is not always the one sent back: a list starting with a symbol, such as a
  // 2, comes out with a as its selector. "set" is no command here but is stored and returned like
  // any other message.
  struct Case {
    const char *sel;
    std::vector<t_atom> atoms;
    const char *out;  // what a bang of the other value sends
  } const cases[] = {
      {"int", {num(7)}, "int 7"},
      {"float", {flt(1.5)}, "float 1.5"},
      {"symbol", {sym("foo")}, "symbol foo"},
      {"list", {num(1), num(2), num(3)}, "list 1 2 3"},
      {"list", {sym("a"), num(2)}, "a 2"},
      {"set", {num(4)}, "set 4"},
      {"go", {}, "go"},
  };
  for (const Case &c : cases) {
    tell(setter, c.sel, c.atoms);
    tell(getter, "bang");
    // The sink keeps the output of all earlier cases, so only the last entry belongs to this one.
    EXPECT_EQ(heard(sink).back(), c.out) << c.sel;
  }
  object_free(setter);
  object_free(getter);
  object_free(sink);
}

// All three objects share one value, so a's outlet shows what the others did to it: 1 2 from a's
// own arguments, then 3 once b is made with it, and still 3 after c, which brings only the name. A
// single stored number comes out as an int, not as a list of one.
TEST_F(Bus, ValueArgumentsReplaceTheValueAndNoneKeepIt) {
  std::vector<t_atom> first = {sym("bus_value_args"), num(1), num(2)};
  std::vector<t_atom> second = {sym("bus_value_args"), num(3)};
  std::vector<t_atom> bare = {sym("bus_value_args")};
  // The count includes the name, so 3 means the name and two atoms of value.
  t_value *a = static_cast<t_value *>(value_new(gensym("value"), 3, first.data()));
  t_sink *sink = sink_new();
  outlet_add(a->v_ob.o_outlet, sink);
  tell(a, "bang");
  t_value *b = static_cast<t_value *>(value_new(gensym("value"), 2, second.data()));
  tell(a, "bang");
  t_value *c = static_cast<t_value *>(value_new(gensym("value"), 1, bare.data()));
  tell(a, "bang");
  EXPECT_THAT(heard(sink), ElementsAre("list 1 2", "int 3", "int 3"));
  object_free(a);
  object_free(b);
  object_free(c);
  object_free(sink);

  // An empty value sends nothing.
  std::vector<t_atom> fresh = {sym("bus_value_empty")};
  t_value *e = static_cast<t_value *>(value_new(gensym("value"), 1, fresh.data()));
  t_sink *quiet = sink_new();
  outlet_add(e->v_ob.o_outlet, quiet);
  tell(e, "bang");
  EXPECT_THAT(heard(quiet), IsEmpty());
  object_free(e);
  object_free(quiet);
}

TEST_F(Bus, ValueNeedsASymbolFirst) {
  // The cases are no arguments at all, an int first, and a float first with a symbol after it. The
  // last shows that a symbol further along does not count as the name.
  struct Case {
    std::vector<t_atom> args;
  } const cases[] = {{{}}, {{num(3)}}, {{flt(1.0), sym("x")}}};
  for (const Case &c : cases) {
    std::vector<t_atom> args = c.args;
    EXPECT_EQ(value_new(gensym("value"), (long)args.size(), args.data()), nullptr);
    // Because each call empties the capture, this checks for exactly one message per case.
    EXPECT_THAT(console_texts(), ElementsAre(HasSubstr("value: new: missing or bad arguments")));
  }
}

// ---- Preset capture and the handler ----------------------------------------

struct t_presetter {
  t_object ob;
  struct hashtab *obex;
  t_object *out_to;  // unused
};

// Writes one preset record into the binbuf that "_preset" is bound to: the object, its class name,
// a selector and a value. The 42 is cast because a variadic call converts nothing, and the
// format's l must find a full-width integer.
void presetter_preset(t_presetter *x) {
  binbuf_vinsert(reinterpret_cast<t_binbuf *>(gensym("_preset")->s_thing), "ossl", x, gensym("bustest_presetter"),
                 gensym("int"), (t_qor_int)42);
}

// The presetter records itself under its own class name, but the store must end up naming the send
// and "send", while the selector int and the value 42 pass through unchanged.
TEST_F(Bus, SendStoresItsReceiversPresetsAsItsOwn) {
  static t_class *k = [] {
    t_class *c = class_new("bustest_presetter", nullptr, nullptr, sizeof(t_presetter), nullptr, A_CANT, 0);
    class_obexoffset_set(c, offsetof(t_presetter, obex));
    class_addmethod(c, as_method(presetter_preset), "preset", 0);
    class_register(gensym("nobox"), c);
    return c;
  }();
  t_receive *r = static_cast<t_receive *>(receive_new(gensym("bus_preset")));
  t_presetter *p = static_cast<t_presetter *>(object_alloc(k));
  outlet_add(r->r_ob.o_outlet, p);
  t_send *s = static_cast<t_send *>(send_new(gensym("bus_preset")));

  t_binbuf *store = binbuf_new();
  gensym("_preset")->s_thing = reinterpret_cast<t_object *>(store);
  tell(s, "preset");
  // Whatever happens to the binding during the capture, it must be the caller's store again once
  // the send returns.
  EXPECT_EQ(gensym("_preset")->s_thing, reinterpret_cast<t_object *>(store));
  gensym("_preset")->s_thing = nullptr;

  std::vector<t_atom> atoms;
  t_qor_int tp = 0, vp = 0;
  t_atom a;
  while (binbuf_getatom(store, &tp, &vp, &a) == 0) atoms.push_back(a);
  // An assertion rather than an expectation, since the checks below index up to atoms[4]: object,
  // name, selector, value and the closing semicolon.
  ASSERT_EQ(atoms.size(), 5u);
  EXPECT_EQ(atoms[0].a_type, A_OBJ);
  EXPECT_EQ(atoms[0].a_w.w_obj, &s->s_ob);
  EXPECT_EQ(atoms[1].a_w.w_sym, gensym("send"));
  EXPECT_EQ(atoms[2].a_w.w_sym, gensym("int"));
  EXPECT_EQ(atoms[3].a_w.w_long, 42);
  EXPECT_EQ(atoms[4].a_type, A_SEMI);
  object_free(store);
  object_free(s);
  object_free(r);
  object_free(p);
}

// No receive is on this bus, so every log line comes from the device. The send finds it through
// the patcher it was created in, under "##plugdevice##", and hands it the bus name, the selector
// and the atoms.
TEST_F(Bus, APatchersPlugDeviceHearsEverySend) {
  struct t_device {
    t_object ob;
    struct hashtab *obex;
    std::vector<std::string> *log;
  };
  static t_class *k = [] {
    t_class *c = class_new("bustest_device", nullptr, nullptr, sizeof(t_device), nullptr, A_CANT, 0);
    class_obexoffset_set(c, offsetof(t_device, obex));
    class_addmethod(c,
                    as_method(+[](t_device *x, t_symbol *name, t_symbol *sel, long ac, t_atom *av) {
                      x->log->push_back(std::string(name->s_name) + ": " + message_text(sel, ac, av));
                    }),
                    "handlesend", A_CANT, 0);
    class_register(gensym("nobox"), c);
    return c;
  }();
  std::vector<std::string> log;
  t_device *d = static_cast<t_device *>(object_alloc(k));
  d->log = &log;
  t_object *patcher = fakepatcher_new();
  // The patcher only refers to the device, so the test frees both itself, and the device last.
  object_obex_storeflags(patcher, gensym("##plugdevice##"), &d->ob, QOR_HOLD_DATA);
  t_send *s;
  {
    InPatcher in(patcher);
    s = static_cast<t_send *>(send_new(gensym("bus_device")));
  }
  tell(s, "int", {num(3)});
  tell(s, "go", {sym("on")});
  EXPECT_THAT(log, ElementsAre("bus_device: int 3", "bus_device: go on"));
  object_free(s);
  object_free(patcher);
  object_free(d);
}

// ---- Other schedulers -------------------------------------------------------

// Runs fn as that scheduler's own thread would: not the main thread, the
// scheduler current and its run region held.
template <typename F>
void as_scheduler(t_scheduler *sched, F fn) {
  // The run region is entered before the scheduler becomes current and left after the previous one
  // is back, so the scheduler is never current here without its region held.
  critical_enter(sched->s_runcrit);
  t_scheduler *previous = scheduler_set(sched);
  fn();
  scheduler_set(previous);
  critical_exit(sched->s_runcrit);
}

template <typename F>
void on_thread(t_scheduler *sched, F fn) {
  // Joining before returning makes it fine for fn to capture the caller's locals by reference, and
  // means all immediate deliveries are over when the test looks.
  std::thread t([&] { as_scheduler(sched, fn); });
  t.join();
}

// Sets up two sides: plugin_ carries its own scheduler, main_ carries none and so falls to the
// global one. In these tests tick_at runs what waits on the global scheduler.
class BusSchedulers : public Bus {
 protected:
  void SetUp() override {
    Bus::SetUp();
    own_ = scheduler_new();
    plugin_ = fakepatcher_new(own_);
    main_ = fakepatcher_new();
  }
  void TearDown() override {
    // The patchers go before own_, because plugin_ still holds a pointer to it.
    object_free(plugin_);
    object_free(main_);
    object_free(own_);
    Bus::TearDown();
  }
  // The patcher is named only while the object is being made. The send keeps the scheduler it
  // found then, so it can be used after "#P" has been restored.
  t_send *send_in(t_object *patcher, const char *name) {
    InPatcher in(patcher);
    return static_cast<t_send *>(send_new(gensym(name)));
  }
  Listener *listener_in(t_object *patcher, const char *name) {
    InPatcher in(patcher);
    return new Listener(name);
  }
  t_scheduler *own_ = nullptr;  // a plug-in patcher's scheduler
  t_object *plugin_ = nullptr;  // a patcher on it
  t_object *main_ = nullptr;    // a patcher on the global scheduler
};

TEST_F(BusSchedulers, ASendFromAnotherSchedulerArrivesCopiedOnTheReceiversScheduler) {
  t_send *s = send_in(plugin_, "bus_cross");
  Listener *l = listener_in(main_, "bus_cross");
  Listener *near = listener_in(plugin_, "bus_cross");
  EXPECT_EQ(s->s_sched, own_);
  // Recorded inside the thread, since that thread is gone by the time the logs are compared.
  std::thread::id sender;
  on_thread(own_, [&] {
    sender = std::this_thread::get_id();
    std::vector<t_atom> atoms = {sym("a"), num(1)};
    tell(s, "list", {num(1), num(2)});
    tell(s, "hello", atoms);
    // The atoms the send was given may change at once: the copy is private.
    atoms[0] = sym("changed");
  });
  // Reached at once on the sender's own scheduler; queued for the other.
  EXPECT_THAT(heard(near->sink), ElementsAre("list 1 2", "hello a 1"));
  EXPECT_THAT(heard(l->sink), IsEmpty());
  // The waiting copies are delivered inside this call, on the test's own thread. They must still
  // read "hello a 1", though the sender overwrote its first atom with "changed" right after
  // sending.
  tick_at(t0_ + 1);
  EXPECT_THAT(heard(l->sink), ElementsAre("list 1 2", "hello a 1"));
  for (std::thread::id t : heard_threads(l->sink)) EXPECT_EQ(t, std::this_thread::get_id());
  for (std::thread::id t : heard_threads(near->sink)) EXPECT_EQ(t, sender);

  // From the main thread every receiver is reached at once.
  tell(s, "int", {num(8)});
  EXPECT_EQ(heard(l->sink).back(), "int 8");
  EXPECT_EQ(heard(near->sink).back(), "int 8");
  delete l;
  delete near;
  object_free(s);
}

// Both receives are on the global scheduler, so the one that stays keeps that side of the bus
// alive and the message still goes out. Only the freed receive must be passed over.
TEST_F(BusSchedulers, AReceiverFreedWhileAMessageWaitsIsNotReached) {
  t_send *s = send_in(plugin_, "bus_freed");
  Listener *stays = listener_in(main_, "bus_freed");
  Listener *goes = listener_in(main_, "bus_freed");
  on_thread(own_, [&] { tell(s, "int", {num(1)}); });
  object_free(goes->r);
  // Keeps the Listener's destructor from freeing the receive again.
  goes->r = nullptr;
  tick_at(t0_ + 1);
  EXPECT_THAT(heard(stays->sink), ElementsAre("int 1"));
  EXPECT_THAT(heard(goes->sink), IsEmpty());
  delete stays;
  delete goes;
  object_free(s);
}

// Counts calls with an atomic because the release may run on the sending thread or on the one that
// delivers the copy.
void count_release(void *p) { static_cast<std::atomic<int> *>(p)->fetch_add(1); }

// The release count shows what became of the copy: 0 while it waits, 1 once deleting the only
// listener removes the peer, and still 1 after the tick. A second count there would mean the copy
// had outlived its peer.
TEST_F(BusSchedulers, ThePeerOfTheLastReceiverGoesWithItsPendingCopies) {
  t_send *s = send_in(plugin_, "bus_lastpeer");
  Listener *l = listener_in(main_, "bus_lastpeer");
  t_through *bus = s->s_bus;
  t_scheduler *global = scheduler_getglobal(0);
  ASSERT_NE(through_findpeer(bus, global), nullptr);
  std::atomic<int> released{0};
  on_thread(own_, [&] {
    t_atom a = num(2);
    through_scheduler_sendit_extended(bus, own_, nullptr, 0, ps_int, 1, &a, count_release, &released);
  });
  EXPECT_EQ(released.load(), 0);  // a copy waits
  delete l;                       // the peer goes, and its copy with it
  EXPECT_EQ(through_findpeer(bus, global), nullptr);
  EXPECT_EQ(released.load(), 1);
  tick_at(t0_ + 1);  // nothing left to send
  EXPECT_EQ(released.load(), 1);
  object_free(s);
}

TEST_F(BusSchedulers, ReleaseRunsAtOnceWithoutCopiesAndAfterTheLastSentCopy) {
  t_send *s = send_in(plugin_, "bus_release");
  Listener *l = listener_in(main_, "bus_release");
  std::atomic<int> released{0};
  t_atom a = num(3);
  // From the main thread nothing is copied.
  through_scheduler_sendit_extended(s->s_bus, own_, nullptr, 0, ps_int, 1, &a, count_release, &released);
  // With no copy made, the atoms are free again as soon as the call ends, so the release has
  // already run.
  EXPECT_EQ(released.load(), 1);
  on_thread(own_, [&] {
    through_scheduler_sendit_extended(s->s_bus, own_, nullptr, 0, ps_int, 1, &a, count_release, &released);
  });
  // Still 1: the second send, from own_'s thread, left a copy waiting, and the release must hold
  // off until the tick has delivered it.
  EXPECT_EQ(released.load(), 1);
  tick_at(t0_ + 1);
  EXPECT_EQ(released.load(), 2);
  EXPECT_THAT(heard(l->sink), ElementsAre("int 3", "int 3"));

  // The immediate-only flag skips receivers that would need a copy.
  on_thread(own_, [&] {
    through_scheduler_sendit_extended(s->s_bus, own_, nullptr, THROUGH_SENDIT_IMMEDIATE_ONLY, ps_int, 1, &a,
                                      count_release, &released);
  });
  // The receiver was skipped and nothing was queued, so the release ran at once. The later tick
  // adds no message, and the sink stays at two.
  EXPECT_EQ(released.load(), 3);
  tick_at(t0_ + 2);
  EXPECT_EQ(heard(l->sink).size(), 2u);
  delete l;
  object_free(s);
}

// Being on different schedulers queues the message only while they are unchained. The 6 waits on a
// scheduler this test never runs, so it is not heard; once both are chained to the global one, the
// 7 arrives within the call.
TEST_F(BusSchedulers, TwoSchedulersChainedToTheGlobalOneDeliverAtOnce) {
  t_scheduler *other = scheduler_new();
  t_object *other_patcher = fakepatcher_new(other);
  t_send *s = send_in(plugin_, "bus_chained");
  Listener *l = listener_in(other_patcher, "bus_chained");
  on_thread(own_, [&] { tell(s, "int", {num(6)}); });
  EXPECT_THAT(heard(l->sink), IsEmpty());  // queued while unchained
  scheduler_chaintoglobal(own_, 1);
  scheduler_chaintoglobal(other, 1);
  on_thread(own_, [&] { tell(s, "int", {num(7)}); });
  EXPECT_THAT(heard(l->sink), ElementsAre("int 7"));
  delete l;
  object_free(s);
  scheduler_chaintoglobal(own_, 0);
  object_free(other_patcher);
  object_free(other);
}

// One thread sends 200 ints while the main thread keeps adding and removing receives on the same
// bus. The receive that stays must hear every one, neither lost nor doubled, whatever the others
// do.
TEST_F(BusSchedulers, ConcurrentSendsAndReceiversComingAndGoing) {
  t_send *s = send_in(plugin_, "bus_busy");
  Listener *keep = listener_in(main_, "bus_busy");
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    // The run region is taken and released for each send, not held for the whole loop.
    for (int i = 0; i < 200; i++) as_scheduler(own_, [&] { tell(s, "int", {num(i)}); });
    stop = true;
  });
  int rounds = 0;
  // At least three rounds run even if the sender finishes first, so receives come and go on both
  // sides: rounds 0 and 2 use plugin_, round 1 uses main_.
  while (!stop || rounds < 3) {
    Listener *churn = listener_in(rounds % 2 ? main_ : plugin_, "bus_busy");
    // The time moves on by one each round. With three rounds the ticks are at t0_ + 1, 2 and 3,
    // and the final one below is at t0_ + 5, later than them all.
    tick_at(t0_ + 1 + rounds);
    delete churn;
    rounds++;
  }
  // The sender must be finished before the last tick, or a message queued after it would be
  // missing from the count.
  sender.join();
  tick_at(t0_ + 2 + rounds);
  EXPECT_EQ(heard(keep->sink).size(), 200u);
  delete keep;
  object_free(s);
}

}  // namespace
