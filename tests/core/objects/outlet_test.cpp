// Outlets: delivery order, the connection check, repeated links,
// what each send delivers on typed and untyped outlets, outlets as
// destinations, substitution, notification, queries and freeing.
#include "core/objects/outlet.h"

#include <gtest/gtest.h>

#include "core/objects/inlet.h"
#include "core/objects/msgstack.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/wiring_fixture.h"

namespace wiring_test {
namespace {

// Each test builds senders and receivers from the fixture's probes, links them with outlet_add,
// sends, and compares what arrived. Probes write what they receive to a log, and refusals and
// misses go to the console. take_log and console_lines hand over what has gathered since they were
// last read, so a check sees just the sends before it, and the order of sends and reads matters.
// Classes a test makes for itself are held in static locals and carry names of their own, so they
// are made once however often the test runs.
class OutletTest : public WiringTest {};

TEST_F(OutletTest, NewestConnectionIsCalledFirst) {
  probe *tx = make("tx");
  void *out = intout(tx);
  probe *a = make("a"), *b = make("b"), *c = make("c");
  for (probe *rx : {a, b, c}) ASSERT_EQ(outlet_add(out, rx), 0);
  // The walk starts at the newest link: a, b and c were added in that order, so c hears first.
  // Taking out b from the middle must leave the order of the other two as it was.
  EXPECT_EQ(outlet_int(out, 5), (void *)1);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"c int 5", "b int 5", "a int 5"}));
  outlet_rm(out, b);
  outlet_int(out, 6);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"c int 6", "a int 6"}));
}

// A second outlet_add of the same connection is warned about and makes a
// second link: each message arrives twice, and each outlet_rm takes one.
TEST_F(OutletTest, ConnectingTwiceMakesASecondLink) {
  probe *rx = make("rx");
  void *in1 = intin(rx, 1);
  probe *tx = make("tx");
  void *out = intout(tx);
  struct {
    void *dest;
    std::vector<std::pair<std::string, t_qor_int>> lines;
  } cases[] = {
      {rx, {{"outlet_add: already in table", 2}}},
      {in1, {{"outlet_add: already in table", 2}, {"inlet_notify: already in table", 3}}},
  };
  for (auto &c : cases) {
    ASSERT_EQ(outlet_add(out, c.dest), 0);
    // outlet_canadd answers 0 for a link that exists, yet the outlet_add after it returns 0 as
    // well, which is its value for success. A caller that wants no second link has to ask first.
    EXPECT_EQ(outlet_canadd(out, c.dest), 0);
    EXPECT_EQ(outlet_add(out, c.dest), 0);
    auto lines = console_lines();
    // Stops the test on a difference in length, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
      EXPECT_EQ(lines[i].text, c.lines[i].first);
      EXPECT_EQ(lines[i].kind, c.lines[i].second);
    }
  }
  // The links to in1 were made after those to rx, so both of its messages come first.
  outlet_int(out, 1);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"rx in1 1", "rx in1 1", "rx int 1", "rx int 1"}));
  ASSERT_NE(((t_inlet *)in1)->incoming, nullptr);
  EXPECT_NE(((t_inlet *)in1)->incoming->next, nullptr);  // two records on the inlet
  outlet_rm(out, in1);
  outlet_rm(out, rx);
  outlet_int(out, 2);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"rx in1 2", "rx int 2"}));
  ASSERT_NE(((t_inlet *)in1)->incoming, nullptr);
  // The inlet keeps one record for each link into it, and outlet_rm must take that record along
  // with the outlet's own: two before, one now, none after the next round.
  EXPECT_EQ(((t_inlet *)in1)->incoming->next, nullptr);
  outlet_rm(out, in1);
  outlet_rm(out, rx);
  EXPECT_EQ(((t_inlet *)in1)->incoming, nullptr);
  outlet_int(out, 3);
  EXPECT_TRUE(take_log().empty());
  // A removal that found no link would have printed a line, so an empty console shows that all
  // four found theirs.
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(OutletTest, ConnectionCheck) {
  static t_class *none = probe_class("wire_none", 0);
  static t_class *intonly = probe_class("wire_intonly", P_INT);
  static t_class *anything = probe_class("wire_anything", P_ANYTHING);
  probe *tx = make("tx");
  struct {
    const char *outlet_type;
    t_class *dest;
    // This is the result outlet_add should give: 1 when the link is refused, 0 when it is made.
    // outlet_canadd answers the opposite.
    t_qor_int refused;
  } cases[] = {
      {"int", none, 1},     {"bang", none, 1},   {"list", intonly, 0},  {"float", intonly, 0},
      {"bang", intonly, 1}, {"set", intonly, 1}, {"bang", anything, 0}, {"set", anything, 0},
      {nullptr, none, 0},   {"list", none, 1},
  };
  // An int method is enough for a "list" or "float" outlet but not for "bang" or "set", while an
  // anything method takes both of those. An untyped outlet links even to a class without methods;
  // whether a message is understood is then found out at each send.
  for (auto &c : cases) {
    void *out = outlet_new(tx, c.outlet_type);
    probe *rx = make("rx", c.dest);
    const char *name = c.outlet_type ? c.outlet_type : "(untyped)";
    EXPECT_EQ(outlet_canadd(out, rx), !c.refused) << name;
    EXPECT_EQ(outlet_add(out, rx), c.refused) << name;
  }
  EXPECT_TRUE(console_lines().empty());  // refusals without checkin say nothing
  // A null destination is refused by both calls, each with its own value for it: 1 from
  // outlet_add, 0 from outlet_canadd.
  EXPECT_EQ(outlet_add(outlet_new(tx, "int"), nullptr), 1);
  EXPECT_EQ(outlet_canadd(outlet_new(tx, "int"), nullptr), 0);

  // An inlet's check refuses and is reported against the outlet's owner.
  probe *rx = make("rx");
  void *bangs = inlet_new(rx, "bang");
  EXPECT_EQ(outlet_add(intout(tx), bangs), 1);
  // Both ends belong to wire_full probes, so that name stands twice; the second line gives the
  // outlet's type.
  EXPECT_EQ(texts(console_lines()), (std::vector<std::string>{"can't connect (wire_full) to (wire_full)",
                                                              "(doesn't match \"int\")"}));
}

TEST_F(OutletTest, DisconnectingWhatIsNotConnectedIsReported) {
  probe *tx = make("tx");
  probe *rx = make("rx");
  outlet_rm(intout(tx), rx);
  auto lines = console_lines();
  // Stops here if nothing was printed, since the next lines read the first entry.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "outlet_rm: wasn't in table");
  EXPECT_EQ(lines[0].kind, 3);
}

TEST_F(OutletTest, FloatOutOfAnIntOutletReachesFloatMethods) {
  probe *tx = make("tx");
  void *out = intout(tx);
  probe *a = make("a"), *b = make("b");
  outlet_add(out, a);
  outlet_add(out, b);
  // The value must arrive as 2.5 and not cut to 2, although the outlet was made for ints.
  outlet_float(out, 2.5);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"b float 2.5", "a float 2.5"}));
  // A float send must leave nothing behind in the outlet: the next int goes to the int methods
  // again.
  outlet_int(out, 3);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"b int 3", "a int 3"}));
}

TEST_F(OutletTest, UntypedSendsFindTheMethodAndReportTargetsWithout) {
  static t_class *intonly = probe_class("wire_intonly2", P_INT);
  probe *tx = make("tx");
  void *out = outlet_new(tx, nullptr);
  // b has just an int method and stands in the middle of the walk, so a message it lacks must be
  // reported and still reach a after it.
  probe *a = make("a"), *b = make("b", intonly), *c = make("c");
  for (probe *rx : {a, b, c}) outlet_add(out, rx);
  outlet_bang(out);
  outlet_int(out, 4);
  outlet_float(out, 0.25);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"c bang", "a bang", "c int 4", "b int 4", "a int 4",
                                                  "c float 0.25", "a float 0.25"}));
  // One line for b at the bang and one at the float; the int was understood by all three.
  EXPECT_EQ(texts(console_lines()),
            (std::vector<std::string>{"doesn't understand \"bang\"", "doesn't understand \"float\""}));
}

TEST_F(OutletTest, AnythingLooksTheSelectorUpInEachTarget) {
  static t_class *intonly = probe_class("wire_intonly3", P_INT);
  probe *tx = make("tx");
  void *out = outlet_new(tx, nullptr);
  probe *a = make("a"), *b = make("b", intonly);
  outlet_add(out, a);
  outlet_add(out, b);
  t_atom args[2];
  atom_setlong(args, 1);
  atom_setsym(args + 1, gensym("z"));
  outlet_anything(out, gensym("set"), 2, args);
  // The count of 1 passes on just the first of the two atoms, so z is not in the log.
  outlet_anything(out, gensym("zap"), 1,
                  args);                               // a falls back to its anything method
  outlet_anything_exact(out, gensym("zap"), 1, args);  // no fallback
  EXPECT_EQ(take_log(), (std::vector<std::string>{"a set 1 z", "a zap 1"}));
  // b fails at "set" and at the first "zap", which makes two lines. At the exact send a's anything
  // method no longer counts, so b and a both fail, which makes four.
  EXPECT_EQ(texts(console_lines()),
            (std::vector<std::string>{"doesn't understand \"set\"", "doesn't understand \"zap\"",
                                      "doesn't understand \"zap\"", "doesn't understand \"zap\""}));
}

TEST_F(OutletTest, OutletAtomsChoosesTheSend) {
  probe *tx = make("tx");
  void *out = outlet_new(tx, nullptr);
  probe *rx = make("rx");
  outlet_add(out, rx);
  auto L = [](t_qor_int n) {
    t_atom a;
    atom_setlong(&a, n);
    return a;
  };
  auto F = [](double f) {
    t_atom a;
    atom_setfloat(&a, f);
    return a;
  };
  auto S = [](const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
  };
  // A single number goes out as int or float. A leading symbol becomes the selector and the atoms
  // after it the arguments, so set and 3 arrive as "set 3". Several atoms that start with a number
  // go out as a list, whatever follows.
  struct {
    std::vector<t_atom> atoms;
    const char *logged;
  } cases[] = {
      {{S("set"), L(3)}, "rx set 3"},  {{L(3)}, "rx int 3"},
      {{F(2.5)}, "rx float 2.5"},      {{S("foo")}, "rx foo"},
      {{L(1), S("b")}, "rx list 1 b"}, {{F(1), L(2)}, "rx list 1 2"},
  };
  for (auto &c : cases) {
    outlet_atoms(out, (t_qor_int)c.atoms.size(), c.atoms.data());
    EXPECT_EQ(take_log(), std::vector<std::string>{c.logged});
  }
  // With no atoms there is nothing to choose from: the result is null and rx hears nothing, not
  // even a bang.
  EXPECT_EQ(outlet_atoms(out, 0, nullptr), nullptr);
  EXPECT_TRUE(take_log().empty());
}

TEST_F(OutletTest, AnOutletAsDestinationSendsOnWhatReachesIt) {
  probe *tx = make("tx");
  void *out = outlet_new(tx, nullptr);
  probe *box = make("box");
  void *through = outlet_new(box, nullptr);  // stands behind an inlet box
  probe *rx = make("rx");
  ASSERT_EQ(outlet_add(out, through), 0);
  ASSERT_EQ(outlet_add(through, rx), 0);
  t_atom a[2];
  atom_setlong(a, 1);
  atom_setlong(a + 1, 2);
  outlet_bang(out);
  outlet_int(out, 7);
  outlet_float(out, 1.5);
  outlet_list(out, ps_list, 2, a);
  outlet_anything(out, gensym("set"), 1, a);
  EXPECT_EQ(take_log(),
            (std::vector<std::string>{"rx bang", "rx int 7", "rx float 1.5", "rx list 1 2", "rx set 1"}));
  // The outlet can also be sent a message directly, as an object: foo has no link to come through
  // here and still goes on to rx.
  EXPECT_EQ(typedmess((t_object *)through, gensym("foo"), 0, nullptr), (void *)1);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"rx foo"}));
}

TEST_F(OutletTest, QueriesAndFreeing) {
  probe *tx = make("tx");
  void *right = intout(tx);
  void *left = bangout(tx);
  // A new outlet goes in front of the earlier ones, so the one made first has moved to index 1
  // behind left. outlet_append puts its outlet at the end instead, at index 2.
  void *appended = outlet_append(tx, nullptr, ps_float);
  EXPECT_EQ(outlet_count(tx), 3);
  EXPECT_EQ(outlet_nth(tx, 0), left);
  EXPECT_EQ(outlet_nth(tx, 1), right);
  EXPECT_EQ(outlet_nth(tx, 2), appended);
  // An index equal to the count answers null.
  EXPECT_EQ(outlet_nth(tx, 3), nullptr);
  EXPECT_EQ(outlet_ordinal(appended), 2);
  EXPECT_EQ(outlet_ordinal(left), 0);

  probe *rx = make("rx");
  void *in1 = intin(rx, 1);
  EXPECT_EQ(outlet_connected(right, rx), 0);
  outlet_add(right, in1);
  EXPECT_EQ(outlet_connected(right, rx), 1);  // through one of its inlets
  // The destination held is the inlet itself and not rx, although outlet_connected says yes to rx.
  // An outlet without links gives null.
  EXPECT_EQ(outlet_get(right), in1);
  EXPECT_EQ(outlet_get(left), nullptr);

  std::vector<void *> seen;
  // The plus sign turns the lambda into a plain function pointer. outlet_call hands it the last
  // argument, &seen, first and then the destination.
  outlet_call(right, M(+[](std::vector<void *> *v, void *dest) { v->push_back(dest); }), &seen);
  EXPECT_EQ(seen, std::vector<void *>{in1});

  object_free(right);  // its connections go with it
  EXPECT_EQ(((t_inlet *)in1)->incoming, nullptr);
  EXPECT_EQ(outlet_count(tx), 2);
  // The outlets behind the freed one move up, so appended goes from index 2 to 1.
  EXPECT_EQ(outlet_nth(tx, 1), appended);
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(OutletTest, SubstitutedOutletsSendThroughTheSubstitutes) {
  // tx's int method sends out of its outlet; a grab-like sender substitutes it.
  static t_class *relay = [] {
    t_class *c = class_new("wire_relay", nullptr, nullptr, sizeof(probe), nullptr, 0);
    // Multiplying by 10 shows in the log that a number went through this method and did not come
    // straight from a sender. The method uses x->out unchecked, so that must be set before the
    // first int arrives.
    class_addmethod(c, M(+[](probe *x, t_qor_int n) { outlet_int(x->out, n * 10); }), "int", A_INT, 0);
    return c;
  }();
  probe *grabbed = make("grabbed", relay);
  grabbed->out = intout(grabbed);
  probe *own = make("own");
  outlet_add(grabbed->out, own);

  probe *grab = make("grab");
  void *subst = intout(grab);  // substitute for grabbed's outlet
  void *sender = outlet_new(grab, nullptr);
  probe *catcher = make("catcher");
  outlet_add(subst, catcher);
  outlet_add(sender, grabbed);

  t_atom a;
  atom_setlong(&a, 4);
  // sender delivers 4 to grabbed, whose method sends 40 out of its own outlet. While that runs,
  // the links of subst stand in for that outlet's, so catcher gets the 40 and own gets nothing.
  outlet_substmess(sender, subst, ps_int, 1, &a);
  EXPECT_EQ(take_log(), std::vector<std::string>{"catcher int 40"});
  outlet_int(grabbed->out, 1);  // its own connections are back
  EXPECT_EQ(take_log(), std::vector<std::string>{"own int 1"});
}

// With tracing on, each send in progress is on the thread's message stack.
TEST_F(OutletTest, TracedSendsAreOnTheMessageStackWhileTheyRun) {
  // Static because a lambda without captures can't reach an ordinary local. The -1 would remain if
  // the message never got to the last relay.
  static t_qor_int depth_seen = -1;
  static t_class *relay = [] {
    t_class *c = class_new("wire_trace_relay", nullptr, nullptr, sizeof(probe), nullptr, 0);
    class_addmethod(c, M(+[](probe *x, t_qor_int n) {
                      if (x->out)
                        outlet_int(x->out, n);
                      else
                        depth_seen = msg_stack_objectcount();
                    }),
                    "int", A_INT, 0);
    return c;
  }();
  probe *tx = make("tx");
  void *out = intout(tx);
  probe *a = make("a", relay), *b = make("b", relay), *c = make("c", relay);
  a->out = intout(a);
  b->out = intout(b);
  outlet_add(out, a);
  outlet_add(a->out, b);
  outlet_add(b->out, c);
  // Both flags are globals that outlast the test, so the old preempt value is kept and written
  // back, and tracing is switched off again after the send.
  const char preempt = sched_load(&qor_preempt);
  sched_store(&qor_preempt, (char)0);
  __atomic_store_n(&g_qor_trace, 1, __ATOMIC_RELAXED);
  EXPECT_EQ(outlet_int(out, 1), (void *)1);
  __atomic_store_n(&g_qor_trace, 0, __ATOMIC_RELAXED);
  sched_store(&qor_preempt, preempt);
  // c has no outlet and asks for the depth while the sends from out, a->out and b->out are all
  // still running, which makes 3. Once they have returned the stack must be empty.
  EXPECT_EQ(depth_seen, 3);
  EXPECT_EQ(msg_stack_objectcount(), 0);
}

TEST_F(OutletTest, DisintSkipsDisabledOutlets) {
  probe *tx = make("tx");
  void *out = intout(tx);
  probe *box = make("box");
  void *through = outlet_new(box, nullptr);
  probe *rx = make("rx"), *direct = make("direct");
  outlet_add(through, rx);
  outlet_add(out, through);
  outlet_add(out, direct);
  // The flag is set on the destination, not on the sender: outlet_disint looks at each outlet that
  // out is linked to and passes over through, while direct still gets its 3.
  outlet_enable(through, 0);
  outlet_disint(out, 3);
  EXPECT_EQ(take_log(), std::vector<std::string>{"direct int 3"});
  outlet_int(out, 4);  // only outlet_disint honours the flag
  EXPECT_EQ(take_log(), (std::vector<std::string>{"direct int 4", "rx int 4"}));
  outlet_enable(through, 1);
  outlet_disint(out, 5);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"direct int 5", "rx int 5"}));
}

TEST_F(OutletTest, FixfixAndOutletMsg) {
  static t_class *fix = probe_class("wire_fixfix", P_FIXFIX);
  static t_class *pcontrolled = probe_class("wire_pcontrolled", P_INT | P_INLETS);
  probe *tx = make("tx");
  void *typed = outlet_new(tx, "fixfix");
  void *untyped = outlet_new(tx, nullptr);
  probe *rx = make("rx", fix);
  outlet_add(typed, rx);
  outlet_add(untyped, rx);
  outlet_fixfix(typed, 1, 2);
  outlet_fixfix(untyped, 3, 4);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"rx fixfix 1 2", "rx fixfix 3 4"}));

  // outlet_msg reaches the owners of connected inlets of the named class.
  probe *p = make("p", pcontrolled), *other = make("other");
  void *msg_out = outlet_new(tx, nullptr);
  outlet_add(msg_out, intin(p, 1));
  outlet_add(msg_out, intin(other, 1));
  // This one has the right class but is linked without an inlet, and other has an inlet but
  // another class, so neither is reached.
  outlet_add(msg_out, make("leftmost", pcontrolled));
  // The method is chosen by the name given here and not by the inlet linked: p is connected at
  // inlet 1 and still gets in2. The 9 travels in a pointer argument.
  outlet_msg(msg_out, gensym("wire_pcontrolled"), gensym("in2"), (void *)(intptr_t)9, nullptr);
  EXPECT_EQ(take_log(), std::vector<std::string>{"p in2 9"});
}

TEST_F(OutletTest, NotifyReachesTheOwnerOrTheOwnersBehindAChain) {
  static std::vector<void *> notified;
  static t_class *watcher = [] {
    t_class *c = class_new("wire_watcher", nullptr, nullptr, sizeof(probe), nullptr, 0);
    class_addmethod(c, M(+[](probe *x, void *outlet) { notified.push_back(x); }), "userconnect", A_CANT, 0);
    return c;
  }();
  // The list is static and would still hold the entries of an earlier run.
  notified.clear();
  probe *owner = make("owner", watcher);
  void *out = outlet_new(owner, nullptr);
  outlet_notify(out);
  EXPECT_EQ(notified, std::vector<void *>{owner});

  // An outlet standing behind a box inlet notifies the owners feeding it.
  probe *box = make("box");
  void *inner = outlet_new(box, nullptr);
  void *boxin = inlet4(box, inner, nullptr, nullptr);
  inlet_chain(boxin);
  probe *feeder = make("feeder", watcher);
  outlet_add(outlet_new(feeder, nullptr), boxin);
  notified.clear();
  // The walk goes against the flow of messages: from inner to the box inlet it stands behind, back
  // along the link into that inlet, and so to feeder, which owns the outlet at the other end.
  outlet_notify(inner);
  EXPECT_EQ(notified, std::vector<void *>{feeder});
}

TEST_F(OutletTest, PrintingTheRecords) {
  probe *tx = make("tx");
  void *out = intout(tx);
  probe *rx = make("rx");
  void *in1 = intin(rx, 1);
  outlet_add(out, in1);
  outlet_printout(out);
  inlet_print(in1);
  // All zero, so it lacks the magic number of a real object, and printobject must report it as
  // corrupt.
  t_object bad = {};
  printobject(nullptr);
  printobject(&bad);
  // Three lines come from outlet_printout, three from inlet_print and one from each printobject.
  // The first two calls show the same link from its two ends: a heading, the side asked, then the
  // side it is linked to.
  EXPECT_EQ(
      texts(console_lines()),
      (std::vector<std::string>{"outlet:", "outlet wire_full", "inlet wire_full", "inlet:", "inlet wire_full",
                                "outlet wire_full", "(nil)", "corrupt object -- bad magic number"}));
}

}  // namespace
}  // namespace wiring_test
