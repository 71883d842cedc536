// The qd state: class, pen, colours and their 16-bit form, and the integer
// rectangle and point helpers.
#include <math.h>

#include <mutex>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics.h"
#include "graphics/qd.h"
#include "patcher/jbox.h"

namespace {

// Fills and changes the t_qd fields and holds the conversions and rectangle arithmetic that need
// no context. Both ways of getting a state, qd_new for a fresh object and qd_initialize for one
// the caller supplies, go through reset and then attach the context. Every fore colour setter ends
// in set_fore, which also sets the source of the context, while back and op colours change only
// fields. Colours pass between doubles from 0 to 1 and 16-bit channels through to16 and from16.
// The class is made once, on first need.
t_class *s_qd_class = nullptr;

// Leaves q_g, q_kept16 and q_opcolor to the caller, and does not touch the context, whose source
// stays as it was until a fore colour is set or an erase runs.
void reset(t_qd *x) {
  x->q_penx = x->q_peny = 0;
  jrgba_set(&x->q_forecolor, 0, 0, 0, 1);
  jrgba_set(&x->q_backcolor, 0, 0, 0, 1);
  x->q_penwidth = x->q_penheight = 1;
  x->q_recording = QD_RECORDING_NONE;
  x->q_keptvalue1 = x->q_keptvalue2 = 0;
  x->q_keptflag = 0;
}

uint16_t to16(double c) {
  // Adding 0.5 before floor rounds to the nearest step: 0.5 gives 32768, and 1 gives 65535. The
  // clamp comes before the cast, because casting a double outside the range of uint16_t is
  // undefined.
  const double v = floor(c * 65535 + 0.5);
  return (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

double from16(uint16_t v) { return v * (1.0 / 65535); }

void set_fore(t_qd *x, const t_jrgba &c) {
  x->q_forecolor = c;
  jgraphics_set_source_rgba(x->q_g, c.red, c.green, c.blue, c.alpha);
}

t_jrgba with_alpha_one(const t_legacy_rgb *c) {
  t_jrgba j;
  qd_RGBColorToJRGBA(c, &j);
  return j;
}

}  // namespace

void qd_initclass(void) {
  // Keeps the class from being registered twice, even when threads race to make the first state.
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("qd", QOR_METHOD(qd_new), nullptr, sizeof(t_qd), nullptr, 0);
    class_register(gensym("nobox"), c);
    s_qd_class = c;
  });
}

t_qd *qd_new(t_jgraphics *g) {
  qd_initclass();
  t_qd *x = (t_qd *)object_alloc(s_qd_class);
  if (!x) return nullptr;
  reset(x);
  for (short &k : x->q_kept16) k = 0;
  jrgba_set(&x->q_opcolor, 0, 0, 0, 0);
  x->q_g = g;
  return x;
}

t_qd *qd_initialize(t_qd *x, t_jgraphics *g) {
  if (!x) return nullptr;
  reset(x);
  x->q_opcolor.red = x->q_opcolor.green = x->q_opcolor.blue = 0;
  x->q_g = g;
  return x;
}

// Copies fields only: dst keeps its own q_g, and that context's source is not changed here.
void qd_copystate(t_qd *dst, const t_qd *src) {
  if (!dst || !src) return;
  dst->q_penx = src->q_penx;
  dst->q_peny = src->q_peny;
  dst->q_forecolor = src->q_forecolor;
  dst->q_backcolor = src->q_backcolor;
  dst->q_penwidth = src->q_penwidth;
  dst->q_penheight = src->q_penheight;
  dst->q_recording = src->q_recording;
  dst->q_keptvalue1 = src->q_keptvalue1;
  dst->q_keptvalue2 = src->q_keptvalue2;
  for (int i = 0; i < 3; ++i) dst->q_kept16[i] = src->q_kept16[i];
  dst->q_opcolor = src->q_opcolor;
}

void qd_PenNormal(t_qd *x) { qd_PenSize(x, 1, 1); }

void qd_PenSize(t_qd *x, double width, double height) {
  if (!x) return;
  x->q_penwidth = width;
  x->q_penheight = height;
}

void qd_GetPenSize(t_qd *x, double *width, double *height) {
  if (!x) return;
  if (width) *width = x->q_penwidth;
  if (height) *height = x->q_penheight;
}

void qd_GetPenLoc(t_qd *x, double *px, double *py) {
  if (!x) return;
  if (px) *px = x->q_penx;
  if (py) *py = x->q_peny;
}

void qd_SetForeJColor(t_qd *x, const t_jrgba *c) {
  if (x && c) set_fore(x, *c);
}
void qd_SetBackJColor(t_qd *x, const t_jrgba *c) {
  if (x && c) x->q_backcolor = *c;
}
void qd_SetOpJColor(t_qd *x, const t_jrgba *c) {
  if (x && c) x->q_opcolor = *c;
}
void qd_GetForeJColor(t_qd *x, t_jrgba *c) {
  if (x && c) *c = x->q_forecolor;
}
void qd_GetBackJColor(t_qd *x, t_jrgba *c) {
  if (x && c) *c = x->q_backcolor;
}
void qd_GetOpJColor(t_qd *x, t_jrgba *c) {
  if (x && c) *c = x->q_opcolor;
}
void qd_GetForeColor(t_qd *x, t_legacy_rgb *c) {
  if (x) qd_JRGBAToRGBColor(&x->q_forecolor, c);
}
void qd_GetBackColor(t_qd *x, t_legacy_rgb *c) {
  if (x) qd_JRGBAToRGBColor(&x->q_backcolor, c);
}
void qd_GetPortOpColor(t_qd *x, t_legacy_rgb *c) {
  if (x) qd_JRGBAToRGBColor(&x->q_opcolor, c);
}
void qd_RGBForeColor(t_qd *x, const t_legacy_rgb *c) {
  if (x && c) set_fore(x, with_alpha_one(c));
}
void qd_RGBBackColor(t_qd *x, const t_legacy_rgb *c) {
  if (x && c) x->q_backcolor = with_alpha_one(c);
}
void qd_OpColor(t_qd *x, const t_legacy_rgb *c) {
  if (x && c) x->q_opcolor = with_alpha_one(c);
}

void qd_IndexForeColor(t_qd *x, t_qor_int index) {
  if (!x) return;
  t_jrgba c;
  set_jrgba_from_palette_index(index, &c);
  set_fore(x, c);
}

void qd_IndexBackColor(t_qd *x, t_qor_int index) {
  if (x) set_jrgba_from_palette_index(index, &x->q_backcolor);
}

void qd_BoxcolorIndexForeColor(t_qd *x, t_qor_int index) {
  if (!x) return;
  t_jrgba c;
  set_jrgba_from_boxcolor_index(index, &c);
  set_fore(x, c);
}

void qd_White(t_qd *x) {
  if (x) set_fore(x, {1, 1, 1, 1});
}
void qd_Black(t_qd *x) {
  if (x) set_fore(x, {0, 0, 0, 1});
}

void qd_JRGBAToRGBColor(const t_jrgba *in, t_legacy_rgb *out) {
  if (!in || !out) return;
  out->red = to16(in->red);
  out->green = to16(in->green);
  out->blue = to16(in->blue);
}

void qd_RGBColorToJRGBA(const t_legacy_rgb *in, t_jrgba *out) {
  if (!in || !out) return;
  jrgba_set(out, from16(in->red), from16(in->green), from16(in->blue), 1);
}

// ---- Geometry -----------------------------------------------------------------------

void qd_PointToTPt(t_legacy_point p, double *px, double *py) {
  if (px) *px = p.h;
  if (py) *py = p.v;
}

void qd_TPtToPoint(double px, double py, t_legacy_point *p) {
  if (!p) return;
  // The cast drops the fraction toward zero after the 0.5 is added: 10.5 becomes 11, but -2.7
  // becomes -2.
  p->h = (short)(t_qor_int)(px + 0.5);
  p->v = (short)(t_qor_int)(py + 0.5);
}

void qd_SetRect(t_legacy_rect *r, short left, short top, short right, short bottom) {
  // The fields of t_legacy_rect run top, left, bottom, right, unlike the arguments.
  if (r) *r = {top, left, bottom, right};
}

void qd_SetTRect(t_rect *r, double left, double top, double right, double bottom) {
  // t_rect holds a size, so 10 and 30 as left and right are stored as 10 and a width of 20.
  if (r) *r = {left, top, right - left, bottom - top};
}

// Positive amounts shrink and negative ones grow. Nothing stops the edges from crossing: insetting
// 0 to 10 by 6 gives 6 to 4, which holds no point for qd_PtInRect.
void qd_InsetRect(t_legacy_rect *r, short dh, short dv) {
  if (!r) return;
  r->left += dh;
  r->right -= dh;
  r->top += dv;
  r->bottom -= dv;
}

void qd_InsetTRect(t_rect *r, double dx, double dy) {
  if (!r) return;
  r->x += dx;
  r->y += dy;
  // Taken twice because the origin has moved in by dx and the far edge must come in by as much.
  r->width -= 2 * dx;
  r->height -= 2 * dy;
}

void qd_OffsetRect(t_legacy_rect *r, short dh, short dv) {
  if (!r) return;
  r->left += dh;
  r->right += dh;
  r->top += dv;
  r->bottom += dv;
}

void qd_OffsetTRect(t_rect *r, double dx, double dy) {
  if (!r) return;
  r->x += dx;
  r->y += dy;
}

t_qor_int qd_EqualRect(const t_legacy_rect *a, const t_legacy_rect *b) {
  return a && b && a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

t_qor_int qd_EqualTRect(const t_rect *a, const t_rect *b) {
  return a && b && a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

t_qor_int qd_PtInRect(t_legacy_point p, const t_legacy_rect *r) {
  // The right and bottom edges count, so 0 to 10 holds 11 whole positions across, one more than
  // its width.
  return r && p.h >= r->left && p.h <= r->right && p.v >= r->top && p.v <= r->bottom;
}

t_qor_int qd_TPtInTRect(double px, double py, const t_rect *r) {
  return r && px >= r->x && px <= r->x + r->width && py >= r->y && py <= r->y + r->height;
}

void qd_TRectToRect(const t_rect *in, t_legacy_rect *out) {
  if (!in || !out) return;
  out->left = (short)trunc(in->x);
  out->top = (short)trunc(in->y);
  out->bottom = (short)trunc(in->y + in->height);
  // Truncates the far edge, not the size: x 1.6 with width 2.6 ends at 4.2, giving 1 to 4, which
  // is 3 wide.
  out->right = (short)trunc(in->x + in->width);
}

void qd_RectToTRect(const t_legacy_rect *in, t_rect *out) {
  if (!in || !out) return;
  *out = {(double)in->left, (double)in->top, (double)(in->right - in->left), (double)(in->bottom - in->top)};
}

// Truncates the size itself, so a width of 2.6 gives 2 here wherever the rectangle stood, where
// qd_TRectToRect can give 3.
void qd_TRectToRectZero(const t_rect *in, t_legacy_rect *out) {
  if (!in || !out) return;
  *out = {0, 0, (short)trunc(in->height), (short)trunc(in->width)};
}

void qd_TRectToTRectZero(const t_rect *in, t_rect *out) {
  if (!in || !out) return;
  *out = {0, 0, in->width, in->height};
}
