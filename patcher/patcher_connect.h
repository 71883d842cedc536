// Connecting and disconnecting boxes of a patcher: the "connect",
// "disconnect", "fasten" and "lcolor" messages, the one function through
// which every cord is made, cord look-ups, connection filters and the
// nearest-inlet search.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

// Atoms: source, outlet, destination, inlet[, colour]; a box is an object
// atom or an index into the box list. 0, or -1 (malformed atoms are posted).
QOR_API t_qor_err jpatcher_connect(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
// One cord; never a second with the same four values. 0 or -1.
QOR_API t_qor_err jpatcher_connectobj(t_jpatcher *x, t_object *src, t_qor_int outlet, t_object *dst,
                                      t_qor_int inlet, t_qor_int reserved, t_qor_int colour,
                                      t_qor_int hidden);
QOR_API t_qor_err jpatcher_disconnect(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_err jpatcher_fasten(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_lcolor(t_jpatcher *x, t_qor_int n);
QOR_API t_object *jpatcher_getpatchline(t_jpatcher *x, t_object *src, t_qor_int outlet, t_object *dst,
                                        t_qor_int inlet);
// The first cord from the box holding srcobject (outlet) to the box holding
// dstobject; the inlet is not matched.
QOR_API t_object *jpatcher_linefromobjects(t_jpatcher *x, t_object *srcobject, t_object *dstobject,
                                           t_qor_int outlet, t_qor_int inlet);
// Filters of a box list, in place; *n gets the kept count. 0 or -1.
QOR_API t_qor_err jpatcher_inletcanconnect(t_jpatcher *x, t_object *box, t_qor_int inlet, long *n,
                                           t_atom *atoms);
QOR_API t_qor_err jpatcher_outletcanconnect(t_jpatcher *x, t_object *box, t_qor_int outlet, long *n,
                                            t_atom *atoms);
// Nearest inlet or outlet of the n boxes to (px, py) in the view.
QOR_API t_qor_err jpatcher_nearestconnectableio(t_jpatcher *x, t_object *view, double px, double py,
                                                t_object *frombox, t_qor_int fromindex, t_qor_int wantinlets,
                                                long n, t_atom *atoms, t_object **box, t_qor_int *index);
QOR_API t_qor_err jpatcher_nearestinlet(t_jpatcher *x, t_object *view, double px, double py, long n,
                                        t_atom *atoms, t_object **box, t_qor_int *index);
QOR_API t_qor_err jpatcher_nearestoutlet(t_jpatcher *x, t_object *view, double px, double py, long n,
                                         t_atom *atoms, t_object **box, t_qor_int *index);
QOR_API t_qor_err jpatcher_nearestconnectableinlet(t_jpatcher *x, t_object *view, double px, double py,
                                                   t_object *frombox, t_qor_int outlet, long n, t_atom *atoms,
                                                   t_object **box, t_qor_int *index);
QOR_API t_qor_err jpatcher_nearestconnectableoutlet(t_jpatcher *x, t_object *view, double px, double py,
                                                    t_object *frombox, t_qor_int inlet, long n, t_atom *atoms,
                                                    t_object **box, t_qor_int *index);
// Frees the cords attached to one kernel inlet or outlet of the box; with
// removeiolet also frees it and rebuilds the box's inlets and outlets.
QOR_API t_qor_err jpatcher_freelinesconnectedto(t_jpatcher *x, t_object *box, t_qor_int removeiolet,
                                                void *iolet);
QOR_API void jpatcher_freeconnectedlines(t_jpatcher *x, t_object *box);
QOR_API void jpatcher_updateconnectedlines(t_jpatcher *x, t_object *box);
QOR_API void jpatcher_updatelines(t_jpatcher *x);

// Adds the connecting messages to the patcher class.
QOR_API void jpatcher_connect_initclass(void);

QOR_END_C
