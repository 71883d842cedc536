// The object explorer ("explorer", box namespace): a window patcher of tag
// buttons, a category menu, an item count, a search field, the list (icon or
// by-name view) and a details pane; its choice goes into the target view.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct _querykind;

#define EXPLORER_TAGS 10
#define EXPLORER_TAGS_USED 6
#define EXPLORER_TAG_PATCHERS 5

enum e_explorer_viewmode { EXPLORER_VIEW_ICON = 1, EXPLORER_VIEW_NAME = 2 };

typedef struct _explorer {
  t_object ob;
  t_object *patcher;  // the window patcher; null until shown, again after it closes
  t_object *view;
  t_object *categorylabel, *countlabel, *showlabel, *categorybutton, *searchfield;
  t_object *content;  // "iconpalette" or "obc" box
  t_object *details;  // "markup" box
  t_object *receiver;  // the qor receiver, attached to
  t_object *ownerpatcherview;  // attribute; set only in a sidebar
  t_object *separators[3];
  t_qor_int viewmode;
  t_qor_int wantedsize[2], appliedsize[2];
  char showdetails;
  char elementsdefined;
  t_object *tags[EXPLORER_TAGS];
  char tagstate[EXPLORER_TAGS];
  t_symbol *searchtext;
  struct _querykind *query;
  t_symbol *querylabel;
  char querypopupopen;
  char querymenupending;
  t_object *target;  // the view given by settarget, attached to
  double targetpoint[2];
  char categorymenuopen;
  void *querymenucall;   // the delayed query menu, cancelled with the explorer
} t_explorer;

QOR_API void explorer_initclass(void);

// Moves the window below (or above) the target's point on its display.
QOR_API void explorer_moveneartarget(t_explorer *x);
// The window rectangle near the target's screen point inside the display.
QOR_API void explorer_placement(const t_rect *current, double sx, double sy, const t_rect *display, t_rect *out);
// A tag's mouse-up: selects it alone, or adds it with shift (not "All").
QOR_API void explorer_settagstate(t_explorer *x, t_qor_int tag, t_qor_int shift);
// "1 Item", "0 Items", "7 Items".
// Filters the content view with the explorer's query and tags, then counts.
QOR_API void explorer_refilter(t_explorer *x);
// The item count label from the content view's count.
QOR_API void explorer_updateitemcount(t_explorer *x);
QOR_API void explorer_itemcounttext(t_qor_int n, char *text, size_t size);
// Nonzero when the folder is the base folder or lies inside it (by path
// components: "examples-old" is not inside "examples").
QOR_API t_qor_int explorer_pathisinside(const char *folder, const char *base);
// The options and remembered values of all explorers.
QOR_API void explorer_getsaverect(double rect[4]);
QOR_API t_qor_int explorer_getoption(const char *name);

QOR_END_C
