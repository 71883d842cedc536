// Module mode of the bpatcher: a framed unit whose inlets and outlets are
// tabs along its top and bottom strips. Tab geometry and colours.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct _jbpatcher;
struct dictionary;
struct linklist;

enum { JBPATCHER_MODULE_TOP = 18, JBPATCHER_MODULE_SIDE = 6 };

// Tab states: inlet not shown; normal (outlet) or offered (inlet); the
// dragged outlet or the nearest inlet; the outlet under the pointer.
enum e_jbpatcher_tabstate {
  JBPATCHER_TAB_HIDDEN = 0,
  JBPATCHER_TAB_NORMAL = 1,
  JBPATCHER_TAB_ACTIVE = 2,
  JBPATCHER_TAB_HOVER = 3
};

typedef struct _jbpatcher_tab {
  t_rect t_rect;
  char t_shown;    // inlets only
  t_jrgba t_color;
} t_jbpatcher_tab;

// The positions of one drawing; the tab arrays hold the box's own counts.
typedef struct _jbpatcher_module_positions {
  float p_topbottom, p_leftright;
  t_jrgba p_framecolor;
  t_qor_int p_numinlets, p_numoutlets;
  t_jbpatcher_tab *p_inlets;   // owned, p_numinlets entries
  t_jbpatcher_tab *p_outlets;  // owned, p_numoutlets entries
} t_jbpatcher_module_positions;

// Tab `index` of `count` along a box of rect's width: an inlet tab at the top,
// an outlet tab at the bottom.
QOR_API void module_calcpos(const t_rect *rect, t_qor_int count, t_qor_int index, char outlet, t_rect *out);
QOR_API void jbpatcher_module_deletebutton(const t_rect *rect, t_rect *out);
QOR_API void jbpatcher_module_expandbutton(const t_rect *rect, t_rect *out);
QOR_API t_jrgba jbpatcher_module_tabcolor(t_qor_int state);
// Fills positions for the box at rect; free them with
// jbpatcher_module_freepositions.
QOR_API void jbpatcher_module_calcpositions(struct _jbpatcher *x, const t_rect *rect,
                                            t_jbpatcher_module_positions *positions);
QOR_API void jbpatcher_module_freepositions(t_jbpatcher_module_positions *positions);
// The state of inlet (outlet) tab n; hidden (normal) past what was set.
QOR_API t_qor_int jbpatcher_module_tabstate(struct _jbpatcher *x, char outlet, t_qor_int n);
QOR_API void jbpatcher_module_settabstate(struct _jbpatcher *x, char outlet, t_qor_int n, t_qor_int state);

QOR_END_C

QOR_BEGIN_C

// The boxes a box's cords reach: with direction 1 the destinations of the
// cords leaving outlet index (-1: any outlet), with direction 0 the sources
// of the cords entering inlet index (-1: any), in cord-list order, repeats
// kept. A new list of references the caller frees; null without patcher.
QOR_API struct linklist *jpatcher_getconnectedobjects(t_object *patcher, t_object *box, t_qor_int index,
                                                      t_qor_int direction);
// The tags of inlet (outlet) n of a module: the "tags" of the tag objects
// that its inlet box feeds (that feed its outlet box), each once. *tags is
// a new array the caller frees, or null when *count is 0.
QOR_API void jbpatcher_module_gettagsforinlet(struct _jbpatcher *x, t_qor_int n, t_qor_int *count,
                                              t_symbol ***tags);
QOR_API void jbpatcher_module_gettagsforoutlet(struct _jbpatcher *x, t_qor_int n, t_qor_int *count,
                                               t_symbol ***tags);
// 1 when the box rules allow the cord and one of the outlet tags is a tag
// of the inlet.
QOR_API t_qor_int jbpatcher_module_isconnectableinlet(struct _jbpatcher *dest, struct _jbpatcher *source,
                                                        t_qor_int outlet, t_qor_int inlet, t_qor_int ntags,
                                                        t_symbol **tags);
// For every inlet of dest, out[i] = whether it may take `outlet` of source
// (as jbpatcher_module_isconnectableinlet), its tags read once.
QOR_API void jbpatcher_module_connectableinlets(struct _jbpatcher *dest, struct _jbpatcher *source,
                                                t_qor_int outlet, t_qor_int ntags, t_symbol **tags, char *out);
// The inlet of another module nearest to point (patcher coordinates) that
// can take `outlet` of x; ties keep the first found. Sets the module-wide
// destination, which the getter answers (null and -1 for none).
QOR_API void jbpatcher_module_find_nearest(struct _jbpatcher *x, t_object *view, t_qor_int outlet, t_pt point);
QOR_API struct _jbpatcher *jbpatcher_module_destination(t_qor_int *inlet);
// Clears the destination; a drag start does, and so does a module that goes.
QOR_API void jbpatcher_module_resetdestination(struct _jbpatcher *gone);

// ---- The mouse, the rubber band and the editor panel ----------------------

QOR_API void jbpatcher_module_init(struct _jbpatcher *x);
// Frees the rubber-band box and the panel view, when there are any.
QOR_API void jbpatcher_module_free(struct _jbpatcher *x);
// The editor panel belongs to the inner patcher: it closes before that
// patcher goes, and is looked up again in the one that follows.
QOR_API void jbpatcher_module_closepanel(struct _jbpatcher *x);
QOR_API void jbpatcher_module_findpanel(struct _jbpatcher *x);
// Points are in box coordinates.
QOR_API void jbpatcher_module_mousedown(struct _jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jbpatcher_module_mousedrag(struct _jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jbpatcher_module_mouseup(struct _jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jbpatcher_module_mousemove(struct _jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jbpatcher_module_mouseleave(struct _jbpatcher *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jbpatcher_module_trackboxes(struct _jbpatcher *x, t_object *view, t_pt pt);
QOR_API void jbpatcher_module_movebox(struct _jbpatcher *x, t_object *view, t_pt pt);
// The rubber-band box over the whole view, made in the enclosing patcher;
// null when it cannot be made.
QOR_API t_object *jbpatcher_module_helper_create(struct _jbpatcher *x, t_object *view, t_pt start);
// Sets the inlet states of every other module for `outlet` of x: hidden
// where the inlet cannot take it, active for dest's `inlet`, else mode.
QOR_API void jbpatcher_module_hilite_destinations(struct _jbpatcher *x, t_qor_int outlet, struct _jbpatcher *dest,
                                                  t_qor_int inlet, t_qor_int mode);
QOR_API void jbpatcher_module_expandtoggle(struct _jbpatcher *x, t_object *view);
QOR_API void jbpatcher_module_openpanel(struct _jbpatcher *x, t_object *view);
// The settings of the panel's pop-over holder; the caller frees it.
QOR_API struct dictionary *jbpatcher_module_paneldictionary(t_object *view);
QOR_API void jbpatcher_module_selfdestruct(struct _jbpatcher *x);
// Registers "module_helper" in the "box" namespace.
QOR_API void module_helper_initclass(void);
// The pointer end of a rubber-band box.
QOR_API t_pt module_helper_endpoint(t_object *helper);

QOR_END_C
