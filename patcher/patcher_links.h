// Outside objects a patcher is tied to without owning them: its collective,
// signal-processing chain, parameter hub, mixer owner and project.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

// Releases the current collective and holds coll (one reference) instead.
QOR_API void jpatcher_setcoll(t_jpatcher *x, t_object *coll);
QOR_API void jpatcher_freecoll(t_jpatcher *x);
// Shows x as the main document of the collective (without a close button
// when noclose is nonzero) and sets its edit lock.
QOR_API void jpatcher_frontcoll(t_jpatcher *x, t_object *coll, t_qor_int noclose);
// Tells the old chain "derefpatcher" and the new one "refpatcher" when they differ.
QOR_API void jpatcher_setdspchain(t_jpatcher *x, t_object *chain);
// The chain that computes x's signals: its own, else the nearest enclosing
// patcher's; null at a top level hosted by an object that owns the chain.
QOR_API void jpatcher_getdspchain(t_jpatcher *x, t_object **chain);
// The parameter hub, made when missing and create is nonzero.
QOR_API t_object *jpatcher_gethub(t_jpatcher *x, t_qor_int create);
// Queues the mixer-owner step; it runs once however often it is asked.
QOR_API void jpatcher_makemixerpatcherowner(t_jpatcher *x);
// The queued step (the queue element's callback).
QOR_API void jpatcher_mixerowner_step(t_jpatcher *x);

// Adds "setcoll", "frontcoll", "getdspchain", "setdspchain",
// "signal_getcpuusage", "gethub", "makemixerpatcherowner" and "showproject".
QOR_API void jpatcher_links_initclass(void);

QOR_END_C
