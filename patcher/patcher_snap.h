// Snapping positions to the grid, to edges and centres of nearby boxes, and to
// the vertical run of a patch cord.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Modes of jpatcher_snappointtoobject.
enum e_jpatcher_snap {
  JPATCHER_SNAP_LEFT = 1,
  JPATCHER_SNAP_TOP = 2,
  JPATCHER_SNAP_RIGHT = 3,
  JPATCHER_SNAP_BOTTOM = 4,
  JPATCHER_SNAP_VCENTER = 5,
  JPATCHER_SNAP_HCENTER = 6
};

// What the near-to tests compare: a box's rectangle (by name) with a point.
typedef struct _jpatcher_edge {
  t_symbol *rectsym;
  double x, y;
  double tolerance;
} t_jpatcher_edge;

// Rounds each given coordinate to the nearest grid line, halves away from zero.
QOR_API void jpatcher_snappointtogrid(t_object *x, double *px, double *py);
QOR_API void jpatcher_snaptogrid_notify(t_object *x);
// Every patcher that exists hears "snaptogrid_notify".
QOR_API void jpatcher_snaptogrid_notifyall(void);
// The box whose edge or centre (by mode) is nearest within tolerance, or null;
// moves *px or *py onto it. n = 0 takes every box; the m boxes of exclude are left out.
QOR_API t_object *jpatcher_snappointtoobject(t_object *x, t_object *view, double *px, double *py, long n,
                                             t_atom *atoms, long m, t_atom *exclude, t_qor_int mode,
                                             double tolerance);

// Nonzero when the box's coordinate lies within the tolerance of the point.
QOR_API t_qor_int jpatcher_leftedgeisnearto_selector(t_object *box, void *edge);
QOR_API t_qor_int jpatcher_hcenterisnearto_selector(t_object *box, void *edge);
QOR_API t_qor_int jpatcher_rightedgeisnearto_selector(t_object *box, void *edge);
QOR_API t_qor_int jpatcher_topedgeisnearto_selector(t_object *box, void *edge);
QOR_API t_qor_int jpatcher_vcenterisnearto_selector(t_object *box, void *edge);
QOR_API t_qor_int jpatcher_bottomedgeisnearto_selector(t_object *box, void *edge);

// The cord along which box can be made straight: *index its inlet or outlet
// number (-1 when none), *atinlet 1 when box is its destination, and the
// cord's points at box's end and at the other end.
QOR_API void jpatcher_snapobjecttoconnection(t_object *x, t_object *box, long n, t_atom *moving, double tolerance,
                                             t_qor_int skipfirst, t_qor_int *index, double *ownx,
                                             double *owny, t_qor_int *atinlet, double *farx, double *fary);

QOR_END_C
