// Patch cords: creation in both forms, completing, plugging in, disabling,
// colour, types, watchpoints and the dictionary form.
#include <algorithm>

#include "core/objects/linklist.h"
#include "jpatchline_fixture.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_connect.h"

namespace cord_test {
namespace {

using console_capture::console_texts;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The cord and the kernel connection live and die together: while the cord stands, the outlet
// feeds the inlet and the cord heads the patcher's list, and freeing it undoes both. The boxes'
// own counters show that the two ends are told about it.
TEST_F(CordTest, ConnectedCordOwnsTheKernelConnection) {
  std::vector<std::string> seen;
  // The view has to exist before the cord does, otherwise the "newobject" notice of its creation
  // would not be recorded.
  make_view(p_, &seen);
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->l_connected, 1);
  EXPECT_EQ(x->l_outlet, jbox_getoutlet(src_, 0));
  EXPECT_EQ(x->l_inlet, jbox_getinlet(dst_, 0));
  EXPECT_TRUE(outlet_connected(x->l_outlet, x->l_inlet));
  EXPECT_EQ(jpatcher_getfirstline(p_), &x->l_ob);
  EXPECT_EQ(((cordbox *)src_)->updates, 1);
  EXPECT_EQ(((cordbox *)dst_)->updates, 1);
  EXPECT_EQ(object_attr_getchar(x, gensym("pending")), 0);
  EXPECT_THAT(seen, Contains("newobject"));

  // The ends are copied out because x cannot be read after the free. The boxes outlive the cord,
  // so the pointers can still be asked about.
  void *outlet = x->l_outlet, *inlet = x->l_inlet;
  object_free(x);
  EXPECT_FALSE(outlet_connected(outlet, inlet));
  EXPECT_EQ(jpatcher_getfirstline(p_), nullptr);
  // The count was 1 after connecting and is 101 now: the free added 100, so a single field tells
  // connects from disconnects.
  EXPECT_EQ(((cordbox *)src_)->updates, 101);
  EXPECT_EQ(seen.back(), "free");
}

// "lineup" and "route" answer 0 and give the cord midpoints.
TEST_F(CordTest, LineupAndRouteAnswerZeroAndLayTheCordOut) {
  // The object methods answer through a pointer, so the number is taken back through intptr_t
  // before it is compared with 0.
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(x, gensym("lineup")), 0);
  EXPECT_GT(object_attr_getlong(x, gensym("nummidpoints")), 0);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(x, gensym("route")), 0);
  EXPECT_GT(object_attr_getlong(x, gensym("nummidpoints")), 0);
}

// Both rounds must reach the same two boxes. The first names them by id; the second finds the
// source by its varname and the destination by an old id that only the name change log can
// translate.
TEST_F(CordTest, BoxesAreFoundByIdNameChangeAndScriptingName) {
  t_jbox *a = box("@id obj-1 @varname alpha @patching_rect 10 10 40 20");
  t_jbox *b = box("@id obj-2 @patching_rect 10 80 40 20");
  // The log stays open until both cords are made, because "old-2" leads to "obj-2" only through
  // the entry added here.
  jpatcher_beginlognamechanges(&p_->p_ob);
  jpatcher_appendnamechange(&p_->p_ob, gensym("old-2"), gensym("obj-2"));
  struct {
    const char *source, *destination;
  } cases[] = {{"obj-1", "obj-2"}, {"alpha", "old-2"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    // The argument form is patcher, source name, outlet number, destination name, inlet number,
    // with both numbers counted from 0.
    t_atom av[5];
    atom_setobj(&av[0], p_);
    atom_setsym(&av[1], gensym(c.source));
    atom_setlong(&av[2], 0);
    atom_setsym(&av[3], gensym(c.destination));
    atom_setlong(&av[4], 0);
    t_jpatchline *x = (t_jpatchline *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, av);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->l_box1, &a->b_ob);
    EXPECT_EQ(x->l_box2, &b->b_ob);
    // Freed within the round, so the second case makes the same connection from a clean start and
    // not on top of the first.
    object_free(x);
  }
  jpatcher_endlognamechanges(&p_->p_ob);
}

// A refused creation must answer null and leave nothing behind. The last two checks look for
// leftovers of all the attempts together: a cord in the patcher's list or a connection on the
// outlet.
TEST_F(CordTest, CreationRefusals) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20");
  t_jbox *b = box("@id b @patching_rect 10 80 40 20");
  // Read and thrown away, so that the checks below see only what the refusals print.
  console_texts();
  // No patcher at all.
  t_atom bad;
  // An integer stands where the patcher object is expected, so the constructor has arguments but
  // no patcher among them.
  atom_setlong(&bad, 3);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jpatchline"), 1, &bad), nullptr);
  EXPECT_THAT(console_texts(), Contains("jpatchline_new: missing patcher"));
  // An outlet out of range is reported for the source box and refused.
  EXPECT_EQ(cord(a, 1, b, 0), nullptr);
  std::vector<std::string> lines = console_texts();
  EXPECT_THAT(lines, Contains(HasSubstr("jpatchline_new: index out of range")));
  // The message counts from 1 while the argument counts from 0: outlet 1 was asked for and is
  // reported as number 2.
  EXPECT_THAT(lines, Contains("jpatchline_plugin: box missing outlet number 2"));
  // An inlet out of range, negative numbers, no boxes at all.
  EXPECT_EQ(cord(a, 0, b, 3), nullptr);
  EXPECT_THAT(console_texts(), Contains("jpatchline_completeconnection: index out of range."));
  // Negative numbers are refused on either end, and so is a cord with neither a source nor a
  // destination. One open end is allowed, as the pending cords in later tests show; two are not.
  EXPECT_EQ(cord(a, -1, b, 0), nullptr);
  EXPECT_EQ(cord(a, 0, b, -2), nullptr);
  EXPECT_EQ(cord(nullptr, 0), nullptr);
  EXPECT_EQ(jpatcher_getfirstline(p_), nullptr);
  EXPECT_EQ(outlet_get(jbox_getoutlet(a, 0)), nullptr);
}

// A cord made without a source and given one later is found by its ends.
TEST_F(CordTest, CordGivenItsSourceLaterIsFoundByItsEnds) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20");
  t_jbox *b = box("@id b @patching_rect 10 80 40 20");
  t_jpatchline *x = cord(nullptr, 0, b, 0);
  ASSERT_NE(x, nullptr);
  // The lookup needs both ends, so a cord with an open source is not found. Completing it must
  // also bring the lookup up to date, since the same call has to find it two lines later.
  EXPECT_EQ(jpatcher_getpatchline(p_, &a->b_ob, 0, &b->b_ob, 0), nullptr);
  ASSERT_EQ(jpatchline_completeconnection(x, &a->b_ob, 0), 0);
  EXPECT_EQ(jpatcher_getpatchline(p_, &a->b_ob, 0, &b->b_ob, 0), &x->l_ob);
  EXPECT_EQ(jpatcher_connectobj(p_, &a->b_ob, 0, &b->b_ob, 0, 1, 0, 0), QOR_ERR_GENERIC);  // a duplicate
}

// Through open ends completed on either side, cords from a box to itself,
// a reconnected cord and freed cords, a box's cords are those of a walk of
// the cord list in its order; a move updates each once and a freed box takes
// exactly them.
TEST_F(CordTest, ABoxsCordsAreThoseOfTheCordListInItsOrder) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20 @test_inlets 2 @test_outlets 2");
  t_jbox *b = box("@id b @patching_rect 10 80 40 20");
  t_jbox *c = box("@id c @patching_rect 90 80 40 20 @test_inlets 2");
  // Compares the patcher's answer for a box with a plain walk of the cord list, order included.
  // Boxes set to null after being freed are skipped.
  auto same_as_walk = [&](const char *step) {
    for (t_jbox *x : {a, b, c})
      if (x) EXPECT_EQ(jpatcher_cordsofbox(p_, &x->b_ob), cords_by_walk(p_, x)) << step << " " << x->b_id->s_name;
  };
  t_jpatchline *ab = cord(a, 0, b, 0);
  // Three open cords: c's outlet 0 to nowhere, nowhere to a's inlet 1, and a's outlet 1 to
  // nowhere. The completions below turn them into c to a, b to a, and a to itself.
  t_jpatchline *from_c = cord(c, 0), *into_a = cord(nullptr, 0, a, 1), *from_a = cord(a, 1);
  ASSERT_TRUE(ab && from_c && into_a && from_a);
  same_as_walk("open ends");
  ASSERT_NE(cord(a, 0, a, 0), nullptr);
  same_as_walk("a to itself");
  ASSERT_EQ(jpatchline_completeconnection(from_c, &a->b_ob, 0), 0);
  ASSERT_EQ(jpatchline_completeconnection(into_a, &b->b_ob, 0), 0);
  same_as_walk("completed");
  jpatchline_completeconnection(from_a, &a->b_ob, 1);  // to itself by completion
  same_as_walk("completed to itself");
  object_free(ab);
  ASSERT_NE(cord(a, 0, b, 0), nullptr);
  // The only cord that does not touch a, so it is the one that must be left when a is freed.
  t_jpatchline *bc = cord(b, 0, c, 1);
  ASSERT_NE(bc, nullptr);
  same_as_walk("reconnected");

  // The view is attached only now, so the notices from building the cords above are not counted.
  std::vector<std::string> seen;
  make_view(p_, &seen);
  t_rect r{30, 40, 40, 20};
  jbox_set_patching_rect(&a->b_ob, &r);
  // Five cords touch a: a to b, c to a, b to a, and two from a to itself. The last two have a at
  // both ends, yet a move must report them once and not twice.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "linechanged"), (long)cords_by_walk(p_, a).size());

  seen.clear();
  object_free(a);
  // Makes the comparison skip a, whose memory is gone; b and c are still checked for cords that
  // should have left with it.
  a = nullptr;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "free"), 5);
  same_as_walk("a freed");
  EXPECT_EQ(jpatcher_getfirstline(p_), &bc->l_ob);
  EXPECT_EQ(linklist_getsize(p_->p_lines), 1);
}

// A cord with one open end is already in the patcher's list but carries nothing: the outlet stays
// unconnected until the second box is given. After that the cord refuses to be completed again.
TEST_F(CordTest, PendingCordCompletesOnce) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20");
  t_jbox *b = box("@id b @patching_rect 10 80 40 20 @test_inlets 2");
  t_jpatchline *x = cord(a, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_attr_getchar(x, gensym("pending")), 1);
  EXPECT_EQ(x->l_connected, 0);
  EXPECT_EQ(jpatcher_getfirstline(p_), &x->l_ob);
  EXPECT_EQ(outlet_get(jbox_getoutlet(a, 0)), nullptr);

  EXPECT_EQ(jpatchline_completeconnection(x, &b->b_ob, 1), 0);
  EXPECT_EQ(x->l_box2, &b->b_ob);
  EXPECT_EQ(x->l_inletnum, 1);
  EXPECT_EQ(object_attr_getchar(x, gensym("pending")), 0);
  EXPECT_EQ(outlet_get(jbox_getoutlet(a, 0)), jbox_getinlet(b, 1));

  console_texts();
  // The box is null and the inlet number 0, but the cord answers -1 because it is complete
  // already. The inlet number checked below stays 1, so the refused call has changed nothing.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(x, gensym("completeconnection"), nullptr, (t_qor_int)0), -1);
  EXPECT_THAT(console_texts(), ElementsAre("jpatchline_completeconnection: connection already completed."));
  EXPECT_EQ(x->l_inletnum, 1);
}

TEST_F(CordTest, DestinationOnlyCordNeedsItsSource) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20");
  t_jbox *b = box("@id b @patching_rect 10 80 40 20");
  t_jpatchline *x = cord(nullptr, 0, b, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->l_connected, 0);
  // The same call fills whichever end is open. Here that is the source, so the number is an outlet
  // number; for a cord begun at its source it is an inlet number.
  EXPECT_EQ(jpatchline_completeconnection(x, &a->b_ob, 0), 0);
  EXPECT_EQ(x->l_box1, &a->b_ob);
  EXPECT_EQ(x->l_connected, 1);
}

// Disabling takes away the kernel connection but keeps both the cord and its boxes, so enabling
// can connect the same ends again.
TEST_F(CordTest, DisablingRemovesTheConnectionAndKeepsTheCord) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  cordbox *src = (cordbox *)src_;
  void *outlet = jbox_getoutlet(src_, 0), *inlet = jbox_getinlet(dst_, 0);
  // Each value is set twice to show that repeating it does nothing. The creation counts as the
  // first user connect; disabling leaves the count at 1, enabling raises it to 2, and enabling
  // again keeps it at 2.
  struct {
    t_qor_int value;
    bool connected;
    t_qor_int userconnects;
  } steps[] = {{1, false, 1}, {1, false, 1}, {0, true, 2}, {0, true, 2}};
  for (const auto &s : steps) {
    object_attr_setlong(x, gensym("disabled"), s.value);
    EXPECT_EQ((bool)outlet_connected(outlet, inlet), s.connected);
    EXPECT_EQ(src->userconnects, s.userconnects);
    EXPECT_EQ(x->l_box2, &dst_->b_ob);
  }
}

TEST_F(CordTest, ColourSetterAndCustomFlag) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->l_customcolor, 0);
  std::vector<double> def = doubles_of(&x->l_ob, "color");
  ASSERT_EQ(def.size(), 4u);

  // Two atoms are too few for a colour. The setter must report an error and leave the old colour
  // whole, not half overwritten.
  std::vector<t_atom> two = atoms_of({1, 0});
  EXPECT_NE(object_attr_setvalueof(x, gensym("color"), 2, two.data()), QOR_ERR_NONE);
  EXPECT_EQ(doubles_of(&x->l_ob, "color"), def);

  // Three atoms are accepted as red, green and blue, with alpha filled in as 1.
  std::vector<t_atom> three = atoms_of({1, 0, 0});
  object_attr_setvalueof(x, gensym("color"), 3, three.data());
  EXPECT_EQ(doubles_of(&x->l_ob, "color"), (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(x->l_customcolor, 1);

  // The default colour given through atoms (single precision) is not custom.
  std::vector<t_atom> back = atoms_of(def);
  object_attr_setvalueof(x, gensym("color"), 4, back.data());
  EXPECT_EQ(x->l_customcolor, 0);
}

TEST_F(CordTest, TypeOfTheOutlet) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20 @test_outlettype int");
  t_jbox *b = box("@id b @patching_rect 10 80 40 20");
  t_jpatchline *x = cord(a, 0, b, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(jpatchline_gettype(x), gensym("int"));
  EXPECT_TRUE(jpatchline_istype(x, gensym("int")));
  EXPECT_FALSE(jpatchline_istype(x, gensym("signal")));
  // Starts at a value the call must replace, so the 0 found below is known to have been written by
  // it.
  t_qor_int ordinal = -1;
  t_object *owner = nullptr;
  EXPECT_EQ(outlet_gets2(x->l_outlet, &owner, &ordinal), gensym("int"));
  EXPECT_EQ(owner, &a->b_ob);
  EXPECT_EQ(ordinal, 0);
  // An ordinary outlet has a single type, at index 0, so asking for index 1 fails. The type is set
  // beforehand to show that the failing call clears it to null and does not leave it as it was.
  t_symbol *type = gensym("x");
  EXPECT_NE(outlet_gets2_nth(x->l_outlet, 1, nullptr, &type, nullptr, 0), QOR_ERR_NONE);
  EXPECT_EQ(type, nullptr);
}

TEST_F(CordTest, MovingAndFreeingBoxesReachTheCord) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  object_attr_setfloat(x, gensym("straightthresh"), 0);
  const t_pt S = start_of(x);
  // The first midpoint lies 2 to the right of the start. The check after it makes sure that the
  // cord counts its first segment as straight, which the test relies on when it expects that
  // midpoint to move with the outlet.
  set_midpoints(x, {S.x + 2, 150, S.x + 90, 170});
  ASSERT_EQ(x->l_straightstart, 1);
  t_rect r = {130, 100, 60, 22};
  jbox_set_patching_rect(&src_->b_ob, &r);
  tick();
  EXPECT_EQ(midpoints(x)[0], start_of(x).x);  // the first midpoint follows the moved outlet
  // Taken from the source box, which survives, so the outlet can still be asked once the
  // destination has been freed and has taken the cord with it. From there on x must not be used.
  void *outlet = jbox_getoutlet(src_, 0);
  object_free(dst_);
  tick();
  EXPECT_EQ(jpatcher_getfirstline(p_), nullptr);
  EXPECT_EQ(outlet_get(outlet), nullptr);
}

TEST_F(CordTest, ProbesAskTheSourceByOutletType) {
  // An "int" source accepts the probe: it answers 0, gives two values, and its counter ends at 101
  // after start and end. A "float" source is not asked at all: the answer is -1, there are no
  // values, and the counter stays 0.
  struct {
    const char *type;
    t_qor_int started, probes;
    long count;
  } cases[] = {{"int", 0, 101, 2}, {"float", -1, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    char text[128];
    snprintf(text, sizeof text, "@patching_rect 10 10 40 20 @test_outlettype %s", c.type);
    cordbox *a = (cordbox *)box(text);
    atom_setlong(&a->probevalue[0], 7);
    atom_setlong(&a->probevalue[1], 8);
    t_jpatchline *x = cord(&a->b, 0, box("@patching_rect 10 80 40 20"), 0);
    ASSERT_NE(x, nullptr);
    // Odd starting values here and for the count below, so the expected results cannot be there by
    // chance.
    t_qor_int started = 99;
    object_method(x, gensym("startprobe"), &started);
    EXPECT_EQ(started, c.started);
    // The cord marks itself as probing even when the start was answered with -1, so endprobe has
    // to clear the mark in both cases.
    EXPECT_EQ(x->l_probing, 1);
    long count = 5;
    t_atom *values = nullptr;
    object_method(x, gensym("getprobevalue"), nullptr, &count, &values);
    EXPECT_EQ(count, c.count);
    // Read only when values were reported, because the pointer may still be null in the "float"
    // case.
    if (c.count) EXPECT_EQ(atom_getlong(values + 1), 8);
    object_method(x, gensym("endprobe"));
    EXPECT_EQ(x->l_probing, 0);
    EXPECT_EQ(a->probes, c.probes);
  }
}

// The outlet of an inlet object inside a subpatcher stands behind the inlet
// of the enclosing box: its cords carry what the parent cords bring.
TEST_F(CordTest, TypeThroughASubpatcherInlet) {
  t_jbox *sig = box("@id sig @patching_rect 10 10 40 20 @test_outlettype signal");
  t_jbox *num = box("@id num @patching_rect 60 10 40 20 @test_outlettype int");
  t_jbox *outer = box("@id outer @patching_rect 10 60 40 20 @test_inlets 2");
  t_jbox *inner = box("@id inner @patching_rect 10 120 40 20");
  t_jbox *sink = box("@id sink @patching_rect 10 180 40 20");
  void *relay = jbox_getinlet(outer, 1);
  void *inner_out = jbox_getoutlet(inner, 0);
  // Builds by hand the link a subpatcher would make: the second inlet of the outer box now leads
  // to the inner box's outlet, and the chain lets a type query go back from that outlet to the
  // cords feeding the inlet.
  inlet_to(relay, inner_out);
  inlet_chain(relay);
  t_jpatchline *x = cord(inner, 0, sink, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(jpatchline_gettype(x), nullptr);  // nothing feeds the inlet yet

  ASSERT_EQ(outlet_add(jbox_getoutlet(sig, 0), relay), 0);
  t_object *owner = nullptr;
  EXPECT_EQ(outlet_gets2(inner_out, &owner, nullptr), gensym("signal"));
  // The owner reported is the box whose outlet really sends the signal, not the inner box whose
  // outlet was asked.
  EXPECT_EQ(owner, &sig->b_ob);
  ASSERT_EQ(outlet_add(jbox_getoutlet(num, 0), relay), 0);
  EXPECT_EQ(jpatchline_gettype(x), gensym("int"));  // the newest feeding cord first
  EXPECT_TRUE(jpatchline_istype(x, gensym("int")));
  // With two feeding cords, gettype gives just the first one found, while istype accepts the type
  // of either.
  EXPECT_TRUE(jpatchline_istype(x, gensym("signal")));
  EXPECT_FALSE(jpatchline_istype(x, gensym("float")));
  // The hand-made links are undone before the fixture frees the boxes: first the feeding
  // connections, then the inlet's target, then the outlet's pointer back to the inlet. Left in
  // place, they could point to boxes already freed.
  outlet_rm(jbox_getoutlet(sig, 0), relay);
  outlet_rm(jbox_getoutlet(num, 0), relay);
  inlet_to(relay, outer);
  ((t_outlet *)inner_out)->chain_inlet = nullptr;
}

TEST_F(CordTest, WatchpointFollowsTheInfoAttribute) {
  std::vector<std::string> seen;
  make_view(p_, &seen);
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  // The two atoms are the id and the flags. An id of 0 asks for a new one, which is why the cord
  // ends up with an id above 0, while the flags value 3 reaches the watchpoint unchanged.
  std::vector<t_atom> on = atoms_of({0, 3});
  object_attr_setvalueof(x, gensym("wiretap_info"), 2, on.data());
  ASSERT_NE(x->l_wiretap, nullptr);
  EXPECT_GT(x->l_wiretapid, 0);
  EXPECT_EQ(wiretap_get_flags(x->l_wiretap), 3);
  EXPECT_THAT(seen, Contains("addwiretap"));

  seen.clear();
  // The watchpoint's own attribute is changed, and the view must hear of it exactly once, through
  // the cord. The list was cleared first so that the notice of adding it does not count.
  object_attr_setsym(x->l_wiretap, gensym("lastmessage"), gensym("bang"));
  EXPECT_THAT(seen, ElementsAre("watchpoint_gotmessage"));

  // Flags of 0 remove the watchpoint and set the cord's id back to 0.
  std::vector<t_atom> off = atoms_of({0, 0});
  object_attr_setvalueof(x, gensym("wiretap_info"), 2, off.data());
  EXPECT_EQ(x->l_wiretap, nullptr);
  EXPECT_EQ(x->l_wiretapid, 0);
  EXPECT_THAT(seen, Contains("removewiretap"));
}

TEST_F(CordTest, PendingCordKeepsWatchpointUntilPluggedIn) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20");
  t_jbox *b = box("@id b @patching_rect 10 80 40 20");
  t_jpatchline *x = cord(a, 0);
  ASSERT_NE(x, nullptr);
  // An open cord has no connection to watch, so only the flags are remembered. The watchpoint
  // itself is made from them when the cord is plugged in.
  jpatchline_addwiretap(x, 0, 1);
  EXPECT_EQ(x->l_wiretap, nullptr);
  EXPECT_EQ(x->l_wiretapflags, 1);
  ASSERT_EQ(jpatchline_completeconnection(x, &b->b_ob, 0), 0);
  EXPECT_NE(x->l_wiretap, nullptr);
}

// ---- Dictionary form -------------------------------------------------------------

std::vector<std::string> keys_of(t_dictionary *d) {
  std::vector<std::string> out;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys_ordered(d, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) out.push_back(keys[i]->s_name);
  if (keys) dictionary_freekeys(d, n, keys);
  return out;
}

std::string text_of(t_dictionary *d, const char *key) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::string t;
  // A missing key gives a text of its own, so it cannot be mistaken for an entry that is there but
  // empty.
  if (dictionary_getatoms(d, gensym(key), &ac, &av) != QOR_ERR_NONE) return "<none>";
  char buf[64];
  for (t_qor_int i = 0; i < ac; i++) {
    if (i) t += " ";
    if (av[i].a_type == A_SYM) t += av[i].a_w.w_sym->s_name;
    else if (av[i].a_type == A_INT) t += std::to_string(av[i].a_w.w_long);
    else {
      // Six significant digits hide the difference between single and double precision, so a
      // colour that went through floats still compares equal as text.
      snprintf(buf, sizeof buf, "%g", atom_getfloat(av + i));
      t += buf;
    }
  }
  return t;
}

// The caller owns the dictionary and must free it.
t_dictionary *dictionary_of(t_jpatchline *x) {
  t_dictionary *d = dictionary_new();
  object_method(x, gensym("appendtodictionary"), d);
  return d;
}

TEST_F(CordTest, DictionaryKeysOfAPlainCord) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  t_dictionary *d = dictionary_of(x);
  // Colour, midpoints and watchpoint keys are left out when they hold nothing beyond the default.
  EXPECT_THAT(keys_of(d), ElementsAre("source", "destination", "hidden", "disabled"));
  EXPECT_EQ(text_of(d, "source"), "src 0");
  EXPECT_EQ(text_of(d, "destination"), "dst 0");
  EXPECT_EQ(text_of(d, "hidden"), "0");
  object_free(d);
}

TEST_F(CordTest, ColourIsWrittenWhenCustomOrImprinted) {
  struct {
    bool custom, imprint, written;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  const std::vector<double> def = doubles_of(&x->l_ob, "color");
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.custom) + " " + std::to_string(c.imprint));
    // One cord serves all four rows, so the colour is set again in each. Giving the default colour
    // clears the custom flag left by the row before.
    std::vector<t_atom> col = atoms_of(c.custom ? std::vector<double>{0.5, 0.25, 0, 1} : def);
    object_attr_setvalueof(x, gensym("color"), 4, col.data());
    p_->p_imprint = c.imprint;
    t_dictionary *d = dictionary_of(x);
    EXPECT_EQ((bool)dictionary_hasentry(d, gensym("color")), c.written);
    object_free(d);
  }
  p_->p_imprint = 0;
}

TEST_F(CordTest, DictionaryFormReadsBackEqual) {
  t_jpatchline *x = connected(2);
  ASSERT_NE(x, nullptr);
  object_attr_setfloat(x, gensym("straightthresh"), 0);
  object_attr_setchar(x, gensym("hidden"), 1);
  std::vector<t_atom> col = atoms_of({0.5, 0.25, 0, 1});
  object_attr_setvalueof(x, gensym("color"), 4, col.data());
  set_midpoints(x, {160, 150, 240, 150});
  jpatchline_addwiretap(x, 0, 2);
  object_attr_setlong(x, gensym("disabled"), 1);
  t_dictionary *d = dictionary_of(x);
  // The optional keys stand between "hidden" and "disabled", and the midpoints come before the
  // watchpoint.
  EXPECT_THAT(keys_of(d), ElementsAre("source", "destination", "hidden", "color", "midpoints", "watchpoint_id",
                                      "watchpoint_flags", "disabled"));
  const std::string mids = text_of(d, "midpoints");
  // The id is saved because x is freed before the comparison. Freeing x first also means that any
  // connection found below could only come from the cord read back.
  t_qor_int id = x->l_wiretapid;
  object_free(x);

  t_jpatchline *y = cord_from(d);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->l_box1, &src_->b_ob);
  EXPECT_EQ(y->l_box2, &dst_->b_ob);
  EXPECT_EQ(y->l_hidden, 1);
  EXPECT_EQ(y->l_customcolor, 1);
  EXPECT_EQ(y->l_disabled, 1);
  // A cord read back as disabled knows both of its boxes but must not connect them, so l_connected
  // is 0 although neither end is open.
  EXPECT_EQ(y->l_connected, 0);
  EXPECT_FALSE(outlet_connected(jbox_getoutlet(src_, 0), jbox_getinlet(dst_, 0)));
  EXPECT_EQ(y->l_wiretapflags, 2);
  t_dictionary *again = dictionary_of(y);
  // Writes the copy out again and compares entry by entry, so any value lost or changed on the way
  // in or out shows up under its key.
  for (const std::string &k : keys_of(d)) {
    SCOPED_TRACE(k);
    EXPECT_EQ(text_of(again, k.c_str()), text_of(d, k.c_str()));
  }
  EXPECT_EQ(text_of(again, "midpoints"), mids);
  // The watchpoint keeps the id from the dictionary and is not given a fresh one.
  EXPECT_EQ(y->l_wiretapid, id);
  object_free(again);
  object_free(d);
}

TEST_F(CordTest, DictionaryWithoutMidpointsOrWatchpointFlags) {
  box("@id a @patching_rect 10 10 40 20");
  box("@id b @patching_rect 10 80 40 20");
  // An id without flags does not make a watchpoint. The cord connects as usual, and the stray id
  // is dropped when the cord is written out again.
  t_dictionary *d = dictionary_fromtext("@source a 0 @destination b 0 @watchpoint_id 4");
  t_jpatchline *x = cord_from(d);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(jpatchline_getnummidpoints(x), 0);
  EXPECT_EQ(x->l_wiretap, nullptr);
  EXPECT_EQ(x->l_connected, 1);
  t_dictionary *out = dictionary_of(x);
  EXPECT_FALSE(dictionary_hasentry(out, gensym("midpoints")));
  EXPECT_FALSE(dictionary_hasentry(out, gensym("watchpoint_id")));
  object_free(out);
  object_free(d);
}

}  // namespace
}  // namespace cord_test
