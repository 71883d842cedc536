// route, messfilt, select, gate, switch and bag: which outlet fires, in which
// order, and what the control inlets change.
#include "internals/builtin_lists.h"

#include <functional>

#include "internals/through.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

// Sends messages into the inlets of routing, gating, grabbing and collecting objects and compares
// what leaves their outlets with an expected log. A log entry begins with the zero-based outlet
// number, followed by the message, so the order of entries is the order of firing. Reading the log
// also empties it, which lets one object go through several steps with each checked alone. Control
// inlets change an object's state, so later steps in a test often depend on earlier ones.
class Route : public ListsTest {};
class Messfilt : public ListsTest {};
class Select : public ListsTest {};
class Gate : public ListsTest {};
class Switch : public ListsTest {};
class Bag : public ListsTest {};
class Grab : public ListsTest {};

using Ctor = void *(*)(t_symbol *, long, t_atom *);

// The vector is taken by value because the constructor wants a writable atom pointer. The atoms
// exist only until this call returns, and an empty vector passes a count of 0.
void *make(Ctor ctor, const char *name, std::vector<t_atom> av) {
  return ctor(gensym(name), (long)av.size(), av.data());
}

// One step of a table: `out` is the exact log expected after `send`, so an empty `out` demands
// silence. `what` labels a failure.
struct Case {
  const char *what;
  std::function<void(Wired &)> send;
  Log out;
};

// Runs the rows in order on one object, so state left by a row carries into the next and rows
// cannot be reordered freely. A mismatch is reported without stopping the rows after it.
void run_cases(Wired &w, const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    c.send(w);
    EXPECT_EQ(take_log(), c.out) << c.what;
  }
}

// ---- route --------------------------------------------------------------------

TEST_F(Route, NumbersAndListsRouteByTheirFirstElement) {
  Wired w(make(route_new, "route", {L(1), L(2)}));
  // Two matches give one outlet each plus a last one for rejected input, and one inlet each to the
  // right of the data inlet.
  ASSERT_EQ(outlet_count(w.obj()), 3);
  ASSERT_EQ(w.inlets(), 3);
  // The matched element is removed and the rest picks its own message type: 1 5 6 leaves a list, 2
  // 0.5 leaves a float, and 2 foo 3 leaves the message foo with argument 3. With nothing left, a
  // bang goes out. A float 1.0 matches the int 1 at the head of a list but not when it arrives
  // alone.
  run_cases(w, {
                   {"rest as a list", [](Wired &w) { w.list({L(1), L(5), L(6)}); }, {"0 list 5 6"}},
                   {"alone: bang", [](Wired &w) { w.num(1); }, {"0 bang"}},
                   {"one-element list: bang", [](Wired &w) { w.list({L(2)}); }, {"1 bang"}},
                   {"rest as one number", [](Wired &w) { w.list({L(2), F(0.5)}); }, {"1 float 0.5"}},
                   {"symbol rest: a message", [](Wired &w) { w.list({L(2), S("foo"), L(3)}); }, {"1 foo 3"}},
                   {"float list matches an int", [](Wired &w) { w.list({F(1), L(4)}); }, {"0 int 4"}},
                   {"float alone matches no int", [](Wired &w) { w.flt(1.0); }, {"2 float 1.0"}},
                   {"no match", [](Wired &w) { w.num(3); }, {"2 int 3"}},
                   {"unmatched list whole", [](Wired &w) { w.list({L(3), L(4)}); }, {"2 list 3 4"}},
                   {"empty list ignored", [](Wired &w) { w.list({}); }, {}},
               });
}

// Under this name the matched element stays in the output: 2 7 leaves outlet 1 as 2 7, where route
// would send just 7.
TEST_F(Route, RoutepassSendsTheWholeInput) {
  Wired w(make(route_new, "routepass", {L(1), L(2), S("foo")}));
  run_cases(w, {
                   {"number", [](Wired &w) { w.num(1); }, {"0 int 1"}},
                   {"list", [](Wired &w) { w.list({L(2), L(7)}); }, {"1 list 2 7"}},
                   {"message", [](Wired &w) { w.msg("foo", {L(3)}); }, {"2 foo 3"}},
                   {"reject", [](Wired &w) { w.num(9); }, {"3 int 9"}},
               });
  // The object writes its answer into the caller's buffer. Starting with an empty string makes the
  // comparison fail if nothing is written.
  char name[32] = "";
  object_method(w.obj(), gensym("helpname"), name);
  EXPECT_STREQ(name, "routepass");
}

TEST_F(Route, EveryMatchFiresLeftToRight) {
  Wired w(make(route_new, "route", {S("foo"), S("bar"), S("foo")}));
  w.msg("foo", {L(1)});
  // Both foo outlets fire, 0 before 2, so a match does not end the search. Messfilt fires its
  // duplicates in the opposite order.
  EXPECT_EQ(take_log(), (Log{"0 int 1", "2 int 1"}));
  w.msg("bar");
  w.bang();
  EXPECT_EQ(take_log(), (Log{"1 bang", "3 bang"}));
  w.msg("baz", {L(1), L(2)});
  EXPECT_EQ(take_log(), (Log{"3 baz 1 2"}));
}

// A type name takes input of that kind whole, without removing its first element. A list that
// starts with a symbol is not taken by the list match and ends at the reject outlet, 3.
TEST_F(Route, TypeNamesMatchTheirKind) {
  Wired w(make(route_new, "route", {S("list"), S("int"), S("float")}));
  run_cases(w, {
                   {"list whole", [](Wired &w) { w.list({L(4), S("x")}); }, {"0 list 4 x"}},
                   {"int", [](Wired &w) { w.num(4); }, {"1 int 4"}},
                   {"float", [](Wired &w) { w.flt(2.5); }, {"2 float 2.5"}},
                   {"list of a symbol", [](Wired &w) { w.list({S("x"), L(1)}); }, {"3 list x 1"}},
               });
}

TEST_F(Route, RightInletsReplaceTheirMatch) {
  Wired w(make(route_new, "route", {L(1), L(2)}));
  w.msg("foo", {}, 1);
  // Only the first element of the list becomes the new match, so 2.5 is stored and 9 plays no
  // part. Setting a match sends nothing out, as the empty log shows.
  w.list({F(2.5), L(9)}, 2);
  EXPECT_EQ(take_log(), Log{});
  run_cases(w, {
                   {"new symbol match", [](Wired &w) { w.msg("foo", {L(3)}); }, {"0 int 3"}},
                   {"new float match", [](Wired &w) { w.flt(2.5); }, {"1 bang"}},
                   {"old match gone", [](Wired &w) { w.num(1); }, {"2 int 1"}},
               });
  // In assist the first argument is 1 for inlets and 2 for outlets, the second the zero-based
  // position. The text names the current match, foo, rather than the original 1.
  EXPECT_EQ(w.assist(1, 1), "Change Selector for Match foo");
  EXPECT_EQ(w.assist(2, 0), "Outputs if Input Matches foo");
}

TEST_F(Route, DefaultsAndAssist) {
  Wired w(make(route_new, "route", {}));
  // Without arguments there is a single match, the number 0, plus the reject outlet. That is why 0
  // gives a bang and 5 passes through unchanged.
  ASSERT_EQ(outlet_count(w.obj()), 2);
  w.num(0);
  w.num(5);
  EXPECT_EQ(take_log(), (Log{"0 bang", "1 int 5"}));
  EXPECT_EQ(w.assist(1, 0), "Number or list to be Routed");
  EXPECT_EQ(w.assist(1, 1), "Change Selector for Match 0");
  EXPECT_EQ(w.assist(2, 0), "Outputs if Input Matches 0");
  EXPECT_EQ(w.assist(2, 1), "Input if Input Doesn't Match");
  char name[32] = "";
  object_method(w.obj(), gensym("helpname"), name);
  EXPECT_STREQ(name, "route");
}

// ---- messfilt -----------------------------------------------------------------

TEST_F(Messfilt, SelectorsPickOutlets) {
  Wired w(make(symroute_new, "messfilt", {S("int"), S("foo")}));
  // The object reports route as its class name although its class is a different one, so the two
  // can be told apart by class pointer but not by name.
  EXPECT_EQ(object_classname(w.obj()), gensym("route"));
  // The class registered under that name stays route's.
  Wired r(make(route_new, "route", {}));
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("route")), object_class(r.obj()));
  EXPECT_NE(object_class(w.obj()), object_class(r.obj()));
  // Here the selector is matched and the arguments are sent on: foo 1 2 leaves as the list 1 2,
  // and foo alone as a bang. The name int accepts every int but no float, so 0.5 is rejected.
  run_cases(w, {
                   {"int", [](Wired &w) { w.num(5); }, {"0 int 5"}},
                   {"arguments as a list", [](Wired &w) { w.msg("foo", {L(1), L(2)}); }, {"1 list 1 2"}},
                   {"no arguments: bang", [](Wired &w) { w.msg("foo"); }, {"1 bang"}},
                   {"a symbol first", [](Wired &w) { w.msg("foo", {S("x"), L(1)}); }, {"1 x 1"}},
                   {"reject", [](Wired &w) { w.msg("bar", {L(1)}); }, {"2 bar 1"}},
                   {"float rejected", [](Wired &w) { w.flt(0.5); }, {"2 float 0.5"}},
               });
}

TEST_F(Messfilt, RepeatedNamesFireLastFirst) {
  Wired w(make(symroute_new, "messfilt", {S("list"), S("bang"), S("list")}));
  w.list({L(1), L(2)});
  w.bang();
  // Outlet 2 fires before outlet 0 for the repeated name, the reverse of route's order.
  EXPECT_EQ(take_log(), (Log{"2 list 1 2", "0 list 1 2", "1 bang"}));
}

TEST_F(Messfilt, TenNamesAtMostAndAssist) {
  std::vector<t_atom> args;
  // Builds n0 to n11. Names after the tenth are dropped, leaving ten outlets plus the reject
  // outlet, so n11 has no match and leaves through outlet 10.
  for (int i = 0; i < 12; i++) args.push_back(S(("n" + std::to_string(i)).c_str()));
  Wired w(make(symroute_new, "messfilt", args));
  EXPECT_EQ(outlet_count(w.obj()), 11);
  w.msg("n11");
  EXPECT_EQ(take_log(), Log{"10 n11"});
  EXPECT_EQ(w.assist(1, 0), "Message to be Routed");
  EXPECT_EQ(w.assist(2, 3), "Message Arguments if Message is n3");
  // This text has a curly apostrophe, spelled as UTF-8 bytes, unlike route's plain one. The last
  // escape ends before the t because t is not a hex digit.
  EXPECT_EQ(w.assist(2, 10), "Input Message if Message Doesn\xE2\x80\x99t Match");
}

// ---- select -------------------------------------------------------------------

TEST_F(Select, FirstMatchBangsElseReject) {
  Wired w(make(select_new, "sel", {L(1), L(2), S("foo"), F(2.5)}));
  // Matches are tried from the left and the first hit ends the search. An int match compares the
  // truncated float, so 2.5 becomes 2 and fires outlet 1 before the exact 2.5 at outlet 3 is
  // reached. A rejected bang comes out as the symbol bang.
  run_cases(w, {
                   {"float truncates to an int match", [](Wired &w) { w.flt(2.7); }, {"1 bang"}},
                   {"exact float match", [](Wired &w) { w.flt(2.5); }, {"1 bang"}},
                   {"float reject", [](Wired &w) { w.flt(3.5); }, {"4 float 3.5"}},
                   {"int", [](Wired &w) { w.num(1); }, {"0 bang"}},
                   {"int reject", [](Wired &w) { w.num(7); }, {"4 int 7"}},
                   {"symbol", [](Wired &w) { w.msg("symbol", {S("foo")}); }, {"2 bang"}},
                   {"selector", [](Wired &w) { w.msg("foo", {L(1)}); }, {"2 bang"}},
                   {"selector reject", [](Wired &w) { w.msg("bar", {L(1)}); }, {"4 bar 1"}},
                   {"symbol reject", [](Wired &w) { w.msg("symbol", {S("bar")}); }, {"4 symbol bar"}},
                   {"bang reject", [](Wired &w) { w.bang(); }, {"4 symbol bang"}},
               });
}

TEST_F(Select, LooseMatchingAfterANumberInARightInlet) {
  Wired w(make(select_new, "select", {F(3.5), L(9)}));
  w.num(3);
  EXPECT_EQ(take_log(), Log{"2 int 3"});  // strict: a float match takes no int
  w.flt(4.0, 2);                         // replaces match 2, turns loose on
  w.num(3);
  // With loose matching on, both sides are truncated: 3.5 and 3.9 become 3, so this float hits the
  // first match just as the int 3 did.
  w.flt(3.9);
  EXPECT_EQ(take_log(), (Log{"0 bang", "0 bang"}));
  // A selector sent to a right inlet becomes the match, so the bang that follows is matched
  // instead of rejected as in the test above.
  w.msg("bang", {}, 1);
  w.bang();
  w.msg("symbol", {S("q")}, 2);
  w.msg("q");
  EXPECT_EQ(take_log(), (Log{"0 bang", "1 bang"}));
  EXPECT_EQ(w.assist(1, 2), "Set Value (q) to Match");
}

// With no arguments the only match is 0 and matching is loose from the start, so 0.5 truncates to
// 0 and fires.
TEST_F(Select, NoArgumentsMatchZeroLoosely) {
  Wired w(make(select_new, "select", {}));
  w.num(0);
  w.flt(0.5);
  w.num(1);
  EXPECT_EQ(take_log(), (Log{"0 bang", "0 bang", "1 int 1"}));
  // Calls the right inlet's method directly, with the number carried in a pointer-sized argument.
  // The match changes from 0 to 5.
  object_method(w.obj(), gensym("in1"), (void *)5);
  w.num(5);
  EXPECT_EQ(take_log(), Log{"0 bang"});
  EXPECT_EQ(w.assist(1, 0), "Value to be Tested");
  EXPECT_EQ(w.assist(1, 1), "Set Value (5) to Match");
  EXPECT_EQ(w.assist(2, 0), "bang if Input Matches 5");
  EXPECT_EQ(w.assist(2, 1), "Input if Input Doesn't Match");
}

TEST_F(Select, ListsTakeTheDefaultListHandling) {
  Wired w(make(select_new, "select", {L(1), L(2)}));
  // 7 goes to the right inlet (match 1 becomes 7), then 2 is tested.
  w.list({L(2), L(7)});
  // A 7 now fires outlet 0, which shows that the replaced match outlasts the list that set it.
  w.num(7);
  EXPECT_EQ(take_log(), (Log{"1 bang", "0 bang"}));
}

// ---- gate ---------------------------------------------------------------------

TEST_F(Gate, ControlNumbersPickTheOpenOutlet) {
  Wired w(gate_new(2, 1));
  ASSERT_EQ(outlet_count(w.obj()), 2);
  // Control numbers count outlets from 1 while the log counts from 0. Numbers past the count open
  // the last outlet, so 7 opens 2 of 2, and negative ones open the first. A bang reports the open
  // number through the leftmost outlet even when another outlet is open, hence 0 int 2.
  run_cases(w, {
                   {"bang tells the open outlet", [](Wired &w) { w.bang(); }, {"0 int 1"}},
                   {"data passes", [](Wired &w) { w.msg("foo", {L(1)}, 1); }, {"0 foo 1"}},
                   {"7 opens outlet 2", [](Wired &w) { w.num(7); w.list({L(1), L(2)}, 1); }, {"1 list 1 2"}},
                   {"-5 opens outlet 1", [](Wired &w) { w.num(-5); w.flt(0.5, 1); }, {"0 float 0.5"}},
                   {"float truncated", [](Wired &w) { w.flt(2.9); w.bang(); }, {"0 int 2"}},
                   {"0 closes", [](Wired &w) { w.num(0); w.num(4, 1); w.bang(1); w.bang(); }, {"0 int 0"}},
               });
  // Control numbers outside the range are adjusted silently, with nothing printed to the console.
  EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(Gate, CountAndOpenOutletAreLimited) {
  struct Limit {
    t_qor_int count, open, outlets, opened;
  };
  // The outlet count is held between 1 and 100 and the initial opening between 0 and that count:
  // 200 and 150 both become 100. A negative opening here means closed, unlike a negative number at
  // the control inlet.
  for (const Limit &l : std::vector<Limit>{{0, 0, 1, 0}, {-3, 5, 1, 1}, {200, 150, 100, 100}, {3, -2, 3, 0}}) {
    Wired w(gate_new(l.count, l.open));
    EXPECT_EQ(outlet_count(w.obj()), l.outlets) << l.count;
    w.bang();
    EXPECT_EQ(take_log(), Log{"0 int " + std::to_string(l.opened)}) << l.count;
  }
}

TEST_F(Gate, AssistAndInletInfo) {
  Wired w(gate_new(2, 2));
  EXPECT_EQ(w.assist(1, 0), " 0 Closes gate, Non-zero Opens Gate Outlet");
  EXPECT_EQ(w.assist(1, 1), " Incoming Gated Messages");
  EXPECT_EQ(w.assist(2, 0), "Gate Output 1 (Currently Closed)");
  EXPECT_EQ(w.assist(2, 1), "Gate Output 2 (Currently Open)");
}

// Which inlets answer inletinfo as cold (1) and which stay hot (0).
TEST(InletInfo, ColdInletsByClass) {
  struct Case {
    const char *what;
    void *obj;
    std::vector<char> cold;
  };
  // Gate and switch have their control on the left, so their left inlet is the cold one. The other
  // three act on the left inlet and store on the right.
  const std::vector<Case> cases = {
      {"gate", gate_new(2, 0), {1, 0}},
      {"switch", switch_new(2, 0), {1, 0, 0}},
      {"pack", make(pack_new, "pack", {}), {0, 1}},
      {"select", make(select_new, "select", {L(1)}), {0, 1}},
      {"bag", bag_new(gensym("")), {0, 1}},
  };
  for (const Case &c : cases) {
    std::vector<char> got;
    for (size_t i = 0; i < c.cold.size(); i++) {
      // Starts as hot, so a class that does not write an answer for an inlet is counted as hot.
      char t = 0;
      object_method(c.obj, gensym("inletinfo"), nullptr, (void *)(intptr_t)i, &t);
      got.push_back(t);
    }
    EXPECT_EQ(got, c.cold) << c.what;
    // The table holds bare objects with no Wired wrapper to manage them, so each is freed once its
    // row is checked.
    object_free(c.obj);
  }
}

// ---- switch -------------------------------------------------------------------

TEST_F(Switch, OneDataInletReachesTheOutlet) {
  Wired w(switch_new(3, 0));
  ASSERT_EQ(w.inlets(), 4);
  // Data inlets are numbered from 1 because inlet 0 is the control. Input 2 is chosen by -2,
  // whereas gate's negative numbers open its first outlet. 9 is limited to the last input, 3, and
  // 0.7 truncates to 0, which closes the switch.
  run_cases(w, {
                   {"closed", [](Wired &w) { w.num(1, 1); w.bang(); }, {"0 int 0"}},
                   {"-2 opens input 2", [](Wired &w) { w.num(-2); w.num(5, 1); w.num(6, 2); }, {"0 int 6"}},
                   {"same number again", [](Wired &w) { w.num(2); w.msg("x", {}, 2); }, {"0 x"}},
                   {"beyond the count", [](Wired &w) { w.num(9); w.list({L(1), L(2)}, 3); w.bang(2); w.bang(); },
                    {"0 list 1 2", "0 int 3"}},
                   {"0 turns it off", [](Wired &w) { w.flt(0.7); w.bang(3); w.bang(); }, {"0 int 0"}},
               });
  EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(Switch, LimitsAndAssist) {
  // At least two inputs exist, so asking for one gives three inlets with the control, and the
  // initial choice of 5 is limited to 2. At the top, 500 becomes 100 inputs plus the control, 101
  // inlets.
  Wired small(switch_new(1, 5));
  EXPECT_EQ(small.inlets(), 3);
  small.bang();
  EXPECT_EQ(take_log(), Log{"0 int 2"});
  Wired big(switch_new(500, 0));
  EXPECT_EQ(big.inlets(), 101);
  EXPECT_EQ(small.assist(1, 0), "0 Turns switch Off, Non-zero Selects Input");
  EXPECT_EQ(small.assist(1, 1), "Switch Input 1 (Currently Closed)");
  EXPECT_EQ(small.assist(1, 2), "Switch Input 2 (Currently Open)");
  EXPECT_EQ(small.assist(2, 0), "Output if Open Input Receives Anything");
}

// ---- grab ---------------------------------------------------------------------

// What the grabbed object sends through its own outlets while grab's message
// runs leaves grab; the object's own receivers ("own") get nothing then.
TEST_F(Grab, ConnectedObjectsAnswerThroughGrab) {
  Wired g(grab_new(0, gensym("")));
  // Asking for 0 result outlets still gives one. The second outlet is the one that receivers are
  // connected to.
  ASSERT_EQ(outlet_count(g.obj()), 2);
  Wired p(pack_new(gensym("pack"), 0, nullptr), "own");
  outlet_add(outlet_nth(g.obj(), 1), p.obj());
  g.num(5);
  // The recorder on the connect outlet is grabbed too, after the pack.
  EXPECT_EQ(take_log(), (Log{"0 list 5 0", "1 int 5"}));
  // Outside a grab the pack's output goes to its own receiver again, so the redirection lasts only
  // as long as grab's message.
  p.bang();
  EXPECT_EQ(take_log(), Log{"own0 list 5 0"});
  // The connect outlet wins over a name.
  gensym("lists_grab_nobody")->s_thing = nullptr;
  g.msg("set", {S("lists_grab_nobody")});
  g.list({L(1), L(2)});
  EXPECT_EQ(take_log(), (Log{"0 list 1 2", "1 list 1 2"}));
  EXPECT_EQ(g.assist(1, 0), "Message to Send to Object");
  EXPECT_EQ(g.assist(2, 0), "Result of Remote Message");
  EXPECT_EQ(g.assist(2, 1), "Connect to Object That Will Receive Message");
}

TEST_F(Grab, NamedObjectsAnswerThroughTheResultOutlets) {
  Wired target(unpack_new(gensym("unpack"), 0, nullptr), "own");
  gensym("lists_grab_target")->s_thing = target.obj();
  Wired g(grab_new(1, gensym("lists_grab_target")));
  // A grab made with a name has just its result outlets and no connect outlet.
  ASSERT_EQ(outlet_count(g.obj()), 1);
  // One result outlet: the target's second outlet keeps its own receiver.
  g.list({L(5), L(6)});
  // Unpack sends from right to left, so 6 leaves first through its own receiver, then 5 comes out
  // of grab.
  EXPECT_EQ(take_log(), (Log{"own1 int 6", "0 int 5"}));
  // Symbols outlive the test, so the binding is cleared before the target goes away. A grab whose
  // name has no object then does nothing and prints nothing.
  gensym("lists_grab_target")->s_thing = nullptr;
  g.bang();
  EXPECT_EQ(take_log(), Log{});
  EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(Grab, BusNamesGrabEveryReceiver) {
  t_symbol *name = gensym("lists_grab_bus");
  t_through *bus = through_new(name);
  ASSERT_NE(bus, nullptr);
  // Two stand-in receivers: outlets on the bus, each connected to a pack.
  Wired a(pack_new(gensym("pack"), 0, nullptr), "a");
  Wired b(pack_new(gensym("pack"), 0, nullptr), "b");
  // A bare object that exists to own the two outlets, because the bus takes outlets as its
  // receivers.
  source *holder = (source *)object_alloc(source_class());
  void *ra = outlet_append(holder, nullptr, nullptr);
  void *rb = outlet_append(holder, nullptr, nullptr);
  outlet_add(ra, a.obj());
  outlet_add(rb, b.obj());
  through_add(bus, nullptr, ra);
  through_add(bus, nullptr, rb);
  Wired g(grab_new(2, name));
  g.num(3);
  // Both packs answer through result outlet 0, one after the other. Had either kept its own
  // receiver, the line would start with a or b.
  EXPECT_EQ(take_log(), (Log{"0 list 3 0", "0 list 3 0"}));
  // The outlets leave the bus before it is detached and before they are freed, so the bus holds no
  // pointer to a freed outlet.
  through_rm(bus, nullptr, ra);
  through_rm(bus, nullptr, rb);
  through_detach(bus);
  g.num(4);
  EXPECT_EQ(take_log(), Log{});
  while (holder->ob.o_outlet) object_free(holder->ob.o_outlet);
  // The loop above ends because freeing an outlet unlinks it from the holder, so the holder has no
  // outlets left here.
  object_free(holder);
}

// ---- bag ----------------------------------------------------------------------

TEST_F(Bag, AddsWhileTheFlagIsSetAndRemovesOtherwise) {
  Wired w(bag_new(gensym("")));
  w.num(5);  // the flag starts at 0: removes nothing
  w.bang();
  EXPECT_EQ(take_log(), Log{});
  w.num(1, 1);
  for (t_qor_int n : {5, 7, 5}) w.num(n);
  w.bang();
  // The second 5 was not stored because the bag already held one. Items are dumped newest first.
  EXPECT_EQ(take_log(), (Log{"0 int 7", "0 int 5"}));
  w.msg("length");
  // Sends out the oldest item and removes it: from 5 and 7 it takes 5, and the bang after it finds
  // only 7.
  w.msg("cut");
  w.bang();
  EXPECT_EQ(take_log(), (Log{"0 int 2", "0 int 5", "0 int 7"}));
  w.num(0, 1);
  // The float is truncated to 7, and with the flag at 0 that value is removed, leaving a length of
  // 0.
  w.flt(7.9);
  w.msg("length");
  EXPECT_EQ(take_log(), Log{"0 int 0"});
}

TEST_F(Bag, DuplicatesListsAndClear) {
  // With this argument equal values are stored separately, so 3, 4, 3 gives three items.
  Wired w(bag_new(gensym("dups")));
  w.num(1, 1);
  for (t_qor_int n : {3, 4, 3}) w.num(n);
  w.list({L(9), L(1)});  // adds 9 (the flag stays 1)
  w.bang();
  EXPECT_EQ(take_log(), (Log{"0 int 9", "0 int 3", "0 int 4", "0 int 3"}));
  w.list({L(3), L(0)});  // removes the newest 3
  w.bang();
  EXPECT_EQ(take_log(), (Log{"0 int 9", "0 int 4", "0 int 3"}));
  w.msg("clear");
  w.bang();
  // On an empty bag, cut sends nothing, just like the bang before it.
  w.msg("cut");
  EXPECT_EQ(take_log(), Log{});
}

TEST_F(Bag, SendReachesTheNamedReceiver) {
  Wired target(unpack_new(gensym("unpack"), 0, nullptr));
  Wired w(bag_new(gensym("")));
  w.num(1, 1);
  w.num(2);
  w.num(8);
  gensym("lists_bag_target")->s_thing = target.obj();
  // Dumps the items into the named object rather than the bag's outlet. Unpack passes each int to
  // its first outlet.
  w.msg("send", {S("lists_bag_target")});
  EXPECT_EQ(take_log(), (Log{"0 int 8", "0 int 2"}));
  // With a message name after the receiver, the answer to that message is delivered: here the
  // length, 2.
  w.msg("send", {S("lists_bag_target"), S("length")});
  EXPECT_EQ(take_log(), Log{"0 int 2"});
  gensym("lists_bag_target")->s_thing = nullptr;
  // A number where the receiver's name belongs is refused with a console message.
  w.msg("send", {L(3)});
  EXPECT_EQ(console_texts(), std::vector<std::string>{"missing or incorrect arguments to send"});
}

// A receiver that clears the bag while it dumps its items must not pull the
// items from under the dump.
struct clearer {
  // Must stay the first member, since the kernel handles the struct through a t_object pointer.
  t_object ob;
  // Set by the test after allocation and not owned by the receiver.
  t_object *bag;
};
// Runs inside the bag's dump. It logs before it clears, so the log shows every item that was still
// delivered.
void clearer_int(clearer *x, t_qor_int n) {
  log_lines().push_back("got " + std::to_string(n));
  typedmess(x->bag, gensym("clear"), 0, nullptr);
}

TEST_F(Bag, ClearingDuringADumpIsSafe) {
  // A static local, so the class is registered once even if the test is repeated in one process.
  static t_class *c = [] {
    t_class *k = class_new("lists_clearer", nullptr, nullptr, sizeof(clearer), nullptr, 0);
    class_addmethod(k, M(clearer_int), "int", A_INT, 0);
    return k;
  }();
  t_object *bag = (t_object *)bag_new(gensym(""));
  clearer *cl = (clearer *)object_alloc(c);
  cl->bag = bag;
  outlet_add(outlet_nth(bag, 0), cl);
  object_method(bag, gensym("in1"), (void *)1);
  for (intptr_t n : {1, 2, 3}) object_method(bag, gensym("int"), (void *)n);
  object_method(bag, gensym("bang"));
  // The first delivery already empties the bag, yet 2 and 1 still arrive: the dump finishes with
  // the items it began with.
  EXPECT_EQ(take_log(), (Log{"got 3", "got 2", "got 1"}));
  object_free(bag);
  object_free(cl);
}

TEST_F(Bag, Assist) {
  Wired w(bag_new(gensym("")));
  // The leading spaces are part of the texts and count in the comparison.
  EXPECT_EQ(w.assist(1, 0), " list Adds Items, bang Dumps Items");
  EXPECT_EQ(w.assist(1, 1), " Item Value in List");
  EXPECT_EQ(w.assist(2, 0), " Output for Items When bang is Received");
}

}  // namespace
