// The patch cord (class "jpatchline" in "nobox"): joins an outlet of a source
// box to an inlet of a destination box of the same patcher, owns the kernel
// connection between the two, keeps the cord's midpoints, colour and flags,
// an optional watchpoint, and its dictionary form. Geometry, the drawing path
// and the hit test are in jpatchline_geometry.cpp.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox_types.h"

QOR_BEGIN_C

struct dictionary;
struct _jpath;
struct _jgraphics;

// The midpoint list: a count, a capacity and then `capacity` points (x, y)
// in patching coordinates, all in one block.
typedef struct _jpatchline_trail {
  int32_t count;
  int32_t capacity;
} t_jpatchline_trail;

// Points of a trail block, right behind its two counts.
#define JPATCHLINE_TRAIL_POINTS(t) ((t_pt *)((t_jpatchline_trail *)(t) + 1))
// Fewest places a trail block holds.
#define JPATCHLINE_TRAIL_MINCAPACITY 10
// Most values the "midpoints" and "allpoints" attributes hold.
#define JPATCHLINE_MAXPOINTVALUES 1024

typedef struct _jpatchline {
  t_object l_ob;
  t_object *l_patcher;
  t_object *l_box1;               // source box, or null
  t_qor_int l_outletnum;
  t_object *l_box2;               // destination box, or null while pending
  t_qor_int l_inletnum;
  void *l_outlet;                 // kernel outlet, null while unplugged
  void *l_inlet;                  // kernel inlet, null while unplugged
  t_qor_int l_disabled;
  t_qor_int l_wiretapflags;
  t_qor_int l_wiretapid;
  t_object *l_wiretap;            // owned watchpoint, or null
  t_jpatchline_trail *l_trail;
  struct _jpath *l_path;          // cached drawing path, null when stale
  double l_pathcurvature;         // curvature the cached path was built with
  t_qor_int l_pathcurved;       // curve setting the cached path was built with
  t_rect l_bounds;                // extents of the cached path grown by 2
  void *l_paintmethod;            // null: plain painting
  t_qor_int l_temp;
  void *l_routing;                // obstacle lists while routing, else null
  t_jrgba l_color;
  char l_connected;
  char l_customcolor;             // color differs from the patcher's default
  char l_straightstart;
  char l_straightend;
  char l_hidden;
  char l_pulsate;
  char l_probing;
  char l_editactive;
  double l_straightthresh;        // 6.0
  t_symbol *l_defpaintmethod;
} t_jpatchline;

// ---- Class and life --------------------------------------------------------
QOR_API void jpatchline_initclass(void);
struct mclass;
QOR_API struct mclass *jpatchline_class(void);  // null before jpatchline_initclass
// Arguments: patcher, cord dictionary; or patcher, source box, outlet,
// destination box, inlet (a box is an object or a box id or scripting name;
// a missing pair leaves that end empty).
QOR_API t_jpatchline *jpatchline_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatchline_free(t_jpatchline *x);

// ---- Connection --------------------------------------------------------------
// 0 connected, -1 refused (reported on the console).
QOR_API t_qor_int jpatchline_completeconnection(t_jpatchline *x, t_object *box, t_qor_int index);
QOR_API t_qor_int jpatchline_plugin(t_jpatchline *x);
QOR_API void jpatchline_unplug(t_jpatchline *x);
QOR_API void jpatchline_updateinletnum(t_jpatchline *x, t_qor_int notify);
QOR_API void jpatchline_updateoutletnum(t_jpatchline *x, t_qor_int notify);
QOR_API t_qor_int jpatchline_patchlineupdate(t_jpatchline *x, t_qor_int connecting);
// Drops the cached path and notifies "linechanged".
QOR_API void jpatchline_notifychanged(t_jpatchline *x);
QOR_API void jpatchline_setcolor(t_jpatchline *x, const t_jrgba *c);
// Own colour when custom, else the patcher's default cord colour.
QOR_API void jpatchline_getcolor(t_jpatchline *x, t_jrgba *c);

// ---- Types, probes, watchpoints -------------------------------------------
// The type of the cord's outlet, following subpatcher inlets to the cords that
// feed them; null when none.
QOR_API t_symbol *jpatchline_gettype(t_jpatchline *x);
QOR_API t_qor_int jpatchline_istype(t_jpatchline *x, t_symbol *type);
QOR_API t_symbol *outlet_gets2(void *outlet, t_object **owner, t_qor_int *ordinal);
// 0 with the n-th candidate type, else an error with *type null.
QOR_API t_qor_err outlet_gets2_nth(void *outlet, t_qor_int n, t_object **owner, t_symbol **type,
                                   t_qor_int *ordinal, t_qor_int flags);
QOR_API void jpatchline_startprobe(t_jpatchline *x, t_qor_int *result);
QOR_API void jpatchline_endprobe(t_jpatchline *x);
QOR_API void jpatchline_getprobevalue(t_jpatchline *x, void *ignored, long *count, t_atom **values);
QOR_API void jpatchline_addwiretap(t_jpatchline *x, t_qor_int id, t_qor_int flags);
QOR_API void jpatchline_removewiretap(t_jpatchline *x);
QOR_API void jpatchline_disablewiretap(t_jpatchline *x);
QOR_API void jpatchline_pulsate(t_jpatchline *x, t_qor_int on);
QOR_API t_qor_err jpatchline_notify(t_jpatchline *x, t_symbol *s, t_symbol *msg, void *sender, void *data);

// ---- Dictionary form -----------------------------------------------------------
QOR_API void jpatchline_appendtodictionary(t_jpatchline *x, struct dictionary *d);

// ---- Painting --------------------------------------------------------------------
// A paint method draws the cord into the view's context; the fourth value is
// the cord component's and painting ignores it.
typedef void (*t_jpatchline_paintmethod)(t_jpatchline *x, t_object *view, t_qor_int selected, void *fourth);
// Registers (or replaces) the paint method of a cord type; the two numbers
// are kept with it and read by nothing.
QOR_API void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintmethod fn, double a, double b);
// Chooses the paint method for the cord's type, else for its defpaintmethod.
QOR_API void jpatchline_initpaintmethod(t_jpatchline *x);
// "paint": the cord, then the selection highlight unless it is being edited.
QOR_API void jpatchline_paint(t_jpatchline *x, t_object *view, t_qor_int selected, void *fourth);
QOR_API void jpatchline_paint_signal(t_jpatchline *x, t_object *view, t_qor_int selected, void *fourth);
QOR_API void jpatchline_paint_vyx_matrix(t_jpatchline *x, t_object *view, t_qor_int selected, void *fourth);
QOR_API void jpatchline_paint_vyx_gl_texture(t_jpatchline *x, t_object *view, t_qor_int selected, void *fourth);

// ---- The curve setting (preference "patchline_curved") ----------------------------
// 1 (curved) when the program starts.
QOR_API t_qor_int jpatchline_getcurved(void);
// The preference's accessors: the getter answers 0 or 1; the setter takes
// the first atom (0 without atoms) and, outside start-up, eases every cord
// to its new shape.
QOR_API t_qor_err jpatchline_attrget_patchline_curved(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err jpatchline_attrset_patchline_curved(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);

// ---- Geometry ------------------------------------------------------------------
// 0 with the point; outputs start at 0.
QOR_API t_qor_err jpatchline_getstartpoint(t_jpatchline *x, double *px, double *py);
QOR_API t_qor_err jpatchline_getendpoint(t_jpatchline *x, double *px, double *py);
QOR_API t_qor_err jpatchline_alloctrail(t_jpatchline *x, t_qor_int n);
QOR_API t_qor_int jpatchline_getnummidpoints(t_jpatchline *x);
QOR_API t_qor_int jpatchline_dosetmidpoint(t_jpatchline *x, t_qor_int index, double px, double py);
QOR_API t_qor_int jpatchline_setmidpoint(t_jpatchline *x, t_qor_int index, double px, double py);
QOR_API void jpatchline_settrail(t_jpatchline *x, long count, t_atom *atoms);
QOR_API t_qor_int jpatchline_insertsegment(t_jpatchline *x, t_qor_int index, double px, double py);
QOR_API t_qor_int jpatchline_removesegment(t_jpatchline *x, t_qor_int index);
// Midpoints around the patcher's boxes; lined up when no path is found (the
// search's nonzero result).
QOR_API t_qor_int jpatchline_route(t_jpatchline *x);
// Down, across and down; or, with the inlet above the outlet, out and round.
QOR_API t_qor_int jpatchline_lineup(t_jpatchline *x);
struct _astar;
struct _astarnode;
// The cost of a routing step into cell (x, y): doubled for a turn, ×50 in a
// box, ×2 in a box's margin, ×10 off the canvas.
// The search calls it directly; the cord is the search's owner.
QOR_API t_qor_int jpatchline_movementcost(struct _astar *search, struct _astarnode *node, t_qor_int cx,
                                            t_qor_int cy, t_qor_int direction);
QOR_API t_qor_int jpatchline_offsetmidpoints(t_jpatchline *x, double dx, double dy);
QOR_API void jpatchline_dostraighten(t_jpatchline *x, t_qor_int notify);
QOR_API void jpatchline_straightenends(t_jpatchline *x);
// Message forms answering through the returned atom.
QOR_API t_qor_err jpatchline_movesegment(t_jpatchline *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err jpatchline_straighten(t_jpatchline *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err jpatchline_hittest(t_jpatchline *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
// The cached path (built when missing; owned by the cord) and its bounds.
QOR_API struct _jpath *jpatchline_getpath(t_jpatchline *x);
QOR_API void jpatchline_getbounds(t_jpatchline *x, t_rect *r);
QOR_API void jpatchline_updatepath(t_jpatchline *x);
QOR_API void jpatchline_curveto(struct _jgraphics *g, double curvature, double offset, double x1, double y1,
                                double x2, double y2);
QOR_API t_qor_int jpatchline_lineintersectsrect(t_pt p1, t_pt p2, t_rect r);

QOR_END_C
