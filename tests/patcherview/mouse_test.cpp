// Presses, drags and releases on the editing surface: object use against
// editing gestures, selection by click and rubber band, the initial-window
// edges and the drag auto-scroll.
#include "core/objects/attr_typed.h"
#include "settings/preferences.h"
#include "mouse_fixture.h"
#include "patcherview/overlays.h"
#include "patcherview/circlemenu.h"

namespace view_test {
namespace {

using MouseDispatch = MouseTest;

// The rows share one view and run in order. Each click goes through the fixture's gesture with a
// single point, so there is a press and a release but no drag between them. The point (130, 115)
// is the centre of the 60 by 30 box at (100, 100), well away from its ports.
TEST_F(MouseDispatch, ClicksOnABodySelectAsTheModifiersSay) {
  t_jbox *a = box("@patching_rect 100 100 60 30"), *b = box("@patching_rect 300 100 60 30");
  open_view();
  struct Case {
    const char *what;
    bool aSelectedBefore, bSelectedBefore;
    int mods;
    bool aAfter, bAfter;
  };
  // held() adds the left button to whatever flags a row gives, so the pop-up row presses with both
  // button flags set. The release strips the buttons and keeps just the keyboard modifiers.
  const Case cases[] = {
      {"plain click selects the box alone", false, true, 0, true, false},
      {"shift-click adds an unselected box and the release keeps it", false, true, juce::ModifierKeys::shiftModifier,
       true, true},
      {"shift-click on a selected box takes it out on release", true, true, juce::ModifierKeys::shiftModifier, false,
       true},
      {"a pop-up click on a selected box keeps the selection", true, true, juce::ModifierKeys::rightButtonModifier,
       true, true},
  };
  for (const Case &k : cases) {
    // The selection a row leaves behind would otherwise become part of the next row's starting
    // state.
    S().boxSelection.deselectAll();
    if (k.aSelectedBefore) S().boxSelection.addToSelection(comp(a));
    if (k.bSelectedBefore) S().boxSelection.addToSelection(comp(b));
    click(comp(a), 130, 115, juce::ModifierKeys(k.mods));
    EXPECT_EQ(comp(a)->isSelected(), k.aAfter) << k.what;
    EXPECT_EQ(comp(b)->isSelected(), k.bAfter) << k.what;
    EXPECT_FALSE(S().buttonDown) << k.what;
    EXPECT_EQ(S().downHit, 0) << k.what << ": the release clears the press";
    // Hit code 1 is the box body. The release zeroes downHit but the code stays readable in
    // previousDownHit.
    EXPECT_EQ(S().previousDownHit, 1) << k.what;
  }
}

TEST_F(MouseDispatch, ACommandPressInAnUnlockedViewGoesToTheObjectUntilTheRelease) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  BoxComponent *c = comp(a);
  // The surface is called directly here, not through the component, because its return value is
  // what tells whether the object took the event.
  EXPECT_TRUE(S().mouseDown(at(c, 130, 115, held(juce::ModifierKeys::commandModifier)), c, 0, 0, true));
  EXPECT_TRUE(S().getUnlockedInteraction());
  // Ten pixels is far more than a plain body drag needs to move a box, so the unchanged rectangle
  // checked below shows that no edit began.
  EXPECT_TRUE(S().mouseDrag(at(c, 140, 115, held(juce::ModifierKeys::commandModifier), true, 130, 115), c));
  EXPECT_TRUE(S().mouseUp(at(c, 140, 115, juce::ModifierKeys::commandModifier, true, 130, 115), c));
  EXPECT_FALSE(S().getUnlockedInteraction()) << "the release clears it";
  EXPECT_EQ(S().boxselectcount(), 0);
  EXPECT_EQ(rect(a).x, 100) << "nothing moved";
}

TEST_F(MouseDispatch, AnIgnoreclickBoxInALockedViewDoesNotReact) {
  t_jbox *a = box("@patching_rect 100 100 60 30 @ignoreclick 1");
  // open_view unlocks the view, so the lock has to be set after it.
  open_view();
  ((t_patcherview *)v_)->v_locked = 1;
  BoxComponent *c = comp(a);
  // The same press point as in the command test, but here the surface must return false and leave
  // both the interaction flag and the selection alone.
  EXPECT_FALSE(S().mouseDown(at(c, 130, 115, held(0)), c, 0, 0, true));
  EXPECT_FALSE(S().getUnlockedInteraction());
  EXPECT_EQ(S().boxselectcount(), 0);
}

TEST_F(MouseDispatch, APressThatMissesTheObjectInALockedViewStartsNoEdit) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  ((t_patcherview *)v_)->v_locked = 1;
  // The box starts at x 100, so a press at 98.5 lands on the component but 1.5 units to the left
  // of the box.
  BoxComponent *c = comp(a);
  // In the component's margin, outside the box itself.
  EXPECT_FALSE(S().mouseDown(at(c, 98.5, 115, held(0)), c, 0, 0, true));
  // The drag and release are still sent although the press was refused, and the drag ends inside
  // the box. Neither may pick up an edit halfway through the gesture.
  c->mouseDrag(at(c, 140, 115, held(0), true, 98.5, 115));
  c->mouseUp(at(c, 140, 115, {}, true, 98.5, 115));
  EXPECT_EQ(S().boxselectcount(), 0);
  EXPECT_EQ(rect(a).x, 100) << "a locked view moves nothing";
  EXPECT_FALSE(S().getUnlockedInteraction());
}

// The hit codes compared with downHit are 1 for the body, 2 for an inlet and 3 for an outlet. The
// box spans y 100 to 130, so 101 is just inside the top edge where the inlets sit, and 129 just
// inside the bottom edge with the outlets.
TEST_F(MouseDispatch, APressOnAPortStartsAConnectionUnlessTheCordsAreHidden) {
  t_jbox *a = box("@patching_rect 100 100 60 30 @test_inlets 2");
  open_view();
  BoxComponent *c = comp(a);
  struct Case {
    bool cordsVisible;
    double y;
    int downHit;
    bool connectOnDrag, selected;
  };
  const Case cases[] = {
      {true, 101, 2, true, false},   // inlet
      {true, 129, 3, true, false},   // outlet
      {false, 101, 1, false, true},  // an inlet counts as the body
      {true, 115, 1, false, true},   // body
  };
  t_rect io{};
  double radius = 0;
  // The third argument is the port index and the last one picks inlets (0) or outlets (1). The
  // rectangle is relative to the box, which is why the box's left edge of 100 is added to get a
  // canvas x.
  jbox_ioplacement(a, v_, 0, &io, &radius, 0);
  const double x = 100 + io.x + io.width / 2;
  for (const Case &k : cases) {
    // Set on every row, so the hidden cords of the third row do not carry over into the fourth.
    S().setConnectionsVisible(k.cordsVisible);
    S().boxSelection.deselectAll();
    // The press state is read before the release, since the release clears it.
    c->mouseDown(at(c, x, k.y, held(0)));
    EXPECT_EQ(S().downHit, k.downHit) << "y " << k.y;
    EXPECT_EQ(S().connectOnDrag, k.connectOnDrag) << "y " << k.y;
    EXPECT_EQ(c->isSelected(), k.selected) << "y " << k.y;
    c->mouseUp(at(c, x, k.y));
    EXPECT_FALSE(S().connectOnDrag) << "the release forgets it";
  }
}

TEST_F(MouseDispatch, SegmentedCordsStartAtThePressAndShiftInvertsThePreference) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  BoxComponent *c = comp(a);
  struct Case {
    bool preference;
    int mods;
    bool segmented;
  };
  // The expected value is the exclusive or of the preference and shift: either one alone gives a
  // segmented cord, both together or neither give a drag-made one.
  const Case cases[] = {{false, 0, false},
                        {true, 0, true},
                        {false, juce::ModifierKeys::shiftModifier, true},
                        {true, juce::ModifierKeys::shiftModifier, false}};
  t_rect io{};
  double radius = 0;
  // Index 0 with a last argument of 1 is the first outlet. The press goes to its centre, hence hit
  // code 3 in each row.
  jbox_ioplacement(a, v_, 0, &io, &radius, 1);
  const double ox = 100 + io.x + io.width / 2, oy = 100 + io.y + io.height / 2;
  for (const Case &k : cases) {
    set_switch("segpatchcords", k.preference);
    c->mouseDown(at(c, ox, oy, held(k.mods)));
    EXPECT_EQ(S().downHit, 3);
    EXPECT_EQ(S().segmentedThisDrag, k.segmented) << k.preference << " " << k.mods;
    EXPECT_EQ(S().connectOnDrag, !k.segmented) << "a drag-made cord waits for the first drag";
    c->mouseUp(at(c, ox, oy, juce::ModifierKeys(k.mods)));
    EXPECT_EQ(S().pendingCord != nullptr, k.segmented) << "a segmented cord goes on after the release";
    // The segmented rows leave a cord pending after the release. It has to be dropped here or the
    // next row's press would meet a cord already in progress.
    S().abandonPendingLine();
  }
  // The preference belongs to the whole test run and not to this view, so it is put back for the
  // tests that follow.
  set_switch("segpatchcords", 0);
}

TEST_F(MouseDispatch, ACordCrossingABoxWinsThePressOverTheBodyButNotOverItsInlets) {
  t_jpatchline *x = connected();
  // The midpoint of the cord's two ends is the press point for both rows. The box is moved under
  // that point, not the other way round.
  const t_pt s = cord_test::start_of(x), e = cord_test::end_of(x);
  const t_pt m{(s.x + e.x) / 2, (s.y + e.y) / 2};
  struct Case {
    const char *what;
    bool onInlet;
    int downHit;
    bool selected;
  };
  const Case cases[] = {
      {"the inlet wins over the cord", true, 2, false},
      {"the cord wins over the body", false, 5, false},
  };
  open_view();
  PatchlineComponent *cord = S().PatchlineComponentFromPatchline(&x->l_ob);
  for (const Case &k : cases) {
    // The box is made at the origin first because the place of its inlet must be known before the
    // box can be positioned by it.
    t_jbox *over = box("@patching_rect 0 0 60 30");
    t_rect io{};
    double radius = 0;
    jbox_ioplacement(over, nullptr, 0, &io, &radius, 0);
    // For the inlet row the box is shifted so that the point falls on the inlet's centre in x and
    // 1 unit below its top in y. For the body row the offsets 30 and 15 are half of 60 by 30,
    // which centres the box on the point.
    const t_rect r = k.onInlet ? t_rect{m.x - io.x - io.width / 2, m.y - io.y - 1, 60, 30}
                               : t_rect{m.x - 30, m.y - 15, 60, 30};
    jbox_set_patching_rect(&over->b_ob, &r);
    deliver();
    BoxComponent *c = comp(over);
    int segment = -1;
    // Checks that the cord really lies under the point. Without this the inlet row would pass even
    // if there were no cord for the inlet to win over.
    ASSERT_EQ(S().getPatchLineForMouseEvent(at(c, m.x, m.y), &segment), cord) << k.what;
    c->mouseDown(at(c, m.x, m.y, held(0)));
    EXPECT_EQ(c->isSelected(), k.selected) << k.what;
    // Code 5 is a cord. In that row the box stays unselected because the press belongs to the
    // cord, and in the inlet row because a port press does not select.
    EXPECT_EQ(S().downHit, k.downHit) << k.what;
    if (!k.onInlet) EXPECT_EQ(S().clickedComponent, cord) << k.what;
    c->mouseUp(at(c, m.x, m.y));
    // Freed in each pass so that the next row's point is covered by its own box alone.
    object_free(over);
    deliver();
  }
}

TEST_F(MouseDispatch, TextEditingStartsAtTheSecondClickOrTheFirstWhenThePreferenceAsks) {
  struct Case {
    bool selectTextOnClick;
    int clicksToEdit;
  };
  // With the preference off, the first click selects and the second opens the editor. With it on,
  // the loop below runs zero times and the very first click must open it.
  for (const Case &k : {Case{false, 2}, Case{true, 1}}) {
    set_switch("selecttextonclick_patching", k.selectTextOnClick);
    t_jbox *b = objectbox("+ 1", "100, 100, 60, 22");
    open_view();
    BoxComponent *c = comp(b);
    // Each click is a separate press and release with a click count of 1, so the second one is a
    // later single click and not a double-click.
    for (int i = 1; i < k.clicksToEdit; i++) {
      click(c, 130, 111);
      EXPECT_EQ(S().getCurrentEditBox(), nullptr) << "click " << i;
      EXPECT_TRUE(c->isSelected());
    }
    click(c, 130, 111);
    EXPECT_EQ(S().getCurrentEditBox(), c) << "pref " << k.selectTextOnClick;
    S().endEditBox();
    // Each row builds its own view, so the old one is freed here. v_ is cleared because TearDown
    // frees it when it is not null, and a pointer left over from the last row would be freed
    // twice.
    object_free(v_);
    v_ = nullptr;
    object_free(b);
    deliver();
  }
  set_switch("selecttextonclick_patching", 0);
}

TEST_F(MouseDispatch, APlainBodyDragMovesTheSelectionAtTheFirstChangedPosition) {
  t_jbox *a = box("@patching_rect 100 100 60 30"), *b = box("@patching_rect 300 100 60 30");
  open_view();
  // Selecting the other box first shows that the press on this one replaces the selection before
  // any movement. If it did not, both boxes would move.
  S().boxSelection.addToSelection(comp(b));
  BoxComponent *c = comp(a);
  c->mouseDown(at(c, 130, 115, held(0)));
  c->mouseDrag(at(c, 130, 115, held(0), true, 130, 115));
  EXPECT_FALSE(S().moving) << "an unchanged position is ignored";
  // One pixel is enough to start a move: 131 - 130 = 1, which takes the box from x 100 to 101.
  // Compare the four pixels needed by an option drag.
  c->mouseDrag(at(c, 131, 115, held(0), true, 130, 115));
  EXPECT_TRUE(S().moving);
  EXPECT_EQ(rect(a).x, 101);
  EXPECT_EQ(rect(b).x, 300) << "the press selected the box alone";
  c->mouseUp(at(c, 131, 115, {}, true, 130, 115));
  EXPECT_FALSE(S().moving);
  EXPECT_FALSE(S().transactionOpen);
  EXPECT_TRUE(c->isSelected()) << "a drag keeps the selection";
}

TEST_F(MouseDispatch, AnOptionDragDuplicatesAtFourPixels) {
  t_jbox *a = box("@patching_rect 100 100 60 30");
  open_view();
  BoxComponent *c = comp(a);
  // The option flag is kept on the press and on every drag, as it would be with the key held down
  // throughout.
  const auto option = held(juce::ModifierKeys::altModifier);
  c->mouseDown(at(c, 130, 115, option));
  c->mouseDrag(at(c, 133, 115, option, true, 130, 115));
  deliver();
  EXPECT_FALSE(S().optionDuplicated);
  EXPECT_EQ(S().getBoxComponents().size(), 1u) << "3 pixels make no copy";
  EXPECT_FALSE(S().moving);
  // The distance is measured from the press: 133 - 130 = 3 falls short and 134 - 130 = 4 reaches
  // the limit. The copy then takes the whole distance, so it ends at 100 + 4 = 104.
  c->mouseDrag(at(c, 134, 115, option, true, 130, 115));
  EXPECT_TRUE(S().optionDuplicated);
  EXPECT_TRUE(S().moving);
  c->mouseUp(at(c, 134, 115, juce::ModifierKeys::altModifier, true, 130, 115));
  deliver();
  EXPECT_EQ(S().getBoxComponents().size(), 2u) << "4 pixels duplicate the selection";
  EXPECT_EQ(rect(a).x, 100) << "the original stays";
  // The component of the original is already known, so whichever one differs from it is the copy.
  for (BoxComponent *b : S().getBoxComponents())
    if (b != c) {
      t_rect r{};
      jbox_get_patching_rect(b->getObject(), &r);
      EXPECT_EQ(r.x, 104) << "the copy is made in place, without the duplicate offset, and follows the mouse";
      EXPECT_EQ(r.y, 100);
    }
  // A single undo must remove the copy. If the copy and the move were two steps, it would just put
  // the copy back at its starting place and two components would remain.
  jpatchercontroller_undo(controller());
  deliver();
  EXPECT_EQ(S().getBoxComponents().size(), 1u) << "copy and move are one undo step";
  EXPECT_EQ(rect(a).x, 100);
}

TEST_F(MouseDispatch, ARubberBandSelectsWhatItMeets) {
  t_jpatchline *x = connected();
  t_jbox *far = box("@patching_rect 500 300 40 20");
  open_view();
  PatchlineComponent *cord = S().PatchlineComponentFromPatchline(&x->l_ob);
  juce::Component *content = S().getContent();
  struct Case {
    const char *what;
    int mods;
    bool farBefore, src, dst, farAfter, cordAfter;
  };
  // The band spans both connected boxes and misses the far one.
  const Case cases[] = {
      {"plain band", 0, true, true, true, false, false},
      {"option also selects cords", juce::ModifierKeys::altModifier, false, true, true, false, true},
      {"shift toggles against the selection at the start", juce::ModifierKeys::shiftModifier, true, true, true, true,
       false},
  };
  // Boxes and cords are kept in separate selections, so both are cleared. The cord picked by the
  // option row would otherwise still be selected in the shift row.
  for (const Case &k : cases) {
    S().boxSelection.deselectAll();
    S().lineSelection.deselectAll();
    if (k.farBefore) S().boxSelection.addToSelection(comp(far));
    // The band ends at (350, 230), short of the far box at (500, 300). In the plain row the far
    // box loses its selection even so, while shift leaves it as it was because the band does not
    // touch it.
    gesture(content, {{90, 90}, {200, 150}, {350, 230}}, juce::ModifierKeys(k.mods));
    EXPECT_EQ(comp(src_)->isSelected(), k.src) << k.what;
    EXPECT_EQ(comp(dst_)->isSelected(), k.dst) << k.what;
    EXPECT_EQ(comp(far)->isSelected(), k.farAfter) << k.what;
    EXPECT_EQ(cord->isSelected(), k.cordAfter) << k.what;
    EXPECT_FALSE(S().rubberBandActive) << k.what;
  }
  // Shift: a selected box that the band covers leaves and comes back as the band moves away.
  S().boxSelection.deselectAll();
  S().boxSelection.addToSelection(comp(src_));
  const auto shift = held(juce::ModifierKeys::shiftModifier);
  // The events are sent one by one so the selection can be read between drags. The second drag
  // shrinks the band to 5 by 5 units, and the box returns because the toggle is worked out from
  // the selection at the press, not from the previous drag's result.
  content->mouseDown(at(content, 90, 90, shift));
  content->mouseDrag(at(content, 170, 130, shift, true, 90, 90));
  EXPECT_FALSE(comp(src_)->isSelected());
  content->mouseDrag(at(content, 95, 95, shift, true, 90, 90));
  EXPECT_TRUE(comp(src_)->isSelected());
  content->mouseUp(at(content, 95, 95, juce::ModifierKeys::shiftModifier, true, 90, 90));
}

TEST_F(MouseDispatch, TheRubberBandIsPaintedOverTheBoxes) {
  open_view();
  juce::Component *content = S().getContent();
  const auto before = S().createPatcherSnapshot(nullptr).getPixelAt(150, 150);
  content->mouseDown(at(content, 100, 100, held(0)));
  content->mouseDrag(at(content, 200, 200, held(0), true, 100, 100));
  ASSERT_TRUE(S().rubberBandActive);
  // Taken between the drag and the release, because the band is gone once the button is up.
  const juce::Image during = S().createPatcherSnapshot(nullptr);
  int x = 0, y = 0;
  S().canvasToComponentPosition(content, 150, 150, x, y);
  const juce::Colour inside = during.getPixelAt(x, y);
  // The band runs from (100, 100) to (200, 200), so this point is halfway down its left edge, on
  // the outline.
  S().canvasToComponentPosition(content, 100, 150, x, y);
  const juce::Colour edge = during.getPixelAt(x, y);
  // The differences in the blue and red channels are added up, so a shift in either one counts.
  // Each channel runs from 0 to 255.
  EXPECT_GT(std::abs(inside.getBlue() - before.getBlue()) + std::abs(inside.getRed() - before.getRed()), 20)
      << "the band is filled with the selection colour";
  EXPECT_LT(edge.getBrightness(), 0.5f) << "with a dark outline";
  content->mouseUp(at(content, 200, 200, {}, true, 100, 100));
}

TEST_F(MouseDispatch, DraggingPastTheEdgeScrollsAFifthOfTheOvershootAtMost100) {
  // A box far outside the window gives the viewport something to scroll to.
  box("@patching_rect 4000 3000 40 20");
  open_view();
  juce::Component *content = S().getContent();
  PatcherViewport *vp = S().getViewport();
  struct Case {
    int overshoot, step;
  };
  // The steps are 1000 / 5 = 200 held to 100, 50 / 5 = 10, and 4 / 5 = 0 after dropping the
  // fraction.
  for (const Case &k : {Case{1000, 100}, Case{50, 10}, Case{4, 0}}) {
    vp->setViewPosition(0, 0);
    const int vw = vp->getMaximumVisibleWidth();
    content->mouseDown(at(content, 100, 100, held(0)));
    // The point is given in the content's own pixels, counted from the right edge of the visible
    // part, so it bypasses the canvas conversion in at(). Its y lies 100 pixels inside the view,
    // which leaves the scroll horizontal.
    const juce::Point<int> pos(vp->getViewPositionX() + vw + k.overshoot, vp->getViewPositionY() + 100);
    content->mouseDrag(mouse_event(content, pos.toFloat(), held(0), {100, 100}, 1, true));
    EXPECT_EQ(vp->getViewPositionX(), k.step) << "overshoot " << k.overshoot;
    content->mouseUp(at(content, 100, 100));
  }
  // An interval of 0 turns off JUCE's repeated drag events. The Desktop is shared by the whole
  // process, so the repeat would outlive this test.
  juce::Desktop::getInstance().beginDragAutoRepeat(0);
}

TEST_F(MouseDispatch, TheInitialWindowEdgesDragAndStopAtFive) {
  open_view();
  // The last two values are the width and height, so with the origin at 0 the draggable edges lie
  // at x 300 and y 200.
  double open[4] = {0, 0, 300, 200};
  object_attr_setdouble_array(&p_->p_ob, gensym("openrect"), 4, open);
  juce::Component *content = S().getContent();
  struct Case {
    t_pt press, to;
    double width, height;
  };
  const Case cases[] = {
      {{300, 100}, {350, 100}, 350, 200},  // width edge
      {{300, 100}, {-50, 100}, 5, 200},    // not below 5
      {{150, 200}, {150, 260}, 300, 260},  // height edge
      {{300, 200}, {320, 230}, 320, 230},  // the corner takes both
  };
  for (const Case &k : cases) {
    // Each row expects to start from 300 by 200, whatever size the previous drag left.
    object_attr_setdouble_array(&p_->p_ob, gensym("openrect"), 4, open);
    bool w = false, h = false, d = false;
    EXPECT_TRUE(S().canSizeOpenRect(at(content, k.press.x, k.press.y), w, h, d));
    // The new size follows the release point: dragging the width edge to 350 gives 350, while -50
    // would be negative and is held at 5. A press on one edge leaves the other dimension alone.
    gesture(content, {k.press, k.to});
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(&p_->p_ob, gensym("openrect"), 4, r);
    EXPECT_DOUBLE_EQ(r[2], k.width) << k.press.x << "," << k.press.y << " to " << k.to.x << "," << k.to.y;
    EXPECT_DOUBLE_EQ(r[3], k.height) << k.press.x << "," << k.press.y << " to " << k.to.x << "," << k.to.y;
    EXPECT_FALSE(S().transactionOpen);
  }
  // This undoes the last row, the corner drag, so one step must bring both 320 and 230 back to 300
  // and 200.
  jpatchercontroller_undo(controller());
  double r[4] = {0, 0, 0, 0};
  object_attr_getdouble_array(&p_->p_ob, gensym("openrect"), 4, r);
  EXPECT_DOUBLE_EQ(r[2], 300) << "the drag is one undo step";
  EXPECT_DOUBLE_EQ(r[3], 200);
  bool w = true, h = true, d = true;
  EXPECT_FALSE(S().canSizeOpenRect(at(content, 150, 100), w, h, d)) << "inside is not an edge";
}

TEST_F(MouseDispatch, LeavingABoxForgetsWhatTheMouseWasOver) {
  t_jbox *a = box("@patching_rect 100 100 60 30 @test_inlets 2");
  open_view();
  BoxComponent *c = comp(a);
  t_rect io{};
  double radius = 0;
  // Port index 1 is the second of the two inlets, so the near index must come back as 1 and not as
  // the default-looking 0.
  jbox_ioplacement(a, v_, 1, &io, &radius, 0);
  c->mouseMove(at(c, 100 + io.x + io.width / 2, 101));
  EXPECT_EQ(S().getNearHit(), 2);
  EXPECT_EQ(S().getNearIndex(), 1);
  // The exit point lies outside the box, and both the hit code and the remembered component must
  // be reset.
  c->mouseExit(at(c, 90, 90));
  EXPECT_EQ(S().getNearHit(), 0);
  EXPECT_EQ(S().getNearComponent(), nullptr);
}

// Moving over the button area of a box brings the circular menu, or with
// "buttonfirst" the inspector button; a modifier, a second selected box or a
// point elsewhere brings neither, and a move on the canvas takes them away.
TEST_F(MouseDispatch, HoveringTheButtonAreaOfABoxShowsTheCircularMenuOrTheButton) {
  struct Case {
    const char *name;
    bool buttonfirst;
    int mods;
    bool overButton, twoSelected;
    bool menu, button;
  } cases[] = {
      {"menu", false, 0, true, false, true, false},
      {"button first", true, 0, true, false, false, true},
      {"shift", false, juce::ModifierKeys::shiftModifier, true, false, false, false},
      {"command", true, juce::ModifierKeys::commandModifier, true, false, false, false},
      {"elsewhere on the box", false, 0, false, false, false, false},
      {"two boxes selected", false, 0, true, true, false, false},
  };
  t_jbox *a = box("@patching_rect 100 100 60 30"), *b = box("@patching_rect 300 100 60 30");
  open_view();
  BoxComponent *c = comp(a);
  for (const Case &k : cases) {
    set_switch("buttonfirst", k.buttonfirst);
    S().boxSelection.deselectAll();
    if (k.twoSelected) {
      S().boxSelection.addToSelection(c);
      S().boxSelection.addToSelection(comp(b));
    }
    // The button area is at the left edge: 100.5 is half a unit inside the box, while 130 is its
    // middle.
    c->mouseMove(at(c, k.overButton ? 100.5 : 130, 115, juce::ModifierKeys(k.mods)));
    EXPECT_EQ(S().getCircleMenu() != nullptr, k.menu) << k.name;
    EXPECT_EQ(S().getInspectorButton() != nullptr, k.button) << k.name;
    if (k.menu) EXPECT_EQ(&S().getCircleMenu()->getBoxComponent(), c) << k.name;
    if (k.button) EXPECT_EQ(&S().getInspectorButton()->getBoxComponent(), c) << k.name;
    // An empty spot on the canvas, clear of both boxes. It also removes the menu or button so that
    // the next row starts with neither.
    S().getContent()->mouseMove(at(S().getContent(), 200, 300));
    EXPECT_EQ(S().getInspectorButton(), nullptr) << k.name;
    EXPECT_EQ(S().getCircleMenu(), nullptr) << k.name;
  }
  set_switch("buttonfirst", 1);
  S().boxSelection.deselectAll();
  c->mouseMove(at(c, 100.5, 115));
  // The button has to be there first, or its absence after the click would prove nothing.
  ASSERT_NE(S().getInspectorButton(), nullptr);
  click(c, 130, 115);  // a press on the body takes the button away
  EXPECT_EQ(S().getInspectorButton(), nullptr);
  set_switch("buttonfirst", 0);
}

}  // namespace
}  // namespace view_test

namespace view_test {
namespace {

// The whole path of a real gesture: the press on an outlet goes through the
// dispatcher to the connecting code, and the release over an inlet makes the
// cord, one undoable step.
TEST_F(MouseDispatch, ADragFromAnOutletToAnInletMakesOneCord) {
  t_jbox *a = box("@patching_rect 100 100 60 30"), *b = box("@patching_rect 100 250 60 30");
  open_view();
  // With segmented cords on, the press itself would start the cord and leave it pending after the
  // release, so the drag path needs this off.
  set_switch("segpatchcords", 0);
  t_rect out{}, in{};
  double radius = 0;
  jbox_ioplacement(a, v_, 0, &out, &radius, 1);
  jbox_ioplacement(b, v_, 0, &in, &radius, 0);
  // Both port rectangles are relative to their boxes, so each is offset by its own box corner:
  // (100, 100) for the source and (100, 250) for the target.
  const t_pt from{100 + out.x + out.width / 2, 100 + out.y + out.height / 2};
  const t_pt to{100 + in.x + in.width / 2, 250 + in.y + in.height / 2};
  // The last drag already reaches the inlet before the release happens there, with two points in
  // the gap between the boxes on the way.
  gesture(comp(a), {from, {from.x, from.y + 40}, {to.x, to.y - 20}, to});
  t_object *line = jpatcher_get_firstline(&p_->p_ob);
  ASSERT_NE(line, nullptr) << "the release over the inlet connects";
  EXPECT_EQ(jpatchline_get_box1(line), &a->b_ob);
  EXPECT_EQ(jpatchline_get_box2(line), &b->b_ob);
  EXPECT_EQ(jpatchline_get_inletnum(line), 0);
  // The first cord having no successor is what proves that exactly one was made.
  EXPECT_EQ(jpatchline_get_nextline(line), nullptr);
  EXPECT_EQ(S().pendingCord, nullptr);
  jpatchercontroller_undo(controller());
  deliver();
  EXPECT_EQ(jpatcher_get_firstline(&p_->p_ob), nullptr) << "undo takes the cord away";
}

}  // namespace
}  // namespace view_test

