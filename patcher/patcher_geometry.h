// Where boxes are: the box under or nearest to a point, the span of a set of
// boxes, neighbours below a box, the set a box feeds, keyboard navigation and
// sorting by position or stacking. The queries change no box.
#pragma once

#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Directions of jpatcher_findnextbox.
enum e_jpatcher_direction { JPATCHER_DIR_UP = 1, JPATCHER_DIR_DOWN = 2, JPATCHER_DIR_LEFT = 3, JPATCHER_DIR_RIGHT = 4 };

// The clickable box under or nearest to the point and the part hit (see jbox_hittest).
QOR_API t_qor_err jpatcher_hittest(t_object *x, t_object *view, double px, double py, t_qor_int *hit,
                                   t_object **box, t_qor_int *index);
// The frontmost listed box containing the point, else the listed box nearest to it.
QOR_API t_qor_err jpatcher_nearestbox(t_object *x, t_object *view, double px, double py, long n, t_atom *atoms,
                                      t_object **box);
// Up to limit boxes nearest below box (flags bit 0: boxes without inlets too;
// classes: names to leave out, ended by the empty symbol). *atoms is new.
QOR_API t_qor_err jpatcher_getneighbors(t_object *x, t_object *box, t_qor_int flags, long limit,
                                        t_symbol **classes, long *n, t_atom **atoms);
// The given boxes and every box they feed, in box-list order; *atoms is new.
QOR_API t_qor_err jpatcher_findconnected(t_object *x, long n, t_atom *boxes, long *count, t_atom **atoms);
// The next box from box in a direction of e_jpatcher_direction (n = 0: all boxes).
QOR_API t_qor_err jpatcher_findnextbox(t_object *x, t_object *view, t_object *box, t_qor_int direction, long n,
                                       t_atom *atoms, t_object **out);

QOR_API t_qor_err jpatcher_sortboxes(t_object *x, long n, t_atom *atoms, t_cmpfn compare);
QOR_API t_qor_err jpatcher_sortboxes_byxpos_sym(t_object *x, t_symbol *rectsym, t_qor_int ascending, long n,
                                                t_atom *atoms);
QOR_API t_qor_err jpatcher_sortboxes_byypos_sym(t_object *x, t_symbol *rectsym, t_qor_int ascending, long n,
                                                t_atom *atoms);
QOR_API t_qor_err jpatcher_sortboxes_byxpos(t_object *x, t_object *view, t_qor_int ascending, long n,
                                            t_atom *atoms);
QOR_API t_qor_err jpatcher_sortboxes_byypos(t_object *x, t_object *view, t_qor_int ascending, long n,
                                            t_atom *atoms);
QOR_API t_qor_err jpatcher_sortboxes_byzorder(t_object *x, t_qor_int fronttoback, long n, t_atom *atoms);

// Nonzero when box a goes before box b.
QOR_API t_qor_int jbox_cmpfn_patching_rect_leftright(void *a, void *b);
QOR_API t_qor_int jbox_cmpfn_patching_rect_rightleft(void *a, void *b);
QOR_API t_qor_int jbox_cmpfn_patching_rect_topbottom(void *a, void *b);
QOR_API t_qor_int jbox_cmpfn_patching_rect_bottomtop(void *a, void *b);
QOR_API t_qor_int jbox_cmpfn_presentation_rect_leftright(void *a, void *b);
QOR_API t_qor_int jbox_cmpfn_presentation_rect_rightleft(void *a, void *b);
QOR_API t_qor_int jbox_cmpfn_presentation_rect_topbottom(void *a, void *b);
QOR_API t_qor_int jbox_cmpfn_presentation_rect_bottomtop(void *a, void *b);

// The patcher's messages of these queries and of snapping and assistance.
QOR_API void jpatcher_geometry_initclass(void);

QOR_END_C
