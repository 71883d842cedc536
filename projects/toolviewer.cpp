// The data-view box and window patcher shared by the projects tool windows.
#include "projects/toolviewer.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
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
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/toolwindow_patcher.h"
#include "settings/preferences.h"
#include "toolwindows/jcolumn.h"

using qor_method::as_method;

namespace {

// Supplies the common parts of windows that show a table: a box class wrapping a data view, the
// window patcher around such a box, and the life of the controller that ties them to a patcher. A
// viewer class makes its box with toolviewer_new and then adds the columns with
// toolviewer_dataview, which reads font, row height and colour from the finished box.
// toolviewer_controller_show finds the controller under a key on the patcher or makes one. When
// window or patcher goes, toolviewer_controller_gone clears the matching pointer and the caller
// frees the controller, which lets go of the rest. Controllers are handled through a cast, so they
// must begin with the fields of t_toolviewer_controller.
t_symbol *sym(const char *s) { return gensym(s); }

// The box may exist without a data view, if that could not be made or is not there yet, so both
// view methods test for it.
void newpatcherview(t_toolviewer *x, t_object *view) {
  if (x->dv) jdataview_patchervis(x->dv, view, (t_object *)x);
}

void freepatcherview(t_toolviewer *x, t_object *view) {
  if (x->dv) jdataview_patcherinvis(x->dv, view);
}

t_qor_err viewer_notify(t_toolviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  // Only notices the box sends about itself are handled here; those from other objects are
  // dropped.
  if (sender != x) return QOR_ERR_NONE;
  if (msg == sym("attr_modified")) {
    t_symbol *name = data ? (t_symbol *)object_method(data, sym("getname")) : nullptr;
    // The colours are compared by attribute name. A change to one of them redraws the box, and
    // other attribute changes end here without reaching jbox_notify.
    if (name && (name == sym("brgba") || name == sym("frgba") || name == sym("frgba2"))) jbox_redraw(&x->box);
  } else if (msg == sym("free")) {
    // The patcher holding the box is told that it is going, if there is one.
    if (x->box.b_patcher) jpatcher_boxnotify((t_jpatcher *)x->box.b_patcher, (t_object *)x, msg);
  } else {
    jbox_notify(&x->box, s, msg, sender, data);
  }
  return QOR_ERR_NONE;
}

// The offset must be that of a field of four doubles. The value is the default as text, parsed by
// the attribute code.
void add_color_attr(t_class *c, const char *name, size_t offset, const char *value) {
  class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, nullptr, 0, (t_qor_int)offset));
  class_attr_addattr_parse(c, name, "default", sym("float64"), 0, value);
  class_attr_addattr_parse(c, name, "paint", sym("long"), 0, "1");
}

t_jrgba rgba(const double c[4]) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace

t_class *toolviewer_class(const char *name, method newfn) {
  t_class *c = class_new(name, newfn, as_method(toolviewer_free), sizeof(t_toolviewer), nullptr, A_GIMME, 0);
  // Instances are made from a dictionary, which toolviewer_new requires among its arguments.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0x42000);
  // The box follows its container: its size becomes the container's less its own place.
  class_addmethod(c, as_method(jdataview_containersizechange), "containersizechange", A_CANT, 0);
  class_addmethod(c, as_method(newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, as_method(freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, as_method(viewer_notify), "notify", A_CANT, 0);
  // Cannot be set through the attribute: the data view is made by toolviewer_dataview and freed
  // with the box.
  class_addattr(c, attr_offset_new("dv", sym("object"), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_toolviewer, dv)));
  // The same default values are written again in toolviewer_new; the two places have to be changed
  // together.
  add_color_attr(c, "brgba", offsetof(t_toolviewer, brgba), "1. 1. 1. 1.");
  add_color_attr(c, "frgba", offsetof(t_toolviewer, frgba), "0.96 0.96 0.96 1.");
  add_color_attr(c, "frgba2", offsetof(t_toolviewer, frgba2), "0.65 0.67 0.75 1.");
  class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_toolviewer, rowheight)));
  class_attr_addattr_parse(c, "rowheight", "default", sym("float64"), 0, "14");
  // Closed to the user but, unlike dv, open to code, because toolviewer_window sets the owner
  // through this attribute.
  class_addattr(c, attr_offset_new("owner", sym("object"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_toolviewer, owner)));
  class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
  return c;
}

t_toolviewer *toolviewer_new(t_class *c, t_qor_int argc, t_atom *argv) {
  auto *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_toolviewer *)object_alloc(c);
  if (!x) return nullptr;
  // Cleared before jbox_new, since its failure path frees the object and toolviewer_free tests dv.
  x->dv = nullptr;
  x->owner = nullptr;
  const double b[4] = {1, 1, 1, 1}, f[4] = {0.96, 0.96, 0.96, 1}, f2[4] = {0.65, 0.67, 0.75, 1};
  memcpy(x->brgba, b, sizeof b);
  memcpy(x->frgba, f, sizeof f);
  memcpy(x->frgba2, f2, sizeof f2);
  x->rowheight = 14;
  if (jbox_new(&x->box, 0x47, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Comes after the defaults, so values in the box description replace them: a description with
  // @rowheight 22 ends with 22 rather than 14.
  attr_dictionary_process(x, d);
  return x;
}

// The box owns its data view and frees it after its own box part.
void toolviewer_free(t_toolviewer *x) {
  jbox_free(&x->box);
  if (x->dv) object_free(x->dv);
  x->dv = nullptr;
}

// Call once the box attributes are in place; row height, font and selection colour are copied from
// them here, and this function does not follow later changes.
void toolviewer_dataview(t_toolviewer *x, const t_toolviewer_column *columns, int count) {
  x->dv = jdataview_new();
  if (!x->dv) return;
  // Makes the box the client of the data view, so the cell messages arrive at the methods of the
  // viewer's class.
  jdataview_setclient(x->dv, (t_object *)x);
  jdataview_setautosizeright(x->dv, 1);
  jdataview_setautosizebottom(x->dv, 1);
  jdataview_setheight(x->dv, (t_qor_int)x->rowheight);
  t_symbol *fontname = object_attr_getsym(x, sym("fontname"));
  if (fontname) jdataview_setfontname(x->dv, fontname);
  const double fontsize = object_attr_getfloat(x, sym("fontsize"));
  // A size of zero or less leaves the data view's own font size in place.
  if (fontsize > 0) jdataview_setfontsize(x->dv, fontsize);
  t_jrgba select = rgba(x->frgba2);
  jdataview_setselectcolor(x->dv, &select);
  jdataview_setdragenabled(x->dv, 0);
  jdataview_setcanselectmultiple(x->dv, 1);
  jdataview_setautosizerightcolumn(x->dv, 1);
  for (int i = 0; i < count; i++) {
    t_jcolumn *c = jdataview_addcolumn(x->dv, sym(columns[i].name), nullptr);
    // A column that cannot be made is skipped and the others are still added.
    if (!c) continue;
    jcolumn_setlabel(c, sym(columns[i].label));
    jcolumn_setwidth(c, columns[i].width);
    jcolumn_setminwidth(c, 35);
    jcolumn_setmaxwidth(c, columns[i].maxwidth);
    jcolumn_sethideable(c, 1);
  }
}

// Zero can stand for no selection because row ids start at 1. With several rows selected, the
// result is the first element of the array.
t_qor_int toolviewer_first_selected(t_jdataview *dv) {
  if (!dv || jdataview_selectedrowcount(dv) < 1) return 0;
  void **rows = jdataview_getselectedrows(dv);
  const t_qor_int id = rows ? (t_qor_int)(intptr_t)rows[0] : 0;
  // The array of selected rows belongs to the caller, so it is freed here after the first id has
  // been taken.
  if (rows) sysmem_freeptr(rows);
  return id;
}

// Relies on the ids running from 1 to the present row count without gaps, which holds as long as
// rows are added and deleted only through here.
void toolviewer_setrows(t_jdataview *dv, t_qor_int count) {
  if (!dv) return;
  const t_qor_int have = jdataview_getnumrows(dv);
  if (have < count) {
    // Adds just the missing ids: going from 3 rows to 5 adds 4 and 5.
    for (t_qor_int i = have + 1; i <= count; i++) {
      jdataview_addrow(dv, (void *)(intptr_t)i);
      jdataview_showrow(dv, (void *)(intptr_t)i);
    }
  } else if (have > count) {
    // Deletes from the highest id down: going from 5 rows to 3 removes 5, then 4, so the ids left
    // are again 1 to 3.
    for (t_qor_int i = have; i > count; i--) jdataview_deleterow(dv, (void *)(intptr_t)i);
  } else {
    // With an equal count the entries behind the rows may still have changed, so each row is
    // redrawn.
    for (t_qor_int i = 1; i <= count; i++) jdataview_redrawrow(dv, (void *)(intptr_t)i);
  }
  jdataview_resort(dv);
}

// The size includes the closing zero: with size 4, "Device" becomes "Dev". Null text gives an
// empty string, and a size below 1 writes nothing.
void toolviewer_copy(char *out, t_qor_int size, const char *text) {
  if (!out || size < 1) return;
  snprintf(out, (size_t)size, "%s", text ? text : "");
}

t_object *toolviewer_window(t_object *controller, const double rect[4], const char *title, const char *toolbar,
                            const char *viewerclass, t_object **viewer) {
  *viewer = nullptr;
  char text[2600];
  // The title goes into the attribute text unquoted, so one with blanks has to arrive already
  // quoted.
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid %s",
           rect[0], rect[1], rect[2], rect[3], title, 1.0, 1.0, 1.0, 1.0, toolbar);
  t_object *window = jpatcher_newtoolwindow(text);
  if (!window) return nullptr;
  // Attaching fails for a window that is not registered yet; it is then registered in "nobox" and
  // attached in one step. The controller needs this to get the window's "free" notice.
  if (object_attach_byptr(controller, window) != QOR_ERR_NONE)
    object_attach_byptr_register(controller, window, sym("nobox"));
  t_symbol *font = preferences_getsym("system_fontname");
  *viewer = newobject_sprintf(window,
                              "@qorclass %s @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t"
                              "@fontsize 14. @rowheight 22.",
                              viewerclass, 0.0, 0.0, rect[2], rect[3],
                              quotestring(font && font->s_name[0] ? font->s_name : "Arial"));
  // Without a viewer the window is still returned and *viewer stays null, so callers must test
  // both.
  if (!*viewer) {
    object_error(controller, "could not make %s", viewerclass);
    return window;
  }
  // The owner is how the cell methods of a viewer get from their box back to the controller.
  object_attr_setobj(*viewer, sym("owner"), controller);
  object_attach_byptr_register(controller, *viewer, sym("box"));
  return window;
}

// Takes the window's rectangle at the time of the call, so it has to run while the window still
// has its place.
t_toolviewer_prefs *toolviewer_prefs_new(t_class *c, t_object *window, char switch1, char switch2) {
  auto *p = (t_toolviewer_prefs *)object_alloc(c);
  if (!p) return nullptr;
  toolviewer_window_rect(window, p->rect);
  p->switch1 = switch1;
  p->switch2 = switch2;
  return p;
}

void toolviewer_window_rect(t_object *window, double rect[4]) {
  t_object *view = window ? jpatcher_getfirstview((t_jpatcher *)window) : nullptr;
  double r[4] = {0, 0, 0, 0};
  // The rectangle of the view's window is preferred, but only when all four numbers are there and
  // width and height are above zero.
  if (view && object_attr_getdouble_array(view, sym("windowrect"), 4, r) == 4 && r[2] > 0 && r[3] > 0) {
    memcpy(rect, r, sizeof r);
    return;
  }
  t_rect d{};
  // Falls back to the patcher's own "defrect"; object_attr_get_rect answers zero on success. If
  // that fails too, rect keeps what the caller had in it.
  if (window && !object_attr_get_rect(window, sym("defrect"), &d)) {
    rect[0] = d.x;
    rect[1] = d.y;
    rect[2] = d.width;
    rect[3] = d.height;
  }
}

t_object *toolviewer_controller_show(t_object *patcher, t_symbol *key, const char *classname) {
  if (!patcher) return nullptr;
  t_object *found = nullptr;
  // A controller already stored under the key is reused, which keeps it to one window per patcher
  // and key.
  if (!object_obex_lookup(patcher, key, &found) && found) {
    if (t_object *w = ((t_toolviewer_controller *)found)->window) object_method(w, sym("vis"));
    return found;
  }
  t_atom a;
  atom_setobj(&a, patcher);
  // The patcher is the single argument, and the class must be registered in "nobox" by then.
  auto *x = (t_toolviewer_controller *)object_new_typed(sym("nobox"), sym(classname), 1, &a);
  if (!x) return nullptr;
  // Stored even when no window could be made; a later call then finds this controller and returns
  // it without showing anything.
  object_obex_storeflags(patcher, key, &x->ob, QOR_HOLD_REF);
  if (x->window) {
    object_method(x->window, sym("vis"));
    // As owner of the view, the controller is told when the window is about to be hidden and can
    // keep its frame.
    if (t_object *view = jpatcher_getfirstview((t_jpatcher *)x->window)) object_attr_setobj(view, sym("owner"), &x->ob);
  }
  return &x->ob;
}

void toolviewer_controller_free(t_toolviewer_controller *x, t_symbol *key) {
  if (x->subject) {
    // The key is cleared while the patcher is still known, so a later toolviewer_controller_show
    // does not find a freed controller.
    object_obex_storeflags(x->subject, key, nullptr, QOR_HOLD_REF);
    object_detach_byptr(x, x->subject);
    x->subject = nullptr;
  }
  // The viewer is only detached, not freed: it is a box inside the window patcher.
  if (x->viewer) object_detach_byptr(x, x->viewer);
  x->viewer = nullptr;
  if (t_object *w = x->window) {
    // Detached and forgotten before it is freed, so the window's "free" notice does not come back
    // to a controller that is itself being freed.
    object_detach_byptr(x, w);
    x->window = nullptr;
    object_free(w);
  }
}

namespace {

// The window's frame record left with the subject.
void keep_frame(t_toolviewer_controller *x, t_class *prefs, t_symbol *prefskey, char switch1, char switch2) {
  // Needs both ends: the window for the rectangle and the patcher to hold the record.
  if (x->subject && x->window)
    if (t_toolviewer_prefs *p = toolviewer_prefs_new(prefs, x->window, switch1, switch2))
      object_obex_store(x->subject, prefskey, &p->ob);
}

bool window_shown(t_object *window) {
  t_object *view = window ? jpatcher_getfirstview((t_jpatcher *)window) : nullptr;
  return !view || object_attr_getchar(view, sym("visible"));  // no view: nothing hid it
}

}  // namespace

void toolviewer_controller_hiding(t_toolviewer_controller *x, t_class *prefs, t_symbol *prefskey, char switch1,
                                  char switch2) {
  // The frame is taken only while the window still counts as shown, so a record kept earlier is
  // not replaced after hiding.
  if (window_shown(x->window)) keep_frame(x, prefs, prefskey, switch1, switch2);
}

bool toolviewer_controller_gone(t_toolviewer_controller *x, t_symbol *msg, void *sender, t_class *prefs,
                                t_symbol *prefskey, char switch1, char switch2) {
  // The test of sender matters because window and subject may be null, and a null sender would
  // match them.
  if (msg != sym("free") || !sender) return false;
  if (sender == x->window) {
    // A window closed from its title bar was hidden first: its frame was kept then.
    if (x->subject && window_shown(x->window))
      if (t_toolviewer_prefs *p = toolviewer_prefs_new(prefs, x->window, switch1, switch2))
        object_obex_store(x->subject, prefskey, &p->ob);
    object_detach_byptr(x, x->window);
    // The viewer went with its window, so both are cleared and toolviewer_controller_free will not
    // detach or free them again.
    x->window = x->viewer = nullptr;
    return true;
  }
  // The patcher itself is going, so no frame record is stored on it. The window stays set, and
  // toolviewer_controller_free closes it when the caller frees the controller.
  if (sender == x->subject) {
    object_detach_byptr(x, x->subject);
    x->subject = nullptr;
    return true;
  }
  return false;
}

// Makes a "workspace" object for this one call and frees it afterwards; a null name sends the path
// alone.
void toolviewer_reveal(short path, const char *name) {
  auto *ws = (t_object *)object_new(sym("nobox"), sym("workspace"));
  if (!ws) return;
  if (name) object_method(ws, sym("revealinfinder"), (t_qor_int)path, name);
  else object_method(ws, sym("revealinfinder"), (t_qor_int)path);
  object_free(ws);
}
