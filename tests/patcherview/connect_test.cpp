// Making cords with the mouse on the surface: the pending cord, the target
// search, completing, chaining and giving up; the end handles that re-route
// a cord; the port highlighter.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcherview/patchline_handle.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// Counts the two callbacks separately, so a test can require exactly one begin and one end per
// gesture. The tests hand the surface a raw pointer to a local recorder, so it has to be removed
// again before it goes out of scope.
struct ConnectRecorder : PatcherComponentListener {
  int begins = 0, ends = 0;
  void mouseConnectBegin(PatcherComponent *) override { begins++; }
  void mouseConnectEnd(PatcherComponent *) override { ends++; }
};

// Two boxes and an unlocked view shared by the connection tests. src sits at the upper left and
// offers two outlets, while dst sits lower right with three inlets. The canvas beyond x 340 and
// below y 222 holds no box, and the tests use points there as empty ground.
class Connect : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    src_ = box("@id src @patching_rect 100 100 60 22 @test_inlets 1 @test_outlets 2");
    dst_ = box("@id dst @patching_rect 280 200 60 22 @test_inlets 3");
    v_ = make_unlocked_view();
  }
  // The view is freed before the base fixture takes down what it set up, the reverse of the order
  // in SetUp.
  void TearDown() override {
    object_free(v_);
    ViewTest::TearDown();
  }
  PatcherComponent &s() { return surface(v_); }

  // Centre of an inlet or outlet, canvas.
  t_pt port_point(t_jbox *b, long index, bool outlet) {
    t_rect r{}, br{};
    double corner = 0;
    // The port rectangle is relative to the box, so the box's patching position is added below to
    // get canvas coordinates. The last argument picks the side: 1 for outlets, 0 for inlets.
    jbox_ioplacement(b, v_, index, &r, &corner, outlet ? 1 : 0);
    jbox_get_patching_rect(&b->b_ob, &br);
    return {br.x + r.x + r.width / 2, br.y + r.y + r.height / 2};
  }
  juce::Point<int> world_at(double cx, double cy) {
    int x = 0, y = 0;
    // The conversion writes whole numbers, so a fractional canvas point loses precision here.
    s().canvasToWorld(cx, cy, x, y);
    return {x, y};
  }
  juce::MouseEvent event_at(double cx, double cy, juce::ModifierKeys mods = {}) {
    return canvas_event(s(), s().getContent(), cx, cy, mods);
  }
  // Starts a cord from src's outlet 0 and moves its loose end to a canvas point.
  void drag_from_outlet_to(double cx, double cy) {
    // The last argument tells that the fixed end is an outlet; with false the cord starts from an
    // inlet instead.
    s().startConnecting(&src_->b_ob, 0, true);
    deliver();
    s().updatePendingLineEndpoint(world_at(cx, cy));
  }
  // Walks the patcher's own list of lines rather than the surface's components, so the tests check
  // what is really stored in the patch.
  std::vector<t_jpatchline *> cords() {
    std::vector<t_jpatchline *> out;
    for (t_object *c = jpatcher_get_firstline(&p_->p_ob); c; c = jpatchline_get_nextline(c))
      out.push_back((t_jpatchline *)c);
    return out;
  }
  t_object *v_ = nullptr;
};

TEST_F(Connect, DraggingFromAnOutletToAnInletMakesOneUndoableCord) {
  ConnectRecorder r;
  s().addPatcherComponentListener(&r);
  const t_pt in = port_point(dst_, 1, false);
  drag_from_outlet_to(in.x, in.y);
  ASSERT_NE(s().pendingCord, nullptr);
  EXPECT_EQ(r.begins, 1);
  // The tests read the near hit as a code: 2 for an inlet, 3 for an outlet and 0 when nothing
  // suitable is in reach.
  EXPECT_EQ(s().getNearHit(), 2);
  EXPECT_EQ(s().getMouseNearBox(), s().boxComponentFromBox(&dst_->b_ob));
  EXPECT_EQ(s().getNearIndex(), 1);
  s().finishPendingLine(event_at(in.x, in.y));
  deliver();
  EXPECT_EQ(s().pendingCord, nullptr);
  EXPECT_EQ(r.ends, 1);
  std::vector<t_jpatchline *> made = cords();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(jpatchline_get_box1(&made[0]->l_ob), &src_->b_ob);
  EXPECT_EQ(jpatchline_get_box2(&made[0]->l_ob), &dst_->b_ob);
  EXPECT_EQ(jpatchline_get_inletnum(&made[0]->l_ob), 1);
  EXPECT_TRUE(cord_test::midpoints(made[0]).empty()) << "the loose segment that followed the mouse is gone";
  PatchlineComponent *c = s().PatchlineComponentFromPatchline(&made[0]->l_ob);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isSelected()) << "the new cord is selected";
  ASSERT_TRUE(jpatchercontroller_canundo(controller()));
  // One undo must empty the patcher, which shows that starting, moving and completing the cord
  // were recorded as a single step.
  jpatchercontroller_undo(controller());
  deliver();
  EXPECT_TRUE(cords().empty());
  s().removePatcherComponentListener(&r);
}

TEST_F(Connect, ReleasingOverEmptyCanvasLeavesNoCordAndNoUndoStep) {
  drag_from_outlet_to(500, 350);
  EXPECT_EQ(s().getNearHit(), 0);
  s().finishPendingLine(event_at(500, 350));
  deliver();
  EXPECT_EQ(s().pendingCord, nullptr);
  EXPECT_TRUE(cords().empty());
  // This also relies on the fixture leaving nothing to undo: creating src and dst must not have
  // added a step of its own.
  EXPECT_FALSE(jpatchercontroller_canundo(controller()));
}

TEST_F(Connect, TheTargetSearchReachesFartherInDragModeThanWithClicks) {
  // Two distances for each mode, one inside its reach and one outside. The distance 20 appears in
  // both and is found only in drag mode, so it is the case that separates the two.
  struct Case {
    bool segmented;
    double above;  // canvas units above the inlet
    bool found;
  };
  const Case cases[] = {
      {false, 20, true}, {false, 30, false}, {true, 0.5, true}, {true, 20, false},
  };
  const t_pt in = port_point(dst_, 0, false);
  for (const Case &k : cases) {
    // Set before the drag begins, because the helper both starts the cord and runs the target
    // search.
    s().segmentedThisDrag = k.segmented;
    // The height is counted from dst's top edge at y 200, not from the port's centre: 20 gives y
    // 180. Only x comes from the port.
    drag_from_outlet_to(in.x, 200 - k.above);
    EXPECT_EQ(s().getNearHit() == 2, k.found) << (k.segmented ? "segmented" : "drag") << " at " << k.above;
    // Each round gives its cord up, so the next one starts with none pending and the patcher ends
    // empty.
    s().abandonPendingLine();
    deliver();
  }
  EXPECT_TRUE(cords().empty());
}

TEST_F(Connect, ACordIsNeverOfferedItsOwnBoxNorALockedBackgroundBox) {
  // An inlet is the right kind of port for a cord from an outlet, so only its belonging to src can
  // rule it out.
  const t_pt own = port_point(src_, 0, false);
  drag_from_outlet_to(own.x, own.y);
  EXPECT_EQ(s().getNearHit(), 0) << "src's own inlet";
  s().abandonPendingLine();
  deliver();

  object_attr_setlong(&dst_->b_ob, gensym("background"), 1);
  const t_pt in = port_point(dst_, 0, false);
  // Both attributes are needed for the refusal: the box is marked as background and the patcher
  // locks its background. Later only the patcher's lock is cleared, so the box that is then found
  // is still a background box.
  object_attr_setlong(&p_->p_ob, gensym("bglocked"), 1);
  drag_from_outlet_to(in.x, in.y);
  EXPECT_EQ(s().getNearHit(), 0) << "a background box under a locked background";
  s().abandonPendingLine();
  object_attr_setlong(&p_->p_ob, gensym("bglocked"), 0);
  drag_from_outlet_to(in.x, in.y);
  EXPECT_EQ(s().getNearHit(), 2) << "the same box once the background is unlocked";
  s().abandonPendingLine();
  deliver();
}

TEST_F(Connect, FromAnInletTheLooseEndLooksForOutlets) {
  const t_pt out = port_point(src_, 1, true);
  s().startConnecting(&dst_->b_ob, 2, false);
  deliver();
  // With the fixed end at an inlet, the loose end is the source side of the cord, at index 0.
  EXPECT_EQ(s().looseEndIndex(), 0);
  s().updatePendingLineEndpoint(world_at(out.x, out.y));
  EXPECT_EQ(s().getNearHit(), 3);
  EXPECT_EQ(s().getNearIndex(), 1);
  s().finishPendingLine(event_at(out.x, out.y));
  deliver();
  std::vector<t_jpatchline *> made = cords();
  ASSERT_EQ(made.size(), 1u);
  // The drag began at dst, yet the finished cord still runs from outlet to inlet, so src is box 1.
  EXPECT_EQ(jpatchline_get_box1(&made[0]->l_ob), &src_->b_ob);
  EXPECT_EQ(jpatchline_get_outletnum(&made[0]->l_ob), 1);
  EXPECT_EQ(jpatchline_get_inletnum(&made[0]->l_ob), 2);
}

TEST_F(Connect, ShiftOnATargetConnectsAndStartsAnotherCordFromTheSameOutlet) {
  s().segmentedThisDrag = true;
  const t_pt in = port_point(dst_, 0, false);
  drag_from_outlet_to(in.x, in.y);
  s().finishPendingLine(event_at(in.x, in.y, juce::ModifierKeys::shiftModifier));
  deliver();
  ASSERT_NE(s().pendingCord, nullptr) << "a new pending cord";
  EXPECT_TRUE(s().segmentedThisDrag);
  t_object *box = nullptr;
  // Starts at -1 so that the expected 0 can only come from the call below.
  long port = -1;
  s().pendingFixedEnd(box, port);
  EXPECT_EQ(box, &src_->b_ob);
  EXPECT_EQ(port, 0);
  const t_pt in2 = port_point(dst_, 2, false);
  s().updatePendingLineEndpoint(world_at(in2.x, in2.y));
  // Released without shift, so this cord completes and the chain stops; no further cord is pending
  // afterwards.
  s().finishPendingLine(event_at(in2.x, in2.y));
  deliver();
  std::vector<long> inlets;
  // A cord whose loose end has no destination box is passed over, so only completed connections
  // are compared.
  for (t_jpatchline *c : cords())
    if (jpatchline_get_box2(&c->l_ob)) inlets.push_back((long)jpatchline_get_inletnum(&c->l_ob));
  // Sorted because the order of the patcher's list is not part of what is tested.
  std::sort(inlets.begin(), inlets.end());
  EXPECT_EQ(inlets, (std::vector<long>{0, 2}));
  EXPECT_EQ(s().pendingCord, nullptr);
}

// Adds a prepared cord and a scripted handle drag to the two boxes. cord_ and corners_ belong to
// the latest selected_cord() call, which has to come before any use of handle() on that cord.
class Handles : public Connect {
 protected:
  // A cord src:0 -> dst:0 with a corner and a colour, selected alone.
  PatchlineComponent *selected_cord() {
    cord_ = cord(src_, 0, dst_, 0);
    // Corners are stored as flat x, y pairs: this is (130, 160) then (300, 160), a horizontal
    // middle segment between the two boxes.
    cord_test::set_midpoints(cord_, {130, 160, 300, 160});
    std::vector<t_atom> red = cord_test::atoms_of({1, 0, 0, 1});
    object_attr_setvalueof(&cord_->l_ob, gensym("color"), 4, red.data());
    corners_ = cord_test::midpoints(cord_);  // the end corners straightened to the ports
    deliver();
    PatchlineComponent *c = s().PatchlineComponentFromPatchline(&cord_->l_ob);
    // Selecting this cord alone is what brings up its two handles; a second selected cord would
    // take them away.
    s().lineSelection.selectOnly(c);
    return c;
  }
  // Returns null when no handle for that end is showing, so callers assert on it before using it.
  PatchlineHandleComponent *handle(bool source) {
    for (PatchlineHandleComponent *h : s().getPatchlineHandleComponents())
      if (h->isSourceEnd() == source) return h;
    return nullptr;
  }
  // Presses the handle, drags it to a canvas point and releases there.
  void drag_handle(PatchlineHandleComponent *h, t_pt to, juce::ModifierKeys mods) {
    // The order matters: the surface first needs the handle and the cord it belongs to, then the
    // drag turns them into a pending cord, and only then can the loose end move and be released.
    s().setPatchlineHandleComponent(h);
    s().updateMouseNearParameters(5, h->getCord(), 0);
    s().handleDragConnection(event_at(to.x, to.y, mods));
    deliver();
    s().updatePendingLineEndpoint(world_at(to.x, to.y));
    // The modifiers went with the start of the drag only. The release carries none, so shift
    // chaining can't come into play here.
    s().finishPendingLine(event_at(to.x, to.y));
    deliver();
    s().setPatchlineHandleComponent(nullptr);
  }
  t_jpatchline *cord_ = nullptr;
  std::vector<double> corners_;
};

TEST_F(Handles, OneSelectedCordShowsTwoHandlesAndASecondRemovesThem) {
  PatchlineComponent *c = selected_cord();
  ASSERT_EQ(s().getPatchlineHandleComponents().size(), 2u);
  PatchlineHandleComponent *a = handle(true), *b = handle(false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->getBox(), &src_->b_ob);
  EXPECT_EQ(a->getIndex(), 0);
  EXPECT_EQ(b->getBox(), &dst_->b_ob);
  EXPECT_EQ(b->getCord(), c);
  const t_pt start = cord_test::start_of(cord_);
  EXPECT_NEAR(a->anchor.x, start.x, 0.6) << "a straight vertical first segment";
  EXPECT_NEAR(a->anchor.y, start.y + 7, 0.6) << "2 along the cord, then 5 more to the anchor";
  EXPECT_FALSE(a->getBounds().isEmpty());
  t_jpatchline *other = cord(src_, 1, dst_, 1);
  deliver();
  // The handles fetched above are not touched after this, since widening the selection removes
  // them.
  s().lineSelection.addToSelection(s().PatchlineComponentFromPatchline(&other->l_ob));
  EXPECT_TRUE(s().getPatchlineHandleComponents().empty());
}

TEST_F(Handles, AHandleIsHitInsideItsOutlineAndLeavingItKeepsOnlyASelectedCordsHandles) {
  PatchlineComponent *c = selected_cord();
  PatchlineHandleComponent *h = handle(true);
  ASSERT_NE(h, nullptr);
  const double z = s().getZoomFactor();
  // hitTest takes pixels from the component's top left corner, which lies 10 canvas units left of
  // and above the anchor. At zoom 1 the anchor itself becomes (10, 10) and a point 8 to its right
  // (18, 10).
  auto at = [&](double cx, double cy) {  // canvas point to handle position
    return h->hitTest((int)std::lround((cx - (h->anchor.x - 10)) * z), (int)std::lround((cy - (h->anchor.y - 10)) * z));
  };
  EXPECT_TRUE(at(h->anchor.x, h->anchor.y));
  EXPECT_FALSE(at(h->anchor.x + 8, h->anchor.y)) << "beside the 10-unit piece";
  EXPECT_FALSE(at(h->anchor.x, h->anchor.y + 9)) << "past its tail";

  s().setPatchlineHandleComponent(h);
  EXPECT_EQ(s().draggedHandle, h);
  // Starts at 7 so that the 0 expected below proves the call wrote it.
  int segment = 7;
  // The point is far from the cord, so a plain search by position would not find it; the answer
  // has to come from the hovered handle.
  EXPECT_EQ(s().getPatchLineForMouseEvent(event_at(500, 380), &segment), c) << "the handle's cord answers";
  EXPECT_EQ(segment, 0);
  s().setPatchlineHandleComponent(nullptr);
  EXPECT_EQ(s().draggedHandle, nullptr);
  EXPECT_EQ(s().getPatchlineHandleComponents().size(), 2u) << "the cord is still selected";
  s().setPatchlineHandleComponent(handle(false));
  s().lineSelection.deselectAll();
  EXPECT_EQ(s().getPatchlineHandleComponents().size(), 1u) << "the hovered handle survives the selection change";
  // With the selection already empty, the hover was all that kept this handle, so clearing it
  // removes the last one.
  s().setPatchlineHandleComponent(nullptr);
  EXPECT_TRUE(s().getPatchlineHandleComponents().empty());
}

TEST_F(Handles, TheSourceHandlePaintsGreenAndTheDestinationHandleRed) {
  selected_cord();
  struct Case {
    bool source;
    juce::Colour fill;
  };
  for (const Case &k : {Case{true, juce::Colours::lightgreen}, Case{false, juce::Colours::red}}) {
    PatchlineHandleComponent *h = handle(k.source);
    ASSERT_NE(h, nullptr);
    const juce::Image shot = h->createComponentSnapshot(h->getLocalBounds());
    // The anchor lies at the middle; inside the shape the fill is laid over white at alpha 0.3.
    const juce::Colour expected = juce::Colours::white.overlaidWith(k.fill.withAlpha(0.3f));
    const juce::Colour got = juce::Colours::white.overlaidWith(shot.getPixelAt(shot.getWidth() / 2, shot.getHeight() / 2));
    EXPECT_NEAR(got.getRed(), expected.getRed(), 12) << (k.source ? "source" : "destination");
    EXPECT_NEAR(got.getGreen(), expected.getGreen(), 12);
    EXPECT_NEAR(got.getBlue(), expected.getBlue(), 12);
    EXPECT_EQ(shot.getPixelAt(1, 1).getAlpha(), 0) << "outside the shape nothing is drawn";
  }
}

TEST_F(Handles, AShortCordGetsItsHandlesStackedVerticallyAtItsEnds) {
  // Its top edge is only 12 units below src's bottom edge, which leaves too little room for two
  // 10-unit handles along the cord.
  t_jbox *near = box("@id near @patching_rect 100 134 60 22");
  t_jpatchline *x = cord(src_, 0, near, 0);
  deliver();
  s().lineSelection.selectOnly(s().PatchlineComponentFromPatchline(&x->l_ob));
  PatchlineHandleComponent *a = handle(true), *b = handle(false);
  ASSERT_TRUE(a && b);
  const t_pt start = cord_test::start_of(x), end = cord_test::end_of(x);
  ASSERT_LT(end.y - start.y, 20.0);
  // Half of the missing room, but never more than 5 units past an end. If the ends were 12 apart,
  // o would be -4: the source handle would run from -4 to 6 and the destination handle from 6 to
  // 16, meeting end to end. Below a distance of 10 the limit of -5 applies.
  const double o = std::max((end.y - start.y - 20) / 2, -5.0);
  EXPECT_NEAR(a->tip.y, start.y + o, 0.6);
  EXPECT_NEAR(a->tail.y - a->tip.y, 10, 0.01);
  EXPECT_NEAR(b->tail.y, end.y - o, 0.6);
  EXPECT_NEAR(b->tail.y - b->tip.y, 10, 0.01);
  EXPECT_NEAR(a->tip.x, a->tail.x, 0.01) << "vertical";
}

TEST_F(Handles, DraggingTheDestinationHandleReRoutesKeepingColourAndCorners) {
  PatchlineComponent *c = selected_cord();
  PatchlineHandleComponent *h = handle(false);
  ASSERT_NE(h, nullptr);
  const t_pt in = port_point(dst_, 2, false);
  drag_handle(h, in, {});
  std::vector<t_jpatchline *> now = cords();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(jpatchline_get_inletnum(&now[0]->l_ob), 2);
  EXPECT_EQ(cord_test::doubles_of(&now[0]->l_ob, "color"), (std::vector<double>{1, 0, 0, 1}));
  std::vector<double> mid = cord_test::midpoints(now[0]);
  // Guards the fixed indexes below, which read two corners as x, y, x, y.
  ASSERT_GE(mid.size(), 4u);
  // Everything but mid[2], the x of the last corner, must match the old cord; that one value has
  // to follow the new inlet.
  EXPECT_EQ((std::vector<double>{mid[0], mid[1], mid[3]}), (std::vector<double>{corners_[0], corners_[1], corners_[3]}));
  EXPECT_EQ(mid[2], port_point(dst_, 2, false).x) << "the last corner lines up with the new inlet";
  // Both flags must be off again once the drag ends, or the surface would still count as being in
  // the middle of a re-route.
  EXPECT_FALSE(s().reconnecting);
  EXPECT_FALSE(s().transactionOpen);
  (void)c;
  jpatchercontroller_undo(controller());
  deliver();
  now = cords();
  ASSERT_EQ(now.size(), 1u) << "one undo step brings the old cord back";
  EXPECT_EQ(jpatchline_get_inletnum(&now[0]->l_ob), 0);
}

TEST_F(Handles, DroppingTheHandleBackOrOnNothingLeavesTheCordAndNoUndoStep) {
  const t_pt same = port_point(dst_, 0, false);
  // The first drop lands on the inlet the cord already has, the second on empty canvas. Both must
  // leave the same result.
  for (t_pt to : {same, t_pt{500, 380}}) {
    selected_cord();
    // Read after the cord is built and compared later, so the test doesn't depend on whether
    // building it left an undo step.
    const bool couldUndo = jpatchercontroller_canundo(controller()) != 0;
    drag_handle(handle(false), to, {});
    std::vector<t_jpatchline *> now = cords();
    ASSERT_EQ(now.size(), 1u) << "dropped at " << to.x << "," << to.y;
    EXPECT_EQ(jpatchline_get_box2(&now[0]->l_ob), &dst_->b_ob);
    EXPECT_EQ(jpatchline_get_inletnum(&now[0]->l_ob), 0);
    EXPECT_EQ(cord_test::midpoints(now[0]), corners_);
    EXPECT_EQ(jpatchercontroller_canundo(controller()) != 0, couldUndo);
    // Frees the cord so the next round, which builds its own, again finds exactly one in the
    // patcher.
    object_free(&now[0]->l_ob);
    deliver();
  }
}

TEST_F(Handles, OptionDraggingAHandleMakesASecondCordAndKeepsTheFirst) {
  selected_cord();
  const t_pt in = port_point(dst_, 1, false);
  // Option is held as the drag starts, which is what makes it add a cord to inlet 1 instead of
  // moving the one at inlet 0.
  drag_handle(handle(false), in, juce::ModifierKeys::altModifier);
  std::vector<long> inlets;
  for (t_jpatchline *c : cords()) inlets.push_back((long)jpatchline_get_inletnum(&c->l_ob));
  std::sort(inlets.begin(), inlets.end());
  EXPECT_EQ(inlets, (std::vector<long>{0, 1}));
}

TEST_F(Connect, TheHighlighterRingsThePortOnTheScreen) {
  s().hiliteInletOrOutlet(&dst_->b_ob, 0, 1);
  InletOutletHiliter *h = s().getInletOutletHiliter();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->getPort(), 1);
  const t_pt in = port_point(dst_, 1, false);
  int x = 0, y = 0;
  s().canvasToScreen(in.x, in.y, x, y);
  // One pixel of slack, since canvasToScreen writes whole numbers and the centre of the bounds is
  // also rounded.
  EXPECT_NEAR(h->getScreenBounds().getCentreX(), x, 1);
  EXPECT_NEAR(h->getScreenBounds().getCentreY(), y, 1);
  t_rect r{};
  double corner = 0;
  jbox_ioplacement(dst_, v_, 1, &r, &corner, 0);
  // The port's width is cut to a whole number before the margin of 3 is added and the sum doubled:
  // a width of 9.5 would give 2 * (3 + 9) = 24.
  EXPECT_EQ(h->getWidth(), 2 * (3 + (int)r.width));
  // A port of -1 means no port, which takes the highlighter down.
  s().hiliteInletOrOutlet(&dst_->b_ob, 0, -1);
  EXPECT_EQ(s().getInletOutletHiliter(), nullptr);
}

}  // namespace
}  // namespace view_test
