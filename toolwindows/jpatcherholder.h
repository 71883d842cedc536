// The holder of a view shown in a small floating window over a target view:
// it stays on top, runs modally and closes on a click outside or a focus
// loss; an owner object decides what pointer and keys do over its boxes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _jpatcherholder {
  t_object h_ob;
  void *h_obex;
  t_object *h_view;    // the held view
  t_object *h_target;  // the view the held patcher acts on
  void *h_window;      // JPatcherHolderComponent, owned
} t_jpatcherholder;

// Registers "jpatcherholder" in "nobox"; made with three objects: the held
// view, the target view and the owner.
QOR_API void jpatcherholder_initclass(void);

QOR_END_C
