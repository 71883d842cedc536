// The thirty drawing snippets of the graphics test box, and the two that
// draw the image or SVG drawing it read. "Unit" snippets scale the box to
// 1 x 1 first.
#include <math.h>

#include <initializer_list>

#include "core/runtime/console.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/runtime/strutil.h"
#include "graphics/jgraphics.h"
#include "patcher/jgraphics_tester.h"

namespace {

// Draws test pictures into a graphics context, each made by a small function that takes the
// context and the box size. jgraphics_tester_snippet turns a number into one of these functions
// through the kSnippets table. None of the functions saves or restores the context, so scale, pen,
// colour, dash or fill rule may stay changed afterwards and the caller must protect what it still
// needs. The image and SVG functions take no tester as argument: they read it from this pointer,
// so jgraphics_tester_setcurrent has to come before them. The scroll snippet alone keeps a surface
// and a count between paints.
t_jgraphics_tester *s_current = nullptr;

// The pen width is set in the scaled space, so it is a share of the box: in a box 200 wide and 100
// high, 0.04 gives 8 pixels across and 4 down.
void unit(t_jgraphics *g, double w, double h) {
  jgraphics_scale(g, w, h);
  jgraphics_set_line_width(g, 0.04);
}

void circle(t_jgraphics *g, double x, double y, double r) { jgraphics_arc(g, x, y, r, 0, 2 * M_PI); }

void rectangle(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  // The square is centred on the origin, not on the box: with w = h = 100 it runs from -50 to 50
  // both ways.
  jgraphics_rectangle(g, -0.5, -0.5, 1, 1);
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  jgraphics_stroke(g);
}

// Shared by both arc snippets, so that they differ only in direction. From 45 to 180 degrees the
// plain arc sweeps 135 degrees and the negative one the other 225.
const double kArcCentre = 0.5, kArcRadius = 0.4, kArcAngle1 = M_PI / 4, kArcAngle2 = M_PI;

void arc_common(t_jgraphics *g, double w, double h, bool negative) {
  unit(g, w, h);
  if (negative) jgraphics_arc_negative(g, kArcCentre, kArcCentre, kArcRadius, kArcAngle1, kArcAngle2);
  else jgraphics_arc(g, kArcCentre, kArcCentre, kArcRadius, kArcAngle1, kArcAngle2);
  jgraphics_stroke(g);
  jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
  circle(g, kArcCentre, kArcCentre, 0.05);
  jgraphics_fill(g);
  jgraphics_set_line_width(g, 0.03);
  // An arc from an angle to itself has no length but puts the pen on the circle at that angle,
  // here about (0.78, 0.78). The line to the centre then draws the radius without any sine or
  // cosine here.
  jgraphics_arc(g, kArcCentre, kArcCentre, kArcRadius, kArcAngle1, kArcAngle1);
  jgraphics_line_to(g, kArcCentre, kArcCentre);
  jgraphics_arc(g, kArcCentre, kArcCentre, kArcRadius, kArcAngle2, kArcAngle2);
  jgraphics_line_to(g, kArcCentre, kArcCentre);
  jgraphics_stroke(g);
}

void snippet_arc(t_jgraphics *g, double w, double h) { arc_common(g, w, h, false); }
void snippet_arc_negative(t_jgraphics *g, double w, double h) { arc_common(g, w, h, true); }

void snippet_curve_rectangle(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  jgraphics_move_to(g, 0.1, 0.5);
  // Each curve joins the middles of two neighbouring sides and has both control points on the
  // corner between them, here (0.1, 0.1), which pulls it into a rounded corner.
  jgraphics_curve_to(g, 0.1, 0.1, 0.1, 0.1, 0.5, 0.1);
  jgraphics_curve_to(g, 0.9, 0.1, 0.9, 0.1, 0.9, 0.5);
  jgraphics_curve_to(g, 0.9, 0.9, 0.9, 0.9, 0.5, 0.9);
  jgraphics_curve_to(g, 0.1, 0.9, 0.1, 0.9, 0.1, 0.5);
  jgraphics_close_path(g);
  jgraphics_set_source_rgba(g, 0.5, 0.5, 1, 1);
  // The plain fill would use up the path; this one keeps it for the stroke below.
  jgraphics_fill_preserve(g);
  jgraphics_set_source_rgba(g, 0.5, 0, 0, 0.5);
  jgraphics_stroke(g);
}

void snippet_curve_to(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  jgraphics_move_to(g, 0.1, 0.5);
  jgraphics_curve_to(g, 0.4, 0.9, 0.6, 0.1, 0.9, 0.5);
  jgraphics_stroke(g);
  jgraphics_set_line_width(g, 0.03);
  jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
  // These two lines join each end of the curve to its control point, (0.4, 0.9) and (0.6, 0.1), to
  // show what pulls the curve.
  jgraphics_move_to(g, 0.1, 0.5);
  jgraphics_line_to(g, 0.4, 0.9);
  jgraphics_move_to(g, 0.6, 0.1);
  jgraphics_line_to(g, 0.9, 0.5);
  jgraphics_stroke(g);
}

// The path of snippet 10.
void path_of_ten(t_jgraphics *g) {
  jgraphics_move_to(g, 0.5, 0.1);
  jgraphics_line_to(g, 0.9, 0.9);
  // Relative to (0.9, 0.9), so the base ends at (0.5, 0.9). The curve then ends at (0.5, 0.5) and
  // the path stays open: callers that want a closed figure close it themselves.
  jgraphics_rel_line_to(g, -0.4, 0);
  jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
}

// Needs a finished path. The fill comes first, so the black outline lies over the edge of the blue
// and keeps its full width.
void fill_blue_stroke_black(t_jgraphics *g) {
  jgraphics_set_source_rgba(g, 0, 0, 1, 1);
  jgraphics_fill_preserve(g);
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  jgraphics_stroke(g);
}

void snippet_fill_and_stroke2(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  path_of_ten(g);
  jgraphics_close_path(g);
  // A second figure in the same path: the relative lines go through (0.45, 0.3), (0.25, 0.5) and
  // (0.05, 0.3), and closing returns to the start. One fill and one stroke then paint both
  // figures.
  jgraphics_move_to(g, 0.25, 0.1);
  jgraphics_rel_line_to(g, 0.2, 0.2);
  jgraphics_rel_line_to(g, -0.2, 0.2);
  jgraphics_rel_line_to(g, -0.2, -0.2);
  jgraphics_close_path(g);
  fill_blue_stroke_black(g);
}

void snippet_fill_and_stroke(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  path_of_ten(g);
  jgraphics_close_path(g);
  fill_blue_stroke_black(g);
}

void snippet_gradient(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  t_jpattern *linear = jgraphics_pattern_create_linear(0, 0, 0, 1);
  // The offset places a stop, not the order of the calls: white at 0 is the top and black at 1 the
  // bottom.
  jgraphics_pattern_add_color_stop_rgba(linear, 1, 0, 0, 0, 1);
  jgraphics_pattern_add_color_stop_rgba(linear, 0, 1, 1, 1, 1);
  jgraphics_rectangle(g, 0, 0, 1, 1);
  jgraphics_set_source(g, linear);
  jgraphics_fill(g);
  jgraphics_pattern_destroy(linear);
  // The inner circle lies at (0.45, 0.4) with radius 0.1, the outer at (0.4, 0.4) with radius 0.5.
  // The white spot is thus off the centre of the filled disc, which makes it look like a ball.
  t_jpattern *radial = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
  jgraphics_pattern_add_color_stop_rgba(radial, 0, 1, 1, 1, 1);
  jgraphics_pattern_add_color_stop_rgba(radial, 1, 0, 0, 0, 1);
  jgraphics_set_source(g, radial);
  circle(g, 0.5, 0.5, 0.3);
  jgraphics_fill(g);
  jgraphics_pattern_destroy(radial);
}

// "prototypes1.png" from the search path, or null (posted).
t_jsurface *prototypes_image() {
  char name[QOR_FILENAME_CHARS];
  strncpy_zero(name, "prototypes1.png", sizeof name);
  short path = 0;
  t_qor_uint type = 0;
  // A result other than 0 means the file was not found. The snippets that call this draw nothing
  // when they get null.
  if (locatefile_extended(name, &path, &type, nullptr, 0)) {
    post("can't find prototypes1.png");
    return nullptr;
  }
  // The caller owns the surface and destroys it. Nothing is cached here, so the file is looked up
  // and read again at each paint.
  return jgraphics_image_surface_create_from_file(name, path);
}

void snippet_image(t_jgraphics *g, double w, double h) {
  t_jsurface *s = prototypes_image();
  if (!s) return;
  const double iw = (double)jgraphics_image_surface_get_width(s), ih = (double)jgraphics_image_surface_get_height(s);
  unit(g, w, h);
  // Turns the unit square about its centre. The calls apply to a point in reverse order: it is
  // moved by -0.5, turned by 45 degrees, then moved back.
  jgraphics_translate(g, 0.5, 0.5);
  jgraphics_rotate(g, M_PI / 4);
  jgraphics_translate(g, -0.5, -0.5);
  // The surface is drawn at one unit per pixel, so an image of 200 x 100 needs 1/200 and 1/100 to
  // fill the unit square. This must come before the source is set, which is placed under the
  // current matrix.
  jgraphics_scale(g, 1 / iw, 1 / ih);
  jgraphics_set_source_surface(g, s, 0, 0);
  jgraphics_paint(g);
  jgraphics_surface_destroy(s);
}

void snippet_imagepattern(t_jgraphics *g, double w, double h) {
  t_jsurface *s = prototypes_image();
  if (!s) return;
  const double iw = (double)jgraphics_image_surface_get_width(s), ih = (double)jgraphics_image_surface_get_height(s);
  t_jpattern *p = jgraphics_pattern_create_for_surface(s);
  jgraphics_pattern_set_extend(p, JGRAPHICS_EXTEND_REPEAT);
  t_jmatrix m;
  // The pattern matrix leads from drawing space to image pixels, so a larger scale gives smaller
  // tiles. With an image 200 wide, x = 0.2 maps to pixel 200, one full tile, and the unit square
  // holds 5 x 5 tiles.
  jgraphics_matrix_init_scale(&m, 5 * iw, 5 * ih);
  jgraphics_pattern_set_matrix(p, &m);
  unit(g, w, h);
  jgraphics_translate(g, 0.5, 0.5);
  jgraphics_rotate(g, M_PI / 4);
  // The square turned by 45 degrees is 1.414 wide from corner to corner. Scaling by half the
  // square root of 2 brings that back to 1, so it just fits the box.
  jgraphics_scale(g, 0.7071067811865475, 0.7071067811865475);
  jgraphics_translate(g, -0.5, -0.5);
  jgraphics_set_source(g, p);
  jgraphics_rectangle(g, 0, 0, 1, 1);
  jgraphics_fill(g);
  jgraphics_pattern_destroy(p);
  jgraphics_surface_destroy(s);
}

void snippet_path(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  path_of_ten(g);
  jgraphics_stroke(g);
}

void snippet_set_line_cap(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  const double xs[3] = {0.25, 0.5, 0.75};
  jgraphics_set_line_width(g, 0.12);
  for (int i = 0; i < 3; ++i) {
    // The loop index serves directly as the cap constant, 0 to 2. A cap that reaches past the end
    // of the line adds half the pen width, 0.06.
    jgraphics_set_line_cap(g, i);
    jgraphics_move_to(g, xs[i], 0.2);
    jgraphics_line_to(g, xs[i], 0.8);
    jgraphics_stroke(g);
  }
  // Thin red lines over the same end points show where the lines really end, so that the length
  // added by the caps can be seen.
  jgraphics_set_line_width(g, 0.01);
  jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 1);
  for (double x : xs) {
    jgraphics_move_to(g, x, 0.2);
    jgraphics_line_to(g, x, 0.8);
  }
  jgraphics_stroke(g);
}

void snippet_set_line_join(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  jgraphics_set_line_width(g, 0.16);
  const double ys[3] = {0.33, 0.63, 0.93};
  const t_qor_int joins[3] = {JGRAPHICS_LINEJOIN_MITER, JGRAPHICS_LINEJOIN_BEVEL, JGRAPHICS_LINEJOIN_ROUND};
  for (int i = 0; i < 3; ++i) {
    jgraphics_move_to(g, 0.3, ys[i]);
    jgraphics_rel_line_to(g, 0.2, -0.2);
    jgraphics_rel_line_to(g, 0.2, 0.2);
    // The join is applied when the path is stroked, so it may be set after the corner is built,
    // but it must come before the stroke.
    jgraphics_set_line_join(g, joins[i]);
    jgraphics_stroke(g);
  }
}

void snippet_dash(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  // Lengths in unit space, taken in turn as line and gap: 0.2 drawn, 0.05 left out, 0.05 drawn,
  // 0.05 left out. The pattern repeats after 0.35 along the path.
  const double dashes[4] = {0.2, 0.05, 0.05, 0.05};
  jgraphics_set_dash(g, dashes, 4, 0);
  path_of_ten(g);
  jgraphics_stroke(g);
}

void snippet_long_lines(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  const double colours[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    // The ends lie far outside the box, to try how such coordinates are clipped: the first line,
    // at x = 0.1, runs 50 box heights both ways, the last, at 0.4, runs 80.
    const double x = 0.1 * (i + 1), reach = 50 + 10 * i;
    jgraphics_move_to(g, x, -reach);
    jgraphics_line_to(g, x, reach);
    jgraphics_set_source_rgba(g, colours[i][0], colours[i][1], colours[i][2], 1);
    jgraphics_stroke(g);
  }
}

void snippet_multi_segment_caps(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  for (double y : {0.3, 0.5, 0.7}) {
    jgraphics_move_to(g, 0.2, y);
    jgraphics_line_to(g, 0.8, y);
  }
  // Width and cap are read at the stroke, so setting them after the three lines still works. Each
  // line is a figure of its own and gets two round caps, reaching from 0.14 to 0.86.
  jgraphics_set_line_width(g, 0.12);
  jgraphics_set_line_cap(g, JGRAPHICS_LINECAP_ROUND);
  jgraphics_stroke(g);
}

void snippet_self_intersect(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  jgraphics_move_to(g, 0.3, 0.3);
  jgraphics_line_to(g, 0.7, 0.3);
  // Runs back over the segment just drawn, from 0.7 to 0.5, before turning down, so the path
  // covers itself there and makes a full turn at 0.7.
  jgraphics_line_to(g, 0.5, 0.3);
  jgraphics_line_to(g, 0.5, 0.7);
  jgraphics_set_line_width(g, 0.22);
  jgraphics_set_line_cap(g, JGRAPHICS_LINECAP_ROUND);
  jgraphics_set_line_join(g, JGRAPHICS_LINEJOIN_ROUND);
  jgraphics_stroke(g);
}

void snippet_clock(t_jgraphics *g, double w, double h) {
  // Does not use unit, as it sets a pen of its own. The origin then moves to the middle, so the
  // points below are offsets from the centre of the dial.
  jgraphics_scale(g, w, h);
  jgraphics_set_source_rgba(g, 1, 1, 1, 1);
  jgraphics_paint(g);
  jgraphics_translate(g, 0.5, 0.5);
  jgraphics_set_line_width(g, 0.1);
  jgraphics_set_line_cap(g, JGRAPHICS_LINECAP_ROUND);
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  circle(g, 0, 0, 0.4);
  jgraphics_stroke(g);
  jgraphics_set_source_rgba(g, 1, 1, 1, 0.6);
  // The x value is zero but for rounding, so the dot sits on the ring straight below the centre.
  circle(g, 2.2662155590591917e-16, 0.4, 0.05);
  jgraphics_fill(g);
  jgraphics_set_source_rgba(g, 0.2, 0.2, 1, 0.6);
  jgraphics_move_to(g, 0, 0);
  // The ends are constants, so the hands stand still whatever the time is. They lie 0.4 and 0.2
  // from the centre.
  jgraphics_line_to(g, -0.34641016151377546, -0.2);
  jgraphics_move_to(g, 0, 0);
  jgraphics_line_to(g, 0.19890437907365466, -0.02090569265353069);
  jgraphics_stroke(g);
}

void green_square_blue_edge(t_jgraphics *g) {
  jgraphics_rectangle(g, 0.2, 0.2, 0.6, 0.6);
  jgraphics_set_source_rgba(g, 0, 1, 0, 1);
  jgraphics_fill_preserve(g);
  jgraphics_set_source_rgba(g, 0, 0, 1, 1);
  jgraphics_stroke(g);
}

void snippet_group(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  jgraphics_set_source_rgba(g, 1, 0, 0, 1);
  jgraphics_paint(g);
  // Square and edge are drawn apart and then laid over the red as one picture at half strength.
  // Painted one by one at half strength, the green would show through the inner half of the blue
  // edge.
  jgraphics_push_group(g);
  green_square_blue_edge(g);
  jgraphics_pop_group_to_source(g);
  jgraphics_paint_with_alpha(g, 0.5);
}

void snippet_offscreen(t_jgraphics *g, double w, double h) {
  unit(g, w, h);
  jgraphics_set_source_rgba(g, 1, 0, 0, 1);
  jgraphics_paint(g);
  // The cast drops fractions, so a box 100.7 wide gets a surface of 100 pixels.
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, (t_qor_int)w, (t_qor_int)h);
  t_jgraphics *o = jgraphics_create(s);
  unit(o, w, h);
  green_square_blue_edge(o);
  jgraphics_destroy(o);
  t_jpattern *p = jgraphics_pattern_create_for_surface(s);
  t_jmatrix m;
  // The context matrix holds the scale to the box, and as pattern matrix it leads from unit space
  // to surface pixels. With w = 200, h = 100 and no other transform, (1, 1) maps to (200, 100),
  // the far corner of the surface.
  jgraphics_get_matrix(g, &m);
  jgraphics_pattern_set_matrix(p, &m);
  jgraphics_set_source(g, p);
  jgraphics_paint_with_alpha(g, 0.5);
  jgraphics_pattern_destroy(p);
  jgraphics_surface_destroy(s);
}

void snippet_doughnut(t_jgraphics *g, double w, double h) {
  // With the even-odd rule an area covered twice stays empty. In a box of 150 x 150 the squares
  // span 0 to 100 and 50 to 150, so the part from 50 to 100 is a hole; from 200 up they no longer
  // overlap.
  jgraphics_set_fill_rule(g, JGRAPHICS_FILLRULE_EVENODD);
  jgraphics_rectangle(g, 0, 0, 100, 100);
  jgraphics_rectangle(g, w - 100, h - 100, 100, 100);
  jgraphics_set_source_rgba(g, 0.2, 0.8, 0, 1);
  jgraphics_fill(g);
}

void fill_path_with_surface(t_jgraphics *g, double w, double h) {
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, (t_qor_int)w, (t_qor_int)h);
  t_jgraphics *o = jgraphics_create(s);
  // Both axes are scaled by the width, so the lines keep an angle of 45 degrees in a box that is
  // not square. Here the height of the box is h / w.
  jgraphics_scale(o, w, w);
  jgraphics_set_source_rgba(o, 0, 0, 0, 1);
  jgraphics_set_line_width(o, 5 / w);
  // Each line starts on the top edge and runs down to the left, so starts up to 1 + h / w are
  // needed to reach the lower right corner. For 200 x 100 that is 1.5 and the limit is 4; for a
  // square both are 2.
  const double limit = fmax(2 * w / h, 2 * h / w);
  for (double s0 = 0; s0 < limit; s0 += 12.5 / w) {
    jgraphics_move_to(o, s0, 0);
    jgraphics_rel_line_to(o, -h / w, h / w);
  }
  jgraphics_stroke(o);
  jgraphics_destroy(o);
  jgraphics_set_source_surface(g, s, 0, 0);
  jgraphics_rectangle_rounded(g, 0, 0, w, h, w, h);
  jgraphics_fill_preserve(g);
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  jgraphics_set_line_width(g, 2);
  jgraphics_stroke(g);
  jgraphics_surface_destroy(s);
}

void antialiased_lines(t_jgraphics *g, double w, double h) {
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  jgraphics_set_line_width(g, 1);
  // With w = 100 this is 50.5, the middle of a pixel column, so a pen of 1 covers one column. The
  // next line, at 60, lies between two columns and spreads over both. With odd w it is the other
  // way round.
  jgraphics_move_to(g, (1 + w) / 2, 0);
  jgraphics_line_to(g, (1 + w) / 2, h);
  jgraphics_move_to(g, w / 2 + 10, 0);
  jgraphics_line_to(g, w / 2 + 10, h);
  jgraphics_move_to(g, w / 2 + 10, 0);
  jgraphics_line_to(g, w / 2 + 100, h);
  jgraphics_move_to(g, (w - 1) / 2 - 10, 0);
  jgraphics_line_to(g, (w - 1) / 2 - 100, h);
  jgraphics_stroke(g);
}

void image_surface_draw(t_jgraphics *g, double w, double h) {
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 256, 256);
  // Sets 65,536 pixels one at a time at each paint. The surface keeps its size and is stretched to
  // the box when drawn.
  for (t_qor_int y = 0; y < 256; ++y)
    for (t_qor_int x = 0; x < 256; ++x) jgraphics_image_surface_set_pixel(s, x, y, 0.1, 0.1, 1, 1);
  jgraphics_image_surface_draw(g, s, {0, 0, 256, 256}, {0, 0, w, h});
  jgraphics_surface_destroy(s);
}

void textlayout(t_jgraphics *g, double w, double h) {
  const t_qor_int justifications[9] = {9, 33, 17, 12, 36, 20, 10, 34, 18};
  t_jfont *font = jfont_create("Arial", 0, 0, 16);
  const double cw = w / 3, ch = h / 3;
  const t_jrgba black = {0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) {
    // The cells are filled row by row: i = 5 is column 2, row 1, which in a box of 300 x 150
    // starts at (200, 50).
    const double x = (i % 3) * cw, y = (i / 3) * ch;
    t_jtextlayout *t = jtextlayout_create();
    jtextlayout_set(t, "testing the textlayout stuff", font, x, y, cw, ch, justifications[i], 0);
    jtextlayout_settextcolor(t, &black);
    jtextlayout_draw(t, g);
    jtextlayout_destroy(t);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_rectangle(g, x, y, cw, ch);
    jgraphics_stroke(g);
  }
  jfont_destroy(font);
}

// Made at the first paint with the size the box has then, and shared by all testers that run this
// snippet. Later paints stretch it to their own box.
t_jsurface *s_scroll_surface = nullptr;
t_qor_int s_scroll_paints = 0;

void scroll(t_jgraphics *g, double w, double h) {
  if (!s_scroll_surface) {
    s_scroll_surface = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, (t_qor_int)w, (t_qor_int)h);
    t_jgraphics *o = jgraphics_create(s_scroll_surface);
    jgraphics_set_source_rgba(o, 0.7, 0.7, 0.7, 1);
    jgraphics_paint(o);
    jgraphics_destroy(o);
  }
  t_jsurface *s = s_scroll_surface;
  const t_qor_int sw = jgraphics_image_surface_get_width(s), sh = jgraphics_image_surface_get_height(s);
  // Moves the picture one pixel to the right. Column 0 keeps its old pixels, so it is repainted
  // below before the new dark mark is set.
  jgraphics_image_surface_scroll(s, 0, 0, sw, sh, 1, 0, nullptr);
  for (t_qor_int y = 0; y < sh; ++y) jgraphics_image_surface_set_pixel(s, 0, y, 0.9, 0.9, 0.9, 1);
  // The mark goes down one row per paint and starts again at the top: with 100 rows, paint count
  // 250 gives row 50. The inner test avoids a division by zero when the surface has no rows.
  jgraphics_image_surface_set_pixel(s, 0, s_scroll_paints % (sh > 0 ? sh : 1), 0.3, 0.3, 0.3, 1);
  s_scroll_paints++;
  jgraphics_image_surface_draw(g, s, {0, 0, (double)sw, (double)sh}, {0, 0, w, h});
}

void showtext(t_jgraphics *g, double, double) {
  jgraphics_set_source_rgba(g, 0.7, 0.7, 0.7, 1);
  jgraphics_set_line_width(g, 2);
  jgraphics_move_to(g, 5, 13);
  jgraphics_select_font_face(g, "Arial", 0, 1);
  jgraphics_set_font_size(g, 8);
  jgraphics_show_text(g, "f");
}

void strokeroundedrect(t_jgraphics *g, double w, double h) {
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  // The pen is centred on the path, so a width of 50 on an inset of 50 covers the band from 25 to
  // 75 pixels inside each edge.
  jgraphics_rectangle_rounded(g, 50, 50, w - 100, h - 100, 10, 10);
  jgraphics_set_line_width(g, 50);
  jgraphics_stroke(g);
}

void textlayouttransformed(t_jgraphics *g, double w, double h) {
  t_jfont *font = jfont_create("Arial", 0, 0, 16);
  t_jtextlayout *t = jtextlayout_create();
  const t_jrgba black = {0, 0, 0, 1};
  jtextlayout_set(t, "herding cats", font, 0, 0, w, h / 2, 36, 0);
  jtextlayout_settextcolor(t, &black);
  jtextlayout_draw(t, g);
  // The same layout is drawn a second time without being set again. Only the matrix has moved,
  // which shows whether the text follows it: with h = 100 the copies fill 0 to 50 and 50 to 100.
  jgraphics_translate(g, 0, h / 2);
  jtextlayout_draw(t, g);
  jtextlayout_destroy(t);
  jfont_destroy(font);
}

void ellipsevsoval(t_jgraphics *g, double w, double h) {
  jgraphics_scale(g, 0.5, 0.5);
  jgraphics_oval(g, 0, 0, w, h);
  jgraphics_set_source_rgba(g, 1, 0, 0, 1);
  jgraphics_stroke(g);
  // Same rectangle as the red oval, drawn on top of it, so red stays visible only where the two
  // shapes differ.
  jgraphics_ellipse(g, 0, 0, w, h);
  jgraphics_set_source_rgba(g, 0, 1, 0, 1);
  jgraphics_stroke(g);
}

// The position in the table is the snippet number, so a new entry in the middle renumbers those
// after it. With fewer entries than the declared size, the rest would be null.
const t_jgraphics_tester_paintfn kSnippets[JGRAPHICS_TESTER_SNIPPETS] = {
    rectangle,           snippet_arc,          snippet_arc_negative,   snippet_curve_rectangle,
    snippet_curve_to,    snippet_fill_and_stroke2, snippet_fill_and_stroke, snippet_gradient,
    snippet_image,       snippet_imagepattern, snippet_path,           snippet_set_line_cap,
    snippet_set_line_join, snippet_dash,       snippet_long_lines,     snippet_multi_segment_caps,
    snippet_self_intersect, snippet_clock,     snippet_group,          snippet_offscreen,
    snippet_doughnut,    fill_path_with_surface, antialiased_lines,    image_surface_draw,
    textlayout,          scroll,               showtext,               strokeroundedrect,
    textlayouttransformed, ellipsevsoval};

}  // namespace

t_jgraphics_tester_paintfn jgraphics_tester_snippet(t_qor_int n) {
  return n >= 0 && n < JGRAPHICS_TESTER_SNIPPETS ? kSnippets[n] : nullptr;
}

t_jgraphics_tester *jgraphics_tester_current(void) { return s_current; }
// The pointer is borrowed and has no lock. It must not outlive the tester, since the two functions
// below read through it.
void jgraphics_tester_setcurrent(t_jgraphics_tester *x) { s_current = x; }

void jgraphics_tester_drawimage(t_jgraphics *g, double w, double h) {
  t_jgraphics_tester *x = s_current;
  if (!x || !x->j_surface) return;
  unit(g, w, h);
  // Fits the image to the box without keeping its proportions: 400 x 200 in a box of 100 x 100 is
  // scaled by 0.25 across and 0.5 down.
  jgraphics_scale(g, 1.0 / (double)jgraphics_image_surface_get_width(x->j_surface),
                  1.0 / (double)jgraphics_image_surface_get_height(x->j_surface));
  jgraphics_set_source_surface(g, x->j_surface, 0, 0);
  jgraphics_paint(g);
}

void jgraphics_tester_drawsvg(t_jgraphics *g, double w, double h) {
  t_jgraphics_tester *x = s_current;
  if (!x || !x->j_svg) return;
  double sw = 0, sh = 0;
  jsvg_get_size(x->j_svg, &sw, &sh);
  // Both sizes are divisors below, so a drawing without a size is left out.
  if (sw <= 0 || sh <= 0) return;
  jgraphics_scale(g, h, h);
  // Together the two scales make each copy a square as high as the box, whatever the proportions
  // of the drawing.
  jgraphics_scale(g, 1 / sw, 1 / sh);
  // With w = 320 and h = 100 this is 320 / 105 + 1, cut down to 4. The added 1 gives at least one
  // copy in a narrow box.
  const int copies = (int)(w / (h + 5) + 1);
  for (int i = 0; i < copies; ++i) {
    jsvg_render(x->j_svg, g);
    // The step is in units of the drawing, so the gap of 5 is scaled with it.
    jgraphics_translate(g, sw + 5, 0);
  }
}
