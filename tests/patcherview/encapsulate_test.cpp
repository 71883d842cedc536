// Encapsulation on the surface: the selection into a subpatcher box with an
// inner inlet (outlet) per outside connection, and de-encapsulation back.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/objects/hashtab.h"
#include "patcher/controller.h"
#include "view_fixture.h"

namespace view_test {
namespace {

using Cord = std::tuple<t_object *, long, t_object *, long>;

// Keeps the patcher's own list order and does not sort, so comparing two results also compares the
// order of the boxes. A patcher without boxes gives an empty vector.
std::vector<t_object *> boxes_of(t_object *patcher) {
  std::vector<t_object *> out;
  for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) out.push_back(b);
  return out;
}

// Each cord becomes (source box, outlet, destination box, inlet), sorted so that the order in
// which cords were made does not matter. The sort compares box addresses, which differ from run to
// run, so a test expecting more than one cord must sort its own list before comparing.
std::vector<Cord> cords_of(t_object *patcher) {
  std::vector<Cord> out;
  for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
    out.emplace_back(jpatchline_get_box1(l), jpatchline_get_outletnum(l), jpatchline_get_box2(l),
                     jpatchline_get_inletnum(l));
  std::sort(out.begin(), out.end());
  return out;
}

// Comparing the symbols by pointer is enough, since gensym gives one symbol per name.
bool is_class(t_object *box, const char *name) { return object_classname(jbox_get_object(box)) == gensym(name); }

std::vector<t_object *> of_class(t_object *patcher, const char *name) {
  std::vector<t_object *> out;
  for (t_object *b : boxes_of(patcher))
    if (is_class(b, name)) out.push_back(b);
  return out;
}

t_rect rect_of(t_object *box) {
  t_rect r{};
  jbox_get_patching_rect(box, &r);
  return r;
}

// The cord tests' box, keeping its inlet and outlet counts when copied.
void encapbox_jsave(cord_test::cordbox *x, t_dictionary *d) {
  // The live counts are saved under the names the box's attributes use, as in "@test_inlets 2".
  // Without them the copy of a two-inlet box would not know about inlet 1, and a cord going there
  // would have no place to land.
  dictionary_appendlong(d, gensym("test_inlets"), jbox_numinlets(&x->b));
  dictionary_appendlong(d, gensym("test_outlets"), jbox_numoutlets(&x->b));
}

// Tests build boxes and cords in the base's patcher p_, then select, encapsulate and look at both
// levels: p_ for the outside, inner() for the contents. The boxes come from a class of its own
// with a jsave method, because the contents are compared after being copied.
class Encapsulate : public ViewTest {
 protected:
  // The class is registered once for the suite, after the base's own setup and before any test
  // makes a box of it.
  static void SetUpTestSuite() {
    ViewTest::SetUpTestSuite();
    cord_test::cordbox_class_named("encaptest_box", {{M(encapbox_jsave), "jsave"}});
  }
  // Hides the base's box() so that each box made here is of the class that saves its counts.
  t_jbox *box(const char *attrs) { return ViewTest::box(attrs, "encaptest_box"); }
  void SetUp() override {
    ViewTest::SetUp();
    v_ = make_unlocked_view();
  }
  // The view goes first, while the base's fixture is still standing.
  void TearDown() override {
    object_free(v_);
    ViewTest::TearDown();
  }
  PatcherComponent &s() { return surface(v_); }
  // Wraps the boxes in object atoms, the form the surface takes a selection in. A test that
  // selects a second time calls deselectAll before it.
  void select(std::initializer_list<t_jbox *> boxes) {
    std::vector<t_atom> a;
    for (t_jbox *b : boxes) {
      t_atom x;
      atom_setobj(&x, b);
      a.push_back(x);
    }
    s().setSelectedBoxes((long)a.size(), a.data());
  }
  // Runs the command as the menu does, then deliver(), so that tests look at the patcher only
  // after both.
  void encapsulate() {
    s().menu_encapsulate();
    deliver();
  }
  // The one subpatcher box of the patcher, or null.
  t_object *subpatcher_box() {
    // A box may hold no object, so that is checked before asking whether the object is a patcher.
    // With several subpatcher boxes the first in list order would be returned.
    for (t_object *b : boxes_of(&p_->p_ob))
      if (jbox_get_object(b) && jpatcher_is_patcher(jbox_get_object(b))) return b;
    return nullptr;
  }
  // Looks the box up anew on each call, so it follows encapsulation and becomes null once the box
  // is gone.
  t_object *inner() { return subpatcher_box() ? jbox_get_object(subpatcher_box()) : nullptr; }
  // The inner box made from the box at (x, y) before encapsulation.
  t_object *inner_at(double x, double y) {
    // Positions are compared exactly, which works for the whole-number coordinates used here. Call
    // it only after checking that the subpatcher box exists, since inner() is passed on without a
    // null check.
    for (t_object *b : boxes_of(inner()))
      if (rect_of(b).x == x && rect_of(b).y == y) return b;
    return nullptr;
  }
  t_object *v_ = nullptr;
};

// Inner inlets are counted per outside outlet, not per cord: two cords leave outlet 0 of src, yet
// one cord and one inlet remain, and the fan-out moves inside.
TEST_F(Encapsulate, OneOutsideOutletIntoTwoSelectedBoxesGivesOneInnerInlet) {
  t_jbox *src = box("@patching_rect 100 20 60 22");
  t_jbox *a = box("@patching_rect 100 100 60 22");
  t_jbox *b = box("@patching_rect 200 100 60 22");
  cord(src, 0, a, 0);
  cord(src, 0, b, 0);
  select({a, b});
  encapsulate();
  t_object *p = subpatcher_box();
  ASSERT_NE(p, nullptr);
  // What remains outside is src and the new subpatcher box.
  EXPECT_EQ(boxes_of(&p_->p_ob).size(), 2u);
  EXPECT_EQ(cords_of(&p_->p_ob), (std::vector<Cord>{{&src->b_ob, 0, p, 0}}));
  const std::vector<t_object *> ins = of_class(inner(), "inlet");
  ASSERT_EQ(ins.size(), 1u);
  EXPECT_TRUE(of_class(inner(), "outlet").empty());
  // The contents move as a group: the left edge goes from 100 to 50, so the second box goes from
  // 200 to 150 and the gap of 100 stays. The top edge is already at 100.
  t_object *ia = inner_at(50, 100), *ib = inner_at(150, 100);
  ASSERT_TRUE(ia && ib);
  std::vector<Cord> want{{ins[0], 0, ia, 0}, {ins[0], 0, ib, 0}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cords_of(inner()), want);
}

// The sources are crossed on purpose: the right box feeds inlet 0 and the left box inlet 1. The
// result shows that inner inlets are ordered by the inlet they feed, not by where the outside
// boxes stand.
TEST_F(Encapsulate, TwoInletsOfOneBoxGiveTwoInnerInletsLeftToRight) {
  t_jbox *left = box("@patching_rect 20 20 60 22");
  t_jbox *right = box("@patching_rect 300 20 60 22");
  t_jbox *a = box("@patching_rect 100 100 80 22 @test_inlets 2");
  cord(right, 0, a, 0);
  cord(left, 0, a, 1);
  select({a});
  encapsulate();
  t_object *p = subpatcher_box();
  ASSERT_NE(p, nullptr);
  std::vector<t_object *> ins = of_class(inner(), "inlet");
  ASSERT_EQ(ins.size(), 2u);
  // The message's result comes back as a pointer-sized value that carries a number, hence the two
  // casts.
  auto index = [](t_object *b) { return (long)(intptr_t)object_method(jbox_get_object(b), gensym("getindex")); };
  std::sort(ins.begin(), ins.end(), [&](t_object *x, t_object *y) { return index(x) < index(y); });
  // The inlets were just sorted by index, so this checks that index order and left-to-right order
  // agree.
  EXPECT_LT(rect_of(ins[0]).x, rect_of(ins[1]).x);
  t_object *ia = inner_at(50, 100);
  ASSERT_NE(ia, nullptr);
  std::vector<Cord> want{{ins[0], 0, ia, 0}, {ins[1], 0, ia, 1}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cords_of(inner()), want);
  want = {{&right->b_ob, 0, p, 0}, {&left->b_ob, 0, p, 1}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cords_of(&p_->p_ob), want);
}

// The inlet box is selected along with a but must not be moved. Its cord to a therefore crosses
// the border and produces an inner inlet like any other outside connection.
TEST_F(Encapsulate, ThePatchersOwnInletBoxStaysOutside) {
  t_object *own = newobject_sprintf(&p_->p_ob, "@qorclass inlet @patching_rect 100 20 30 30");
  ASSERT_NE(own, nullptr);
  t_jbox *a = box("@patching_rect 100 100 60 22");
  cord((t_jbox *)own, 0, a, 0);
  deliver();
  select({(t_jbox *)own, a});
  encapsulate();
  t_object *p = subpatcher_box();
  ASSERT_NE(p, nullptr);
  // Comparing with the pointer own demands the very same box, not a new inlet in its place.
  EXPECT_EQ(of_class(&p_->p_ob, "inlet"), (std::vector<t_object *>{own}));
  EXPECT_EQ(cords_of(&p_->p_ob), (std::vector<Cord>{{own, 0, p, 0}}));
  EXPECT_EQ(of_class(inner(), "inlet").size(), 1u);
}

// The selection's top left corner (240, 160) maps to (50, 100), a shift of -190 and -60. The
// second box thus goes from (300, 260) to (110, 200).
TEST_F(Encapsulate, WithoutCrossingCordsTheContentsStartAt50By100) {
  t_jbox *a = box("@patching_rect 240 160 60 22");
  t_jbox *b = box("@patching_rect 300 260 60 22");
  cord(a, 0, b, 0);
  select({a, b});
  encapsulate();
  t_object *p = subpatcher_box();
  ASSERT_NE(p, nullptr);
  // The subpatcher box takes over the top left corner of the selection it replaces.
  EXPECT_EQ(rect_of(p).x, 240);
  EXPECT_EQ(rect_of(p).y, 160);
  // The only cord runs between two selected boxes, so nothing crosses the border and no inlets or
  // outlets are made.
  EXPECT_EQ(jbox_numinlets((t_jbox *)p), 0);
  EXPECT_EQ(jbox_numoutlets((t_jbox *)p), 0);
  std::vector<t_object *> in = boxes_of(inner());
  ASSERT_EQ(in.size(), 2u);
  t_object *ia = inner_at(50, 100), *ib = inner_at(110, 200);
  ASSERT_TRUE(ia && ib);
  EXPECT_EQ(cords_of(inner()), (std::vector<Cord>{{ia, 0, ib, 0}}));
  EXPECT_TRUE(cords_of(&p_->p_ob).empty());
}

// A round trip with one cord going in and one going out, so both an inner inlet and an inner
// outlet have to be resolved into direct cords again.
TEST_F(Encapsulate, DeencapsulatingBringsTheBoxBackInPlaceWithItsCords) {
  t_jbox *src = box("@patching_rect 100 20 60 22");
  t_jbox *a = box("@patching_rect 140 100 60 22");
  t_jbox *dst = box("@patching_rect 100 200 60 22");
  cord(src, 0, a, 0);
  cord(a, 0, dst, 0);
  select({a});
  encapsulate();
  t_object *p = subpatcher_box();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(of_class(inner(), "outlet").size(), 1u);
  std::vector<Cord> want{{&src->b_ob, 0, p, 0}, {p, 0, &dst->b_ob, 0}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cords_of(&p_->p_ob), want);
  s().boxSelection.deselectAll();
  select({(t_jbox *)p});
  s().menu_deencapsulate();
  deliver();
  EXPECT_EQ(subpatcher_box(), nullptr);
  // The inner inlet and outlet boxes serve only the border and must not be left in the outer
  // patcher.
  EXPECT_TRUE(of_class(&p_->p_ob, "inlet").empty() && of_class(&p_->p_ob, "outlet").empty());
  std::vector<t_object *> now = boxes_of(&p_->p_ob);
  ASSERT_EQ(now.size(), 3u);
  // The returned box is found by elimination, as the one that is neither src nor dst, because its
  // pointer need not be that of a.
  t_object *back = nullptr;
  for (t_object *b : now)
    if (b != &src->b_ob && b != &dst->b_ob) back = b;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(rect_of(back).x, 140);
  EXPECT_EQ(rect_of(back).y, 100);
  want = {{&src->b_ob, 0, back, 0}, {back, 0, &dst->b_ob, 0}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cords_of(&p_->p_ob), want);
}

TEST_F(Encapsulate, AnInnerInletFeedingNothingDropsTheOutsideCordsAndOtherBoxesAreIgnored) {
  t_jbox *src = box("@patching_rect 100 20 60 22");
  t_jbox *a = box("@patching_rect 140 100 60 22");
  cord(src, 0, a, 0);
  select({a});
  encapsulate();
  t_object *p = subpatcher_box();
  ASSERT_NE(p, nullptr);
  // Only one cord crossed the border and a feeds nothing, so the first inner line is the one from
  // the inner inlet to the copy of a.
  object_free(jpatcher_get_firstline(inner()));  // the inner inlet now feeds nothing
  deliver();
  s().boxSelection.deselectAll();
  // src is an ordinary box in the same selection; the command has to skip it and leave it in the
  // patcher.
  select({(t_jbox *)p, src});
  s().menu_deencapsulate();
  deliver();
  EXPECT_EQ(subpatcher_box(), nullptr);
  const std::vector<t_object *> now = boxes_of(&p_->p_ob);
  // The two boxes are src and the one that came out of the subpatcher, now without a cord between
  // them.
  EXPECT_EQ(now.size(), 2u);
  EXPECT_TRUE(cords_of(&p_->p_ob).empty());
  EXPECT_NE(std::find(now.begin(), now.end(), &src->b_ob), now.end());
}

TEST_F(Encapsulate, UndoPutsThePatcherBack) {
  t_jbox *src = box("@patching_rect 100 20 60 22");
  t_jbox *a = box("@patching_rect 140 100 60 22");
  cord(src, 0, a, 0);
  // These cords hold box pointers, so the comparison at the end passes only if the restored cord
  // joins boxes at the same addresses as before.
  const std::vector<Cord> before = cords_of(&p_->p_ob);
  select({a});
  encapsulate();
  ASSERT_NE(subpatcher_box(), nullptr);
  s().menu_undo();
  deliver();
  EXPECT_EQ(subpatcher_box(), nullptr);
  EXPECT_EQ(boxes_of(&p_->p_ob).size(), 2u);
  EXPECT_EQ(cords_of(&p_->p_ob), before);
}

TEST_F(Encapsulate, WhenTheSubpatcherBoxCannotBeMadeThePatcherStaysAsItWas) {
  t_jbox *src = box("@patching_rect 100 20 60 22");
  t_jbox *a = box("@patching_rect 140 100 60 22");
  t_jbox *dst = box("@patching_rect 100 200 60 22");
  cord(src, 0, a, 0);
  cord(a, 0, dst, 0);
  // Taken in list order, so a failed attempt may not even reorder the boxes.
  const std::vector<t_object *> boxes = boxes_of(&p_->p_ob);
  const std::vector<Cord> cords = cords_of(&p_->p_ob);
  select({a});
  // No "newobj" class for the moment: the subpatcher box cannot be made.
  t_hashtab *classes = class_namespace_fromsym(gensym("box"));
  t_object *newobj = nullptr;
  hashtab_lookup(classes, gensym("newobj"), &newobj);
  // Stops before the class table is touched, so a failed lookup leaves nothing to restore.
  ASSERT_NE(newobj, nullptr);
  hashtab_chuckkey(classes, gensym("newobj"));
  encapsulate();
  // The class table is shared by the whole process, so the entry goes back before any check runs;
  // later tests need "newobj" again.
  hashtab_storeflags(classes, gensym("newobj"), newobj, QOR_HOLD_DATA);
  EXPECT_EQ(boxes_of(&p_->p_ob), boxes);
  EXPECT_EQ(cords_of(&p_->p_ob), cords);
  // A failed encapsulation may leave neither an undo step nor a transaction still open on the
  // controller.
  EXPECT_FALSE(jpatchercontroller_canundo(controller()));
  EXPECT_EQ(jpatchercontroller_toptransaction(controller()), nullptr);
}

}  // namespace
}  // namespace view_test
