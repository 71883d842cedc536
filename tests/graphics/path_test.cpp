// Paths: building in user coordinates, arcs and rounded rectangles, filling
// and stroking compared with the same scene drawn directly by the toolkit,
// the quick operations and free-standing paths.
#include <math.h>

#include "graphics/jgraphics_private.h"
#include "graphics_fixture.h"

namespace {

using graphics_test::draw_api;
using graphics_test::draw_juce;
using graphics_test::pixels_apart;

// An eight-segment zigzag with a curve.
void zigzag_api(t_jgraphics *g) {
  // These points must match zigzag_juce one for one, since the picture tests compare the two. At
  // scale 2 the furthest coordinates, 55 and 45, become 110 and 90, inside the 120 by 100 image.
  jgraphics_move_to(g, 5, 5);
  jgraphics_line_to(g, 20, 30);
  jgraphics_line_to(g, 35, 5);
  jgraphics_line_to(g, 50, 30);
  jgraphics_curve_to(g, 55, 40, 40, 45, 30, 40);
  jgraphics_line_to(g, 20, 45);
  jgraphics_line_to(g, 10, 40);
  jgraphics_close_path(g);
}

// The path stays in unscaled user coordinates. Each direct drawing adds the scale of 2 itself, as
// draw_api is given it as an argument.
juce::Path zigzag_juce() {
  juce::Path p;
  p.startNewSubPath(5, 5);
  p.lineTo(20, 30);
  p.lineTo(35, 5);
  p.lineTo(50, 30);
  p.cubicTo(55, 40, 40, 45, 30, 40);
  p.lineTo(20, 45);
  p.lineTo(10, 40);
  p.closeSubPath();
  return p;
}

TEST(PathPictures, FillMatchesTheToolkit) {
  // Rule 0 is non-zero winding and rule 1 is even-odd, as the direct side sets it below.
  for (t_qor_int rule : {0, 1}) {
    auto api = draw_api(120, 100, 2, [&](t_jgraphics *g) {
      jgraphics_set_source_rgba(g, 0.2, 0.4, 0.8, 0.9);
      jgraphics_set_fill_rule(g, rule);
      zigzag_api(g);
      // The rectangle overlaps the zigzag. Even-odd leaves the overlap empty while non-zero
      // winding fills it, so mixing up the rules would change the picture.
      jgraphics_rectangle(g, 15, 10, 20, 20);
      jgraphics_fill(g);
    });
    auto direct = draw_juce(120, 100, [&](juce::Graphics &g) {
      juce::Path p = zigzag_juce();
      p.addRectangle(15, 10, 20, 20);
      // The rule is a property of the toolkit's path, so it has to be set before fillPath; on the
      // other side it belongs to the context.
      p.setUsingNonZeroWinding(rule == 0);
      g.addTransform(juce::AffineTransform::scale(2));
      g.setColour(juce_color_from_doubles(0.2, 0.4, 0.8, 0.9));
      g.fillPath(p);
    });
    EXPECT_EQ(pixels_apart(api, direct, 2), 0) << "fill rule " << rule;
  }
}

// Each of the three caps is paired with the join of the same number, then two dash patterns are
// tried. Width and dash lengths are in user units: at scale 2 the 3 unit line is 6 pixels wide and
// a 6, 3 dash is 12 on and 6 off.
TEST(PathPictures, StrokesWithCapsJoinsAndDashesMatchTheToolkit) {
  struct Case {
    t_qor_int cap, join;
    std::vector<double> dashes;
  } cases[] = {{0, 0, {}}, {1, 1, {}}, {2, 2, {}}, {0, 0, {6, 3}}, {1, 1, {8, 2, 2, 2}}};
  for (const Case &k : cases) {
    auto api = draw_api(120, 100, 2, [&](t_jgraphics *g) {
      jgraphics_set_source_rgba(g, 0.8, 0.1, 0.1, 1);
      jgraphics_set_line_width(g, 3);
      jgraphics_set_line_cap(g, k.cap);
      jgraphics_set_line_join(g, k.join);
      if (!k.dashes.empty()) jgraphics_set_dash(g, k.dashes.data(), (t_qor_int)k.dashes.size(), 0);
      zigzag_api(g);
      jgraphics_stroke(g);
    });
    auto direct = draw_juce(120, 100, [&](juce::Graphics &g) {
      juce::PathStrokeType type(3, juce_jointstyle_from_linejoin(k.join), juce_endcapstyle_from_linecap(k.cap));
      g.addTransform(juce::AffineTransform::scale(2));
      g.setColour(juce_color_from_doubles(0.8, 0.1, 0.1, 1));
      if (k.dashes.empty()) {
        g.strokePath(zigzag_juce(), type);
      } else {
        // The toolkit takes dash lengths as floats, so the doubles are converted first.
        std::vector<float> d(k.dashes.begin(), k.dashes.end());
        juce::Path outline;
        // createDashedStroke gives the outline of the dashes with the line width already applied.
        // It is therefore filled; stroking it would widen the line a second time.
        type.createDashedStroke(outline, zigzag_juce(), d.data(), (int)d.size());
        g.fillPath(outline);
      }
    });
    // Two blank images would also compare as equal, so this makes sure that something was drawn.
    EXPECT_GT(graphics_test::painted_pixels(api), 300);
    EXPECT_EQ(pixels_apart(api, direct, 2), 0) << "cap " << k.cap << " join " << k.join << " dashes "
                                                << k.dashes.size();
  }
}

TEST(PathPictures, LineWidthScalesWithBaseTransform) {
  // A 2-unit horizontal line under a base scale of 2 is 4 pixels thick.
  auto api = draw_api(40, 40, 2, [](t_jgraphics *g) {
    jgraphics_set_line_width(g, 2);
    jgraphics_move_to(g, 2, 10);
    jgraphics_line_to(g, 18, 10);
    jgraphics_stroke(g);
  });
  int thick = 0;
  // The line covers y from 9 to 11 in user units, which is pixel rows 18 to 21. Column 20 is well
  // inside its length of 4 to 36 pixels, so the caps play no part, and the threshold counts rows
  // that are more than half covered.
  for (int y = 0; y < 40; ++y) thick += api.getPixelAt(20, y).getAlpha() > 128;
  EXPECT_EQ(thick, 4);
}

TEST(PathPictures, FilledCircleAreaWithinOnePercent) {
  auto api = draw_api(100, 100, 1, [](t_jgraphics *g) {
    jgraphics_arc(g, 50, 50, 40, 0, 2 * M_PI);
    jgraphics_fill(g);
  });
  // The exact area is about 5027 pixels, so an error of up to about 50 passes. That leaves room
  // for the curve's approximation and soft edges.
  double area = graphics_test::coverage(api), want = M_PI * 40 * 40;
  EXPECT_NEAR(area, want, want * 0.01);
}

TEST(PathArcs, AnglesTable) {
  struct Case {
    const char *what;
    bool negative;
    // The expected sweep as a fraction of a full circle. For an end of -pi/2 from 0, a turn is
    // added to give 3 pi/2, which is 0.75. A value of 0 skips the length check, and the row then
    // only shows that the call returns.
    double a1, a2, turns;
  } cases[] = {
      {"end below start rises by a turn", false, 0, -M_PI / 2, 0.75},
      {"more than a turn is one turn", false, 0, 5 * M_PI, 1.0},
      {"quarter", false, 0, M_PI / 2, 0.25},
      {"negative quarter", true, 0, -M_PI / 2, 0.25},
      {"negative end above start falls by a turn", true, 0, M_PI / 2, 0.75},
      {"negative beyond a turn", true, 0, -7 * M_PI, 1.0},
      {"huge angles end", false, 1e30, -1e30, 0.0},
  };
  for (const Case &k : cases) {
    // These tests need no surface, because building a path touches only the context's path.
    t_jgraphics *g = jgraphics_create(nullptr);
    if (k.negative)
      jgraphics_arc_negative(g, 0, 0, 10, k.a1, k.a2);
    else
      jgraphics_arc(g, 0, 0, 10, k.a1, k.a2);
    double length = g->path.getLength();
    // With radius 10, 0.75 of a turn is about 47.1 long and a full turn about 62.8. The tolerance
    // of 0.5 allows for the arc being approximated.
    if (k.turns > 0) EXPECT_NEAR(length, k.turns * 2 * M_PI * 10, 0.5) << k.what;
    // The expected start (10, 0) holds only for a start angle of 0.
    if (k.turns > 0 && k.a1 == 0) {
      double x, y;
      juce::Path::Iterator it(g->path);
      // The iterator stands before the first element until next is called. That first element is
      // the start of the subpath, with its point in x1 and y1.
      ASSERT_TRUE(it.next());
      x = it.x1, y = it.y1;
      EXPECT_NEAR(x, 10, 1e-3) << k.what << ": starts on the positive x axis";
      EXPECT_NEAR(y, 0, 1e-3) << k.what;
    }
    jgraphics_destroy(g);
  }
}

TEST(PathArcs, ArcUnderRotationLeavesEarlierPoints) {
  t_jgraphics *g = jgraphics_create(nullptr);
  jgraphics_move_to(g, 3, 4);
  // Taken before the rotation, as the reference for the first point. Points are transformed when
  // they are added, so turning the matrix later must not move those already in the path.
  juce::Point<float> before = g->path.getCurrentPosition();
  jgraphics_rotate(g, 0.3);
  jgraphics_arc(g, 20, 0, 5, 0, 1);
  juce::Path::Iterator it(g->path);
  ASSERT_TRUE(it.next());
  EXPECT_NEAR(it.x1, before.x, 1e-4);
  EXPECT_NEAR(it.y1, before.y, 1e-4);
  jgraphics_destroy(g);
}

TEST(PathShapes, EllipseTakesTheUserMatrixOvalDoesNot) {
  t_jgraphics *g = jgraphics_create(nullptr);
  jgraphics_scale(g, 0.5, 0.5);
  jgraphics_ellipse(g, 0, 0, 100, 100);
  EXPECT_NEAR(g->path.getBounds().getWidth(), 50, 0.01);
  // Without this the bounds would cover both shapes.
  jgraphics_new_path(g);
  // The scale of 0.5 is still set, yet the width stays 100, where the ellipse came out at 50.
  jgraphics_oval(g, 0, 0, 100, 100);
  EXPECT_NEAR(g->path.getBounds().getWidth(), 100, 0.05);
  EXPECT_NEAR(g->path.getBounds().getHeight(), 100, 0.05);
  jgraphics_destroy(g);
}

TEST(PathShapes, RoundedRectangleLimits) {
  struct Case {
    double ow, oh;
    // The first point of the path shows how the corner height is used: with 8 it starts at y = 20
    // + 8 / 2 = 24, so the corner sizes are full widths and heights, not radii.
    juce::Point<float> start;
    int lines_only;  // 1 when no corner is drawn
  } cases[] = {
      {0, 0, {10, 20}, 1},    // a plain closed rectangle
      {0, 8, {10, 24}, 1},    // no corner without both sizes
      {6, 8, {10, 24}, 0},
      {100, 8, {10, 24}, 0},  // corners limited to the width
  };
  for (const Case &k : cases) {
    t_jgraphics *g = jgraphics_create(nullptr);
    // In the last row the corner width of 100 is more than the 30 of the rectangle. The bounds
    // must still end at 10 + 30 = 40 and 20 + 40 = 60.
    jgraphics_rectangle_rounded(g, 10, 20, 30, 40, k.ow, k.oh);
    juce::Rectangle<float> b = g->path.getBounds();
    EXPECT_NEAR(b.getX(), 10, 1e-3);
    EXPECT_NEAR(b.getRight(), 40, 1e-3);
    EXPECT_NEAR(b.getBottom(), 60, 1e-3);
    juce::Path::Iterator it(g->path);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(juce::Point<float>(it.x1, it.y1), k.start) << k.ow << " " << k.oh;
    int elements = 1;  // the toolkit's arcs are runs of short lines
    bool closed = false;
    while (it.next()) {
      elements++;
      closed |= it.elementType == juce::Path::Iterator::closePath;
    }
    // A start, at most four lines and a close make six elements. One corner arc adds enough short
    // lines to pass that.
    EXPECT_EQ(elements <= 6, (bool)k.lines_only) << k.ow << " " << elements;
    EXPECT_TRUE(closed);
    jgraphics_destroy(g);
  }
}

TEST(PathShapes, PointInRoundedRectTable) {
  // The expected results fit corners with radii ow = 2 and oh = 10. For (0.2, 2.5) the ellipse
  // around (2, 10) gives 0.81 + 0.56 = 1.37, which is outside, and for (1.9, 9.5) about 0.005.
  // Half those radii would put the first point inside.
  t_rect r = {0, 0, 40, 20};
  struct Case {
    double x, y, ow, oh;
    t_qor_int in;
  } cases[] = {
      {0.2, 2.5, 2, 10, 0},  // outside the tall corner ellipse
      {0.2, 10, 2, 10, 1},   // the quick band starts 10 below the top
      {20, 0.1, 2, 10, 1},   // the horizontal band
      {-1, 5, 2, 10, 0},
      {40, 5, 2, 10, 0},
      {1.9, 9.5, 2, 10, 1},
  };
  for (const Case &k : cases)
    EXPECT_EQ(jgraphics_ptinroundedrect(k.x, k.y, r, k.ow, k.oh), k.in) << k.x << "," << k.y;
}

TEST(PathUse, FillEmptiesPreserveKeeps) {
  t_jgraphics *g = jgraphics_create(nullptr);
  jgraphics_rectangle(g, 0, 0, 1, 1);
  jgraphics_fill_preserve(g);
  EXPECT_FALSE(g->path.isEmpty());
  jgraphics_stroke_preserve_with_alpha(g, 0.5);
  EXPECT_FALSE(g->path.isEmpty());
  jgraphics_fill(g);
  EXPECT_TRUE(g->path.isEmpty());
  // The fill above emptied the path, so stroke needs a new one to show that it empties it too.
  jgraphics_rectangle(g, 0, 0, 1, 1);
  jgraphics_stroke(g);
  EXPECT_TRUE(g->path.isEmpty());
  jgraphics_destroy(g);
}

TEST(PathUse, ExtentsHitsAndRelativeMoves) {
  t_jgraphics *g = jgraphics_create(nullptr);
  double x1, y1, x2, y2;
  // An empty path gives inverted extents, with the minimum at 1e9 and the maximum at -1e9, so a
  // caller has to check for that before using them as a box.
  jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 1e9);
  EXPECT_EQ(y2, -1e9);
  // The extents and hit tests below use user coordinates. The translation is taken out again, and
  // x1 is 1, not 101.
  jgraphics_translate(g, 100, 0);
  jgraphics_move_to(g, 1, 2);
  jgraphics_rel_line_to(g, 10, 0);
  jgraphics_rel_line_to(g, 0, 5);
  jgraphics_close_path(g);
  jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 1);
  EXPECT_EQ(y1, 2);
  EXPECT_EQ(x2, 11);
  EXPECT_EQ(y2, 7);
  // The path is the triangle (1, 2), (11, 2), (11, 7), whose long side is y = 2 + (x - 1) / 2. At
  // x = 9 that side is at 6, so y = 3 is inside; at x = 2 it is at 2.5, so y = 6 is outside.
  EXPECT_EQ(jgraphics_in_fill(g, 9, 3), 1);
  EXPECT_EQ(jgraphics_in_fill(g, 2, 6), 0);
  EXPECT_EQ(jgraphics_path_intersects_line(g, 5, -5, 5, 20), 1);
  EXPECT_EQ(jgraphics_path_intersects_line(g, 50, -5, 50, 20), 0);
  jgraphics_destroy(g);
}

TEST(PathFast, FastFillUsesTheStateColourNotTheSource) {
  auto api = draw_api(20, 20, 1, [](t_jgraphics *g) {
    jgraphics_set_source_rgba(g, 0, 1, 0, 1);
    t_jpattern *red = jgraphics_pattern_create_rgba(1, 0, 0, 1);
    // Setting a pattern replaces the source but leaves the colour set before it, so the fast fill
    // comes out lime.
    jgraphics_set_source(g, red);
    jgraphics_pattern_destroy(red);
    jgraphics_rectangle_fill_fast(g, 2, 2, 10, 10);
  });
  EXPECT_EQ(api.getPixelAt(5, 5), juce::Colours::lime);
  auto direct = draw_juce(20, 20, [](juce::Graphics &g) {
    g.setColour(juce::Colours::lime);
    g.fillRect(2, 2, 10, 10);
  });
  EXPECT_EQ(pixels_apart(api, direct, 0), 0);
  auto lines = draw_api(40, 40, 2, [](t_jgraphics *g) {
    jgraphics_set_source_rgba(g, 0, 0, 1, 1);
    jgraphics_rectangle_draw_fast(g, 2, 2, 10, 10, 1);
    jgraphics_line_draw_fast(g, 0, 15, 20, 15, 1);
  });
  // No transform is added here, so the numbers are doubled by hand: the box 2, 2, 10, 10 with a
  // line of 1 becomes 4, 4, 20, 20 with a line of 2, and y = 15 becomes 30.
  auto lines_direct = draw_juce(40, 40, [](juce::Graphics &g) {
    g.setColour(juce::Colours::blue);
    g.drawRect(4, 4, 20, 20, 2);
    g.drawLine(0, 30, 40, 30, 2);
  });
  EXPECT_EQ(pixels_apart(lines, lines_direct, 0), 0);
}

TEST(PathFast, DiagonalHatchingDrawsInsideTheBox) {
  auto api = draw_api(60, 60, 1, [](t_jgraphics *g) { jgraphics_diagonal_line_fill(g, 1, 0, 0, 40, 40); });
  // The 40 by 40 box has 1600 pixels. Passing 100 shows that hatching was drawn while leaving its
  // spacing free.
  EXPECT_GT(graphics_test::painted_pixels(api), 100);
}

TEST(PathObjects, CopiesMeasureAndStroke) {
  t_jgraphics *g = jgraphics_create(nullptr);
  jgraphics_move_to(g, 0, 0);
  jgraphics_line_to(g, 30, 0);
  jgraphics_line_to(g, 30, 40);
  t_jpath *p = jgraphics_copy_path(g);
  // The copy has to stand on its own, as the context it came from is gone for the rest of the
  // test.
  jgraphics_destroy(g);
  EXPECT_NEAR(jgraphics_path_getlength(p), 70, 1e-3);
  double x, y;
  // The path runs 30 to the right, then 40 down. A distance of 40 uses up the first leg and goes
  // 10 down the second, to (30, 10).
  jgraphics_path_getpointalongpath(p, 40, &x, &y);
  EXPECT_NEAR(x, 30, 1e-3);
  EXPECT_NEAR(y, 10, 1e-3);
  // The result is the distance along the path, not the gap to it: the nearest point to (35, 20) is
  // (30, 20), which is 30 + 20 = 50 from the start.
  EXPECT_NEAR(jgraphics_path_getnearestpoint(p, 35, 20), 50, 1e-2);
  EXPECT_EQ(jgraphics_path_intersectsline(p, 15, -5, 15, 5), 1);
  t_jpath *stroked = jgraphics_path_createstroked(p, 4, 0, 0);
  ASSERT_NE(stroked, nullptr);
  juce::Rectangle<float> b = jgraphics_juce_path_from_path(stroked)->getBounds();
  EXPECT_NEAR(b.getWidth(), 32, 1e-3);
  t_jgraphics *h = jgraphics_create(nullptr);
  jgraphics_translate(h, 5, 0);
  // Appending applies the matrix of the receiving context, so the path that began at x = 0 now
  // begins at 5.
  jgraphics_append_path(h, p);
  EXPECT_NEAR(h->path.getBounds().getX(), 5, 1e-3);
  jgraphics_destroy(h);
  jgraphics_path_destroy(stroked);
  jgraphics_path_destroy(p);
  jgraphics_path_destroy(nullptr);
}

TEST(PathShapes, BubbleHasItsTipOnTheNamedSide) {
  struct Case {
    // The tips show the numbering: 0 is the top, 1 the left, 2 the bottom and 3 the right of the
    // 60 by 40 body.
    t_qor_int side;
    double tipx, tipy;
  } cases[] = {{0, 30, -10}, {1, -10, 20}, {2, 30, 50}, {3, 70, 20}};
  for (const Case &k : cases) {
    t_jgraphics *g = jgraphics_create(nullptr);
    jgraphics_bubble(g, 0, 0, 60, 40, 5, k.tipx, k.tipy, k.side, 0.5, 10);
    juce::Rectangle<float> b = g->path.getBounds();
    // The toolkit's contains leaves out the right and bottom edges. Tips on those sides lie
    // exactly on an edge, such as x = 70 for side 3, and are compared with it instead.
    EXPECT_TRUE(b.contains(juce::Point<float>((float)k.tipx, (float)k.tipy)) ||
                b.getRight() == (float)k.tipx || b.getBottom() == (float)k.tipy)
        << k.side;
    // Joining the body to the bounds must not make them wider, so the body is covered from left to
    // right.
    EXPECT_NEAR(b.getUnion({0, 0, 60, 40}).getWidth(), b.getWidth(), 1e-3) << k.side;
    jgraphics_destroy(g);
  }
}

}  // namespace
