// Layout operations of the controller and the placement of new boxes.
#include "controller_fixture.h"

namespace jbox_test {
namespace {

// Helpers for tests that place boxes by numbers and read the patching rectangle back after each
// operation.
class LayoutTest : public ControllerTest {
 protected:
  // Keeps the order of the boxes given. Several tests pass them unsorted on purpose, so that the
  // operation has to do its own ordering.
  std::vector<t_atom> atoms_of(const std::vector<t_jbox *> &bs) {
    std::vector<t_atom> out;
    for (t_jbox *b : bs) out.push_back(obj_atom(b));
    return out;
  }
  t_jbox *box_at(double x, double y, double w, double h) {
    const std::string attrs = "@patching_rect " + std::to_string(x) + " " + std::to_string(y) + " " +
                              std::to_string(w) + " " + std::to_string(h);
    return make_box(p, k_plain, attrs.c_str());
  }
  double x_of(t_jbox *b) { return rect_named(b, "patching_rect").x; }
  double y_of(t_jbox *b) { return rect_named(b, "patching_rect").y; }
  t_symbol *pr = gensym("patching_rect");
};

TEST_F(LayoutTest, DistributeSpacesBoxesEvenlyInOneUndoStep) {
  struct row {
    std::vector<double> xs, widths, expected;
  } rows[] = {
      {{400, 0, 100}, {50, 50, 50}, {400, 0, 200}},  // sorted by x: 0, 100, 400 -> 0, 200, 400
      {{0, 10, 20}, {100, 100, 100}, {0, 100, 200}},  // wider than the range: gap 0, edge to edge
  };
  for (const row &r : rows) {
    std::vector<t_jbox *> bs;
    // In the first row the boxes reach from 0 to 450 and fill 150 of it, leaving 300 for two gaps
    // of 150: the middle box goes from 100 to 200. In the second they need 300 but span only 120,
    // so they are set edge to edge from 0.
    for (size_t i = 0; i < r.xs.size(); i++) bs.push_back(box_at(r.xs[i], 300, r.widths[i], 20));
    std::vector<t_atom> a = atoms_of(bs);
    const std::string before = patcher_text(p);
    jpatchercontroller_distribute(c, pr, gensym("distribute_horizontally"), 3, a.data());
    // The expected values follow the order in which the boxes were passed, not their order from
    // left to right.
    for (size_t i = 0; i < bs.size(); i++) EXPECT_EQ(x_of(bs[i]), r.expected[i]) << i;
    jpatchercontroller_undo(c);
    EXPECT_EQ(patcher_text(p), before);
    // The row's boxes are removed so that the next row starts with only the fixture's own boxes in
    // the patcher.
    for (t_atom &b : a) object_free(atom_getobj(&b));
  }
}

TEST_F(LayoutTest, LineUpMakesARowOrAColumn) {
  t_jbox *a = box_at(10, 10, 20, 20), *b = box_at(10, 200, 20, 20);
  // The lower box is passed first, so the result cannot depend on the topmost box leading the
  // list.
  std::vector<t_atom> two = atoms_of({b, a});
  jpatchercontroller_alignboxes(c, pr, 2, two.data());  // vertical spread wins: a column
  EXPECT_EQ(x_of(a), 10);
  EXPECT_EQ(x_of(b), 10);
  t_jbox *d = box_at(100, 50, 20, 20), *e = box_at(0, 150, 20, 20);
  std::vector<t_atom> equal = atoms_of({d, e});  // both spreads 100: a column at the topmost box's x
  jpatchercontroller_alignboxes(c, pr, 2, equal.data());
  // The x values 100 and 0 and the y values 50 and 150 are equally far apart, and the tie goes to
  // a column. The upper box is at x 100, so the lower one moves there and keeps its y.
  EXPECT_EQ(x_of(e), 100);
  EXPECT_EQ(y_of(e), 150);
  // The x values are 300 apart and the y values only 20, so this pair becomes a row at y 40.
  t_jbox *f = box_at(0, 40, 20, 20), *g = box_at(300, 60, 20, 20);
  std::vector<t_atom> row = atoms_of({g, f});  // a row at the leftmost box's y
  jpatchercontroller_alignboxes(c, pr, 2, row.data());
  EXPECT_EQ(y_of(g), 40);
  EXPECT_EQ(jpatchercontroller_alignboxes(c, pr, 1, row.data()), QOR_ERR_NONE);  // one box: nothing
}

TEST_F(LayoutTest, AlignToEdgesAndCentres) {
  t_jbox *a = box_at(0, 0, 10, 20), *b = box_at(50, 100, 30, 40), *d = box_at(20, 140, 60, 60);
  std::vector<t_atom> all = atoms_of({a, b, d});
  jpatchercontroller_alignboxes_specific(c, pr, gensym("align_middle"), 3, all.data());
  // The boxes reach from y 0 to 200, as the last ends at 140 + 60, so the middle is 100. Adding
  // half of each height to its y has to give that line.
  EXPECT_EQ(y_of(a) + 10, 100);
  EXPECT_EQ(y_of(b) + 20, 100);
  EXPECT_EQ(y_of(d) + 30, 100);
  struct {
    const char *mode;
    std::vector<double> xs;
  } modes[] = {{"align_left", {0, 0, 0}}, {"align_right", {70, 50, 20}}, {"align_center", {35, 25, 10}}};
  // Together the boxes reach from x 0 to 80. Aligned right, each x is 80 less the width: 70, 50,
  // 20. Centred on 40, each is 40 less half the width: 35, 25, 10.
  for (const auto &m : modes) {
    jpatchercontroller_alignboxes_specific(c, pr, gensym(m.mode), 3, all.data());
    EXPECT_EQ((std::vector<double>{x_of(a), x_of(b), x_of(d)}), m.xs) << m.mode;
    // Each mode must start from the original x values, since the boxes' common extent shrinks once
    // they have been aligned.
    jpatchercontroller_undo(c);
  }
}

TEST_F(LayoutTest, NewBoxesMoveClearOfTheBoxesTheyOverlap) {
  box_at(100, 400, 80, 20);
  t_jbox *fresh = box_at(120, 405, 40, 20);
  t_atom a = obj_atom(fresh);
  ASSERT_EQ(jpatchercontroller_movetoavoidcollision(c, 1, &a, nullptr), QOR_ERR_NONE);
  // The box in the way ends at 100 + 80 = 180, and the new one is put 3 beyond that edge. It moves
  // sideways only, so its y stays.
  EXPECT_EQ(x_of(fresh), 183);
  EXPECT_EQ(y_of(fresh), 405);

  // A wall wider than 500: the box stays.
  box_at(0, 600, 700, 20);
  // To clear the wall this box would have to go from 10 to beyond 700, further than the move is
  // allowed to reach.
  t_jbox *walled = box_at(10, 600, 40, 20);
  t_atom w = obj_atom(walled);
  jpatchercontroller_movetoavoidcollision(c, 1, &w, nullptr);
  EXPECT_EQ(x_of(walled), 10);
}

TEST_F(LayoutTest, AlignConnectionsStraightensFirstOutletCords) {
  t_jbox *top = io_box(0, 0), *below = io_box(37, 100);
  connect(top, below);
  std::vector<t_atom> two = atoms_of({top, below});
  jpatchercontroller_alignconnections(c, 2, two.data());
  // Both boxes are 40 wide with a single inlet or outlet, so the centres line up when the boxes
  // share the same x: the lower one moves from 37 to 0 and the upper one stays.
  EXPECT_EQ(x_of(below), 0);  // the inlet's centre under the outlet's
  EXPECT_EQ(x_of(top), 0);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);

  // Only cords between other inlets and outlets: nothing moves, nothing recorded.
  t_jbox *a = make_box(p, k_plain, "@patching_rect 0 300 40 22 @test_outlets 2");
  t_jbox *b = make_box(p, k_plain, "@patching_rect 30 400 40 22 @test_inlets 2");
  // Outlet 1 to inlet 1, so the pair is connected, but not by the first outlet that
  // alignconnections follows.
  jpatchercontroller_connectobjects(c, &a->b_ob, 1, &b->b_ob, 1);
  std::vector<t_atom> pair = atoms_of({a, b});
  jpatchercontroller_alignconnections(c, 2, pair.data());
  EXPECT_EQ(x_of(b), 30);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
}

// ---- New boxes ------------------------------------------------------------------

t_dictionary *box_entry(const char *attrs) {
  t_dictionary *wrap = dictionary_new();
  std::string text = std::string("@qorclass jbtest_plain ") + attrs;
  // The box's attributes sit under the key "box" in an outer dictionary, the form newobjects is
  // given. Tests free just the outer one when they are done.
  dictionary_appenddictionary(wrap, gensym("box"), (t_object *)dictionary_fromtext(text.c_str()));
  return wrap;
}

TEST_F(LayoutTest, NewBoxesOutsideTheViewCascadeIntoItAndTheCascadeResets) {
  fake_view *v = keep(make_fake_view({0, 0, 240, 240}));
  jpatchercontroller_setpatcherview(c, &v->ob);
  // The visible area is 240 wide and high, so the limit is 190 and a cascade at 200 has to start
  // again at 15.
  c->c_cascade = {200, 200};  // beyond the visible area less 50
  t_atom d;
  atom_setobj(&d, box_entry("@patching_rect 500 500 40 20"));
  ASSERT_EQ(jpatchercontroller_newobjects(c, QOR_NEWOBJ_CASCADE | QOR_NEWOBJ_SELECT, 1, &d), QOR_ERR_NONE);
  object_free(atom_getobj(&d));
  ASSERT_EQ(v->selected.size(), 1u);
  // With the select flag the controller reports the new box to the view, which gives the test its
  // pointer without a look-up by id.
  t_jbox *made = (t_jbox *)v->selected[0];
  EXPECT_EQ(c->c_cascade.x, 15);
  // The box was asked for at 500, 500, outside the view, so it takes the cascade's position and
  // keeps its size.
  EXPECT_EQ(rect_of(rect_named(made, "patching_rect")), (std::vector<double>{15, 15, 40, 20}));
  EXPECT_TRUE(v->scrolled.empty());
  // One undo step takes the box away, with the move.
  jpatchercontroller_undo(c);
  // Only the fixture's three boxes are left: creating and moving the new one count as a single
  // step.
  EXPECT_EQ(linklist_getsize(p->p_boxes), 3);
  // Detaches the view before the test ends, so the controller does not go on holding a pointer to
  // it.
  jpatchercontroller_setpatcherview(c, nullptr);
}

TEST_F(LayoutTest, BoxesAlreadyInViewStayAndReplayScrollsWithoutBringingToFront) {
  fake_view *v = keep(make_fake_view({0, 0, 400, 400}));
  jpatchercontroller_setpatcherview(c, &v->ob);
  // A usable cascade position that differs from the box's own, so a box moved by mistake would
  // turn up at 15, 15 instead of 100, 100.
  c->c_cascade = {15, 15};
  t_atom d;
  // The box gets an id because nothing is selected this time, and the test has to find it by name.
  atom_setobj(&d, box_entry("@id fresh @patching_rect 100 100 40 20"));
  jpatchercontroller_newobjects(c, QOR_NEWOBJ_CASCADE, 1, &d);
  object_free(atom_getobj(&d));
  t_object *made = jpatcher_getboxfromid(&p->p_ob, gensym("fresh"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(rect_of(rect_named((t_jbox *)made, "patching_rect")), (std::vector<double>{100, 100, 40, 20}));
  EXPECT_TRUE(v->selected.empty());  // not asked to select

  // Removing the first box and undoing: re-created boxes are shown, not raised.
  t_atom first = box_atom(0);
  // The id is saved before the box is removed; after that boxes[0] must not be followed.
  t_symbol *id = boxes[0]->b_id;
  const std::string before = patcher_text(p);
  jpatchercontroller_removeobjects(c, 1, &first);
  // Forgets scrolls from the earlier steps, so the count below belongs to the undo alone.
  v->scrolled.clear();
  jpatchercontroller_undo(c);
  EXPECT_EQ(v->scrolled.size(), 1u);
  EXPECT_EQ(patcher_text(p), before);  // back in its place in the z-order
  // Undo builds a new box object with the old id, so it is looked up again instead of being
  // reached through boxes[0].
  t_object *back = jpatcher_getboxfromid(&p->p_ob, id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(rect_of(rect_named((t_jbox *)back, "patching_rect")), (std::vector<double>{10, 20, 40, 22}));
  jpatchercontroller_setpatcherview(c, nullptr);
}

}  // namespace
}  // namespace jbox_test
