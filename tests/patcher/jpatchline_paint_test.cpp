// Cord painting into images through a view's context: plain cords with their
// outline, the dashed signal, matrix and texture cords, the selection
// highlight, and the choice of paint method.
#include <juce_graphics/juce_graphics.h>

#include "graphics/jgraphics_juce.h"
#include "jpatchline_fixture.h"
#include "graphics/patcherview_services.h"

namespace {

using namespace cord_test;

juce::Colour juce_of(double r, double g, double b, double a = 1) { return juce_color_from_doubles(r, g, b, a); }

bool near(juce::Colour a, juce::Colour b, int tol = 6) {
  return std::abs(a.getRed() - b.getRed()) <= tol && std::abs(a.getGreen() - b.getGreen()) <= tol &&
         std::abs(a.getBlue() - b.getBlue()) <= tol && std::abs(a.getAlpha() - b.getAlpha()) <= tol;
}

class CordPaint : public CordTest {
 protected:
  void SetUp() override {
    CordTest::SetUp();
    view_ = (t_object *)object_alloc(recorder_view_class());
  }
  void TearDown() override {
    object_free(view_);
    CordTest::TearDown();
  }

  static t_class *recorder_view_class() {
    static t_class *c = class_new("cordpaint_view", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    return c;
  }

  // A vertical cord from (top box) to (bottom box), straight.
  t_jpatchline *vertical(const char *outlettype = nullptr) {
    char text[160];
    snprintf(text, sizeof text, "@id top @patching_rect 40 20 60 22%s%s", outlettype ? " @test_outlettype " : "",
             outlettype ? outlettype : "");
    t_jbox *a = box(text);
    t_jbox *b = box("@id bottom @patching_rect 40 160 60 22");
    return cord(a, 0, b, 0);
  }

  juce::Image paint(t_jpatchline *x, t_qor_int selected) {
    juce::Image image(juce::Image::ARGB, 200, 200, true);
    t_jsurface *s = jgraphics_image_surface_create_from_juce_image(image);
    t_jgraphics *g = jgraphics_create(s);
    patcherview_set_jgraphics(view_, g);
    object_method(x, gensym("paint"), view_, (void *)(intptr_t)selected, nullptr);
    patcherview_set_jgraphics(view_, nullptr);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    return image;
  }

  t_object *view_ = nullptr;
};

TEST_F(CordPaint, PlainCordIsFilledInItsColourWithAContrastingOutline) {
  t_jpatchline *x = vertical();
  ASSERT_TRUE(x);
  const t_pt S = start_of(x);
  const int cx = (int)trunc(S.x), my = 90;
  juce::Image im = paint(x, 0);
  const juce::Colour c = juce_of(0.8, 0.8, 0.8, 0.9);  // the patcher's default cord colour
  EXPECT_TRUE(near(im.getPixelAt(cx, my), c)) << im.getPixelAt(cx, my).toString();
  // The shape is 2 wide; its edges carry the darker contrasting outline.
  const juce::Colour edge = im.getPixelAt(cx - 1, my);
  EXPECT_LT(edge.getRed(), c.getRed() - 20) << edge.toString();
  EXPECT_EQ(im.getPixelAt(cx - 4, my).getAlpha(), 0);
  EXPECT_EQ(im.getPixelAt(cx + 4, my).getAlpha(), 0);
}

TEST_F(CordPaint, SelectionHighlightUnlessTheCordIsBeingEdited) {
  t_jpatchline *x = vertical();
  const int cx = (int)trunc(start_of(x).x), my = 90;
  const juce::Colour plain = paint(x, 0).getPixelAt(cx, my);
  juce::Image selected = paint(x, 1);
  const juce::Colour hi = selected.getPixelAt(cx, my);
  EXPECT_GT(hi.getBlue() - hi.getRed(), 40) << hi.toString();
  EXPECT_GT(selected.getPixelAt(cx - 2, my).getAlpha(), 0);  // 5 wide
  object_attr_setlong(x, gensym("editactive"), 1);
  EXPECT_EQ(paint(x, 1).getPixelAt(cx, my), plain);
}

// Rows along the cord from its start: which of two colours each is nearer.
std::string dash_rows(const juce::Image &im, int cx, int y0, int n, juce::Colour a, juce::Colour b) {
  std::string rows;
  for (int y = y0; y < y0 + n; ++y) {
    const juce::Colour p = im.getPixelAt(cx, y);
    auto d = [&](juce::Colour q) {
      return std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
             std::abs(p.getBlue() - q.getBlue());
    };
    rows += near(p, a, 12) ? 'a' : near(p, b, 12) ? 'b' : d(a) < d(b) ? 'x' : 'y';
  }
  return rows;
}

TEST_F(CordPaint, SignalCordsAreTwoOnFourOffDashesOverTheSolidLine) {
  t_jpatchline *x = vertical("signal");
  ASSERT_TRUE(x->l_paintmethod);
  const t_pt S = start_of(x);
  const int cx = (int)trunc(S.x), y0 = (int)trunc(S.y);
  const t_jrgba c = {0.854, 1., 0.514, 1.};
  const juce::Colour solid = juce_color_from_jrgba(&c), dashes = solid.contrasting(0.75f);
  juce::Image im = paint(x, 0);
  // From the start at y0 + 0.5: a dash pixel, a half pixel, three solid
  // pixels and a half pixel, again and again.
  const std::string rows = dash_rows(im, cx, y0 + 6, 24, dashes, solid);
  for (int period = 0; period < 4; ++period) {
    SCOPED_TRACE(rows);
    EXPECT_EQ(rows[period * 6 + 1], 'a');
    EXPECT_EQ(rows.substr(period * 6 + 3, 3), "bbb");
  }
}

TEST_F(CordPaint, DefaultPaintMethodOfACordWithoutType) {
  t_jpatchline *x = vertical();
  EXPECT_EQ(x->l_paintmethod, nullptr);
  object_attr_setsym(x, gensym("defpaintmethod"), gensym("signal"));
  EXPECT_EQ(x->l_paintmethod, (void *)jpatchline_paint_signal);
  object_attr_setsym(x, gensym("defpaintmethod"), gensym("nothing_registered"));
  EXPECT_EQ(x->l_paintmethod, nullptr);
  t_jpatchline *typed = vertical("int");  // a type without a paint method paints plain
  EXPECT_EQ(typed->l_paintmethod, nullptr);
}

TEST_F(CordPaint, MatrixAndTextureCordsTheirColoursAndDashes) {
  p_->p_default_matrixplcolor = {1, 0, 0, 1};
  p_->p_default_sigplcolor = {1, 0, 0, 1};
  struct {
    const char *type;
    juce::Colour c;
  } cases[] = {{"vyx_matrix", juce::Colour(0xffff0000)},
               {"vyx_gl_texture", juce::Colour((juce::uint8)142, 198, 243, (juce::uint8)255)}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.type);
    t_jpatchline *x = vertical(k.type);
    const t_pt S = start_of(x);
    juce::Image im = paint(x, 0);
    // Four on, two off: dashes of c over a solid line of its contrast.
    const std::string rows = dash_rows(im, (int)trunc(S.x), (int)trunc(S.y) + 6, 12, k.c, k.c.contrasting(0.75f));
    EXPECT_EQ(rows.substr(1, 3), "aaa") << rows;
    EXPECT_EQ(rows[5], 'b') << rows;
    object_free(x);
    object_free(jpatcher_getboxfromid(&p_->p_ob, gensym("top")));
    object_free(jpatcher_getboxfromid(&p_->p_ob, gensym("bottom")));
  }
}

int s_custom_calls = 0;
void custom_paint(t_jpatchline *, t_object *, t_qor_int, void *) { s_custom_calls++; }

TEST_F(CordPaint, RegisteredMethodsReplaceAndNoContextPaintsNothing) {
  s_custom_calls = 0;
  jpatchline_addpaintmethod(gensym("cordpaint_custom"), custom_paint, 1, 1);
  t_jpatchline *x = vertical("cordpaint_custom");
  paint(x, 1);
  EXPECT_EQ(s_custom_calls, 1);
  object_method(x, gensym("paint"), view_, (void *)1, nullptr);  // the view holds no context
  EXPECT_EQ(s_custom_calls, 1);
}

}  // namespace
