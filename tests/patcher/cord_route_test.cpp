// Automatic cord routing and the lined-up shape, and their undo through the
// controller.
#include <cmath>

#include "controller_fixture.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_dependencies.h"

namespace jbox_test {
namespace {

// Gives the routing tests a cord's two ends as the cord itself reports them, so expected paths are
// worked out from real end positions and hold whatever the size of the boxes.
class RouteTest : public ControllerTest {
 protected:
  // The order is start x, start y, end x, end y. The tests index it as e[0] to e[3], so it must
  // not change.
  std::vector<double> ends(t_object *cord) {
    double sx, sy, ex, ey;
    jpatchline_get_startpoint(cord, &sx, &sy);
    jpatchline_get_endpoint(cord, &ex, &ey);
    return {sx, sy, ex, ey};
  }
};

// The exact comparison works because whole multiples of 3 have no rounding error in a double; a
// negative multiple gives -0, which also equals 0.
bool on_grid(double v) { return std::fmod(v, 3.0) == 0; }

TEST_F(RouteTest, ABoxStraightBelowGetsTwoEqualMidpointsOneRowDown) {
  t_jbox *a = io_box(100, 100), *b = io_box(100, 300);
  t_object *cord = connect(a, b);
  ASSERT_EQ(jpatchline_route((t_jpatchline *)cord), 0);
  const std::vector<double> e = ends(cord), m = midpoints(cord);
  ASSERT_EQ(m.size(), 4u);
  // The division drops the remainder before 1 is added, so the row lies strictly below the start:
  // a start y of 122 gives 40, then 41 * 3 = 123, and a start already on 123 gives 126.
  const double row = (double)(((long)e[1] / 3 + 1) * 3);
  EXPECT_EQ(m, (std::vector<double>{e[0], row, e[2], row}));
}

TEST_F(RouteTest, RoutedPointsLieOnTheGridExceptTheEndsAndKeepOffBoxes) {
  t_jbox *a = io_box(100, 100), *b = io_box(300, 300);
  // Covers x 150 to 350 and y 180 to 240, between the two connected boxes.
  io_box(150, 180, 200, 60);  // in the way
  t_object *cord = connect(a, b);
  ASSERT_EQ(jpatchline_route((t_jpatchline *)cord), 0);
  const std::vector<double> e = ends(cord), m = midpoints(cord);
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(m.front(), e[0]);
  // Midpoints are flat x, y pairs, so the last x sits two places from the end.
  EXPECT_EQ(m[m.size() - 2], e[2]);
  for (size_t i = 0; i < m.size(); i++) {
    // Only the first and last x are exempt, as they follow the outlet and inlet. Every y, theirs
    // included, must be a multiple of 3.
    const bool end_x = i == 0 || i == m.size() - 2;
    if (!end_x) EXPECT_TRUE(on_grid(m[i])) << i << ": " << m[i];
  }
  // No corner of the path inside the box in the way.
  for (size_t i = 0; i + 1 < m.size(); i += 2)
    EXPECT_FALSE(m[i] > 150 && m[i] < 350 && m[i + 1] > 180 && m[i + 1] < 240) << m[i] << "," << m[i + 1];
}

TEST_F(RouteTest, APanelUnderBothBoxesIsNoObstacle) {
  t_jbox *a = io_box(100, 100), *b = io_box(260, 300);
  t_object *cord = connect(a, b);
  jpatchline_route((t_jpatchline *)cord);
  const std::vector<double> alone = midpoints(cord);
  // Added only after the first routing, so the same cord is routed without and then with the
  // panel.
  make_box(p, k_plain, "@patching_rect 0 0 600 600");  // the panel
  jpatchline_route((t_jpatchline *)cord);
  EXPECT_EQ(midpoints(cord), alone);
}

TEST_F(RouteTest, LineUpShapes) {
  t_jbox *a = io_box(100, 300), *b = io_box(200, 100);  // the inlet above the outlet
  t_object *up = connect(a, b);
  jpatchline_lineup((t_jpatchline *)up);
  std::vector<double> e = ends(up);
  const double cx = (e[0] + e[2]) / 2;
  // With y growing downwards, the path drops 10 below the outlet, crosses to halfway between the
  // ends, climbs to 10 above the inlet and crosses to the inlet's x.
  EXPECT_EQ(midpoints(up),
            (std::vector<double>{e[0], e[1] + 10, cx, e[1] + 10, cx, e[3] - 10, e[2], e[3] - 10}));
  t_jbox *d = io_box(300, 400);
  t_object *down = connect(b, d);
  jpatchline_lineup((t_jpatchline *)down);
  e = ends(down);
  // Narrowed to float because the comparison is exact: a halfway value that float can't hold would
  // otherwise differ in its last digits.
  const double my = (float)((e[1] + e[3]) / 2);
  EXPECT_EQ(midpoints(down), (std::vector<double>{e[0], my, e[2], my}));
}

TEST_F(RouteTest, RouteAndLineUpUndoThroughTheController) {
  t_jbox *a = io_box(100, 100), *b = io_box(300, 300);
  t_object *cord = connect(a, b);
  t_atom ca = obj_atom(cord);
  ASSERT_EQ(jpatchercontroller_route(c, 1, &ca), QOR_ERR_NONE);
  EXPECT_FALSE(midpoints(cord).empty());
  // The cord must be straight again here, so that the four numbers checked next come from the
  // line-up alone.
  jpatchercontroller_undo(c);
  EXPECT_TRUE(midpoints(cord).empty());
  ASSERT_EQ(jpatchercontroller_alignlines(c, 1, &ca), QOR_ERR_NONE);
  EXPECT_EQ(midpoints(cord).size(), 4u);
  jpatchercontroller_undo(c);
  EXPECT_TRUE(midpoints(cord).empty());
  jpatchercontroller_redo(c);
  EXPECT_EQ(midpoints(cord).size(), 4u);
}

}  // namespace
}  // namespace jbox_test

namespace jbox_test {
namespace {

// The patcher's text without its dependency cache, which is derived from the
// dependency list and not kept in step with it by undo.
std::string without_cache(const std::string &t) {
  // Cuts everything from the key to the end of the text, so whatever is written after the cache
  // goes uncompared too. Text without the key comes back whole.
  const size_t at = t.find("\"dependency_cache\"");
  return at == std::string::npos ? t : t.substr(0, at);
}

// A scripted session over five boxes and four cords touching every kind of
// edit: undoing everything gives the first dictionary, redoing the last.
TEST_F(RouteTest, AScriptedSessionUndoesToTheFirstDictionaryAndRedoesToTheLast) {
  // Sources have outlets only, so that boxes made again from their entries match.
  t_jbox *s1 = make_box(p, k_plain, "@patching_rect 0 300 40 22 @test_outlets 1");
  t_jbox *s2 = make_box(p, k_plain, "@patching_rect 200 300 40 22 @test_outlets 1 @background 1");
  t_jbox *d1 = make_box(p, k_plain, "@patching_rect 0 500 40 22");
  t_jbox *d2 = make_box(p, k_plain, "@patching_rect 200 500 40 22");
  t_jbox *d3 = make_box(p, k_plain, "@patching_rect 400 500 40 22");
  t_object *c1 = connect(s1, d1), *c2 = connect(s1, d2), *c3 = connect(s2, d2), *c4 = connect(s2, d3);
  ASSERT_TRUE(c1 && c2 && c3 && c4);
  // Taken before the first controller call, since this is the state that undoing everything must
  // reach.
  const std::string first = without_cache(patcher_text(p));

  t_atom drag[2] = {obj_atom(s1), obj_atom(s2)};
  jpatchercontroller_begintransaction_localized(c, gensym("move"));
  jpatchercontroller_moveboxes(c, 2, drag, gensym("patching_rect"), 10, 0);
  jpatchercontroller_moveboxes(c, 2, drag, gensym("patching_rect"), 10, 5);
  jpatchercontroller_endtransaction(c);
  t_atom one = obj_atom(d3);
  jpatchercontroller_sizeboxes(c, 1, &one, gensym("patching_rect"), 20, 0);
  t_atom v;
  atom_setlong(&v, 1);
  jpatchercontroller_setattr(c, 1, &one, gensym("ignoreclick"), 1, &v);
  t_atom two[2] = {obj_atom(d1), obj_atom(d2)};
  // The count of 1 hides d1 only, while the next call adds both boxes to the presentation.
  jpatchercontroller_hideobjects(c, 1, two);
  jpatchercontroller_addtopresentation(c, 2, two);
  t_atom bg = obj_atom(s2);
  jpatchercontroller_bringtofront(c, 1, &bg);  // stays in the background layer
  jpatchercontroller_sendtoback(c, 1, &one);

  t_atom cordatom = obj_atom(c4);
  jpatchercontroller_removelines(c, 1, &cordatom);
  t_atom av[3];
  // A new cord is given its patcher, source box and outlet index; the destination box and inlet
  // follow in completeconnection. This one joins s2 to d3 again, the pair whose cord was just
  // removed.
  atom_setobj(&av[0], p);
  atom_setobj(&av[1], s2);
  atom_setlong(&av[2], 0);
  t_object *drawn = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, av);
  ASSERT_EQ(jpatchercontroller_completeconnection(c, drawn, &d3->b_ob, 0), QOR_ERR_NONE);
  t_object *refused = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, av);
  EXPECT_NE(jpatchercontroller_completeconnection(c, refused, &d1->b_ob, 9), QOR_ERR_NONE);
  // The refused cord still belongs to the caller, so it is freed here; the accepted one is not.
  object_free(refused);

  t_atom routed = obj_atom(c1);
  jpatchercontroller_route(c, 1, &routed);
  // Needs the routing before it: a newly connected cord has no midpoints, and routing gives c1 its
  // bends.
  jpatchercontroller_removesegment(c, c1, 0);
  jpatchercontroller_adddependency(c, gensym("notes.txt"), 0x54455854);
  const std::string last = without_cache(patcher_text(p));
  // Without a difference between the two texts, the undo and redo comparisons below would prove
  // nothing.
  EXPECT_NE(last, first);

  undo_all();
  EXPECT_EQ(without_cache(patcher_text(p)), first);
  // Checked by count because without_cache leaves the dependency cache out of the compared text.
  EXPECT_EQ(jpatcher_getnumdependencies(p), 0);
  redo_all();
  EXPECT_EQ(without_cache(patcher_text(p)), last);
  EXPECT_EQ(jpatcher_getnumdependencies(p), 1);
}

}  // namespace
}  // namespace jbox_test
