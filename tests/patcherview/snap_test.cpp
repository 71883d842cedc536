// Snapping while boxes move and resize: edges of nearby boxes, the grid,
// straight cords, the command key's inversion, keyboard moves, the guides
// and the move reports.
#include <string>

#include "core/objects/attr_typed.h"
#include "patcher/clue.h"
#include "patcherview/boxsizing.h"
#include "patcherview/snapping.h"
#include "settings/preferences.h"
#include "mouse_fixture.h"

namespace view_test {
namespace {

// The fixture sets the view's two snapping switches and drives real component events: drag_box
// presses a box's middle and drags, and release ends the gesture. In between, a test reads the
// box's rectangle and, through sizing, the guides kept by the view's sizing listener.
class Snap : public MouseTest {
 protected:
  void open_snapping(bool grid, bool objects) {
    open_view();
    auto *pv = (t_patcherview *)v_;
    pv->v_gridsnap = grid;
    pv->v_snaptoobjects = objects;
    // The grid belongs to the patcher while the two switches belong to the view. Steps of 10 make
    // a snapped edge easy to tell: 113 goes to 110 and 157 to 160.
    double size[2] = {10, 10};
    object_attr_setdouble_array(&p_->p_ob, gensym("gridsize"), 2, size);
    set_switch("layoutbubbles", 0);
  }
  SizingPatcherComponentListener *sizing() {
    // The listener is found by its type among those of the surface, and the result is null when
    // there is none.
    for (PatcherComponentListener *l : S().getListeners())
      if (auto *s = dynamic_cast<SizingPatcherComponentListener *>(l)) return s;
    return nullptr;
  }
  // Presses the box's middle, then drags by (dx, dy) with the input state
  // given; the release is left to the caller.
  void drag_box(t_jbox *b, double dx, double dy, t_qor_int state = 0) {
    BoxComponent *c = comp(b);
    const t_rect r = rect(b);
    const double x = r.x + r.width / 2, y = r.y + r.height / 2;
    c->mouseDown(at(c, x, y, held(0)));
    // The state is set between the press and the drag, so a command key given here affects the
    // snapping and not what the press does. release sets it back to 0 for the next gesture.
    cocoa_utils_setinputstate(state);
    c->mouseDrag(at(c, x + dx, y + dy, held(0), true, x, y));
  }
  void release(t_jbox *b) {
    BoxComponent *c = comp(b);
    // The event has no button held and is marked as dragged, so it ends a drag and does not count
    // as a click.
    c->mouseUp(at(c, 0, 0, {}, true, 1, 1));
    cocoa_utils_setinputstate(0);
  }
};

TEST_F(Snap, ABoxDraggedNearAnotherLeftEdgeLinesUpAndShowsAGuideOverBoth) {
  t_jbox *b = box("@patching_rect 200 50 60 20"), *a = box("@patching_rect 100 150 60 20");
  open_snapping(false, true);
  // The drag alone would put the left edge at 197. That is 3 short of the other box's edge at 200,
  // so the move is drawn out to it.
  drag_box(a, 97, 0);
  EXPECT_EQ(rect(a).x, 200);
  AlignmentGuideComponent *g = sizing()->getVerticalGuide();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->from.x, 200);
  EXPECT_EQ(g->to.x, 200);
  EXPECT_EQ(g->from.y, 50) << "from the upper box's top";
  // The lower box starts at 150 and is 20 high, so the guide ends at 170.
  EXPECT_EQ(g->to.y, 170) << "to the lower box's bottom";
  EXPECT_EQ(g->getParentComponent(), S().editingOverlayLayer);
  EXPECT_EQ(sizing()->getHorizontalGuide(), nullptr);
  release(a);
  EXPECT_EQ(sizing()->getVerticalGuide(), nullptr) << "a mouse gesture's guides go at its end";
  EXPECT_EQ(rect(b).x, 200);
  jpatchercontroller_undo(controller());
  EXPECT_EQ(rect(a).x, 100) << "the snap is part of the move's undo step";
}

TEST_F(Snap, AMovedBoxWhoseRightEdgeSnapsFollowsItFromEitherSide) {
  struct Case {
    const char *what;
    double startX, dx;
  };
  // The other box's right edge is at 260; the moved box, 40 wide, ends 3 short of it or 3 past it.
  const Case cases[] = {
      {"from the left: right edge at 257", 100, 117},
      {"from the right: right edge at 263", 300, -77},
  };
  for (const Case &k : cases) {
    t_jbox *other = box("@patching_rect 200 50 60 20");
    t_jbox *a = box(("@patching_rect " + std::to_string((int)k.startX) + " 150 40 20").c_str());
    open_snapping(false, true);
    // The drags leave the left edge at 217 and at 223, so the right edge is at 257 and at 263.
    // Correcting by 3 and by -3 gives 220 both times. The correction shifts the whole box, not the
    // one edge.
    drag_box(a, k.dx, 0);
    EXPECT_EQ(rect(a).x, 220) << k.what;
    EXPECT_EQ(rect(a).width, 40) << k.what << ": a move keeps the size";
    release(a);
    object_free(v_);
    v_ = nullptr;
    object_free(a);
    object_free(other);
    deliver();
  }
}

TEST_F(Snap, TheCommandKeyInvertsTheSnapping) {
  struct Case {
    const char *what;
    bool grid, objects, command;
    double x, y;
  };
  // Dragged by (13, 7) from (100, 150): 113 is 3 from the other box's left edge at 110.
  const Case cases[] = {
      {"grid alone: edges on grid lines", true, false, false, 110, 160},
      {"grid with command: no snapping", true, false, true, 113, 157},
      {"objects with command: no snapping", false, true, true, 113, 157},
      {"nothing on: no snapping", false, false, false, 113, 157},
      {"nothing on with command: objects", false, false, true, 110, 157},
  };
  for (const Case &k : cases) {
    t_jbox *other = box("@patching_rect 110 40 60 20"), *a = box("@patching_rect 100 150 60 20");
    open_snapping(k.grid, k.objects);
    drag_box(a, 13, 7, k.command ? QOR_KEYBIT_COMMAND : 0);
    EXPECT_EQ(rect(a).x, k.x) << k.what;
    EXPECT_EQ(rect(a).y, k.y) << k.what;
    release(a);
    object_free(v_);
    v_ = nullptr;
    object_free(a);
    object_free(other);
    deliver();
  }
}

TEST_F(Snap, KeyboardMovesNeverSnapAndTheirGuidesLinger) {
  t_jbox *b = box("@patching_rect 200 50 60 20"), *a = box("@patching_rect 197 150 60 20");
  open_snapping(true, true);
  t_atom at;
  atom_setobj(&at, &a->b_ob);
  S().beginMoveBoxes(1, &at, "Move", false);
  // At 198 the box is 2 from the other's edge, closer than the 3 at which a mouse drag snaps, yet
  // it stays there.
  S().moveBoxes(1, 0);
  EXPECT_EQ(rect(a).x, 198) << "no snap from the keyboard";
  EXPECT_EQ(sizing()->getVerticalGuide(), nullptr);
  // The offset is counted from the start of the gesture, not from the last step: 197 + 3 = 200,
  // where 198 + 3 would give 201.
  S().moveBoxes(3, 0);
  EXPECT_EQ(rect(a).x, 200);
  EXPECT_NE(sizing()->getVerticalGuide(), nullptr) << "edges that line up exactly show their guide";
  S().endMoveBoxes();
  // A mouse gesture takes its guides away at the end, but a keyboard move has no release to wait
  // for. The guide stays until the timer fires, after 950 ms.
  EXPECT_NE(sizing()->getVerticalGuide(), nullptr);
  EXPECT_TRUE(sizing()->isTimerRunning());
  EXPECT_EQ(sizing()->getTimerInterval(), 950);
  // The callback is called by hand, so the test need not wait. It removes the guide and stops the
  // timer.
  sizing()->timerCallback();
  EXPECT_EQ(sizing()->getVerticalGuide(), nullptr);
  EXPECT_FALSE(sizing()->isTimerRunning());
  EXPECT_EQ(rect(b).x, 200);
}

TEST_F(Snap, ACordWithinFiveUnitsOfVerticalIsMadeStraight) {
  t_jbox *top = box("@patching_rect 100 100 60 22"), *below = box("@patching_rect 103 200 60 22");
  t_jpatchline *x = cord(top, 0, below, 0);
  open_snapping(false, true);
  // The drag takes the upper box to 101, 2 away from the lower one at 103. Both boxes are equally
  // wide, so the cord is upright when their left edges agree.
  drag_box(top, 1, 0);
  EXPECT_DOUBLE_EQ(cord_test::start_of(x).x, cord_test::end_of(x).x);
  EXPECT_EQ(rect(top).x, 103);
  AlignmentGuideComponent *g = sizing()->getVerticalGuide();
  ASSERT_NE(g, nullptr) << "a guide along the cord";
  // The guide runs 4 units beside the cord and not on top of it, and stays between the cord's two
  // ends.
  EXPECT_DOUBLE_EQ(g->from.x, cord_test::end_of(x).x + 4);
  EXPECT_LT(g->from.y, g->to.y);
  EXPECT_GE(g->from.y, cord_test::start_of(x).y);
  EXPECT_LE(g->to.y, cord_test::end_of(x).y);
  release(top);
}

TEST_F(Snap, ResizingNearAnotherRightEdgeStopsOnIt) {
  t_jbox *b = box("@patching_rect 100 50 80 20"), *a = box("@patching_rect 100 150 60 20");
  open_snapping(false, true);
  t_atom at;
  atom_setobj(&at, &a->b_ob);
  // The mouse parameters for the box are set before the resize begins, as there is no mouse press
  // here to do it.
  S().updateMouseNearParameters(1, comp(a), 0);
  S().beginSizeBoxes(1, &at, true, SIZING_RIGHT);
  // A width of 60 + 17 = 77 puts the right edge at 177, 3 short of the other box's edge at 180.
  // The width is taken to 80 and the left edge does not move.
  S().sizeBoxes(17, 0);
  EXPECT_EQ(rect(a).width, 80);
  EXPECT_EQ(rect(a).x, 100) << "the fixed edge stays";
  S().endSizeBoxes();
  EXPECT_EQ(rect(b).width, 80);
}

TEST_F(Snap, MovesAndResizesAreReportedInTheClueWindow) {
  t_jbox *a = box("@patching_rect 100 150 60 20"), *b = box("@patching_rect 300 150 60 20");
  // Both kinds of snapping are off, so the reported numbers are exactly those of the drag.
  open_snapping(false, false);
  preferences_setsym("system_fontname", gensym("Lucida Grande"));
  drag_box(a, 12, 7);
  const std::string one = jclue_gettext();
  release(a);
  // The position is the one after the move, 100 + 12 and 150 + 7. The search accepts any text in
  // front of it.
  EXPECT_NE(one.find(": dx: 12 dy: 7, x: 112 y: 157"), std::string::npos) << one;
  S().boxSelection.addToSelection(comp(a));
  S().boxSelection.addToSelection(comp(b));
  BoxComponent *c = comp(b);
  c->mouseDown(at(c, 330, 160, held(0)));
  // With two boxes selected the report gives the offset alone, as there is no single position to
  // show.
  c->mouseDrag(at(c, 325, 162, held(0), true, 330, 160));
  EXPECT_STREQ(jclue_gettext(), "dx: -5 dy: 2") << "several boxes without the glyph";
  c->mouseUp(at(c, 325, 162, {}, true, 330, 160));
  EXPECT_STREQ(jclue_gettext(), "") << "the end clears the clue window";
  t_atom at;
  atom_setobj(&at, &a->b_ob);
  S().updateMouseNearParameters(1, comp(a), 0);
  S().beginSizeBoxes(1, &at, true, SIZING_RIGHT);
  S().sizeBoxes(9, 0);
  // The text gives the change in width first and then the new size: 60 + 9 = 69, with the height
  // still 20.
  EXPECT_NE(std::string(jclue_gettext()).find("\xce\x94w: 9, w: 69 h: 20"), std::string::npos) << jclue_gettext();
  S().endSizeBoxes();
}

}  // namespace
}  // namespace view_test
