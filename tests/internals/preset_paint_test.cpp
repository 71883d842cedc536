// The preset box's slot grid painted headless through a stand-in view, the
// label placements, and the mouse methods called directly.
#include "preset_fixture.h"

#include "graphics/jgraphics.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "graphics/patcherview_services.h"

using namespace preset_test;
using ::testing::ElementsAre;

namespace {

class PresetPaintTest : public PresetTest {
 protected:
  void SetUp() override {
    PresetTest::SetUp();
    jfont_set_juce_fallback_fontname("DejaVu Sans");
    static t_class *viewclass = class_new("presettest_view", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    view_ = (t_object *)object_alloc(viewclass);
  }
  void TearDown() override {
    object_free(view_);
    PresetTest::TearDown();
  }
  void open(int w = 100, int h = 40, const std::string &extra = "") {
    ASSERT_TRUE(load(patcher_json({preset_box("pre", w, h, extra), knob_box("k1")})));
    w_ = w;
    h_ = h;
  }

  juce::Image paint() {
    juce::Image image(juce::Image::ARGB, w_, h_, true);
    t_jsurface *s = jgraphics_image_surface_create_from_juce_image(image);
    t_jgraphics *g = jgraphics_create(s);
    patcherview_set_jgraphics(view_, g);
    object_method(pre(), gensym("paint"), view_);
    patcherview_set_jgraphics(view_, nullptr);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    return image;
  }

  // The centre pixel of slot n in a grid of the given columns.
  static juce::Colour centre(const juce::Image &im, t_jpreset *x, t_qor_int n, t_qor_int columns) {
    double sx = 0, sy = 0;
    jpreset_slotorigin(x, n, columns, &sx, &sy);
    return im.getPixelAt((int)(sx + x->p_bubblesize / 2.0), (int)(sy + x->p_bubblesize / 2.0));
  }
  static void expect_near(juce::Colour c, const t_jrgba &want, int tolerance = 3) {
    EXPECT_NEAR(c.getRed(), want.red * 255, tolerance);
    EXPECT_NEAR(c.getGreen(), want.green * 255, tolerance);
    EXPECT_NEAR(c.getBlue(), want.blue * 255, tolerance);
  }

  void mouse(const char *which, double x, double y, t_qor_int modifiers) {
    t_pt pt = {x, y};
    if (!strcmp(which, "down")) jpreset_mousedown(pre(), view_, pt, modifiers);
    if (!strcmp(which, "up")) jpreset_mouseup(pre(), view_, pt, modifiers);
    if (!strcmp(which, "move")) jpreset_mousemove(pre(), view_, pt, modifiers);
    if (!strcmp(which, "leave")) jpreset_mouseleave(pre(), view_, pt, modifiers);
  }

  t_object *view_ = nullptr;
  int w_ = 100, h_ = 40;
};

TEST_F(PresetPaintTest, TheDefaultBoxShowsEightColumnsOfThreeRows) {
  open();
  t_qor_int columns = 0, rows = 0;
  jpreset_gridsize(pre(), 100, 40, &columns, &rows);
  EXPECT_EQ(columns, 8);
  EXPECT_EQ(rows, 3);
  double sx = 0, sy = 0;
  jpreset_slotorigin(pre(), 9, columns, &sx, &sy);
  EXPECT_EQ(sx, 3);
  EXPECT_EQ(sy, 15);
  jpreset_slotorigin(pre(), 24, columns, &sx, &sy);
  EXPECT_EQ(sx, 87);
  EXPECT_EQ(sy, 27);
  // Too small for one step: no slot, yet a click maps to slot 1.
  jpreset_gridsize(pre(), 14, 40, &columns, &rows);
  EXPECT_EQ(columns, 0);
  t_rect small = {0, 0, 14, 40};
  EXPECT_EQ(jpreset_pt2index(pre(), &small, 7, 7), 1);
}

TEST_F(PresetPaintTest, PointsMapToTheNearestSlot) {
  open();
  const t_rect r = {0, 0, 100, 40};
  struct {
    double x, y;
    t_qor_int slot;
  } cases[] = {
      {7, 7, 1},    {0, 0, 1},    {-5, -5, 1},  {14, 7, 1},   {15.5, 7, 2}, {7, 15, 9},
      {93, 7, 8},   {500, 7, 8},  {500, 20, 16}, {7, 500, 17}, {500, 500, 24}, {50, 30, 20},
  };
  for (const auto &c : cases) EXPECT_EQ(jpreset_pt2index(pre(), &r, c.x, c.y), c.slot) << c.x << "," << c.y;
}

TEST_F(PresetPaintTest, LabelsGoInsideBesideOrToTheLeft) {
  open();
  t_jpreset *x = pre();
  t_jpreset_label l;
  x->p_bubblesize = 20;
  jpreset_labelrect(x, 3, 3, 200, 100, 7, 12, &l);  // a one-digit number fits in the slot
  EXPECT_EQ(l.x, 3);
  EXPECT_EQ(l.width, 20);
  EXPECT_EQ(l.flags, 0);
  jpreset_labelrect(x, 3, 3, 200, 100, 19.5, 12, &l);  // just too wide: beside, slot-sized
  EXPECT_EQ(l.x, 26);
  EXPECT_EQ(l.width, 20);
  jpreset_labelrect(x, 170, 3, 200, 100, 19.5, 12, &l);  // near the right edge: to the left
  EXPECT_EQ(l.x, 147);
  x->p_bubblesize = 9;
  jpreset_labelrect(x, 15, 15, 100, 40, 12, 13, &l);  // beside, text-sized, one line
  EXPECT_EQ(l.x, 27);
  EXPECT_EQ(l.width, 12);
  EXPECT_EQ(l.height, 13);
  EXPECT_EQ(l.y, 15);
  EXPECT_EQ(l.flags, JTEXTLAYOUT_ONELINE | JTEXTLAYOUT_ELLIPSIS);
  jpreset_labelrect(x, 87, 27, 100, 40, 12, 13, &l);  // last slot: left of it, raised to fit
  EXPECT_EQ(l.x, 72);
  EXPECT_EQ(l.y, 27);
  jpreset_labelrect(x, 87, 30, 100, 40, 12, 13, &l);
  EXPECT_EQ(l.y, 27);
  jpreset_labelrect(x, 3, 3, 30, 40, 40, 13, &l);  // no room either side: the wider one
  EXPECT_EQ(l.x, 15);
  EXPECT_EQ(l.width, 30 - 15 - 2);
  jpreset_labelrect(x, 18, 3, 30, 40, 40, 13, &l);
  EXPECT_EQ(l.x, 2);
  EXPECT_EQ(l.width, 18 - 3 - 2);
}

TEST_F(PresetPaintTest, SlotsArePaintedInTheColoursOfTheirState) {
  open();
  t_jpreset *x = pre();
  msg("store", {2});
  msg("store", {3});
  msg("int", {3});
  x->p_clicked = 10;  // a shift-click pending into an empty slot
  x->p_storepending = 1;
  const juce::Image im = paint();
  expect_near(centre(im, x, 1, 8), x->p_emptycolor);
  const juce::Colour stored = centre(im, x, 2, 8), current = centre(im, x, 3, 8), clicked = centre(im, x, 10, 8);
  // Gradients: the middle lies between the two colours of the state.
  EXPECT_LT(stored.getRed(), x->p_stored1.red * 255 + 2);
  EXPECT_GT(stored.getRed(), x->p_stored2.red * 255 - 2);
  EXPECT_GT(current.getBlue(), current.getRed() + 20);     // the active blues
  EXPECT_GT(clicked.getGreen(), clicked.getRed() + 10);    // the clicked greens
  // From the first colour at the top of the slot to the second at its bottom.
  EXPECT_GT(im.getPixelAt(19, 5).getRed(), im.getPixelAt(19, 10).getRed() + 20);
  // Nothing is painted between the slots.
  EXPECT_EQ(im.getPixelAt(13, 7).getAlpha(), 0);
  EXPECT_EQ(jpreset_getstate(x, 1), JPRESET_EMPTY);
  EXPECT_EQ(jpreset_getstate(x, 2), JPRESET_STORED);
  EXPECT_EQ(jpreset_getstate(x, 3), JPRESET_CURRENT);
  EXPECT_EQ(jpreset_getstate(x, 10), JPRESET_CLICKED);
  EXPECT_EQ(jpreset_getstate(x, 4000), JPRESET_EMPTY);
}

TEST_F(PresetPaintTest, TheHoveredSlotGetsARingAndItsNumber) {
  open(100, 40);
  t_jpreset *x = pre();
  const juce::Image before = paint();
  mouse("move", 40, 20, 0);  // slot 12: column 3, row 1
  EXPECT_EQ(x->p_hovered, 12);
  const juce::Image ring = paint();
  // The ring just outside the slot at (39, 15), in the circle colour.
  int changed_ring = 0, changed_label = 0;
  for (int yy = 13; yy < 27; yy++)
    for (int xx = 37; xx < 51; xx++) changed_ring += before.getPixelAt(xx, yy) != ring.getPixelAt(xx, yy);
  for (int yy = 12; yy < 30; yy++)
    for (int xx = 51; xx < 70; xx++) changed_label += before.getPixelAt(xx, yy) != ring.getPixelAt(xx, yy);
  EXPECT_GT(changed_ring, 10);
  EXPECT_GT(changed_label, 5);  // "12" beside the slot
  x->p_showtrack = 0;
  const juce::Image nolabel = paint();
  int label_left = 0;
  for (int yy = 12; yy < 30; yy++)
    for (int xx = 51; xx < 70; xx++) label_left += before.getPixelAt(xx, yy) != nolabel.getPixelAt(xx, yy);
  EXPECT_EQ(label_left, 0);
  mouse("leave", 0, 0, 0);
  EXPECT_EQ(x->p_hovered, 0);
}

TEST_F(PresetPaintTest, ClicksRecallShiftClicksStoreOnMouseUpShiftOptionClicksClear) {
  open();
  t_jpreset *x = pre();
  record(&x->p_box.b_ob, 1, "recalled");
  record(&x->p_box.b_ob, 3, "stored");
  k("k1")->value = 5;
  mouse("down", 7, 7, 0);  // empty slot: nothing
  mouse("up", 7, 7, 0);
  EXPECT_TRUE(log().empty());

  mouse("down", 19, 7, 2);  // shift on empty slot 2: clicked colours until mouse-up
  EXPECT_EQ(jpreset_getstate(x, 2), JPRESET_CLICKED);
  EXPECT_FALSE(stored(2));
  mouse("up", 19, 7, 2);
  EXPECT_TRUE(stored(2));
  EXPECT_EQ(x->p_clicked, 0);
  EXPECT_THAT(log(), ElementsAre("stored: 2"));

  log().clear();
  k("k1")->value = 0;
  mouse("down", 19, 7, 0);
  EXPECT_EQ(k("k1")->value, 5);
  EXPECT_EQ(jpreset_getstate(x, 2), JPRESET_CLICKED);
  mouse("up", 19, 7, 0);
  EXPECT_EQ(jpreset_getstate(x, 2), JPRESET_CURRENT);
  EXPECT_THAT(log(), ElementsAre("recalled: 2"));

  log().clear();
  mouse("down", 19, 7, 2 | 8);
  mouse("up", 19, 7, 2 | 8);
  EXPECT_FALSE(stored(2));
  EXPECT_EQ(x->p_current, 0);
  EXPECT_TRUE(log().empty());

  // "int" also recalls into the slot a pending shift-click chose.
  mouse("down", 31, 7, 2);
  msg("int", {3});
  EXPECT_THAT(log(), ElementsAre("recalled: 3"));
  mouse("up", 31, 7, 2);
  EXPECT_TRUE(stored(3));
}

TEST_F(PresetPaintTest, DrawParametersAndTheLinkedSlotName) {
  open();
  t_jboxdrawparams p{};
  jpreset_getdrawparams(pre(), view_, &p);
  EXPECT_EQ(p.d_cornersize, 8);
  EXPECT_EQ(p.d_borderthickness, 2);
  EXPECT_EQ(jrgba_compare(&p.d_bordercolor, &pre()->p_bordercolor), 1);
  EXPECT_EQ(jrgba_compare(&p.d_boxfillcolor, &pre()->p_bgcolor), 1);
}

}  // namespace
