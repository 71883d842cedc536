// The holder of a popover view: a borderless window next to its owner view's
// window, placed under a toolbar item, following that window and closing by
// itself at an outside click when asked to.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _jpopupholder {
  t_object p_ob;
  t_object *p_view;           // the popover's view, not owned
  void *p_popover;            // JPopupHolderComponent, owned
  t_object *p_ownerview;      // "ownerview"
  t_symbol *p_toolbarcmd;     // "toolbarcmd"
  t_qor_int p_autodismiss;    // "autodismiss"
  t_qor_int p_followownerview;
  t_qor_int p_cliptopath;
  t_qor_int p_shownbefore;  // 1 after the first "vis"
} t_jpopupholder;

// Registers "jpopupholder" in the "nobox" namespace; made with the view and
// a dictionary of settings.
QOR_API void jpopupholder_initclass(void);
// The popover holder of the view in the first atom (null without one); a
// second object atom is applied as an attribute dictionary.
QOR_API void *jpopupholder_new(t_symbol *s, long argc, t_atom *argv);

QOR_END_C
