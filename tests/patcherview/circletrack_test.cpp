// The circle track box: its hit test, the segment its "int" sets, and what
// moves and clicks over it light and show.
#include <cstring>

#include "core/objects/dictionary_box.h"
#include "core/objects/dispatch.h"
#include "graphics/jdesktop.h"
#include "ui/circletrack.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// The angle from the box's centre picks the segment and the distance plays no part: (50, 70) and
// (50, 40.5) both give 2.
TEST(CircleTrackGeometry, PointsRoundTheCentreFallInTheirSegments) {
  struct Case {
    double x, y;
    int segment;
    const char *where;
  } cases[] = {
      {50, 70, 2, "below"},      {90, 40, 1, "right"},        {10, 40, 4, "left"},
      {50, 2, 5, "above"},       {80, 12, 0, "top right"},    {20, 70, 3, "bottom left"},
      {50, 40.5, 2, "just below, near the centre"},
  };
  // A box 100 by 80 with thickness 8: centre (50, 40).
  for (const Case &c : cases)
    EXPECT_EQ(circletrack_segment_at(c.x, c.y, 100, 80, 8), c.segment) << c.where;
  // A box that is not square: angles only.
  EXPECT_EQ(circletrack_segment_at(100, 40, 400, 80, 8), 4);
  // A width of 400 puts the centre at (200, 40), so this point lies 50 left and 39 below it, a
  // bottom-left angle. Scaling the offsets to the box's shape first would turn it almost straight
  // down.
  EXPECT_EQ(circletrack_segment_at(150, 79, 400, 80, 8), 3);
}

TEST(CircleTrackGeometry, MenusOpenBesideTheirSegment) {
  struct Case {
    int segment;
    double x, y;
  } cases[] = {{3, 205, 300 + 80 + 35}, {4, 180, 300 + 35 + 40 - 30}, {5, 180, 300 + 30 - 61}, {1, 0, 0}};
  for (const Case &c : cases) {
    // Both start at -1, so the zeros expected for segment 1 show that the outputs are written
    // there too. For segment 4 the sum is 300 + 35 + 40 - 30 = 345, with 40 half of 80 and 30 half
    // of 61 rounded down.
    double x = -1, y = -1;
    circletrack_menu_position(c.segment, 200, 300, 80, 61, &x, &y);
    EXPECT_EQ(x, c.x) << c.segment;
    EXPECT_EQ(y, c.y) << c.segment;
  }
}

class CircleTrack : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The class has to exist before the next line names it in the creation text.
    circletrack_initclass();
    x_ = (t_circletrack *)newobject_sprintf(&p_->p_ob, "@qorclass circletrack @patching_rect 100 50 100 80");
    ASSERT_NE(x_, nullptr);
    deliver();
  }
  void TearDown() override {
    // The view goes before the base fixture is torn down; a test that makes none leaves v_ null.
    if (v_) object_free(v_);
    ViewTest::TearDown();
  }
  // A mouse message as the box component sends it.
  void mouse(const char *message, double x, double y, t_qor_int modifiers = 0) {
    method m = zgetfn(&x_->t_box.b_ob, gensym(message));
    ASSERT_NE(m, nullptr) << message;
    // The looked-up method carries no signature, so this type list has to spell out the handler's
    // parameters, with the point passed by value.
    dispatch_call<void *, t_object *, t_object *, t_pt, t_qor_int, double, double>(m, &x_->t_box.b_ob, v_,
                                                                                    t_pt{x, y}, modifiers, 0, 0);
  }
  void move(double x, double y) { mouse("mousemove", x, y); }
  t_circletrack *x_ = nullptr;
  t_object *v_ = nullptr;
};

TEST_F(CircleTrack, IntKeepsTheSegmentWithinTheTables) {
  EXPECT_EQ(x_->t_segment, -1);
  struct Case {
    t_qor_int n;
    int segment;
  } cases[] = {{3, 3}, {5, 5}, {-1, -1}, {6, 5}, {1000, 5}, {-2, -1}, {0, 0}};
  // The value is clamped to -1 through 5, where -1 means no segment: 1000 ends as 5 and -2 as -1.
  for (const Case &c : cases) {
    t_atom a;
    atom_setlong(&a, c.n);
    object_method_typed(x_, gensym("int"), 1, &a, nullptr);
    EXPECT_EQ(x_->t_segment, c.segment) << c.n;
  }
  // The creation text sets no thickness, so 8 is the default.
  EXPECT_EQ(object_attr_getlong(x_, gensym("thickness")), 8);
  t_rect r{};
  jbox_get_patching_rect(&x_->t_box.b_ob, &r);
  EXPECT_EQ(r.width, 100);
}

TEST_F(CircleTrack, HoverLightsSegmentsAndCaptionsTheLeftHalf) {
  v_ = make_unlocked_view();
  mouse("mouseenter", 50, 40);
  EXPECT_TRUE(x_->t_hover);
  move(10, 40);  // left: "Modify"
  EXPECT_EQ(x_->t_segment, 4);
  EXPECT_TRUE(circlecaption_isvisible(x_->t_caption));
  EXPECT_STREQ(circlecaption_title(x_->t_caption), "Modify");
  t_rect r{};
  jdesktopui_getrect(circlecaption_window(x_->t_caption), &r);
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 18);
  move(90, 40);  // right: segment 1 hides the caption, opens nothing
  EXPECT_EQ(x_->t_segment, 1);
  EXPECT_FALSE(circlecaption_isvisible(x_->t_caption));
  // Segment 1 has no menu, so a click there must leave both the pop-up depth and the menu pointer
  // untouched.
  mouse("mousedown", 90, 45);
  EXPECT_EQ(x_->t_segment, 1);
  EXPECT_EQ(x_->t_popupdepth, 0);
  EXPECT_EQ(x_->t_menu, nullptr);
  move(50, 2);
  EXPECT_STREQ(circlecaption_title(x_->t_caption), "Messages");
  mouse("mouseleave", 0, 0);
  EXPECT_EQ(x_->t_segment, -1);
  EXPECT_FALSE(x_->t_hover);
  EXPECT_FALSE(circlecaption_isvisible(x_->t_caption));
  char text[64] = "";
  object_method(x_, gensym("assist"), nullptr, (void *)1, (void *)0, text);
  EXPECT_STREQ(text, "Messages in");
}

// The caption lies centred below the box as the view shows it: in
// presentation, below its presentation rectangle.
TEST_F(CircleTrack, TheCaptionLiesBelowTheBoxWhereTheViewShowsIt) {
  object_attr_setchar(x_, gensym("presentation"), 1);
  t_atom r[4];
  // The rectangle becomes 300, 200, 100, 80: the size of the patching rectangle at another origin,
  // so the two passes differ in position alone.
  for (int i = 0; i < 4; ++i) atom_setfloat(r + i, i == 0 ? 300 : i == 1 ? 200 : i == 2 ? 100 : 80);
  object_attr_setvalueof(x_, gensym("presentation_rect"), 4, r);
  v_ = make_unlocked_view();
  for (char presentation : {0, 1}) {
    SCOPED_TRACE(presentation ? "presentation" : "patching");
    object_attr_setchar(v_, gensym("presentation"), presentation);
    deliver();
    move(50, 40);  // reset the lit segment
    move(10, 40);  // left: "Modify"
    ASSERT_TRUE(circlecaption_isvisible(x_->t_caption));
    double cx = presentation ? 300 : 100, cy = presentation ? 200 : 50;
    int32_t sx = 0, sy = 0;
    object_method(v_, gensym("canvastoscreen"), &cx, &cy, &sx, &sy);
    t_rect got{};
    jdesktopui_getrect(circlecaption_window(x_->t_caption), &got);
    // The first 50 is half the box's width of 100, the second half the caption's width of 100, so
    // the two cancel. Below, 80 is the box's height and 3 the gap under it.
    EXPECT_EQ(got.x, sx + 50 - 50);
    EXPECT_EQ(got.y, sy + 80 + 3);
  }
}

}  // namespace
}  // namespace view_test
