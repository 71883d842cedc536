// The qd front end drawing into image surfaces, and its state and
// rectangle helpers.
#include <math.h>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/qd.h"
#include "graphics_fixture.h"
#include "kernel_fixture.h"

namespace {

using graphics_test::draw_api;

int alpha_at(const juce::Image &im, int x, int y) { return im.getPixelAt(x, y).getAlpha(); }

// Sum of alpha over the pixels of a rectangle of the image.
double alpha_in(const juce::Image &im, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += alpha_at(im, x, y);
  return sum;
}

// Runs a scene on a fresh qd state bound to the image's context and returns the image. The
// foreground is set to black first, so the tests can read coverage from alpha alone. The state is
// freed inside the callback, while its context is still there. A failed ASSERT leaves only the
// callback, so the caller still gets an image, just without the scene.
template <typename F>
juce::Image draw_qd(int w, int h, F scene) {
  return draw_api(w, h, 1, [&](t_jgraphics *g) {
    t_qd *q = qd_new(g);
    ASSERT_TRUE(q);
    qd_Black(q);
    scene(q);
    object_free(q);
  });
}

// The pen hangs below and to the right of the coordinates. For a pen of 2 the stroke's centre line
// runs from (1, 1) to (11, 1), and the square caps add 1 at each end, which covers x from 0 to 12
// and y from 0 to 2. The pen location is still reported without that offset.
TEST(QdDraw, HorizontalLineWithPenTwoHasSquareCapsOffsetByHalfThePen) {
  juce::Image im = draw_qd(20, 6, [](t_qd *q) {
    qd_PenSize(q, 2, 2);
    qd_MoveTo(q, 0, 0);
    qd_LineTo(q, 10, 0);
    double x, y;
    qd_GetPenLoc(q, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);
  });
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 20; ++x) {
      // Pixel 11 spans 11 to 12 and is the last one covered. The exact 0 or 255 also shows that no
      // edge is antialiased.
      const bool inside = x <= 11 && y <= 1;
      EXPECT_EQ(alpha_at(im, x, y), inside ? 255 : 0) << x << "," << y;
    }
}

TEST(QdDraw, SlantedLinesGetRoundCaps) {
  draw_qd(20, 20, [](t_qd *q) {
    qd_LineSegment(q, 0, 0, 10, 10);
    // The cap stays set on the context after the segment is drawn, so it can be read back here.
    // The vertical segment below must switch it back to square.
    EXPECT_EQ(jgraphics_get_line_cap(q->q_g), JGRAPHICS_LINECAP_ROUND);
    qd_LineSegment(q, 0, 0, 0, 10);
    EXPECT_EQ(jgraphics_get_line_cap(q->q_g), JGRAPHICS_LINECAP_SQUARE);
  });
}

TEST(QdDraw, FrameArcFromZeroOverNinetyDegreesIsTheFirstQuarter) {
  juce::Image im = draw_qd(40, 40, [](t_qd *q) {
    t_legacy_rect r;
    // qd_SetRect takes left, top, right, bottom, while a braced t_legacy_rect is top, left,
    // bottom, right. The two orders only look alike here because the rectangle is a square at the
    // origin.
    qd_SetRect(&r, 0, 0, 40, 40);
    qd_FrameArc(q, &r, 0, 90);
  });
  EXPECT_GT(alpha_in(im, 21, 0, 40, 19), 255 * 10);  // top right
  EXPECT_EQ(alpha_in(im, 0, 0, 19, 40), 0);          // left half
  EXPECT_EQ(alpha_in(im, 0, 22, 40, 40), 0);         // bottom half
  // The arc's ends lie on the centre lines x = 20 and y = 20, between two pixels, so coverage in
  // either neighbour is accepted.
  EXPECT_GT(alpha_at(im, 20, 0) + alpha_at(im, 19, 0), 0);  // starts at 12 o'clock
  EXPECT_GT(alpha_at(im, 39, 20) + alpha_at(im, 39, 19), 0);  // ends at 3 o'clock
}

TEST(QdDraw, PaintArcAndFramePieMakeTheWedge) {
  juce::Image painted = draw_qd(40, 40, [](t_qd *q) {
    t_legacy_rect r = {0, 0, 40, 40};
    qd_PaintArc(q, &r, 90, 90);  // 3 o'clock to 6 o'clock
  });
  // The region holds 12 * 12 = 144 pixels inside the quarter disc, so more than 100 full ones
  // means the wedge is filled and not just outlined.
  EXPECT_GT(alpha_in(painted, 22, 22, 34, 34), 255 * 100);
  EXPECT_EQ(alpha_in(painted, 0, 0, 40, 18), 0);
  EXPECT_EQ(alpha_in(painted, 0, 0, 18, 40), 0);
}

// One recording can be open at a time, and only the matching close call ends it. Closing hands the
// path to the caller, who frees it with qd_KillPoly; it outlives the state that recorded it and
// can be painted through another one.
TEST(QdDraw, RecordingAddsToThePathInsteadOfDrawing) {
  t_jpath *poly = nullptr;
  juce::Image im = draw_qd(20, 20, [&](t_qd *q) {
    qd_OpenPoly(q);
    qd_OpenRgn(q);  // a recording is under way: nothing
    EXPECT_EQ(q->q_recording, QD_RECORDING_POLYGON);
    qd_MoveTo(q, 2, 2);
    qd_LineTo(q, 18, 2);
    // qd_Line is relative to the pen, so this goes from (18, 2) to (18, 18). Painting closes the
    // shape along the diagonal back to (2, 2).
    qd_Line(q, 0, 16);
    EXPECT_EQ(qd_CloseRgn(q), nullptr);  // the other kind
    EXPECT_EQ(q->q_recording, QD_RECORDING_POLYGON);
    // A nonzero value is planted so that the check after closing proves the flag was reset.
    q->q_keptflag = 7;
    poly = qd_ClosePoly(q);
    EXPECT_EQ(q->q_keptflag, 0);
    EXPECT_EQ(q->q_recording, QD_RECORDING_NONE);
    EXPECT_EQ(qd_ClosePoly(q), nullptr);
  });
  ASSERT_TRUE(poly);
  EXPECT_EQ(graphics_test::painted_pixels(im), 0);
  juce::Image filled = draw_qd(20, 20, [&](t_qd *q) { qd_PaintPoly(q, poly); });
  EXPECT_EQ(alpha_at(filled, 16, 4), 255);  // inside the triangle
  EXPECT_EQ(alpha_at(filled, 4, 16), 0);
  qd_KillPoly(nullptr, poly);
}

TEST(QdDraw, EraseFillsWithTheBackgroundAndLeavesTheForegroundAsSource) {
  juce::Image im = draw_qd(10, 10, [](t_qd *q) {
    const t_legacy_rgb red = {65535, 0, 0}, blue = {0, 0, 65535};
    qd_RGBForeColor(q, &red);
    qd_RGBBackColor(q, &blue);
    // In top, left, bottom, right order this is the left half, 5 wide and 10 high. The t_rect
    // below is x, y, width, height, so it is the lower half, 10 wide and 5 high.
    t_legacy_rect r = {0, 0, 10, 5};
    qd_EraseRect(q, &r);
    t_rect rest = {0, 5, 10, 5};
    qd_PaintTRect(q, &rest);
  });
  EXPECT_EQ(im.getPixelAt(2, 2), juce::Colour(0xff0000ff));
  // Pixel (2, 7) lies in both rectangles: it was erased to blue and then painted red. This shows
  // that erasing did not leave the background colour as the drawing source.
  EXPECT_EQ(im.getPixelAt(2, 7), juce::Colour(0xffff0000));
}

// With a pen of 4 a stroke centred on the edge would spill 2 pixels outside. The four border
// strips must stay empty for all three shapes, while the edge pixel (5, 15) is opaque and the
// middle is untouched.
TEST(QdDraw, FramedShapesStayInsideTheRectangle) {
  juce::Image im = draw_qd(30, 30, [](t_qd *q) {
    qd_PenSize(q, 4, 4);
    t_legacy_rect r = {5, 5, 25, 25};
    qd_FrameOval(q, &r);
    qd_FrameRoundRect(q, &r, 6, 6);
    qd_FrameRect(q, &r);
  });
  EXPECT_EQ(alpha_in(im, 0, 0, 30, 5) + alpha_in(im, 0, 25, 30, 30), 0);
  EXPECT_EQ(alpha_in(im, 0, 0, 5, 30) + alpha_in(im, 25, 0, 30, 30), 0);
  EXPECT_EQ(alpha_at(im, 5, 15), 255);
  EXPECT_EQ(alpha_at(im, 15, 15), 0);
}

TEST(QdDraw, PixelsThroughTheSixteenBitColours) {
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 4, 4);
  // These components survive 8-bit storage exactly because they are multiples of 257: 65535 = 255
  // * 257 and 32896 = 128 * 257.
  const t_legacy_rgb c = {65535, 32896, 0};
  qd_SetCPixel(s, 1, 2, &c);
  t_legacy_rgb out = {1, 1, 1};
  qd_GetCPixel(s, 1.9, 2.9, &out);  // truncated to 1, 2
  EXPECT_EQ(out.red, 65535);
  EXPECT_EQ(out.green, 32896);  // 128 / 255 as 16 bits
  EXPECT_EQ(out.blue, 0);
  jgraphics_surface_destroy(s);
}

TEST(QdState, NewStateAndInitialize) {
  t_qd *q = qd_new(nullptr);
  ASSERT_TRUE(q);
  double w, h;
  qd_GetPenSize(q, &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  t_jrgba c;
  qd_GetForeJColor(q, &c);
  EXPECT_EQ(c.alpha, 1);
  qd_GetOpJColor(q, &c);
  EXPECT_EQ(c.alpha, 0);
  EXPECT_EQ(object_classname(q), gensym("qd"));

  const t_jrgba op = {0.5, 0.5, 0.5, 0.25};
  qd_SetOpJColor(q, &op);
  qd_PenSize(q, 3, 4);
  q->q_kept16[1] = 9;
  q->q_recording = QD_RECORDING_REGION;
  t_jgraphics *g = jgraphics_create(nullptr);
  // Initializing rebinds the state to g and resets the pen and recording, but not everything:
  // q_kept16 survives, and the operation colour loses its red while keeping its alpha of 0.25.
  EXPECT_EQ(qd_initialize(q, g), q);
  EXPECT_EQ(q->q_g, g);
  EXPECT_EQ(q->q_penwidth, 1);
  EXPECT_EQ(q->q_recording, QD_RECORDING_NONE);
  EXPECT_EQ(q->q_kept16[1], 9);
  qd_GetOpJColor(q, &c);
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(c.alpha, 0.25);

  t_qd *copy = qd_new(nullptr);
  q->q_keptflag = 5;
  qd_PenSize(q, 7, 8);
  // Copying takes the pen and q_kept16 across but leaves out the context and q_keptflag, so the
  // copy is not bound to the source's context.
  qd_copystate(copy, q);
  EXPECT_EQ(copy->q_penwidth, 7);
  EXPECT_EQ(copy->q_kept16[1], 9);
  EXPECT_EQ(copy->q_g, nullptr);
  EXPECT_EQ(copy->q_keptflag, 0);
  object_free(copy);
  object_free(q);
  jgraphics_destroy(g);
}

TEST(QdState, SixteenBitColours) {
  const t_legacy_rgb white = {65535, 65535, 65535};
  t_jrgba j;
  qd_RGBColorToJRGBA(&white, &j);
  EXPECT_EQ(j.alpha, 1);
  t_legacy_rgb back = {0, 0, 0};
  qd_JRGBAToRGBColor(&j, &back);
  EXPECT_EQ(back.red, 65535);
  EXPECT_EQ(back.green, 65535);
  EXPECT_EQ(back.blue, 65535);
  // Conversion to 16 bits rounds by adding one half and clamps, so 1.5 ends at 65535 instead of
  // wrapping around.
  const t_jrgba half = {0.5, 0, 1.5, 1};
  qd_JRGBAToRGBColor(&half, &back);
  EXPECT_EQ(back.red, 32768);  // 32767.5 + 0.5
  EXPECT_EQ(back.blue, 65535);  // beyond 1: the largest value
  EXPECT_DOUBLE_EQ(1.0 / 65535, 1.5259021896696422e-05);

  t_qd *q = qd_new(nullptr);
  qd_BoxcolorIndexForeColor(q, 99);  // out of range: entry 1 (white)
  qd_GetForeColor(q, &back);
  EXPECT_EQ(back.red, 65535);
  qd_White(q);
  qd_Black(q);
  qd_GetForeColor(q, &back);
  EXPECT_EQ(back.red, 0);
  object_free(q);
}

TEST(QdGeometry, PointsInRectanglesCountTheirEdges) {
  // Both edges count as inside, so top 10 to bottom 30 accepts 21 values of v. The points below
  // give v before h.
  const t_legacy_rect r = {10, 20, 30, 40};  // top, left, bottom, right
  const struct {
    short v, h;
    t_qor_int in;
  } cases[] = {{10, 20, 1}, {30, 40, 1}, {20, 40, 1}, {30, 30, 1}, {9, 30, 0}, {31, 30, 0}, {20, 41, 0}, {20, 19, 0}};
  for (const auto &c : cases) EXPECT_EQ(qd_PtInRect(t_legacy_point{c.v, c.h}, &r), c.in) << c.v << "," << c.h;
  const t_rect t = {0, 0, 10, 5};
  EXPECT_EQ(qd_TPtInTRect(10, 5, &t), 1);
  EXPECT_EQ(qd_TPtInTRect(10.01, 5, &t), 0);
}

TEST(QdGeometry, RectangleConversionsTruncateTowardZero) {
  t_legacy_rect r;
  // Each edge is truncated after it is computed. The right edge is -0.5 + 1 = 0.5, which gives 0,
  // so the width collapses to nothing; the bottom is 1.7 + 2 = 3.7, which gives 3.
  const t_rect t = {-0.5, 1.7, 1, 2};
  qd_TRectToRect(&t, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.bottom, 3);
  // The Zero variant drops the position and keeps only the size, 1 by 2.
  qd_TRectToRectZero(&t, &r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1);
  EXPECT_EQ(r.bottom, 2);
  t_rect back;
  qd_SetRect(&r, 1, 2, 11, 22);
  qd_RectToTRect(&r, &back);
  EXPECT_EQ(back.x, 1);
  EXPECT_EQ(back.y, 2);
  EXPECT_EQ(back.width, 10);
  EXPECT_EQ(back.height, 20);
  // Insetting moves left 1 to 2, top 2 to 4, right 11 to 10 and bottom 22 to 20. The offset then
  // adds 10 across and 100 down.
  qd_InsetRect(&r, 1, 2);
  qd_OffsetRect(&r, 10, 100);
  const t_legacy_rect want = {104, 12, 120, 20};
  EXPECT_TRUE(qd_EqualRect(&r, &want));
  // The arguments are edges, not a size: 1, 2, 5, 10 gives a width of 4 and a height of 8. The
  // inset takes 2 off each.
  qd_SetTRect(&back, 1, 2, 5, 10);
  qd_InsetTRect(&back, 1, 1);
  qd_OffsetTRect(&back, 0.5, 0);
  const t_rect wantt = {2.5, 3, 2, 6};
  EXPECT_TRUE(qd_EqualTRect(&back, &wantt));
  t_legacy_point p;
  // Points round to the nearest integer, unlike rectangles: 2.5 gives 3, where truncation would
  // give 2.
  qd_TPtToPoint(2.5, 3.49, &p);
  EXPECT_EQ(p.h, 3);
  EXPECT_EQ(p.v, 3);
  double px, py;
  qd_PointToTPt(p, &px, &py);
  EXPECT_EQ(px, 3);
  // Passed by value a point is one word, v in the low half.
  static_assert(sizeof(t_legacy_point) == 4);
}

}  // namespace
