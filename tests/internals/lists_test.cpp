// pack, unpack and trigger: what leaves which outlet, in which order.
#include "internals/builtin_lists.h"
#include "core/objects/atom_text.h"

#include "core/objects/binbuf.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

class Pack : public ListsTest {};
class Unpack : public ListsTest {};
class Trigger : public ListsTest {};

// The atoms belong to this by-value vector, so they live only until the constructor returns. An
// empty vector passes a count of 0, and then the pointer must not be read.
void *make(void *(*ctor)(t_symbol *, long, t_atom *), const char *name, std::vector<t_atom> av) {
  return ctor(gensym(name), (long)av.size(), av.data());
}

// ---- pack ---------------------------------------------------------------------

TEST_F(Pack, MixedElementsTakeEachInletConvertedToTheirKind) {
  // The creation arguments fix each element's kind as well as its first value: here int, float and
  // symbol.
  Wired w(make(pack_new, "pack", {L(0), F(0.5), S("foo")}));
  ASSERT_NE(w.obj(), nullptr);
  ASSERT_EQ(w.inlets(), 3);
  w.num(3, 1);  // cold: stored as 3.0
  EXPECT_EQ(take_log(), Log{});
  w.num(7);
  EXPECT_EQ(take_log(), Log{"0 list 7 3.0 foo"});
  // A float into an int element is truncated toward zero; a number into a
  // symbol element stores the empty symbol; a symbol into a number element 0.
  w.flt(-2.9);
  w.num(4, 2);
  w.msg("symbol", {S("bar")}, 1);
  w.bang();
  // -2.9 goes into the hot left inlet and leaves at once as -2. The next two messages are only
  // stored: 4 empties the symbol element and bar turns the float into 0.0. The second line ends in
  // a space because atoms_text puts one before each atom, even before an empty symbol.
  EXPECT_EQ(take_log(), (Log{"0 list -2 3.0 foo", "0 list -2 0.0 "}));
}

TEST_F(Pack, DefaultsAndLetterArguments) {
  struct Case {
    std::vector<t_atom> args;
    std::string out;
  };
  // No arguments give two int elements at 0. The letters i and f choose a kind and start at zero,
  // while numbers set both kind and first value. The recorder prints a float zero as 0.0, which is
  // how the second case shows that f took effect.
  const std::vector<Case> cases = {
      {{}, "0 list 0 0"},
      {{S("i"), S("f")}, "0 list 0 0.0"},
      {{F(1.5), L(2)}, "0 list 1.5 2"},
  };
  for (const Case &c : cases) {
    Wired w(make(pack_new, "pack", c.args));
    w.bang();
    EXPECT_EQ(take_log(), Log{c.out});
  }
}

TEST_F(Pack, SymbolFirstElementBecomesTheSelector) {
  Wired w(make(pack_new, "pack", {S("foo"), L(1)}));
  // The symbol goes into the first element, and the stored 1 follows it. A first element that is a
  // symbol leaves as the message name, so no "list" is printed in front.
  w.msg("symbol", {S("go")});
  EXPECT_EQ(take_log(), Log{"0 go 1"});
  // Any other message: its selector into the inlet's element, its arguments
  // after it.
  w.msg("set", {S("x"), L(2)});
  w.msg("hello", {L(9)});
  // One line shows that "set" sent nothing. It also shows that hello replaced x in the first
  // element and 9 replaced 2 in the second.
  EXPECT_EQ(take_log(), Log{"0 hello 9"});
}

TEST_F(Pack, ListsFillFromTheInletsElementAndSetStoresSilently) {
  Wired w(make(pack_new, "pack", {L(0), L(0)}));
  // Two elements take 1 and 2; the surplus 3 and 4 are dropped.
  w.list({L(1), L(2), L(3), L(4)});
  EXPECT_EQ(take_log(), Log{"0 list 1 2"});
  w.msg("set", {L(5), L(6)});
  EXPECT_EQ(take_log(), Log{});
  w.bang();
  EXPECT_EQ(take_log(), Log{"0 list 5 6"});
  // Into the right inlet: from element 2 on, no output.
  w.list({L(8), L(9)}, 1);
  w.bang(1);
  EXPECT_EQ(take_log(), Log{});
  w.bang();
  // The list sent to the right inlet began at element 2, so 8 landed there and 9 fell past the
  // end. Element 1 still holds the 5 from "set", and the bang into the right inlet sent nothing.
  EXPECT_EQ(take_log(), Log{"0 list 5 8"});
}

TEST_F(Pack, NthSendsOneElement) {
  Wired w(make(pack_new, "pack", {L(4), F(2.5), S("sym")}));
  // Indices count from 0, so 0, 1 and 2 each send one element, the symbol as a bare message name.
  // 3, 4 and -1 are out of range and send nothing.
  for (t_qor_int n : {0, 1, 2, 3, 4, -1}) object_method(w.obj(), gensym("nth"), (void *)(intptr_t)n);
  EXPECT_EQ(take_log(), (Log{"0 int 4", "0 float 2.5", "0 sym"}));
}

TEST_F(Pack, SendReachesTheNamedReceiver) {
  Wired target(make(pack_new, "pack", {L(0), L(0)}));
  // The name is bound by hand, so the target must outlive the binding. Both packs log to the same
  // place with no tag, and the single line expected below shows that the list is not also sent
  // from the sender's own outlet.
  gensym("lists_pack_target")->s_thing = target.obj();
  Wired w(make(pack_new, "pack", {L(3), L(4)}));
  w.msg("send", {S("lists_pack_target")});
  EXPECT_EQ(take_log(), Log{"0 list 3 4"});
  // Unbinding here also keeps the symbol from pointing at the target once the test ends and frees
  // it.
  gensym("lists_pack_target")->s_thing = nullptr;
  w.msg("send", {S("lists_pack_target")});  // bound to nothing: nothing
  EXPECT_EQ(console_texts(), std::vector<std::string>{});
  w.msg("send", {L(1)});
  w.msg("send");
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"missing or incorrect arguments to send",
                                                       "missing or incorrect arguments to send"}));
  EXPECT_EQ(take_log(), Log{});
}

TEST_F(Pack, PresetAppendsAListEntryToTheStoreBuffer) {
  Wired w(make(pack_new, "pack", {L(3), S("a")}));
  t_binbuf *b = binbuf_new();
  // The preset method finds its store through this symbol. The binding is removed right after the
  // call, before the first assertion that can leave the test early, so later tests never see a
  // stale buffer.
  gensym("_preset")->s_thing = (t_object *)b;
  object_method(w.obj(), gensym("preset"));
  gensym("_preset")->s_thing = nullptr;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(atom_setbinbuf(&n, &av, b), QOR_ERR_NONE);
  // The six atoms are the object, its class name, "list", the two elements and a closing
  // semicolon. This must be an ASSERT, since the indexing below relies on the count.
  ASSERT_EQ(n, 6);
  EXPECT_EQ(av[0].a_w.w_obj, w.obj());
  EXPECT_EQ(atoms_text(4, av + 1), " pack list 3 a");
  EXPECT_EQ(av[5].a_type, A_SEMI);
  sysmem_freeptr(av);
  binbuf_free(b);
}

TEST_F(Pack, AssistNamesEachElementsKind) {
  Wired w(make(pack_new, "pack", {L(0), F(0), S("x")}));
  // The first argument picks outlet (2) or inlet (1) and the second counts from 0, while the text
  // counts elements from 1. Only the left inlet's text mentions output.
  EXPECT_EQ(w.assist(2, 0), "Combined list from Inputs");
  EXPECT_EQ(w.assist(1, 0), "int to be Element 1 In List, Causes Output");
  EXPECT_EQ(w.assist(1, 1), "float to be Element 2 In List");
  EXPECT_EQ(w.assist(1, 2), "symbol to be Element 3 In List");
}

// ---- unpack -------------------------------------------------------------------

TEST_F(Unpack, ListsLeaveRightToLeft) {
  Wired w(make(unpack_new, "unpack", {L(0), L(0), L(9)}));
  ASSERT_EQ(outlet_count(w.obj()), 3);
  w.list({L(1), L(2)});
  EXPECT_EQ(take_log(), (Log{"1 int 2", "0 int 1"}));  // the third keeps 9
  w.bang();
  // A bang sends each stored value again, including the 9 that the shorter list left in place.
  EXPECT_EQ(take_log(), (Log{"2 int 9", "1 int 2", "0 int 1"}));
  w.list({L(4), L(5), L(6), L(7)});
  EXPECT_EQ(take_log(), (Log{"2 int 6", "1 int 5", "0 int 4"}));
}

TEST_F(Unpack, ElementsConvertByKind) {
  Wired w(make(unpack_new, "unpack", {S("i"), S("f"), S("s")}));
  w.list({F(2.7), L(3), S("z")});
  // 2.7 is cut to 2 for the int outlet and 3 becomes 3.0 for the float outlet. The symbol leaves
  // as a message name without arguments.
  EXPECT_EQ(take_log(), (Log{"2 z", "1 float 3.0", "0 int 2"}));
  // A symbol element is silent for numbers; number elements take 0 for symbols.
  w.list({S("a"), S("b"), L(1)});
  EXPECT_EQ(take_log(), (Log{"1 float 0.0", "0 int 0"}));
}

TEST_F(Unpack, MessagesSpreadTheirArgumentsAfterTheSelector) {
  Wired w(make(unpack_new, "unpack", {L(0), L(0)}));
  w.msg("foo", {L(5), L(6), L(7)});
  // The name foo counts as the first item, and an int element takes a symbol as 0. 5 fills the
  // second element, and 6 and 7 are dropped.
  EXPECT_EQ(take_log(), (Log{"1 int 5", "0 int 0"}));
  w.num(8);
  w.flt(-1.5);
  // A lone number sets and sends only the first element, so the right outlet stays quiet; -1.5 is
  // cut to -1.
  EXPECT_EQ(take_log(), (Log{"0 int 8", "0 int -1"}));
}

TEST_F(Unpack, NoArgumentsGiveTwoIntOutlets) {
  Wired w(make(unpack_new, "unpack", {}));
  ASSERT_EQ(outlet_count(w.obj()), 2);
  w.list({F(1.5), F(2.5)});
  EXPECT_EQ(take_log(), (Log{"1 int 2", "0 int 1"}));
  EXPECT_EQ(w.assist(1, 0), "List to be Unpacked");
  EXPECT_EQ(w.assist(2, 1), "Element 2 of List");
}

// ---- trigger ------------------------------------------------------------------

TEST_F(Trigger, FansOutRightToLeftConvertingEach) {
  struct Case {
    std::vector<t_atom> args;
    std::function<void(Wired &)> send;
    Log out;
  };
  // Constants such as 3 or foo are sent whatever arrives. The "#" outlets pass a message on in its
  // own type, but of a list they send just the first item: "#2" given 2.5 and 3 sends 2.5, so the
  // digit does not pick an item. An "s" outlet sends a list or a number under the empty name,
  // which the recorder prints as ''.
  const std::vector<Case> cases = {
      {{S("b"), S("i"), S("f")}, [](Wired &w) { w.flt(2.7); }, {"2 float 2.7", "1 int 2", "0 bang"}},
      {{}, [](Wired &w) { w.num(5); }, {"1 int 5", "0 int 5"}},
      {{L(3), F(1.5), S("foo")}, [](Wired &w) { w.bang(); }, {"2 foo", "1 float 1.5", "0 int 3"}},
      {{S("l"), S("s"), S("#1")},
       [](Wired &w) { w.list({L(1), S("x")}); },
       {"2 int 1", "1 '' 1 x", "0 list 1 x"}},
      {{S("l"), S("s"), S("#1")}, [](Wired &w) { w.num(4); }, {"2 int 4", "1 ''", "0 int 4"}},
      {{S("l"), S("s"), S("#1")},
       [](Wired &w) { w.msg("go", {L(2)}); },
       {"2 go 2", "1 go 2", "0 go 2"}},
      {{S("l"), S("s"), S("#1")}, [](Wired &w) { w.bang(); }, {"2 bang", "1 bang", "0 bang"}},
      {{S("i"), S("f")}, [](Wired &w) { w.list({S("a"), L(3)}); }, {"1 float 0.0", "0 int 0"}},
      {{S("i"), S("#2")}, [](Wired &w) { w.list({F(2.5), L(3)}); }, {"1 float 2.5", "0 int 2"}},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    // Each case gets a new trigger, and making the Wired clears the log, so no case sees output
    // from the one before.
    Wired w(make(trigger_new, "t", cases[i].args));
    cases[i].send(w);
    EXPECT_EQ(take_log(), cases[i].out) << "case " << i;
  }
}

TEST_F(Trigger, GetSymbolsHaveUntypedOutlets) {
  Wired w(make(trigger_new, "trigger", {S("get1"), S("foo")}));
  t_outlet *get = (t_outlet *)outlet_nth(w.obj(), 0);
  t_outlet *foo = (t_outlet *)outlet_nth(w.obj(), 1);
  // Both arguments are symbols sent as constants, yet only foo gives its outlet a type. The name
  // get1 leaves the type null although get1 itself is still sent.
  EXPECT_EQ(get->type, nullptr);
  EXPECT_EQ(foo->type, gensym("foo"));
  w.num(1);
  EXPECT_EQ(take_log(), (Log{"1 foo", "0 get1"}));
}

TEST_F(Trigger, ArgumentsThatAreNotValuesMakeNoElement) {
  t_atom semi;
  semi.a_type = A_SEMI;
  semi.a_w.w_long = 0;
  Wired w(make(trigger_new, "t", {S("b"), semi, S("i")}));
  // The semicolon atom is skipped without leaving a gap, so "i" becomes outlet 1 rather than 2.
  EXPECT_EQ(outlet_count(w.obj()), 2);
  w.num(6);
  EXPECT_EQ(take_log(), (Log{"1 int 6", "0 bang"}));
}

TEST_F(Trigger, AssistTellsOrderAndKind) {
  Wired w(make(trigger_new, "t", {L(3), F(0.5), S("foo"), S("i"), S("f"), S("s"), S("l"), S("#1"), S("b")}));
  // The order number is the outlet count minus the index: with nine outlets, outlet 0 fires ninth
  // and outlet 8 first. Constants show their value, floats with six decimals, and the letters show
  // the name of their kind.
  const Log expected = {"Output Order 9 (3)",       "Output Order 8 (0.500000)", "Output Order 7 (foo)",
                        "Output Order 6 (int)",     "Output Order 5 (float)",    "Output Order 4 (symbol)",
                        "Output Order 3 (list)",    "Output Order 2 (anything)", "Output Order 1 (bang)"};
  Log got;
  for (t_qor_int i = 0; i < 9; i++) got.push_back(w.assist(2, i));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(w.assist(1, 0), "Message to be Fanned to Multiple Outputs");
}

}  // namespace
