// Presses on cords: selecting, toggling, removing a corner, dragging a
// segment; and the deleter a locked view with editable cords offers.
#include <vector>

#include "patcher/controller.h"
#include "patcherview/patchline_deleter.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// Holds one cord with two corners and opens a view on it only when a test asks, so that each test
// can choose a locked or an unlocked view. Until open_view() has run, v_ and c_ are null and s()
// has no view to work on.
class CordClick : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    x_ = connected();
    // The corners are (130, 150) and (310, 150), so the point (200, 150) used by most tests lies
    // on segment 1, the level stretch between them.
    cord_test::set_midpoints(x_, {130, 150, 310, 150});  // segments 0 down, 1 across, 2 down
    // Later checks compare with these values as read back, not with the literals above, because
    // straightening may shift a corner.
    m_ = cord_test::midpoints(x_);                         // the end corners straightened to the ports
    ASSERT_EQ(m_.size(), 4u);
  }
  // The view goes before the base fixture is torn down, and v_ is still null if a test stopped
  // before opening one.
  void TearDown() override {
    if (v_) object_free(v_);
    ViewTest::TearDown();
  }
  // The lock is written before the surface lays out its content, and the cord's component is
  // looked up last, after deliver().
  void open_view(bool locked) {
    v_ = make_view();
    ((t_patcherview *)v_)->v_locked = locked ? 1 : 0;
    s().updateVisibilityOfContent(false, true);
    s().setSize(600, 400);
    deliver();
    c_ = s().PatchlineComponentFromPatchline(&x_->l_ob);
    ASSERT_NE(c_, nullptr);
  }
  PatcherComponent &s() { return surface(v_); }
  juce::MouseEvent event_at(double cx, double cy, juce::ModifierKeys mods = {}) {
    return canvas_event(s(), s().getContent(), cx, cy, mods);
  }
  t_jpatchline *x_ = nullptr;
  std::vector<double> m_;
  t_object *v_ = nullptr;
  PatchlineComponent *c_ = nullptr;
};

TEST_F(CordClick, CommandClickOnASegmentRemovesTheCornerBeforeIt) {
  open_view(false);
  // The segment is an argument of its own, so the event's position need not lie on segment 2. That
  // segment starts at the second corner, which is the one removed, leaving the first pair of
  // coordinates.
  s().handleClickOnPatchline(event_at(200, 150, juce::ModifierKeys::commandModifier), c_, 2);
  EXPECT_EQ(cord_test::midpoints(x_), (std::vector<double>{m_[0], m_[1]})) << "the second corner is gone";
  EXPECT_EQ(s().downHit, 5);
  EXPECT_EQ(s().draggedCord, nullptr);
  ASSERT_TRUE(jpatchercontroller_canundo(controller()));
  jpatchercontroller_undo(controller());
  EXPECT_EQ(cord_test::midpoints(x_), m_);
}

TEST_F(CordClick, OnlyInnerSegmentsStartASegmentDrag) {
  open_view(false);
  // This counts points, while m_ holds two numbers for each point: 2 here against 4 there.
  const long n = (long)jpatchline_get_nummidpoints(&x_->l_ob);
  ASSERT_EQ(n, 2);
  struct Case {
    int segment;
    bool drags;
  };
  // Two corners make segments 0 to 2. Only segment 1 has a corner at both ends; 0 and 2 end at a
  // port, and 3 lies past the last one. All four still select the cord.
  for (const Case &k : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, false}}) {
    // The surface is shared by all cases, so what segment 1 leaves behind would otherwise make
    // segment 2 look like a drag.
    s().draggedCord = nullptr;
    s().transactionOpen = false;
    s().handleClickOnPatchline(event_at(200, 150), c_, k.segment);
    EXPECT_TRUE(c_->isSelected()) << "segment " << k.segment;
    EXPECT_EQ(s().draggedCord != nullptr, k.drags) << "segment " << k.segment;
    EXPECT_EQ(s().transactionOpen, k.drags);
    // Resetting transactionOpen clears only the surface's flag. The transaction itself is open on
    // the controller and has to be ended there.
    if (k.drags) jpatchercontroller_endtransaction(controller());
  }
}

TEST_F(CordClick, DraggingASegmentMovesItAndOneUndoPutsItBack) {
  open_view(false);
  int wx = 0, wy = 0;
  s().canvasToWorld(200, 150, wx, wy);
  // The press handler is called directly, so the test supplies the last mouse point itself, in
  // world rather than canvas coordinates.
  s().lastPoint = {wx, wy};
  s().handleClickOnPatchline(event_at(200, 150), c_, 1);
  ASSERT_EQ(s().draggedCord, c_);
  s().handleDragPatchline(event_at(200, 160));
  s().handleDragPatchline(event_at(200, 175));
  EXPECT_TRUE(s().editGestureActive);
  // The level segment moves only vertically: both corners go from y 150 through 160 to 175 and
  // keep their x values, m_[0] and m_[2].
  EXPECT_EQ(cord_test::midpoints(x_), (std::vector<double>{m_[0], 175, m_[2], 175}));
  // Ending the transaction opened by the press is what closes the two drag steps into a single
  // undo entry.
  jpatchercontroller_endtransaction(controller());
  jpatchercontroller_undo(controller());
  EXPECT_EQ(cord_test::midpoints(x_), m_) << "both steps in one undo";
}

TEST_F(CordClick, ShiftClickTogglesAndAPlainClickSelectsTheCordAlone) {
  open_view(false);
  t_jbox *third = box("@id third @patching_rect 400 300 60 22");
  t_jpatchline *y = cord(src_, 0, third, 0);
  deliver();
  PatchlineComponent *other = s().PatchlineComponentFromPatchline(&y->l_ob);
  // A box is selected first so that the plain click has something to clear.
  s().boxSelection.addToSelection(s().boxComponentFromBox(&src_->b_ob));
  s().handleClickOnPatchline(event_at(200, 150), c_, 0);
  EXPECT_TRUE(c_->isSelected());
  EXPECT_EQ(s().boxselectcount(), 0) << "a plain click deselects the boxes";
  // The cord passed in decides what is toggled, not the event's point, which is the same for both
  // cords.
  s().handleClickOnPatchline(event_at(200, 150, juce::ModifierKeys::shiftModifier), other, 0);
  EXPECT_EQ(s().lineselectcount(), 2);
  s().handleClickOnPatchline(event_at(200, 150, juce::ModifierKeys::shiftModifier), c_, 0);
  EXPECT_FALSE(c_->isSelected()) << "shift-clicking a selected cord deselects it";
  EXPECT_TRUE(other->isSelected());
}

TEST_F(CordClick, ARightClickOnASelectedCordKeepsTheSelection) {
  open_view(false);
  t_jbox *third = box("@id third @patching_rect 400 300 60 22");
  t_jpatchline *y = cord(src_, 0, third, 0);
  deliver();
  PatchlineComponent *other = s().PatchlineComponentFromPatchline(&y->l_ob);
  s().lineSelection.addToSelection(c_);
  s().lineSelection.addToSelection(other);
  // A plain press on segment 1 would start a drag, so the right button alone accounts for there
  // being none here.
  s().handleClickOnPatchline(event_at(200, 150, juce::ModifierKeys::rightButtonModifier), c_, 1);
  EXPECT_EQ(s().lineselectcount(), 2);
  EXPECT_EQ(s().draggedCord, nullptr) << "no segment drag from a pop-up click";
}

class Deleter : public CordClick {
 protected:
  // Searches the surface's direct children and returns null when no deleter is showing. Call it
  // again after each mouse event, since an earlier pointer may no longer be valid.
  PatchlineDeleterComponent *deleter() {
    for (int i = 0; i < s().getNumChildComponents(); i++)
      if (auto *d = dynamic_cast<PatchlineDeleterComponent *>(s().getChildComponent(i))) return d;
    return nullptr;
  }
};

TEST_F(Deleter, ClickingTheDeleterFreesTheCordAndLeavingItDoesNot) {
  object_attr_setlong(&p_->p_ob, gensym("lockededit"), 1);
  open_view(true);
  s().lockedLineEditMouseMove(event_at(200, 150));
  PatchlineDeleterComponent *d = deleter();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getCord(), c_);
  EXPECT_EQ(d->getWidth(), 16);
  juce::MouseEvent e = event_at(200, 150);
  // Leaving takes the deleter off the surface, so d must not be used again until it is fetched
  // anew below.
  d->mouseExit(e);
  EXPECT_EQ(deleter(), nullptr);
  EXPECT_NE(jpatcher_get_firstline(&p_->p_ob), nullptr) << "moving away keeps the cord";

  s().lockedLineEditMouseMove(event_at(200, 150));
  d = deleter();
  ASSERT_NE(d, nullptr);
  const juce::Colour before = d->bodyColour();
  // The press only changes the look. The cord is checked after the release and a deliver().
  d->mouseDown(e);
  EXPECT_TRUE(d->isPressed());
  EXPECT_NE(d->bodyColour(), before);
  d->mouseUp(e);
  deliver();
  EXPECT_EQ(deleter(), nullptr);
  EXPECT_EQ(jpatcher_get_firstline(&p_->p_ob), nullptr) << "the cord is deleted";
  EXPECT_FALSE(jpatchercontroller_canundo(controller())) << "and not undoably";
}

TEST_F(Deleter, TheDeleterIsARedDiscWithAWhiteCross) {
  object_attr_setlong(&p_->p_ob, gensym("lockededit"), 1);
  open_view(true);
  s().lockedLineEditMouseMove(event_at(200, 150));
  PatchlineDeleterComponent *d = deleter();
  ASSERT_NE(d, nullptr);
  // The image starts out cleared, so a pixel that paint() leaves alone keeps alpha 0.
  juce::Image shot(juce::Image::ARGB, d->getWidth(), d->getHeight(), true);
  {
    juce::Graphics g(shot);
    d->paint(g, juce::AffineTransform());
  }
  // With a disc 13 across, (6, 6) is its middle, (6, 2) is inside it but off the cross, and (15,
  // 15) is the last pixel of the 16-wide component, beyond the disc.
  const juce::Colour centre = shot.getPixelAt(6, 6), body = shot.getPixelAt(6, 2), corner = shot.getPixelAt(15, 15);
  // Red and white both have a high red channel, so blue is what tells the cross from the disc.
  EXPECT_GT(centre.getBlue(), 200) << "the cross is white";
  EXPECT_GT(body.getRed(), 200);
  EXPECT_LT(body.getGreen(), 60) << "the disc is red";
  EXPECT_EQ(corner.getAlpha(), 0) << "outside the 13-unit disc";
}

TEST_F(Deleter, NoDeleterAwayFromACord) {
  object_attr_setlong(&p_->p_ob, gensym("lockededit"), 1);
  open_view(true);
  s().lockedLineEditMouseMove(event_at(500, 50));
  EXPECT_EQ(deleter(), nullptr);
}

}  // namespace
}  // namespace view_test
