// Inlets: typed conversions, lists spread over inlets, untyped forwarding,
// the connection check of inlets, errors, queries and the extension kept in
// the first inlet.
#include "core/objects/inlet.h"

#include <gtest/gtest.h>

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/outlet.h"
#include "core/wiring_fixture.h"

namespace wiring_test {
namespace {

// Sends messages through inlets owned by probe objects and compares what the probes record. A
// probe from make() logs its name, the method called and the arguments, as in "rx in2 -2".
// take_log() hands over the lines logged since the last call and console_lines() does the same for
// errors, so a test reads both after a step to keep the next step's result separate. Inlets are
// made from right to left, connected to an outlet of a second probe or messaged directly.
class InletTest : public WiringTest {};

TEST_F(InletTest, IntIntoFloatInletAndFloatIntoIntInletConvert) {
  probe *rx = make("rx");
  void *ft1 = floatin(rx, 1);
  void *in2 = intin(rx, 2);
  ASSERT_TRUE(ft1 && in2);
  probe *tx = make("tx");
  void *iout = intout(tx);
  void *fout = floatout(tx);
  void *any = outlet_new(tx, nullptr);
  EXPECT_EQ(outlet_add(iout, ft1), 0);
  EXPECT_EQ(outlet_add(fout, in2), 0);
  EXPECT_EQ(outlet_add(any, in2), 0);

  outlet_int(iout, 3);
  EXPECT_EQ(take_log(), std::vector<std::string>{"rx ft1 3"});

  // The int inlet cuts toward zero and does not round: -2.7 arrives as -2, and both 0.5 and -0.5
  // arrive as 0.
  struct {
    double in;
    const char *out;
  } cases[] = {{-2.7, "rx in2 -2"}, {2.7, "rx in2 2"}, {0.5, "rx in2 0"}, {-0.5, "rx in2 0"}};
  for (auto &c : cases) {
    outlet_float(fout, c.in);
    EXPECT_EQ(take_log(), std::vector<std::string>{c.out}) << c.in;
    outlet_float(any, c.in);  // the untyped path reaches the same inlet method
    EXPECT_EQ(take_log(), std::vector<std::string>{c.out}) << c.in;
  }
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(InletTest, ListSpreadsOverInletsWhenTheObjectHasNoListMethod) {
  static t_class *nolist = probe_class("wire_nolist", P_BANG | P_INT | P_FLOAT | P_INLETS);
  probe *rx = make("rx", nolist);
  intin(rx, 2);  // right to left: the list holds in1, then in2
  intin(rx, 1);
  probe *tx = make("tx");
  void *out = listout(tx);
  ASSERT_EQ(outlet_add(out, rx), 0);

  // Elements after the first go to the inlets by position, and the first goes to the object itself
  // at the end. So {1, 2.5, 3} logs in1 2 (2.5 cut by the int inlet), in2 3, and then int 1. An
  // empty list calls nothing.
  struct {
    std::vector<t_atom> atoms;
    std::vector<std::string> log;
  } cases[] = {
      {{}, {}},
      {{{A_INT, {.w_long = 1}}, {A_FLOAT, {.w_float = 2.5f}}, {A_INT, {.w_long = 3}}},
       {"rx in1 2", "rx in2 3", "rx int 1"}},
      {{{A_FLOAT, {.w_float = 1.5f}}, {A_INT, {.w_long = 7}}}, {"rx in1 7", "rx float 1.5"}},
      // A symbol uses up its inlet; extra elements find no inlet.
      {{{A_INT, {.w_long = 4}},
        {A_SYM, {.w_sym = gensym("x")}},
        {A_INT, {.w_long = 5}},
        {A_INT, {.w_long = 6}}},
       {"rx in2 5", "rx int 4"}},
      // A symbol first element calls nothing.
      {{{A_SYM, {.w_sym = gensym("x")}}, {A_INT, {.w_long = 8}}}, {"rx in1 8"}},
  };
  for (auto &c : cases) {
    outlet_list(out, ps_list, (t_qor_int)c.atoms.size(), c.atoms.data());
    EXPECT_EQ(take_log(), c.log);
  }

  probe *whole = make("whole");  // with a list method: the list arrives whole
  intin(whole, 1);
  // Disconnect the old receiver first, or its spread calls would be logged along with the whole
  // list.
  outlet_rm(out, rx);
  outlet_add(out, whole);
  t_atom three[3];
  atom_setlong(three, 1);
  atom_setfloat(three + 1, 2.5);
  atom_setlong(three + 2, 3);
  outlet_list(out, ps_list, 3, three);
  EXPECT_EQ(take_log(), std::vector<std::string>{"whole list 1 2.5 3"});
}

TEST_F(InletTest, UntypedInletForwardsEverythingAndTypedInletsReportOthers) {
  probe *rx = make("rx");
  // With no type given, the inlet passes selector and arguments on unchanged. The "set" inlet
  // below forwards its own selector the same way but refuses others.
  void *any = inlet_new(rx, nullptr);
  void *set = inlet_new(rx, "set");
  void *in1 = intin(rx, 1);
  t_atom two[2];
  atom_setlong(two, 1);
  atom_setsym(two + 1, gensym("b"));

  typedmess((t_object *)any, gensym("foo"), 2, two);
  typedmess((t_object *)any, ps_int, 1, two);
  typedmess((t_object *)any, ps_bang, 0, nullptr);
  typedmess((t_object *)set, gensym("set"), 2, two);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"rx foo 1 b", "rx int 1", "rx bang", "rx set 1 b"}));

  // Messages an inlet's type does not take are reported against its owner.
  struct {
    void *inlet;
    t_symbol *s;
    t_qor_int ac;
    const char *error;
  } cases[] = {
      {in1, ps_bang, 0, "inlet: bang: wrong message int"},
      {set, ps_int, 1, "inlet: int: wrong message or type set"},
      {set, ps_float, 1, "inlet: float: wrong message or type set"},
      {set, ps_list, 2, "inlet: list: wrong message or type"},
      {in1, gensym("foo"), 0, "inlet: wrong message or type"},
  };
  // Both atoms are filled for all rows, but ac decides how many are sent. The log must stay empty,
  // since a refused message may not reach the owner in any form.
  for (auto &c : cases) {
    t_atom a[2];
    atom_setlong(a, 1);
    atom_setlong(a + 1, 2);
    typedmess((t_object *)c.inlet, c.s, c.ac, a);
    EXPECT_EQ(take_log(), std::vector<std::string>{}) << c.error;
    auto lines = console_lines();
    ASSERT_EQ(lines.size(), 1u) << c.error;
    EXPECT_EQ(lines[0].text, c.error);
    EXPECT_EQ(lines[0].kind, 1);
  }
}

// A number inlet accepts list connections, but a list that arrives is
// reported against the inlet's owner and dropped.
TEST_F(InletTest, ListAtANumberInletIsReported) {
  probe *rx = make("rx");
  void *in1 = intin(rx, 1);
  void *ft2 = floatin(rx, 2);
  probe *tx = make("tx");
  void *out = listout(tx);
  ASSERT_EQ(outlet_add(out, in1), 0);  // the inlet's check accepts list connections
  ASSERT_EQ(outlet_add(out, ft2), 0);
  t_atom a[2];
  atom_setfloat(a, 3.75);
  atom_setlong(a + 1, 9);
  outlet_list(out, ps_list, 2, a);
  EXPECT_TRUE(take_log().empty());
  auto lines = console_lines();
  // One line per connected inlet. The list is not cut down to its first number either: 3.75
  // reaches neither in1 nor ft2.
  ASSERT_EQ(lines.size(), 2u);
  for (auto &l : lines) {
    EXPECT_EQ(l.text, "inlet: list: wrong message or type");
    EXPECT_EQ(l.kind, 1);
  }
}

TEST_F(InletTest, Inlet4CallsTheNamedMethodOfAnotherObject) {
  probe *owner = make("owner");
  probe *to = make("to");
  // The inlet belongs to owner but calls method in2 of to. The type "int" decides which message it
  // takes, the last argument which method runs.
  void *in = inlet4(owner, to, "int", "in2");
  inlet_int((t_inlet *)in, 6);
  EXPECT_EQ(take_log(), std::vector<std::string>{"to in2 6"});
  inlet_to(in, owner);  // the cached method stays; the receiver changes
  inlet_int((t_inlet *)in, 7);
  EXPECT_EQ(take_log(), std::vector<std::string>{"owner in2 7"});
}

TEST_F(InletTest, NumberedInletsOutOfRangeAreRefused) {
  probe *rx = make("rx");
  // 0 and 10 lie just outside the single digits that number an inlet. A refused call prints a
  // heading and the reason, so intin and floatin together give four lines a round.
  for (short n : {0, 10, -1}) {
    EXPECT_EQ(intin(rx, n), nullptr);
    EXPECT_EQ(floatin(rx, n), nullptr);
    auto lines = texts(console_lines());
    std::string range = "inlet " + std::to_string(n) + " out of range";
    EXPECT_EQ(lines, (std::vector<std::string>{"\xA5 external object error:", range,
                                               "\xA5 external object error:", range}));
  }
  // The refused calls left nothing behind: the count of 1 is the object's own leftmost inlet.
  EXPECT_EQ(inlet_count(rx), 1);
}

TEST_F(InletTest, ConnectionCheckOfInletTypes) {
  probe *rx = make("rx");
  t_inlet *untyped = (t_inlet *)inlet_new(rx, nullptr);
  t_inlet *ints = (t_inlet *)intin(rx, 1);
  t_inlet *floats = (t_inlet *)floatin(rx, 1);
  t_inlet *bangs = (t_inlet *)inlet_new(rx, "bang");
  t_symbol *set = gensym("set");
  // Int and float inlets take number and list outlets but refuse bang; the bang inlet takes only
  // bang among the types tried; the untyped one takes both types it is tried with.
  struct {
    t_inlet *inlet;
    t_symbol *outlet_type;
    t_qor_int accepts;
  } cases[] = {
      {untyped, ps_int, 1}, {untyped, set, 1},   {ints, ps_int, 1},    {ints, ps_float, 1},
      {ints, ps_list, 1},   {floats, ps_int, 1}, {floats, ps_list, 1}, {ints, ps_bang, 0},
      {ints, set, 0},       {bangs, ps_int, 0},  {bangs, ps_list, 0},  {bangs, ps_bang, 1},
  };
  for (auto &c : cases) {
    // The two checks answer in opposite senses: inlet_checkin returns 0 for a match, while
    // outlet_canadd returns 1.
    EXPECT_EQ(inlet_checkin(c.inlet, c.outlet_type) == 0, c.accepts != 0) << c.outlet_type->s_name;
    probe *tx = make("tx");
    void *out = outlet_new(tx, c.outlet_type->s_name);
    EXPECT_EQ(outlet_canadd(out, c.inlet), c.accepts) << c.outlet_type->s_name;
  }
  EXPECT_TRUE(console_lines().empty());  // outlet_canadd never reports
}

TEST_F(InletTest, CountsNthAndOrdinals) {
  // Static, so the class is made once per process, with c_noinlet set before its first instance
  // exists.
  static t_class *noinlet = [] {
    t_class *c = probe_class("wire_noinlet", P_INT | P_INLETS);
    c->c_noinlet = 1;
    return c;
  }();
  probe *rx = make("rx");
  EXPECT_EQ(inlet_count(rx), 1);
  // A new inlet goes in front of the earlier ones, so making 2 before 1 leaves them at positions 2
  // and 1. Position 0 is the object itself, and a position past the last inlet gives null.
  void *second = intin(rx, 2);
  void *first = intin(rx, 1);
  EXPECT_EQ(inlet_count(rx), 3);
  EXPECT_EQ(inlet_nth(rx, 0), rx);
  EXPECT_EQ(inlet_nth(rx, 1), first);
  EXPECT_EQ(inlet_nth(rx, 2), second);
  EXPECT_EQ(inlet_nth(rx, 3), nullptr);
  EXPECT_EQ(inlet_ordinal(first), 1);
  EXPECT_EQ(inlet_ordinal(second), 2);
  // Unlike intin, inlet_append puts the new inlet behind the others, here at position 3.
  void *last = inlet_append((t_object *)rx, (t_object *)rx, nullptr, nullptr);
  EXPECT_EQ(inlet_nth(rx, 3), last);

  probe *n = make("n", noinlet);
  // c_noinlet removes the object's own inlet from the count, so the one made next brings it to 1
  // and not 2.
  EXPECT_EQ(inlet_count(n), 0);
  intin(n, 1);
  EXPECT_EQ(inlet_count(n), 1);
}

// The owner's extension lives in its first inlet, whichever record that is.
TEST_F(InletTest, ExtensionMovesWithTheFirstInlet) {
  static t_symbol *const key = gensym("wiring_key");
  probe *rx = make("rx");
  t_object *value = make_patcher();
  ASSERT_EQ(object_obex_storeflags(rx, key, value, QOR_HOLD_REF), QOR_ERR_NONE);
  ASSERT_NE(rx->ob.o_inlet, nullptr);  // an extension container
  // While o_inlet holds only the container, the count is 0 and position 0 gives null, although a
  // new object counts 1. The first real inlet takes the count to 2: itself and the object.
  EXPECT_EQ(inlet_count(rx), 0);
  EXPECT_EQ(inlet_nth(rx, 0), nullptr);

  // Starts from null on each call, so a failed lookup cannot pass off an earlier result as the
  // value.
  auto lookup = [&] {
    t_object *v = nullptr;
    object_obex_lookup(&rx->ob, key, &v);
    return v;
  };
  void *in2 = intin(rx, 2);  // takes the extension; the container goes
  EXPECT_EQ(lookup(), value);
  EXPECT_EQ(inlet_count(rx), 2);
  EXPECT_EQ(inlet_nth(rx, 1), in2);
  void *in1 = intin(rx, 1);
  // in1 is now first in the chain, so it must hold the extension and in2 must have given it up. If
  // both kept the pointer, deleting one would leave the other pointing at the same record.
  EXPECT_EQ(((t_inlet *)in1)->obex, object_obex_get(&rx->ob));
  EXPECT_EQ(((t_inlet *)in2)->obex, nullptr);
  EXPECT_EQ(lookup(), value);

  inlet_delete(in1);  // the extension passes to the next inlet
  EXPECT_EQ(lookup(), value);
  EXPECT_EQ(inlet_nth(rx, 1), in2);
  inlet_delete(in2);  // the last inlet: a new container keeps it
  EXPECT_EQ(lookup(), value);
  EXPECT_EQ(inlet_count(rx), 0);

  void *appended = inlet_append(&rx->ob, &rx->ob, nullptr, nullptr);  // from a container
  EXPECT_EQ(inlet_nth(rx, 1), appended);
  EXPECT_EQ(lookup(), value);
  EXPECT_TRUE(console_lines().empty());
  object_free(value);
}

TEST_F(InletTest, FreeingAnInletDisconnectsTheOutletsConnectedToIt) {
  probe *rx = make("rx");
  void *in1 = intin(rx, 1);
  probe *tx = make("tx");
  void *out = intout(tx);
  ASSERT_EQ(outlet_add(out, in1), 0);
  ASSERT_EQ(outlet_get(out), in1);
  // Freeing the inlet must also clear the outlet's connection, or the outlet_int below would send
  // through freed memory.
  object_free(in1);
  EXPECT_EQ(outlet_get(out), nullptr);
  EXPECT_EQ(inlet_count(rx), 1);
  outlet_int(out, 1);
  EXPECT_TRUE(take_log().empty());
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(InletTest, NomessNamesWhatIsMissing) {
  probe *rx = make("rx");
  // A zero-filled record has no valid object header, so nomess reports it just as it reports null.
  // A null selector with a good receiver gives "bad message" instead.
  t_object bad = {};
  nomess(&rx->ob, gensym("zap"));
  nomess(&rx->ob, nullptr);
  nomess(&bad, gensym("zap"));
  nomess(nullptr, gensym("zap"));
  EXPECT_EQ(texts(console_lines()), (std::vector<std::string>{"doesn't understand \"zap\"", "bad message",
                                                              "bad receiver", "bad receiver"}));
}

}  // namespace
}  // namespace wiring_test
