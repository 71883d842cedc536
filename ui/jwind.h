// The window object: one top-level window of the application, owned by the
// object that shows itself in it (a view, an editor, a tool window).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define JWIND_MAXFLAGS 20

typedef struct _jwind {
  t_object w_ob;
  void *w_obex;
  void *w_window;  // qor_ui::QorTopLevelWindow
  t_object *w_owner;
  t_object *w_commandtarget;
  int32_t w_refcount;
  t_symbol *w_flags[JWIND_MAXFLAGS];
  t_atom w_pendingrect[4];
  int32_t w_flagcount;
  void *w_repaintqelem;
  char w_pendingkind;  // 0 none, 1 from "jw_size", 2 from "jw_windowrect"
  char w_hasmenu;
  char w_active;
  int32_t w_contentconstraint[4];  // min width, min height, max width, max height; all 0: none
  t_qor_int w_repaints;          // repaints run from the queue
} t_jwind;

QOR_API t_qor_int jwind_getcount(void);
QOR_API t_object *jwind_getat(t_qor_int index);
QOR_API t_object *jwind_getactive(void);
QOR_API t_object *jwind_fromsyswind(void *handle);
QOR_API t_object *jwind_getprev(t_object *w);
QOR_API t_object *jwind_getnext(t_object *w);
QOR_API t_object *jwind_gettopwindow(void);
QOR_API t_object *jwind_getbottomwindow(void);
QOR_API void jwind_setlockactivewindow(t_qor_int lock);
QOR_API t_qor_int jwind_getlockactivewindow(void);
QOR_API void jwind_setactivelock(t_qor_int lock);
// The window objects whose windows show.
QOR_API t_qor_int jwind_showingcount(void);
// Called when a window hides or goes and no window object's window shows.
QOR_API void jwind_setnoneshowinghook(void (*fn)(void));
// How often the window object was repainted from its queue (for tests).
QOR_API t_qor_int jwind_repaintcount(t_object *w);

QOR_END_C
