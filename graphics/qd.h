// The QuickDraw-style front end: a pen and colour state over one drawing
// context, integer rectangles and points, and drawing calls that go through
// the drawing API.
#pragma once

#include "core/objects/legacy_box.h"
#include "core/runtime/legacy_points.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

// Keeps a drawing state, made of a pen position, pen size and three colours, and turns drawing
// calls into operations on the one context it points to. Setting the fore colour changes both the
// state and the source of the context, because fills and strokes take whatever source the context
// has. Shapes draw at once, while moves and lines can instead be gathered into the context's path
// between an open and a close call, giving a path to frame or paint later. A state needs its
// context before a fore colour is set or anything is drawn.
QOR_BEGIN_C

// Recording modes.
enum e_qd_recording { QD_RECORDING_NONE = 0, QD_RECORDING_POLYGON = 1, QD_RECORDING_REGION = 2 };

typedef struct _qd {
  t_object q_ob;
  double q_penx, q_peny;
  // The drawing calls and the fore colour setters use it without a null check, so it must be set,
  // and stay alive, for as long as they are called.
  t_jgraphics *q_g;  // not owned
  t_jrgba q_forecolor;
  // Reaches the context only while an erase runs; changing it leaves the context's source alone.
  t_jrgba q_backcolor;
  // Strokes use the width alone, for upright and level lines alike; the height is only stored,
  // copied and read back.
  double q_penwidth, q_penheight;
  // While this is not QD_RECORDING_NONE, pen moves and lines add to the context's path and paint
  // nothing.
  short q_recording;  // e_qd_recording
  // Kept for outside code; nothing here reads them.
  double q_keptvalue1, q_keptvalue2;
  int32_t q_keptflag;
  short q_kept16[3];
  t_jrgba q_opcolor;  // stored and read back only
} t_qd;

QOR_API void qd_initclass(void);

// ---- State, pen and colours ------------------------------------------------------
QOR_API t_qd *qd_new(t_jgraphics *g);
QOR_API t_qd *qd_initialize(t_qd *x, t_jgraphics *g);
QOR_API void qd_copystate(t_qd *dst, const t_qd *src);
QOR_API void qd_PenNormal(t_qd *x);
QOR_API void qd_PenSize(t_qd *x, double width, double height);
QOR_API void qd_GetPenSize(t_qd *x, double *width, double *height);
QOR_API void qd_GetPenLoc(t_qd *x, double *px, double *py);
QOR_API void qd_SetForeJColor(t_qd *x, const t_jrgba *c);
QOR_API void qd_SetBackJColor(t_qd *x, const t_jrgba *c);
QOR_API void qd_SetOpJColor(t_qd *x, const t_jrgba *c);
QOR_API void qd_GetForeJColor(t_qd *x, t_jrgba *c);
QOR_API void qd_GetBackJColor(t_qd *x, t_jrgba *c);
QOR_API void qd_GetOpJColor(t_qd *x, t_jrgba *c);
QOR_API void qd_GetForeColor(t_qd *x, t_legacy_rgb *c);
QOR_API void qd_GetBackColor(t_qd *x, t_legacy_rgb *c);
QOR_API void qd_GetPortOpColor(t_qd *x, t_legacy_rgb *c);
// The 16-bit setters have no alpha to pass on and set it to 1, so a see-through colour has to come
// in through the t_jrgba setters.
QOR_API void qd_RGBForeColor(t_qd *x, const t_legacy_rgb *c);
QOR_API void qd_RGBBackColor(t_qd *x, const t_legacy_rgb *c);
QOR_API void qd_OpColor(t_qd *x, const t_legacy_rgb *c);
QOR_API void qd_IndexForeColor(t_qd *x, t_qor_int index);
QOR_API void qd_IndexBackColor(t_qd *x, t_qor_int index);
QOR_API void qd_BoxcolorIndexForeColor(t_qd *x, t_qor_int index);
QOR_API void qd_White(t_qd *x);
QOR_API void qd_Black(t_qd *x);
// Each channel c to the integer part of c x 65535 + 0.5 (alpha dropped), and
// v to v / 65535 with alpha 1.
QOR_API void qd_JRGBAToRGBColor(const t_jrgba *in, t_legacy_rgb *out);
QOR_API void qd_RGBColorToJRGBA(const t_legacy_rgb *in, t_jrgba *out);

// ---- Geometry helpers (edges inside) -------------------------------------------------
QOR_API void qd_PointToTPt(t_legacy_point p, double *px, double *py);
QOR_API void qd_TPtToPoint(double px, double py, t_legacy_point *p);
QOR_API void qd_SetRect(t_legacy_rect *r, short left, short top, short right, short bottom);
QOR_API void qd_SetTRect(t_rect *r, double left, double top, double right, double bottom);
QOR_API void qd_InsetRect(t_legacy_rect *r, short dh, short dv);
QOR_API void qd_InsetTRect(t_rect *r, double dx, double dy);
QOR_API void qd_OffsetRect(t_legacy_rect *r, short dh, short dv);
QOR_API void qd_OffsetTRect(t_rect *r, double dx, double dy);
// The equality tests compare each field exactly, with no tolerance for the double form, and give 0
// when either side is null, even when both are.
QOR_API t_qor_int qd_EqualRect(const t_legacy_rect *a, const t_legacy_rect *b);
QOR_API t_qor_int qd_EqualTRect(const t_rect *a, const t_rect *b);
QOR_API t_qor_int qd_PtInRect(t_legacy_point p, const t_legacy_rect *r);
QOR_API t_qor_int qd_TPtInTRect(double px, double py, const t_rect *r);
QOR_API void qd_TRectToRect(const t_rect *in, t_legacy_rect *out);
QOR_API void qd_RectToTRect(const t_legacy_rect *in, t_rect *out);
QOR_API void qd_TRectToRectZero(const t_rect *in, t_legacy_rect *out);
QOR_API void qd_TRectToTRectZero(const t_rect *in, t_rect *out);

// ---- Drawing ---------------------------------------------------------------------------
QOR_API void qd_MoveTo(t_qd *x, double px, double py);
QOR_API void qd_Move(t_qd *x, double dx, double dy);
QOR_API void qd_LineTo(t_qd *x, double px, double py);
QOR_API void qd_Line(t_qd *x, double dx, double dy);
// Draws between the given points and leaves the pen where it was, unlike qd_LineTo.
QOR_API void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2);
QOR_API void qd_FrameRect(t_qd *x, const t_legacy_rect *r);
QOR_API void qd_PaintRect(t_qd *x, const t_legacy_rect *r);
QOR_API void qd_PaintTRect(t_qd *x, const t_rect *r);
QOR_API void qd_EraseRect(t_qd *x, const t_legacy_rect *r);
QOR_API void qd_EraseTRect(t_qd *x, const t_rect *r);
QOR_API void qd_FrameOval(t_qd *x, const t_legacy_rect *r);
QOR_API void qd_PaintOval(t_qd *x, const t_legacy_rect *r);
QOR_API void qd_PaintTOval(t_qd *x, const t_rect *r);
QOR_API void qd_FrameRoundRect(t_qd *x, const t_legacy_rect *r, short ovalwidth, short ovalheight);
QOR_API void qd_PaintRoundRect(t_qd *x, const t_legacy_rect *r, short ovalwidth, short ovalheight);
QOR_API void qd_PaintRoundTRect(t_qd *x, const t_rect *r, double ovalwidth, double ovalheight);
// Angles in degrees clockwise from 12 o'clock.
QOR_API void qd_FrameArc(t_qd *x, const t_legacy_rect *r, double start, double extent);
QOR_API void qd_FramePie(t_qd *x, const t_legacy_rect *r, double start, double extent);
QOR_API void qd_PaintArc(t_qd *x, const t_legacy_rect *r, double start, double extent);
// A recording runs from an open call to the close call of the same kind, with qd_MoveTo and
// qd_LineTo giving the corners in between.
QOR_API void qd_OpenPoly(t_qd *x);
QOR_API void qd_OpenRgn(t_qd *x);
// A copy of the recorded path (the caller frees it with qd_KillPoly or
// qd_DisposeRgn), or null when that kind is not being recorded.
QOR_API t_jpath *qd_ClosePoly(t_qd *x);
QOR_API t_jpath *qd_CloseRgn(t_qd *x);
QOR_API void qd_FramePoly(t_qd *x, t_jpath *path);
QOR_API void qd_PaintPoly(t_qd *x, t_jpath *path);
QOR_API void qd_FrameRgn(t_qd *x, t_jpath *path);
QOR_API void qd_PaintRgn(t_qd *x, t_jpath *path);
// The state is ignored and may be null; only the path is freed.
QOR_API void qd_KillPoly(t_qd *x, t_jpath *path);
QOR_API void qd_DisposeRgn(t_qd *x, t_jpath *path);
QOR_API void qd_GetCPixel(t_jsurface *s, double px, double py, t_legacy_rgb *c);
QOR_API void qd_SetCPixel(t_jsurface *s, short px, short py, const t_legacy_rgb *c);

QOR_END_C
