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
// Sends "window" answer x y right bottom (truncated) out of the outlet that
// is the thing of "g_thispatcher_out"; nothing without one.
QOR_API void jbpatcher_holder_sendrect_to_thispatcher(t_symbol *answer, const t_rect *r);

QOR_END_C
