// Moving and resizing boxes: axis lock, cord midpoints, size limits, font
// scaling, aspect ratio, no-grow boxes, the deferred bounds update, undo and
// the sizing handles.
#include <algorithm>
#include <functional>

#include "patcherview/boxsizing.h"
#include "mouse_fixture.h"

namespace view_test {
namespace {

using MoveSize = MouseTest;

// The begin calls take a count and an array of object atoms, so a single box goes in as one atom
// holding its object header.
t_atom box_atom(t_jbox *b) {
  t_atom a;
  atom_setobj(&a, &b->b_ob);
  return a;
}

TEST_F(MoveSize, ShiftLocksTheAxisWithinTenPixels) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  struct Case {
    double dx, dy;
    bool shift;
    double x, y;
  };
  // With shift held, the shorter distance is dropped at 9 and kept at 11: (30, 9) ends at (130,
  // 100), but (30, 11) ends at (130, 111). The next two rows swap the axes. The last row repeats
  // (30, 9) without shift and keeps the 9.
  const Case cases[] = {
      {30, 9, true, 130, 100},  {30, 11, true, 130, 111}, {9, 30, true, 100, 130},
      {11, 30, true, 111, 130}, {30, 9, false, 130, 109},
  };
  for (const Case &k : cases) {
    cocoa_utils_setinputstate(k.shift ? QOR_KEYBIT_SHIFT : 0);
    t_atom at = box_atom(a);
    S().beginMoveBoxes(1, &at, "Move", true);
    S().moveBoxes(k.dx, k.dy);
    EXPECT_EQ(rect(a).x, k.x) << k.dx << "," << k.dy << (k.shift ? " shift" : "");
    EXPECT_EQ(rect(a).y, k.y) << k.dx << "," << k.dy << (k.shift ? " shift" : "");
    S().endMoveBoxes();
    // The undo also puts the box back at (100, 100), from which the next row's expected values are
    // counted.
    jpatchercontroller_undo(controller());
    EXPECT_EQ(rect(a).x, 100) << "one undo restores the start";
    EXPECT_EQ(rect(a).y, 100);
  }
}

// The darkest pixel of the picture within two pixels of a canvas point, the
// canvas mapped to the picture through the box's own component.
int darkest_near(const juce::Image &image, juce::Component *content, BoxComponent *c, const t_rect &boxCanvas, t_pt p) {
  // The box's component gives the corner of boxCanvas in picture pixels, and the offset of p from
  // that corner is added. This holds at one canvas unit per pixel, and only while boxCanvas is the
  // current rectangle of the box that c shows.
  const juce::Point<int> origin = content->getLocalPoint(c, juce::Point<int>());
  const int px = origin.x + (int)(p.x - boxCanvas.x), py = origin.y + (int)(p.y - boxCanvas.y);
  int darkest = 255;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      // JUCE returns transparent black outside an image, so a point off the picture reads as 0,
      // darker than any cord.
      const juce::Colour k = image.getPixelAt(px + dx, py + dy);
      // The lowest channel counts, so a strongly coloured cord is dark too: pure red gives 0,
      // while white stays at 255.
      darkest = std::min(darkest, (int)std::min({k.getRed(), k.getGreen(), k.getBlue()}));
    }
  return darkest;
}

TEST_F(MoveSize, AMovedBoxHasItsCordDrawnToItsNewPlace) {
  struct Case {
    const char *how;
    std::function<void(t_jbox *)> move;  // moves the box by (150, 0)
  };
  const Case cases[] = {
      {"a script message",
       [this](t_jbox *) {
         // The script form names the box by its varname and gives an absolute place, (250, 100).
         // The drag below gives an offset of (150, 0) instead. Both must end at the same x.
         t_atom av[4];
         atom_setsym(&av[0], gensym("move"));
         atom_setsym(&av[1], gensym("mover"));
         atom_setlong(&av[2], 250);
         atom_setlong(&av[3], 100);
         typedmess(&p_->p_ob, gensym("script"), 4, av);
       }},
      {"a drag on the surface",
       [this](t_jbox *b) {
         t_atom at = box_atom(b);
         S().beginMoveBoxes(1, &at, "Move", true);
         S().moveBoxes(150, 0);
         S().endMoveBoxes();
       }},
  };
  for (const Case &k : cases) {
    t_jpatchline *x = connected();
    object_attr_setsym(&src_->b_ob, gensym("varname"), gensym("mover"));
    open_view();
    S().setSize(600, 400);
    deliver();
    // Halfway between the two ends is a usable sample point only if the cord passes within two
    // pixels of it, which the check on cordShade confirms before anything moves.
    const t_pt oldMiddle = {(cord_test::start_of(x).x + cord_test::end_of(x).x) / 2,
                            (cord_test::start_of(x).y + cord_test::end_of(x).y) / 2};
    // The shade is measured, not assumed, so the later comparison holds for whatever colour the
    // cord is drawn in, within 30 steps.
    const int cordShade = darkest_near(S().createPatcherSnapshot(nullptr), S().getContent(), comp(dst_), rect(dst_),
                                       oldMiddle);  // the cord's path is made and kept
    ASSERT_LT(cordShade, 200) << "the cord is drawn before the move";
    k.move(src_);
    deliver();
    ASSERT_EQ(rect(src_).x, 250) << k.how;
    // Only one end moved, so the middle shifts by half of the 150, about 75 pixels. That is far
    // more than the five-pixel sample square, so the old and new samples cannot overlap.
    const t_pt newMiddle = {(cord_test::start_of(x).x + cord_test::end_of(x).x) / 2,
                            (cord_test::start_of(x).y + cord_test::end_of(x).y) / 2};
    const juce::Image image = S().createPatcherSnapshot(nullptr);
    // The unmoved box serves as the reference for both pictures, and its component and rectangle
    // are read again after the move.
    BoxComponent *c = comp(dst_);
    EXPECT_NEAR(darkest_near(image, S().getContent(), c, rect(dst_), newMiddle), cordShade, 30)
        << k.how << ": the cord runs to the moved box";
    EXPECT_GT(darkest_near(image, S().getContent(), c, rect(dst_), oldMiddle), 200) << k.how << ": nothing left on the old path";
    // The next row builds its own pair of boxes and its own view, so this view goes first, then
    // the boxes it shows. Clearing v_ leaves no pointer to the freed view.
    object_free(v_);
    v_ = nullptr;
    object_free(&src_->b_ob);
    object_free(&dst_->b_ob);
    deliver();
  }
}

TEST_F(MoveSize, MovingConnectedBoxesMovesTheMidpointsBetweenThemOnly) {
  t_jpatchline *inner = connected();
  t_jbox *other = box("@patching_rect 500 400 60 22");
  t_jpatchline *outer = cord(dst_, 0, other, 0);
  // Midpoints are a flat list of x and y in turn: the inner cord has (150, 150) and (250, 150),
  // the outer one only (400, 300).
  cord_test::set_midpoints(inner, {150, 150, 250, 150});
  cord_test::set_midpoints(outer, {400, 300});
  open_view();
  // The values are read back once the view is open, so the comparisons measure the move alone.
  const std::vector<double> innerBefore = cord_test::midpoints(inner), outerBefore = cord_test::midpoints(outer);
  ASSERT_EQ(innerBefore.size(), 4u);
  // Both ends of the inner cord are selected, but only one end of the outer cord, and that decides
  // which midpoints follow.
  S().boxSelection.addToSelection(comp(src_));
  S().boxSelection.addToSelection(comp(dst_));
  S().beginMoveSelectedBoxes(true);
  S().moveBoxes(10, 5);
  // Offsets count from the start of the gesture, not from the last call. After (10, 5) and (20,
  // 10) the total is (20, 10), not (30, 15).
  S().moveBoxes(20, 10);
  S().endMoveBoxes();
  const std::vector<double> innerAfter = cord_test::midpoints(inner);
  ASSERT_EQ(innerAfter.size(), 4u);
  // Even indices are x and gain 20, odd ones are y and gain 10.
  for (size_t i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(innerAfter[i], innerBefore[i] + (i % 2 ? 10 : 20)) << i;
  EXPECT_EQ(cord_test::midpoints(outer), outerBefore) << "a cord to an unmoved box";
  jpatchercontroller_undo(controller());
  EXPECT_EQ(cord_test::midpoints(inner), innerBefore);
  EXPECT_EQ(rect(src_).x, 100);
}

TEST_F(MoveSize, ResizesFollowTheModeAndStopAtTheMinimumWidth) {
  t_jbox *a = box("@patching_rect 100 100 50 30");
  a->b_growboth = 1;
  open_view();
  struct Case {
    long mode;
    double dx, dy;
    t_rect want;
  };
  // The start has its right edge at 150 and its bottom at 130. An edge mode ignores the other
  // axis, so SIZING_TOP with (10, 5) only brings the top to 105 and the height to 25.
  // SIZING_TOPLEFT with (10, -10) moves both edges, giving 40 by 40 with the opposite corner still
  // at (150, 130).
  const Case cases[] = {
      {SIZING_RIGHT, 20, 20, {100, 100, 70, 30}},
      {SIZING_BOTTOMRIGHT, 20, 20, {100, 100, 70, 50}},
      {SIZING_TOPLEFT, 10, -10, {110, 90, 40, 40}},
      {SIZING_TOP, 10, 5, {100, 105, 50, 25}},
      {SIZING_LEFT, 60, 0, {140, 100, 10, 30}},  // the minimum width 10 keeps the right edge at 150
      {SIZING_BOTTOMLEFT, -10, 10, {90, 100, 60, 40}},
  };
  for (const Case &k : cases) {
    t_atom at = box_atom(a);
    S().beginSizeBoxes(1, &at, true, k.mode);
    // The half step must leave no trace, because sizes are worked out from the start rectangle. If
    // the steps added up, SIZING_RIGHT would end 80 wide and not 70.
    S().sizeBoxes(k.dx / 2, k.dy / 2);
    S().sizeBoxes(k.dx, k.dy);
    const t_rect r = rect(a);
    EXPECT_EQ(r.x, k.want.x) << "mode " << k.mode;
    EXPECT_EQ(r.y, k.want.y) << "mode " << k.mode;
    EXPECT_EQ(r.width, k.want.width) << "mode " << k.mode;
    EXPECT_EQ(r.height, k.want.height) << "mode " << k.mode;
    S().endSizeBoxes();
    EXPECT_EQ(S().sizingMode, SIZING_NONE);
    // The undo restores the start rectangle on which the next row's numbers rest.
    jpatchercontroller_undo(controller());
    EXPECT_EQ(rect(a).width, 50) << "mode " << k.mode;
  }
}

TEST_F(MoveSize, AnOnlyWideBoxKeepsItsHeightAndANoGrowBoxItsSize) {
  t_jbox *wide = box("@patching_rect 100 100 50 30"), *fixed = box("@patching_rect 200 100 50 30");
  fixed->b_nogrow = 1;
  open_view();
  // Both boxes share one gesture, and the same offset of (15, 25) meets different limits: the
  // first takes the 15 and refuses the 25, the second refuses both.
  t_atom at[2] = {box_atom(wide), box_atom(fixed)};
  S().beginSizeBoxes(2, at, true, SIZING_BOTTOMRIGHT);
  S().sizeBoxes(15, 25);
  S().endSizeBoxes();
  EXPECT_EQ(rect(wide).width, 65);
  EXPECT_EQ(rect(wide).height, 30) << "it cannot grow vertically";
  EXPECT_EQ(rect(fixed).width, 50);
  EXPECT_EQ(rect(fixed).height, 30);
}

TEST_F(MoveSize, ShiftScalesTheFontOfABoxThatCannotGrowVerticallyAndLettingGoRestoresIt) {
  t_jbox *a = objectbox("+ 1", "100, 100, 60, 22");
  open_view();
  const double before = jbox_get_fontsize(&a->b_ob);
  t_atom at = box_atom(a);
  S().beginSizeBoxes(1, &at, true, SIZING_RIGHT);
  cocoa_utils_setinputstate(QOR_KEYBIT_SHIFT);
  // The offset takes the width from 60 to 120. The height cannot follow by itself, so the font has
  // to grow to keep the shape.
  S().sizeBoxes(60, 0);
  EXPECT_GT(jbox_get_fontsize(&a->b_ob), before) << "twice as wide, the aspect kept: a bigger font";
  cocoa_utils_setinputstate(0);
  // Shift is let go in the middle of the gesture. The exact comparison below requires the starting
  // font size itself, not a value scaled back with rounding.
  S().sizeBoxes(30, 0);
  EXPECT_DOUBLE_EQ(jbox_get_fontsize(&a->b_ob), before);
  // The width is expected to reach 60 + 30, and only this lower bound is checked.
  EXPECT_GE(rect(a).width, 90);
  // The gesture ends with the font enlarged again, since otherwise the undo would have no font
  // change to take back.
  cocoa_utils_setinputstate(QOR_KEYBIT_SHIFT);
  S().sizeBoxes(60, 0);
  S().endSizeBoxes();
  // The key state is set through a free function and not held by the view, so it is cleared here
  // or shift would still be down for what runs next.
  cocoa_utils_setinputstate(0);
  jpatchercontroller_undo(controller());
  EXPECT_DOUBLE_EQ(jbox_get_fontsize(&a->b_ob), before) << "undo restores the font size too";
  EXPECT_EQ(rect(a).width, 60);
}

TEST_F(MoveSize, TheAspectRatioRuleKeepsTheStartShape) {
  const t_rect start{100, 100, 40, 20};
  struct Case {
    long mode;
    double L, T, R, B;    // proposed
    double wL, wT, wR, wB;  // kept
  };
  // The start ratio is 2 to 1. An edge mode derives the other dimension about its centre:
  // SIZING_TOP proposes a height of 30, so the width becomes 60 around x 120, from 90 to 150. A
  // corner mode keeps the opposite corner and follows the larger scale: 80 by 25 is 2 times
  // against 1.25, so the height becomes 40, and 45 by 60 is 1.125 against 3, so the width becomes
  // 120.
  const Case cases[] = {
      {SIZING_TOP, 100, 90, 140, 120, 90, 90, 150, 120},       // grows about its centre
      {SIZING_BOTTOM, 100, 100, 140, 130, 90, 100, 150, 130},
      {SIZING_RIGHT, 100, 100, 180, 120, 100, 90, 180, 130},
      {SIZING_BOTTOMRIGHT, 100, 100, 180, 125, 100, 100, 180, 140},  // the height follows the width
      {SIZING_BOTTOMRIGHT, 100, 100, 145, 160, 100, 100, 220, 160},  // the width follows the height
      {SIZING_TOPLEFT, 60, 100, 140, 120, 60, 80, 140, 120},
      {SIZING_TOPRIGHT, 100, 100, 180, 120, 100, 80, 180, 120},
      {SIZING_BOTTOMLEFT, 60, 100, 140, 120, 60, 100, 140, 140},
  };
  for (const Case &k : cases) {
    // The edges are passed by reference and changed in place, so the row is copied first.
    double L = k.L, T = k.T, R = k.R, B = k.B;
    constrainAspectRatio(k.mode, L, T, R, B, start);
    EXPECT_DOUBLE_EQ(L, k.wL) << "mode " << k.mode;
    EXPECT_DOUBLE_EQ(T, k.wT) << "mode " << k.mode;
    EXPECT_DOUBLE_EQ(R, k.wR) << "mode " << k.mode;
    EXPECT_DOUBLE_EQ(B, k.wB) << "mode " << k.mode;
  }
  double L = 1, T = 2, R = 3, B = 4;
  // A start width of 0 gives no ratio to scale by. T and B are checked because they are the edges
  // SIZING_RIGHT would derive.
  constrainAspectRatio(SIZING_RIGHT, L, T, R, B, t_rect{0, 0, 0, 10});
  EXPECT_EQ(T, 2) << "a zero start leaves the edges as they are";
  EXPECT_EQ(B, 4);
}

TEST_F(MoveSize, BoundsUpdatesWaitForTheEndOfTheGesture) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  BoxComponent *c = comp(a);
  const int before = S().boundsUpdates;
  c->mouseDown(at(c, 130, 115, held(0)));
  // The pointer goes from 130 to 180 in steps of 10 and the press point stays (130, 115), so the
  // box ends 50 further right, at 150.
  for (int i = 1; i <= 5; i++) c->mouseDrag(at(c, 130 + 10 * i, 115, held(0), true, 130, 115));
  EXPECT_TRUE(S().editGestureActive);
  // An update is asked for outright in the middle of the drag. It must be remembered and not run,
  // and the release then brings the counter up by exactly one.
  S().doUpdateBounds();
  EXPECT_EQ(S().boundsUpdates, before) << "deferred while the gesture runs";
  c->mouseUp(at(c, 180, 115, {}, true, 130, 115));
  EXPECT_FALSE(S().editGestureActive);
  EXPECT_EQ(S().boundsUpdates, before + 1) << "run once at the end";
  EXPECT_EQ(rect(a).x, 150);
}

// Locking the view or going to presentation mid-gesture closes the move as
// one undoable step and takes the hover handle away.
TEST_F(MoveSize, LockingOrPresentingEndsTheMoveAndRemovesTheHoverHandle) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  BoxComponent *c = comp(a);
  // Both ways of switching take the same checks. The lock is written straight into the view's
  // field and followed by a visibility update, while presentation goes through its setter.
  const std::function<void(bool)> switches[] = {
      [this](bool on) {
        ((t_patcherview *)v_)->v_locked = on;
        S().updateVisibilityOfContent(false, true);
      },
      [this](bool on) { patcherview_set_presentation(v_, on); },
  };
  // The patching rectangle is read by name, so the value means the same whether or not the view is
  // presenting.
  auto x = [a] {
    t_rect r{};
    jbox_get_patching_rect(&a->b_ob, &r);
    return r.x;
  };
  for (const auto &turn : switches) {
    const double x0 = x();
    c->mouseDown(at(c, 130, 115, held(0)));
    c->mouseDrag(at(c, 150, 115, held(0), true, 130, 115));
    ASSERT_TRUE(S().editGestureActive);
    turn(true);
    EXPECT_FALSE(S().editGestureActive);
    EXPECT_TRUE(jpatchercontroller_canundo(controller()));
    // The release lies 40 from the press, but the gesture was closed at 20. A box at x0 + 40 would
    // mean the mouse still had hold of it.
    c->mouseUp(at(c, 170, 115, {}, true, 130, 115));
    EXPECT_EQ(x(), x0 + 20) << "the release after the switch moves nothing";
    jpatchercontroller_undo(controller());
    EXPECT_EQ(x(), x0);
    turn(false);

    double hx, hy, hw, hh;
    // The second half starts again from an unlocked, patching view. One unit inside the handle's
    // bounds is enough for the hover to show it.
    BoxSizingComponent::getBoundsCanvasRelativeForBox(c, SIZING_RIGHT, hx, hy, hw, hh);
    c->mouseMove(at(c, hx + 1, hy + 1));
    // Without this, the null check after the switch would also pass if no handle had ever
    // appeared.
    ASSERT_NE(S().hoverSizingTool, nullptr);
    turn(true);
    EXPECT_EQ(S().hoverSizingTool, nullptr);
    turn(false);
  }
}

TEST_F(MoveSize, AMoveThatLeavesTheVisibleAreaScrollsTheBoxesIntoView) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  S().boxSelection.addToSelection(comp(a));
  S().beginMoveSelectedBoxes(true);
  S().moveBoxes(2000, 0);
  S().endMoveBoxes();
  // The timer callback is called by hand, so the test does not wait for real ticks. The second
  // call reads a replaced clock set to a very large time, and nullptr then takes that clock away
  // again.
  S().getViewport()->timerCallback();
  setScrollClock([] { return 1u << 30; });
  S().getViewport()->timerCallback();
  setScrollClock(nullptr);
  // The box now starts at 2100. The exact scroll position depends on the size of the viewport, so
  // only a clear move to the right is required.
  EXPECT_GT(S().getViewport()->getViewPositionX(), 1000);
}

TEST_F(MoveSize, TheHandleIsEightUnitsAndNeverUnderTwoPixels) {
  struct Case {
    double zoom, size;
  };
  // Eight units are exactly two pixels at zoom 0.25. Below that the size is 2 / zoom, so 0.2 gives
  // 10 and 0.1 gives 20. Zooming in to 2 leaves it at 8 units.
  for (const Case &k : {Case{1, 8}, Case{2, 8}, Case{0.25, 8}, Case{0.2, 10}, Case{0.1, 20}})
    EXPECT_DOUBLE_EQ(BoxSizingComponent::handleSize(k.zoom), k.size) << "zoom " << k.zoom;
}

TEST_F(MoveSize, TheHoverHandleSitsInTheBoxesBottomRightAndSizesIt) {
  t_jbox *a = box("@patching_rect 100 100 60 30"), *tall = box("@patching_rect 300 100 60 30"),
         *fixed = box("@patching_rect 100 200 60 30");
  tall->b_growboth = 1;
  fixed->b_nogrow = 1;
  open_view();
  struct Case {
    t_jbox *b;
    long mode;  // 0: no handle
  };
  for (const Case &k : {Case{a, SIZING_RIGHT}, Case{tall, SIZING_BOTTOMRIGHT}, Case{fixed, 0}}) {
    BoxComponent *c = comp(k.b);
    double hx, hy, hw, hh;
    // The no-grow box is asked for corner bounds too, so that the mouse goes where a handle would
    // be if it had one.
    BoxSizingComponent::getBoundsCanvasRelativeForBox(c, k.mode ? k.mode : SIZING_BOTTOMRIGHT, hx, hy, hw, hh);
    const t_rect r = rect(k.b);
    t_jboxdrawparams p{};
    jbox_getdrawparams(k.b, v_, &p);
    // Half of the eight-unit handle lies beyond the middle of the frame line. With a border of 2,
    // the first box would give 160 - 1 + 4 = 163 here and 130 - 2 - 1 = 127 for the bottom.
    EXPECT_DOUBLE_EQ(hx + hw, r.x + r.width - p.d_borderthickness / 2 + 4) << "centred on the right frame line";
    EXPECT_DOUBLE_EQ(hy + hh, r.y + r.height - p.d_borderthickness - 1) << "inside the bottom";
    c->mouseMove(at(c, hx + 1, hy + 1));
    if (!k.mode) {
      EXPECT_EQ(S().hoverSizingTool, nullptr);
      continue;
    }
    ASSERT_NE(S().hoverSizingTool, nullptr);
    BoxSizingComponent *tool = S().hoverSizingTool;
    EXPECT_EQ(tool->getParentComponent(), c->getParentComponent());
    // In JUCE a higher child index is drawn in front, so the index after the box's own puts the
    // handle over this box but under the boxes in front of it.
    EXPECT_EQ(tool->getParentComponent()->getIndexOfChildComponent(tool),
              c->getParentComponent()->getIndexOfChildComponent(c) + 1)
        << "directly above its box";
    // The drag is (20, 10). Both boxes become 80 wide, but only the corner mode uses the 10 and
    // reaches a height of 40.
    gesture(tool, {{hx + 1, hy + 1}, {hx + 21, hy + 11}});
    EXPECT_EQ(rect(k.b).width, 80);
    EXPECT_EQ(rect(k.b).height, k.mode == SIZING_BOTTOMRIGHT ? 40 : 30);
    c->mouseMove(at(c, r.x + 10, r.y + 15));
    EXPECT_EQ(S().hoverSizingTool, nullptr) << "away from the handle it goes";
  }
}

TEST_F(MoveSize, ABoxSelectedInPresentationHasEightHandles) {
  t_jbox *a = box("@patching_rect 10 10 60 30 @presentation 1 @presentation_rect 100 100 60 30"),
         *tall = box("@patching_rect 10 50 60 30 @presentation 1 @presentation_rect 300 100 60 30");
  tall->b_growboth = 1;
  open_view(true);
  // The overlay layer holds the handles of all selected boxes together, so they are filtered by
  // box. Child order is kept, and ElementsAre below therefore fixes the order as well as the
  // modes.
  auto handles = [&](t_jbox *b) {
    std::vector<std::pair<long, bool>> out;
    juce::Component *layer = S().editingOverlayLayer;
    for (int i = 0; i < layer->getNumChildComponents(); i++)
      if (auto *h = dynamic_cast<BoxSizingComponent *>(layer->getChildComponent(i)))
        if (h->getBox() == comp(b)) out.push_back({h->getMode(), h->isEnabled()});
    return out;
  };
  using P = std::pair<long, bool>;
  S().boxSelection.addToSelection(comp(a));
  // A box that cannot grow vertically still gets eight handles, but those that would change its
  // height are disabled, corners included.
  EXPECT_THAT(handles(a), ::testing::ElementsAre(P{SIZING_RIGHT, true}, P{SIZING_LEFT, true}, P{SIZING_TOP, false},
                                                 P{SIZING_BOTTOM, false}, P{SIZING_TOPLEFT, false},
                                                 P{SIZING_TOPRIGHT, false}, P{SIZING_BOTTOMRIGHT, false},
                                                 P{SIZING_BOTTOMLEFT, false}));
  S().boxSelection.addToSelection(comp(tall));
  for (const P &h : handles(tall)) EXPECT_TRUE(h.second) << "a box growing both ways sizes from every handle";
  S().boxSelection.deselect(comp(a));
  EXPECT_TRUE(handles(a).empty());
  EXPECT_EQ(handles(tall).size(), 8u);
  // The left handle of the selected box drags its left edge.
  juce::Component *layer = S().editingOverlayLayer;
  for (int i = 0; i < layer->getNumChildComponents(); i++)
    if (auto *h = dynamic_cast<BoxSizingComponent *>(layer->getChildComponent(i)))
      if (h->getBox() == comp(tall) && h->getMode() == SIZING_LEFT) {
        double x, y, w, hh;
        h->getBoundsCanvasRelative(x, y, w, hh);
        // The drag starts in the middle of the eight-unit handle and goes 20 to the left. The left
        // edge moves from 300 to 280 and the right edge stays at 360, so the width is 80.
        gesture(h, {{x + 4, y + 4}, {x - 16, y + 4}});
        break;
      }
  EXPECT_EQ(rect(tall).x, 280);
  EXPECT_EQ(rect(tall).width, 80);
  S().boxSelection.deselectAll();
  EXPECT_TRUE(handles(tall).empty());
}

TEST_F(MoveSize, AFreedBoxTakesItsHoverHandleAlong) {
  t_jbox *a = box("@patching_rect 100 100 60 30"), *b = box("@patching_rect 300 100 60 30");
  open_view();
  // The two boxes cover two orders of destruction: the first is freed while the view lives on, the
  // second outlives the view that shows its handle.
  for (t_jbox *x : {a, b}) {
    BoxComponent *c = comp(x);
    double hx, hy, hw, hh;
    BoxSizingComponent::getBoundsCanvasRelativeForBox(c, SIZING_RIGHT, hx, hy, hw, hh);
    c->mouseMove(at(c, hx + 1, hy + 1));
    ASSERT_NE(S().hoverSizingTool, nullptr);
    if (x == a) {
      object_free(a);
      deliver();
      EXPECT_EQ(S().hoverSizingTool, nullptr);
    }
  }
  object_free(v_);  // with b's handle still shown
  v_ = nullptr;
}

}  // namespace
}  // namespace view_test
