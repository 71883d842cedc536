/*
 * Keeps one controller that ties a tool window patcher to the viewer box inside it and remembers
 * the window's rectangle and column widths. tapcontroller_show registers the class when needed,
 * makes the controller if there is none, restores the widths and shows the patcher. On the way
 * back, patcherview_invis saves the widths, and the patcher's "free" notice stores the rectangle
 * and frees the controller, so that the next show starts anew. s_controller and s_rect are shared
 * by the window code and the rectangle preference.
 */
#include "toolwindows/tapcontroller.h"

#include <stdio.h>

#include "core/objects/atom.h"
#include "patcher/toolwindow_patcher.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/strutil.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/rect_preference.h"
#include "toolwindows/tapviewer.h"

namespace {

// Only columns is owned and freed here; viewer and patcher are attached objects, and their
// pointers are cleared when they send "free".
struct t_tapcontroller {
  t_object ob;
  t_object *viewer;
  t_object *patcher;
  t_dictionary *columns;
};

const char kColumnFile[] = "tapwindow.qorpref";

t_class *s_class;
t_tapcontroller *s_controller;
t_rect s_rect{300, 100, 380, 400};

t_symbol *sym(const char *s) { return gensym(s); }

t_object *makepatcher(const t_rect &r) {
  char text[512];
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid \"\"", r.x,
           r.y, r.width, r.height, quotestring(gensym_tr("Watchpoints")->s_name), 1.0, 1.0, 1.0, 1.0);
  return jpatcher_newtoolwindow(text);
}

t_object *makeviewer(t_object *patcher) {
  t_rect r = s_rect;
  // r keeps the stored rectangle unless the patcher supplies its own; only the size is used, as
  // the box starts at 0, 0.
  object_attr_get_rect(patcher, sym("rect"), &r);
  t_symbol *font = preferences_getsym("system_fontname");
  t_object *box = newobject_sprintf(patcher,
                                    "@qorclass tapviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 14. "
                                    "@rowheight 21. @frgba .97 .97 .89 1.0 @brgba 1.0 1.0 1.0 1.0",
                                    0., 0., r.width, r.height,
                                    quotestring(font && *font->s_name ? font->s_name : "Arial"));
  return box ? jbox_get_object(box) : nullptr;
}

void *tapcontroller_new(t_symbol *, t_qor_int, t_atom *) {
  auto *x = (t_tapcontroller *)object_alloc(s_class);
  if (!x) return nullptr;
  x->patcher = makepatcher(s_rect);
  // The attachment brings the patcher's "free" notice, on which the controller's own end depends,
  // so a failed attach is tried again with registration.
  if (x->patcher && object_attach_byptr(x, x->patcher) != QOR_ERR_NONE)
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
  preferences_readdictionary(kColumnFile, &x->columns);
  x->viewer = x->patcher ? makeviewer(x->patcher) : nullptr;
  if (x->viewer)
    object_attach_byptr(x, x->viewer);
  else
    error("could not make tapviewer");
  return x;
}

void tapcontroller_free(t_tapcontroller *x) {
  if (x->patcher) object_detach_byptr(x, x->patcher);
  if (x->viewer) object_detach_byptr(x, x->viewer);
  if (x->columns) object_free(x->columns);
  // Cleared only for the current controller, so that freeing another one leaves s_controller
  // alone.
  if (s_controller == x) s_controller = nullptr;
}

t_qor_err tapcontroller_notify(t_tapcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (msg != sym("free")) return QOR_ERR_NONE;
  if (sender == x->viewer) {
    object_detach_byptr(x, x->viewer);
    x->viewer = nullptr;
  } else if (sender && sender == x->patcher) {
    // The rectangle is read while the patcher still has a view; the next makepatcher opens the
    // window there.
    if (t_object *view = jpatcher_getfirstview((t_jpatcher *)x->patcher)) object_attr_get_rect(view, sym("rect"), &s_rect);
    object_detach_byptr(x, x->patcher);
    // Cleared before object_free, so that tapcontroller_free does not detach the patcher a second
    // time. x is gone after that call.
    x->patcher = nullptr;
    object_free(x);
  }
  return QOR_ERR_NONE;
}

void tapcontroller_patcherview_invis(t_tapcontroller *x, t_object *) {
  t_jdataview *dv = tapviewer_dataview(x->viewer);
  if (!dv) return;
  t_dictionary *widths = nullptr;
  jdataview_savecolumnwidths(dv, &widths);
  // When the data view gives no widths, the earlier dictionary and the preference file stay as
  // they are.
  if (!widths) return;
  if (x->columns) object_free(x->columns);
  x->columns = widths;
  preferences_writedictionary(x->columns, kColumnFile);
}

void tapcontroller_updatecommand(t_tapcontroller *, void *, t_qor_int *handled) {
  if (handled) *handled = 1;
}

t_qor_err get_rect(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  // An open window answers with its present position; s_rect catches up only when the patcher is
  // freed.
  t_rect r = s_rect;
  if (s_controller && s_controller->patcher)
    if (t_object *view = jpatcher_getfirstview((t_jpatcher *)s_controller->patcher))
      object_attr_get_rect(view, sym("rect"), &r);
  return rect_preference_get(r, ac, av);
}

// Changes only the stored rectangle: a window already open stays where it is, and the next one
// made uses the new values.
t_qor_err set_rect(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  return rect_preference_read(ac, av, &s_rect) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

}  // namespace

void tapcontroller_definepreferences(void) {
  using qor_method::as_method;
  preferences_define("tapwindow_rect", "atom", "Wiretap Window Location", "rect", "Windows", 0, as_method(get_rect),
                     as_method(set_rect), PREFERENCES_INVISIBLE);
}

void tapcontroller_initclass(void) {
  if (s_class) return;
  // The viewer class must exist first, as makeviewer creates its box by the class name
  // "tapviewer".
  tapviewer_initclass();
  t_class *c = class_new("tapcontroller", QOR_METHOD(tapcontroller_new), QOR_METHOD(tapcontroller_free),
                         sizeof(t_tapcontroller), nullptr, 0);
  class_addmethod(c, QOR_METHOD(tapcontroller_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(tapcontroller_patcherview_invis), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(tapcontroller_updatecommand), "updatecommand", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_class = c;
  // The slot holds a function address cast to an object pointer: a reader must cast it back and
  // call it, never treat it as an object.
  sym("tapcontroller_show")->s_thing = (t_object *)(void *)tapcontroller_show;
}

void tapcontroller_show(void) {
  tapcontroller_initclass();
  if (!s_controller) s_controller = (t_tapcontroller *)object_new_typed(sym("nobox"), sym("tapcontroller"), 0, nullptr);
  t_tapcontroller *x = s_controller;
  if (!x || !x->patcher) return;
  auto *p = (t_jpatcher *)x->patcher;
  // Widths are restored only while no view is open, so showing a window that is already open keeps
  // the widths the user has just set.
  if (!jpatcher_getfirstview(p) && x->columns)
    if (t_jdataview *dv = tapviewer_dataview(x->viewer)) jdataview_restorecolumnwidths(dv, x->columns);
  object_method(x->patcher, sym("vis"));
  // Looked up again after "vis", as there may have been no view before it.
  if (t_object *view = jpatcher_getfirstview(p)) object_attr_setobj(view, sym("owner"), &x->ob);
}

t_object *tapcontroller_current(void) { return s_controller ? &s_controller->ob : nullptr; }
t_object *tapcontroller_patcher(void) { return s_controller ? s_controller->patcher : nullptr; }
