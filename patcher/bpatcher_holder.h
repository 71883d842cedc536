// The window context that a bpatcher's inner view is given in place of a
// window.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _jbpatcher_holder {
  t_object h_ob;
  t_object *h_host;        // the component the inner view's surface is placed in
  t_object *h_innerview;
  t_object *h_parentview;  // the enclosing patcher's view, or null
} t_jbpatcher_holder;

// Registers "bpatcher_holder" in the "nobox" namespace.
QOR_API void jbpatcher_holder_initclass(void);
// The holder of an inner view: argv holds the inner view and the host
// component (objects, both set) and, optionally, the parent view. Null for
// fewer or other atoms, or before the class is registered.
QOR_API t_jbpatcher_holder *jbpatcher_holder_new(t_symbol *s, long argc, t_atom *argv);
// Sends "window" answer x y right bottom (truncated) out of the outlet that
// is the thing of "g_thispatcher_out"; nothing without one.
QOR_API void jbpatcher_holder_sendrect_to_thispatcher(t_symbol *answer, const t_rect *r);

QOR_END_C
