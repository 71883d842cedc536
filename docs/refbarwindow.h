// The documentation sidebar ("refbarwindow", nobox): a patcher of a title,
// a digest, a filter, the reference list of one class and a details pane,
// following the single selected box of its owner view's current tab.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct dictionary;
struct linklist;

typedef struct _refbarwindow {
  t_object ob;
  t_object *patcher;  // owned
  t_object *view;     // attribute "view"; owned
  t_object *listbox;  // the "refbar" box, or null
  t_object *receiver;
  t_object *trackedview;
  t_object *holderwindow;
  t_object *titlebox, *digestbox, *framebox, *filterbox, *detailsbox;
  char dragging;
  char showdetails;  // attribute
  t_symbol *name;
  struct dictionary *info;  // not owned
  t_rect windowrect;
  struct linklist *back, *forward;
  char goingback, goingforward;
  t_object *ownerpatcherview;  // attribute
} t_refbarwindow;

QOR_API void refbarwindow_initclass(void);
// Frees the window's view and makes a new one of its patcher: with a nonzero
// flag without a window of its own (for a sidebar), else in a window.
QOR_API t_object *refbarwindow_makepatcherview(t_object *window, t_qor_int flag);
// Shows the class (no change for the one shown now).
QOR_API void refbarwindow_makepatchercontents(t_refbarwindow *x, t_symbol *name);
QOR_API void refbarwindow_resized(t_refbarwindow *x);
QOR_API void refbarwindow_back(t_refbarwindow *x);
QOR_API void refbarwindow_forward(t_refbarwindow *x);
QOR_API void refbarwindow_checkselection(t_refbarwindow *x);
// "showdoc" without an instance: "type" and "name" pairs; a plain document
// name found on the search path goes to the qor receiver's "showdoc".
QOR_API void refbarwindow_showdoc(t_object *x, long ac, t_atom *av);

QOR_END_C
