// The scaling tools: toggling, the clear-space pick, and drags that scale
// positions, sizes, fonts and cord corners in one undoable step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "patcher/clue.h"
#include "patcher/controller.h"
#include "settings/preferences.h"
#include "patcherview/boxscaling.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// A text box with one inlet and one outlet, whose font follows its rectangle.
cord_test::cordbox *fontbox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (cord_test::cordbox *)object_alloc(class_findbyname(gensym("box"), s));
  // A failed allocation returns null before the box part is set up.
  if (!x) return nullptr;
  jbox_new(&x->b, QOR_BOX_FIRSTINLET | QOR_BOX_TEXTFIELD, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  outlet_new(x, nullptr);
  jbox_ready(&x->b);
  return x;
}

void fontbox_class() {
  // Registered on the first call and kept for the rest of the run, so later boxes reuse the class.
  static t_class *c = [] {
    t_class *k = class_new("scaletest_box", M(fontbox_new), M(cord_test::cordbox_free), sizeof(cord_test::cordbox),
                           nullptr, A_GIMME, 0);
    jbox_initclass(k, QOR_BOX_TEXTFIELD);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
}

// Two boxes sit in a row, a from x 100 to 150 and b from 200 to 250, so a tool over both has a
// frame that starts at 100 and is 150 wide. Tests select boxes, open a tool from a menu command,
// drag it by frame points through tool_event and drag, and read the rectangles back.
class Scaling : public ViewTest {
 protected:
  t_jbox *font_box(const char *attrs) {
    fontbox_class();
    t_dictionary *d = dictionary_fromtext(attrs);
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    t_jbox *b = (t_jbox *)object_new_typed(gensym("box"), gensym("scaletest_box"), 2, a);
    // The dictionary is freed after the box has been built from it.
    object_free(d);
    return b;
  }
  void SetUp() override {
    ViewTest::SetUp();
    a_ = font_box("@id a @patching_rect 100 100 50 20 @fontsize 12");
    b_ = font_box("@id b @patching_rect 200 100 50 20 @fontsize 12");
    v_ = make_unlocked_view();
  }
  void TearDown() override {
    // The view goes first, while the boxes and the patcher it shows still exist.
    object_free(v_);
    ViewTest::TearDown();
  }
  PatcherComponent &s() { return surface(v_); }
  void select(std::vector<t_jbox *> boxes) {
    // A change of selection closes an open scaling tool, so select comes before the menu command
    // that opens one.
    s().boxSelection.deselectAll();
    for (t_jbox *b : boxes) s().boxSelection.addToSelection(s().boxComponentFromBox(&b->b_ob));
  }
  static t_rect rect(t_jbox *b) {
    t_rect r{};
    jbox_get_patching_rect(&b->b_ob, &r);
    return r;
  }
  // An event on the tool at a frame point, pressed at another frame point.
  juce::MouseEvent tool_event(BoxScalingComponent *t, double fx, double fy, double downx, double downy,
                              juce::ModifierKeys mods = {}) {
    // The component has a margin around the frame. A frame point is shifted by that margin and
    // then multiplied by the zoom, so the drags mean the same in canvas units at other zoom
    // factors.
    const double z = s().getZoomFactor(), m = BoxScalingComponent::kMargin;
    const juce::Point<float> at((float)((fx + m) * z), (float)((fy + m) * z)), down((float)((downx + m) * z), (float)((downy + m) * z));
    // The event counts as a drag when its point differs from the press point, so a press at its
    // own point does not.
    return mouse_event(t, at, mods, down, 1, at != down);
  }
  // Presses area `from` (frame point), drags by (dx, dy) canvas units, releases.
  void drag(BoxScalingComponent *t, double fx, double fy, double dx, double dy, juce::ModifierKeys mods = {}) {
    // Two drag events are sent, at half the way and at the full way. Both are measured from the
    // press, so a tool that added them up would move by 1.5 times the distance and fail the
    // checks.
    t->mouseDown(tool_event(t, fx, fy, fx, fy, mods));
    t->mouseDrag(tool_event(t, fx + dx / 2, fy + dy / 2, fx, fy, mods));
    t->mouseDrag(tool_event(t, fx + dx, fy + dy, fx, fy, mods));
    t->mouseUp(tool_event(t, fx + dx, fy + dy, fx, fy, mods));
  }
  // Drags the middle of the frame's right edge by dx.
  void drag_right_edge(double dx, juce::ModifierKeys mods = {}) {
    BoxScalingComponent *t = s().getScalingOverlay();
    // The frame is copied before the drag, because it changes while the tool is being dragged. A
    // tool must be open here.
    const t_rect f = t->getFrame();
    drag(t, f.width, f.height / 2, dx, 0, mods);
  }
  t_jbox *a_ = nullptr, *b_ = nullptr;
  t_object *v_ = nullptr;
};

TEST_F(Scaling, TheCommandsToggleOneToolAndASelectionChangeRemovesIt) {
  select({a_, b_});
  s().menu_scale();
  EXPECT_TRUE(s().isScaleActive());
  s().menu_scalespace();
  EXPECT_FALSE(s().isScaleActive()) << "another kind replaces it";
  EXPECT_TRUE(s().isScaleSpaceActive());
  s().menu_scalespace();
  EXPECT_EQ(s().getScalingOverlay(), nullptr) << "the same kind closes it";
  s().menu_scale();
  ASSERT_NE(s().getScalingOverlay(), nullptr);
  // The span runs from a's left edge at 100 to b's right edge at 250, which gives the width of
  // 150. The height is read from the box, since a text box lines its text and may set its own.
  const t_rect f = s().getScalingOverlay()->getFrame();
  EXPECT_EQ((std::vector<double>{f.x, f.y, f.width, f.height}), (std::vector<double>{100, 100, 150, rect(a_).height}))
      << "the frame is the span of the boxes";
  select({a_});
  EXPECT_EQ(s().getScalingOverlay(), nullptr);
}

TEST_F(Scaling, GrabAreasFollowTheFrame) {
  select({a_, b_});
  s().menu_scale();
  BoxScalingComponent *t = s().getScalingOverlay();
  ASSERT_NE(t, nullptr);
  struct Case {
    double fx, fy;
    int area;
  };
  // The areas 0 to 7 run clockwise from the top left corner, with corners even and edge middles
  // odd. 8 is the inside, and -1 is a point beyond the handles.
  const Case cases[] = {{0, 0, 0}, {75, 0, 1}, {150, 0, 2}, {150, 10, 3}, {150, 20, 4},
                        {75, 20, 5}, {0, 20, 6}, {0, 10, 7}, {40, 10, 8}, {-20, 10, -1}};
  for (const Case &k : cases) {
    const double m = BoxScalingComponent::kMargin;
    EXPECT_EQ(t->whichSizingRect((int)(k.fx + m), (int)(k.fy + m)), k.area) << k.fx << "," << k.fy;
  }
}

TEST_F(Scaling, DraggingTheRightHandleScalesDistancesSizesAndFonts) {
  const double font = jbox_get_fontsize(&a_->b_ob), height = rect(a_).height;
  select({a_, b_});
  s().menu_scale();
  // The frame grows from 150 to 300, a factor of 2 measured from its fixed left edge. So a stays
  // at 100 with a width of 100, and b goes to (200 - 100) * 2 + 100 = 300.
  drag_right_edge(150);
  const t_rect ra = rect(a_), rb = rect(b_);
  EXPECT_EQ((std::vector<double>{ra.x, ra.y, ra.width}), (std::vector<double>{100, 100, 100}));
  EXPECT_EQ((std::vector<double>{rb.x, rb.y, rb.width}), (std::vector<double>{300, 100, 100}));
  // The text's height follows the width (the text box relines it); the margins stay.
  double top = 0, bottom = 0;
  textfield_get_textmargins(jbox_get_textfield(&a_->b_ob), nullptr, &top, nullptr, &bottom);
  // The margins are taken off first, because they keep their size while the text grows. The result
  // may miss twice the old text height by a tenth, as line heights do not scale exactly.
  const double text = height - top - bottom;
  EXPECT_NEAR(ra.height - top - bottom, 2 * text, 0.1 * 2 * text);
  EXPECT_GT(jbox_get_fontsize(&a_->b_ob), 1.5 * font) << "the font follows the box";
  // The release closes the transaction and empties the list of boxes being scaled, so the next
  // gesture starts afresh.
  EXPECT_FALSE(s().transactionOpen);
  EXPECT_TRUE(s().currentBoxes.empty());

  // A single undo must bring back position, size and font together.
  jpatchercontroller_undo(controller());
  const t_rect ua = rect(a_), ub = rect(b_);
  EXPECT_EQ((std::vector<double>{ua.x, ua.width, ua.height, ub.x}), (std::vector<double>{100, 50, height, 200}))
      << "one undo step";
  EXPECT_EQ(jbox_get_fontsize(&a_->b_ob), font);
}

TEST_F(Scaling, ADragReportsTheFramesSizeInTheClueWindow) {
  const char saved = preferences_getchar("layoutbubbles");
  // The old setting is kept and put back at the end. With layoutbubbles at 0 the report is read
  // from the clue window.
  preferences_setchar("layoutbubbles", 0);
  select({a_, b_});
  s().menu_scale();
  BoxScalingComponent *t = s().getScalingOverlay();
  const t_rect f = t->getFrame();
  t->mouseDown(tool_event(t, f.width, f.height / 2, f.width, f.height / 2));
  t->mouseDrag(tool_event(t, f.width + 75, f.height / 2, f.width, f.height / 2));
  EXPECT_STREQ(jclue_getheading(), "Scale Objects");
  // The frame goes from 150 to 225, hence 150.0%. Only the start of the text is compared.
  EXPECT_EQ(std::string(jclue_gettext()).rfind("width=150.0% height=", 0), 0u)
      << jclue_gettext() << ": the height follows the relined boxes";
  t->mouseUp(tool_event(t, f.width + 75, f.height / 2, f.width, f.height / 2));
  // A press at x 40 is away from the handles and falls in the inside area, so the same tool now
  // moves the boxes.
  t->mouseDown(tool_event(t, 40, f.height / 2, 40, f.height / 2));
  t->mouseDrag(tool_event(t, 52, f.height / 2 + 3, 40, f.height / 2));
  EXPECT_STREQ(jclue_getheading(), "Move Objects");
  // The two bytes are the UTF-8 form of the Greek capital delta.
  EXPECT_STREQ(jclue_gettext(), "\xce\x94x=12 \xce\x94y=3") << "the inside area moves the boxes";
  t->mouseUp(tool_event(t, 52, f.height / 2 + 3, 40, f.height / 2));
  // Scaling by the right edge left a at 100, so the move of 12 puts it at 112.
  EXPECT_EQ(rect(a_).x, 112);
  preferences_setchar("layoutbubbles", saved);
}

TEST_F(Scaling, WithCommandOrTheSpaceToolOnlyDistancesScale) {
  struct Case {
    bool spaceTool;
    juce::ModifierKeys mods;
  };
  for (const Case &k : {Case{false, juce::ModifierKeys::commandModifier}, Case{true, {}}}) {
    select({a_, b_});
    k.spaceTool ? s().menu_scalespace() : s().menu_scale();
    drag_right_edge(150, k.mods);
    // The distance doubles as in a full scale, from 100 to 200 past the frame's left edge, but the
    // widths stay 50.
    EXPECT_EQ(rect(b_).x, 300);
    EXPECT_EQ(rect(b_).width, 50) << (k.spaceTool ? "space tool" : "command");
    EXPECT_EQ(rect(a_).width, 50);
    // The undo puts the boxes back at their starting places, and deleting the tool lets the next
    // round open its own.
    jpatchercontroller_undo(controller());
    s().deleteScalingTool();
  }
}

TEST_F(Scaling, AGrowBothBoxTakesTheFramesHeightScale) {
  a_->b_growboth = 1;
  b_->b_growboth = 1;
  const double height = rect(a_).height;
  select({a_, b_});
  s().menu_scale();
  const t_rect f = s().getScalingOverlay()->getFrame();
  // The width scale is 1 and the height scale is (height + 23) / height. With a frame 20 high that
  // would be 43 / 20 = 2.15.
  drag(s().getScalingOverlay(), f.width, f.height, 0, 23);  // bottom-right corner, the height only
  EXPECT_NEAR(rect(a_).height, height * (f.height + 23) / f.height, 1e-4);
  EXPECT_EQ(rect(a_).width, 50);
}

TEST_F(Scaling, CornersOfCordsBetweenTheBoxesScaleAndOthersStay) {
  // This box is not selected, so the cord that leads to it has one end outside the tool.
  t_jbox *outside = box("@id c @patching_rect 400 300 50 20");
  t_jpatchline *inner = cord(a_, 0, b_, 0), *outer = cord(a_, 0, outside, 0);
  cord_test::set_midpoints(inner, {150, 160, 170, 180, 190, 160});
  cord_test::set_midpoints(outer, {150, 200, 300, 200});
  // The corners are read back before the drag, so the checks compare with what the cords really
  // hold and not with the numbers passed in.
  const std::vector<double> innerBefore = cord_test::midpoints(inner), outerBefore = cord_test::midpoints(outer);
  deliver();
  select({a_, b_});
  s().menu_scale();
  // The tool takes a cord when both its ends are among its boxes, which leaves the inner one.
  ASSERT_EQ(s().getScalingOverlay()->getLines().size(), 1u);
  drag_right_edge(150);
  const std::vector<double> innerAfter = cord_test::midpoints(inner);
  ASSERT_EQ(innerAfter.size(), innerBefore.size());
  // The frame (the span of the boxes and their cords) starts at x 100 and doubles its width.
  for (size_t i = 0; i < innerBefore.size(); i += 2) {
    EXPECT_DOUBLE_EQ(innerAfter[i], (innerBefore[i] - 100) * 2 + 100) << "corner " << i / 2;
    EXPECT_DOUBLE_EQ(innerAfter[i + 1], innerBefore[i + 1]) << "the frame's height did not change";
  }
  EXPECT_EQ(cord_test::midpoints(outer), outerBefore);
  jpatchercontroller_undo(controller());
  EXPECT_EQ(cord_test::midpoints(inner), innerBefore) << "the corners come back with the same undo";
}

TEST_F(Scaling, AClearSpaceToolPushesTheBoxesBelowAndRightOfThePress) {
  t_jbox *low = box("@id low @patching_rect 160 200 50 20");
  deliver();
  int wx = 0, wy = 0;
  s().canvasToWorld(180, 90, wx, wy);
  // The command works from the last press, which is set by hand here in world coordinates.
  s().downPoint = {wx, wy};
  s().menu_clearsomespace();
  BoxScalingComponent *t = s().getScalingOverlay();
  ASSERT_NE(t, nullptr);
  // a reaches 100 + 33 = 133 < 180: left out; b (233) and low (193) are in.
  std::vector<t_object *> picked = t->getBoxes();
  // The order in which the tool gathers its boxes does not matter, so both lists are sorted by
  // address before they are compared.
  std::sort(picked.begin(), picked.end());
  std::vector<t_object *> expected{&b_->b_ob, &low->b_ob};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(picked, expected);
  EXPECT_EQ(s().boxselectcount(), 2);
  EXPECT_EQ(s().getScalingOverlay(), t) << "its own selection does not remove it";
  // Both boxes shift by the same 50, from 200 to 250 and from 160 to 210, although they lie at
  // different distances from the press. This tool pushes and does not scale.
  drag(t, 20, 20, 50, 0);
  EXPECT_EQ(rect(b_).x, 250);
  EXPECT_EQ(rect(low).x, 210);
  EXPECT_EQ(rect(a_).x, 100);
  EXPECT_EQ(t->getFrame().width, 70) << "the frame shows the space that opened";
}

TEST_F(Scaling, AToolOverBoxesWithoutExtentNeverMakesNonFiniteRectangles) {
  // With a width and height of 0 a plain scale factor would divide by zero: 30 / 0 gives infinity
  // and 0 / 0 gives NaN. isfinite rejects both.
  t_jbox *flat = box("@id flat @patching_rect 100 300 0 0");
  deliver();
  select({flat});
  s().menu_scale();
  drag(s().getScalingOverlay(), 0, 0, 30, 30);
  const t_rect r = rect(flat);
  for (double v : {r.x, r.y, r.width, r.height}) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace view_test
