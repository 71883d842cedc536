// The qd drawing calls, each a few drawing API calls on the state's context.
// Framed shapes are inset by half the pen so that the stroke stays inside.
#include "graphics/jgraphics.h"
#include "graphics/qd.h"

namespace {

// Draws lines, rectangles, ovals, arcs and recorded paths by building shapes on the context and
// filling or stroking them with its current source. Integer rectangles pass through box_of, which
// turns edges into an origin and a size. The pen and line calls ask recording() whether to paint
// or only extend the path; open_recording and close_recording bracket that, and replay puts a
// finished path back on the context. Erasing swaps in the back colour for one fill and then puts
// the fore colour back.
constexpr double kDegrees = 0.017453292519943295;
// 270 degrees in radians: callers count from 12 o'clock but the arc calls count from 3 o'clock. A
// start of 0 gives 4.712, straight up, and a start of 90 gives 1.571 + 4.712 = 6.283, a full turn,
// which is 3 o'clock.
constexpr double kTwelveOClock = 4.71238898038469;

struct box {
  double left, top, w, h;
};

// The subtractions run in int, so a rectangle from -32768 to 32767 gives a width of 65535 instead
// of wrapping as a short would.
box box_of(const t_legacy_rect *r) {
  return {(double)r->left, (double)r->top, (double)(r->right - r->left), (double)(r->bottom - r->top)};
}

bool recording(const t_qd *x) { return x->q_recording != QD_RECORDING_NONE; }

void fill_rect(t_qd *x, double px, double py, double w, double h) { jgraphics_rectangle_fill_fast(x->q_g, px, py, w, h); }

void erase(t_qd *x, double px, double py, double w, double h) {
  jgraphics_set_source_jrgba(x->q_g, &x->q_backcolor);
  fill_rect(x, px, py, w, h);
  // The other drawing calls here set no source of their own, so without this the next shape would
  // come out in the back colour.
  const t_jrgba &f = x->q_forecolor;
  jgraphics_set_source_rgba(x->q_g, f.red, f.green, f.blue, f.alpha);
}

void stroke_pen(t_qd *x) {
  jgraphics_set_line_width(x->q_g, x->q_penwidth);
  jgraphics_stroke(x->q_g);
}

// The wedge of an arc: the oval's arc, a line to the centre, closed.
void wedge(t_qd *x, const t_legacy_rect *r, double start, double extent) {
  const box b = box_of(r);
  const double a1 = start * kDegrees + kTwelveOClock, a2 = a1 + extent * kDegrees;
  const double cx = b.left + b.w / 2, cy = b.top + b.h / 2;
  jgraphics_ovalarc(x->q_g, cx, cy, b.w / 2, b.h / 2, a1, a2);
  jgraphics_line_to(x->q_g, cx, cy);
  jgraphics_close_path(x->q_g);
}

// With a pen of 2, a rectangle 20 wide at 0 becomes 18 wide at 1, and its stroke then covers 0 to
// 20.
void inset_rounded(t_qd *x, const t_legacy_rect *r, short ovalwidth, short ovalheight) {
  const box b = box_of(r);
  const double half = x->q_penwidth / 2;
  jgraphics_rectangle_rounded(x->q_g, b.left + half, b.top + half, b.w - x->q_penwidth, b.h - x->q_penwidth, ovalwidth,
                              ovalheight);
}

t_jpath *close_recording(t_qd *x, short kind) {
  if (!x || x->q_recording != kind) return nullptr;
  // Closing before copying puts the last side, back to the first corner, into the copy.
  jgraphics_close_path(x->q_g);
  t_jpath *path = jgraphics_copy_path(x->q_g);
  if (kind == QD_RECORDING_POLYGON) x->q_keptflag = 0;
  x->q_recording = QD_RECORDING_NONE;
  return path;
}

void open_recording(t_qd *x, short kind) {
  // An open during a recording is ignored: after qd_OpenPoly then qd_OpenRgn, qd_CloseRgn gives
  // null and qd_ClosePoly gives the path.
  if (!x || recording(x)) return;
  x->q_recording = kind;
  jgraphics_new_path(x->q_g);
}

void replay(t_qd *x, t_jpath *path) {
  // Clears what an earlier call left on the context, so only the given path is drawn; the path
  // itself stays the caller's and can be replayed again.
  jgraphics_new_path(x->q_g);
  jgraphics_append_path(x->q_g, path);
}

}  // namespace

void qd_MoveTo(t_qd *x, double px, double py) {
  if (!x) return;
  if (recording(x)) jgraphics_move_to(x->q_g, px, py);
  x->q_penx = px;
  x->q_peny = py;
}

void qd_Move(t_qd *x, double dx, double dy) {
  if (!x) return;
  x->q_penx += dx;
  x->q_peny += dy;
  if (recording(x)) jgraphics_move_to(x->q_g, x->q_penx, x->q_peny);
}

void qd_LineTo(t_qd *x, double px, double py) {
  if (!x) return;
  if (recording(x)) jgraphics_line_to(x->q_g, px, py);
  else qd_LineSegment(x, x->q_penx, x->q_peny, px, py);
  // The pen moves last because the segment above starts from its old position.
  x->q_penx = px;
  x->q_peny = py;
}

void qd_Line(t_qd *x, double dx, double dy) {
  if (x) qd_LineTo(x, x->q_penx + dx, x->q_peny + dy);
}

void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2) {
  if (!x) return;
  t_jgraphics *g = x->q_g;
  if (recording(x)) {
    jgraphics_move_to(g, x1, y1);
    jgraphics_line_to(g, x2, y2);
    return;
  }
  // The pen hangs below and to the right of the point, as in QuickDraw. With a width of 1, (10,
  // 10) to (20, 10) is stroked from (10.5, 10.5) to (20.5, 10.5), and the square cap stretches it
  // to cover 10 to 21 across and 10 to 11 down, end pixel included.
  const double half = x->q_penwidth / 2;
  jgraphics_new_path(g);
  jgraphics_move_to(g, x1 + half, y1 + half);
  jgraphics_line_to(g, x2 + half, y2 + half);
  jgraphics_set_line_width(g, x->q_penwidth);
  jgraphics_set_line_cap(g, x1 == x2 || y1 == y2 ? JGRAPHICS_LINECAP_SQUARE : JGRAPHICS_LINECAP_ROUND);
  jgraphics_stroke(g);
}

void qd_FrameRect(t_qd *x, const t_legacy_rect *r) {
  if (!x || !r) return;
  const box b = box_of(r);
  jgraphics_rectangle_draw_fast(x->q_g, b.left, b.top, b.w, b.h, x->q_penwidth);
}

void qd_PaintRect(t_qd *x, const t_legacy_rect *r) {
  if (!x || !r) return;
  const box b = box_of(r);
  fill_rect(x, b.left, b.top, b.w, b.h);
}

void qd_PaintTRect(t_qd *x, const t_rect *r) {
  if (x && r) fill_rect(x, r->x, r->y, r->width, r->height);
}

void qd_EraseRect(t_qd *x, const t_legacy_rect *r) {
  if (!x || !r) return;
  const box b = box_of(r);
  erase(x, b.left, b.top, b.w, b.h);
}

void qd_EraseTRect(t_qd *x, const t_rect *r) {
  if (x && r) erase(x, r->x, r->y, r->width, r->height);
}

void qd_FrameOval(t_qd *x, const t_legacy_rect *r) {
  if (!x || !r) return;
  const box b = box_of(r);
  const double half = x->q_penwidth / 2;
  jgraphics_ellipse(x->q_g, b.left + half, b.top + half, b.w - x->q_penwidth, b.h - x->q_penwidth);
  stroke_pen(x);
}

void qd_PaintOval(t_qd *x, const t_legacy_rect *r) {
  if (!x || !r) return;
  const box b = box_of(r);
  jgraphics_ellipse(x->q_g, b.left, b.top, b.w, b.h);
  jgraphics_fill(x->q_g);
}

void qd_PaintTOval(t_qd *x, const t_rect *r) {
  if (!x || !r) return;
  jgraphics_ellipse(x->q_g, r->x, r->y, r->width, r->height);
  jgraphics_fill(x->q_g);
}

void qd_FrameRoundRect(t_qd *x, const t_legacy_rect *r, short ovalwidth, short ovalheight) {
  if (!x || !r) return;
  inset_rounded(x, r, ovalwidth, ovalheight);
  stroke_pen(x);
}

void qd_PaintRoundRect(t_qd *x, const t_legacy_rect *r, short ovalwidth, short ovalheight) {
  if (!x || !r) return;
  inset_rounded(x, r, ovalwidth, ovalheight);
  // Keeps the path, which a plain fill would clear before the stroke could use it.
  jgraphics_fill_preserve(x->q_g);
  jgraphics_stroke(x->q_g);
}

void qd_PaintRoundTRect(t_qd *x, const t_rect *r, double ovalwidth, double ovalheight) {
  if (!x || !r) return;
  jgraphics_rectangle_rounded(x->q_g, r->x, r->y, r->width, r->height, ovalwidth, ovalheight);
  jgraphics_fill(x->q_g);
}

void qd_FrameArc(t_qd *x, const t_legacy_rect *r, double start, double extent) {
  if (!x || !r) return;
  const box b = box_of(r);
  const double a1 = start * kDegrees + kTwelveOClock, a2 = a1 + extent * kDegrees;
  const double half = x->q_penwidth / 2;
  // Only the radii shrink, not the centre: a rectangle 20 wide with a pen of 2 gets 10 - 1 = 9,
  // stroked from 8 to 10.
  jgraphics_ovalarc(x->q_g, b.left + b.w / 2, b.top + b.h / 2, b.w / 2 - half, b.h / 2 - half, a1, a2);
  stroke_pen(x);
}

void qd_FramePie(t_qd *x, const t_legacy_rect *r, double start, double extent) {
  if (!x || !r) return;
  wedge(x, r, start, extent);
  jgraphics_stroke(x->q_g);
}

void qd_PaintArc(t_qd *x, const t_legacy_rect *r, double start, double extent) {
  if (!x || !r) return;
  wedge(x, r, start, extent);
  jgraphics_fill(x->q_g);
}

void qd_OpenPoly(t_qd *x) { open_recording(x, QD_RECORDING_POLYGON); }
void qd_OpenRgn(t_qd *x) { open_recording(x, QD_RECORDING_REGION); }
t_jpath *qd_ClosePoly(t_qd *x) { return close_recording(x, QD_RECORDING_POLYGON); }
t_jpath *qd_CloseRgn(t_qd *x) { return close_recording(x, QD_RECORDING_REGION); }

void qd_FramePoly(t_qd *x, t_jpath *path) {
  if (!x || !path) return;
  replay(x, path);
  stroke_pen(x);
}

void qd_PaintPoly(t_qd *x, t_jpath *path) {
  if (!x || !path) return;
  replay(x, path);
  jgraphics_fill(x->q_g);
}

void qd_FrameRgn(t_qd *x, t_jpath *path) {
  if (!x || !path) return;
  replay(x, path);
  jgraphics_stroke(x->q_g);
}

void qd_PaintRgn(t_qd *x, t_jpath *path) { qd_PaintPoly(x, path); }
void qd_KillPoly(t_qd *, t_jpath *path) { jgraphics_path_destroy(path); }
void qd_DisposeRgn(t_qd *, t_jpath *path) { jgraphics_path_destroy(path); }

void qd_GetCPixel(t_jsurface *s, double px, double py, t_legacy_rgb *c) {
  if (!s || !c) return;
  t_jrgba j = {0, 0, 0, 0};
  // The casts drop the fraction, so 3.9 reads pixel 3.
  jgraphics_image_surface_get_pixel(s, (t_qor_int)px, (t_qor_int)py, &j);
  qd_JRGBAToRGBColor(&j, c);
}

void qd_SetCPixel(t_jsurface *s, short px, short py, const t_legacy_rgb *c) {
  if (!s || !c) return;
  t_jrgba j;
  qd_RGBColorToJRGBA(c, &j);
  jgraphics_image_surface_set_pixel(s, px, py, j.red, j.green, j.blue, j.alpha);
}
