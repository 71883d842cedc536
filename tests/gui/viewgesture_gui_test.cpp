// Gestures of the real pointer on a view on the virtual screen: a box body
// dragged, a rubber band, an outlet dragged to an inlet, and the pointer over
// a box's button area; the model is read back afterwards.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "internals/builtin_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_read.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "settings/preferences.h"
#include "patcherview/circlemenu.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "graphics/jdesktop.h"

namespace {

// Only the position varies: each box is 60 wide and 22 high, and the tests' coordinates count on
// that.
t_object *new_box(t_jpatcher *p, const char *id, const char *text, int x, int y) {
  return test_json::objectbox(p, text, std::to_string(x) + "," + std::to_string(y) + ",60,22", id);
}

// Handles events for the full time, as the condition never becomes true.
void pump(int ms) {
  gui_test::run_until([] { return false; }, ms);
}

class ViewGestureOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    p_->p_locked = 0;
    // Box a covers y 60 to 82 and box b y 220 to 242, both from x 60 to 120. The space between
    // them is where the tests drag cords and start the band.
    a_ = new_box(p_, "a", "+ 1", 60, 60);
    b_ = new_box(p_, "b", "+ 2", 60, 220);
    ASSERT_TRUE(a_ && b_);
    v_ = gui_test::shown_window_view(p_, b_);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
    pump(100);
  }
  void TearDown() override {
    // A test that stopped while dragging would otherwise leave the button down for the next one.
    gui_test::xdotool("mouseup 1");
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }
  // Press at the first canvas point, move through the others, release.
  void drag(std::initializer_list<t_pt> points) {
    // The list needs at least one point, since the first is read without a check.
    const t_pt *first = points.begin();
    gui_test::move_to_canvas(s_, first->x, first->y);
    pump(60);
    gui_test::xdotool("mousedown 1");
    pump(60);
    // Starts again with the first point, which moves the pointer nowhere, so the movement is the
    // last point less the first.
    for (const t_pt &q : points) {
      gui_test::move_to_canvas(s_, q.x, q.y);
      pump(60);
    }
    gui_test::xdotool("mouseup 1");
    pump(100);
  }
  t_rect patching_rect(t_object *b) {
    t_rect r{};
    jbox_get_patching_rect(b, &r);
    return r;
  }
  // Looked up at each call instead of being kept in the fixture.
  t_jpatchercontroller *controller() { return (t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob); }

  t_jpatcher *p_ = nullptr;
  t_object *a_ = nullptr, *b_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
};

TEST_F(ViewGestureOnScreen, DraggingABodyMovesTheBoxAsOneUndoableStep) {
  // Starts at the centre of box a and moves by 40 and 30 in two parts, so the box goes from 60, 60
  // to 100, 90.
  drag({{90, 71}, {110, 81}, {130, 101}});
  EXPECT_EQ(patching_rect(a_).x, 100);
  EXPECT_EQ(patching_rect(a_).y, 90);
  EXPECT_EQ(patching_rect(b_).y, 220) << "only the pressed box moves";
  EXPECT_FALSE(s_->editGestureActive);
  ASSERT_TRUE(jpatchercontroller_canundo(controller()));
  // A single undo must take back both moves of the pointer, which shows that the drag was recorded
  // as one step.
  jpatchercontroller_undo(controller());
  EXPECT_EQ(patching_rect(a_).x, 60);
  EXPECT_EQ(patching_rect(a_).y, 60);
}

TEST_F(ViewGestureOnScreen, ARubberBandFromTheCanvasSelectsTheBoxItMeets) {
  // The band spans x 100 to 300 and y 200 to 235. It overlaps only a corner of box b, so touching
  // a box is enough to select it, and it stays clear of box a, which ends at y 82.
  const t_pt start{300, 200}, end{100, 235};
  gui_test::move_to_canvas(s_, start.x, start.y);
  pump(60);
  gui_test::xdotool("mousedown 1");
  pump(60);
  gui_test::move_to_canvas(s_, end.x, end.y);
  // Checked while the button is still down, as the band ends with the release.
  EXPECT_TRUE(gui_test::run_until([&] { return s_->rubberBandActive; }));
  gui_test::xdotool("mouseup 1");
  pump(100);
  EXPECT_FALSE(s_->rubberBandActive);
  // Must hold before the first selected item is read below.
  ASSERT_EQ(s_->boxselectcount(), 1);
  EXPECT_EQ(s_->boxSelection.getSelectedItem(0)->getObject(), b_);
}

TEST_F(ViewGestureOnScreen, AnOutletDraggedToAnInletMakesOneCord) {
  preferences_setchar("segpatchcords", 0);
  t_rect out{}, in{};
  double radius = 0;
  // The last argument chooses the side, 1 for outlets and 0 for inlets. The rectangles are
  // relative to the box, so the box's own corner is added to get canvas points: 60, 60 for a and
  // 60, 220 for b.
  ASSERT_EQ(jbox_ioplacement((t_jbox *)a_, (t_object *)v_, 0, &out, &radius, 1), QOR_ERR_NONE);
  ASSERT_EQ(jbox_ioplacement((t_jbox *)b_, (t_object *)v_, 0, &in, &radius, 0), QOR_ERR_NONE);
  const t_pt from{60 + out.x + out.width / 2, 60 + out.y + out.height / 2};
  const t_pt to{60 + in.x + in.width / 2, 220 + in.y + in.height / 2};
  // The middle point lies in the empty space between the boxes, so the drag leaves box a before it
  // reaches box b.
  drag({from, {from.x + 5, from.y + 60}, to});
  t_object *cord = jpatcher_get_firstline(&p_->p_ob);
  ASSERT_NE(cord, nullptr);
  EXPECT_EQ(jpatchline_get_box1(cord), a_);
  EXPECT_EQ(jpatchline_get_box2(cord), b_);
  // No second cord follows the first, so the gesture made exactly one.
  EXPECT_EQ(jpatchline_get_nextline(cord), nullptr);
}

TEST_F(ViewGestureOnScreen, ThePointerOverTheButtonAreaBringsTheCircularMenu) {
  preferences_setchar("buttonfirst", 0);
  // One unit inside the left edge of box a, at half its height.
  gui_test::move_to_canvas(s_, 61, 71);
  EXPECT_TRUE(gui_test::run_until([&] { return s_->getCircleMenu() != nullptr; }));
  // The expectation above doesn't end the test when it fails, so the menu is tested again before
  // it is used.
  if (s_->getCircleMenu()) {
    EXPECT_EQ(s_->getCircleMenu()->getBoxComponent().getObject(), a_);
  }
}

TEST_F(ViewGestureOnScreen, TheObjectUnderThePointerIsTheBoxThereElseThePatcher) {
  gui_test::move_to_canvas(s_, 90, 71);
  EXPECT_TRUE(gui_test::run_until([&] { return jmouse_getobject() == a_; }));
  // Both boxes end at x 120, so this point is on the bare canvas.
  gui_test::move_to_canvas(s_, 300, 150);
  EXPECT_TRUE(gui_test::run_until([&] { return jmouse_getobject() == (t_object *)p_; }));
}

}  // namespace
