// The console object, its patcher and window, the box that shows the rows,
// the sidebar views, the settings and preferences, and shutdown.
#include "toolwindows/jqorwindow.h"
#include "patcher/toolwindow_patcher.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/loader.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/console.h"
#include "core/runtime/strutil.h"
#include "graphics/jfont_installed.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/jqorwindow_commands.h"
#include "toolwindows/jqorwindow_private.h"
#include "toolwindows/rect_preference.h"

namespace {

// Keeps the one console object, its patcher and its window. jqorwindow_getinstance makes the
// console on first use and jqorwindow_show opens the window; when that closes,
// console_patcherview_invis stores its place and column widths, and jqorwindow_shutdown writes the
// widths out. The qorviewerbox in each patcher made here shows the data view of the console's
// single viewer, so the window and the sidebar views share their rows. Font and rectangle live in
// statics, so preferences can set them before a console exists.
t_class *s_console_class = nullptr;
t_class *s_box_class = nullptr;
std::atomic<t_jqorwindow *> s_console{nullptr};
t_symbol *s_fontname = nullptr;
double s_fontsize = 12;
t_rect s_rect{730, 100, 575, 480};
// The window's view as jqorwindow_show last found it, not owned. It is null while no window is
// shown, and it tells the window apart from the sidebar views.
t_object *s_windowview = nullptr;

const char kColumnFile[] = "qorwindow.qorpref";

t_symbol *sym(const char *s) { return gensym(s); }

// ---- The patcher ---------------------------------------------------------------------------

t_object *makepatcher(t_jqorwindow *x, const t_rect &r) {
  char text[512];
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid qorwindow "
           "@defaultfocusbox theqorviewer",
           r.x, r.y, r.width, r.height, "Qor", 0.999, 0.999, 0.999, 1.0);
  t_object *p = jpatcher_newtoolwindow(text);
  if (!p) return nullptr;
  // The patcher's own rectangle is read back, since it may differ from the one asked for and the
  // box has to fill it from corner to corner.
  t_rect pr = r;
  object_attr_get_rect(p, sym("rect"), &pr);
  // The varname has to be the same as the defaultfocusbox above, or the patcher finds no box to
  // focus. The font name is quoted because a family such as Courier New has a space in it.
  newobject_sprintf(p, "@qorclass qorviewerbox @patching_rect %.6f %.6f %.6f %.6f @fontname %s @fontsize %.2f "
                       "@varname theqorviewer",
                    0., 0., pr.width, pr.height, quotestring(jqorwindow_fontname()->s_name), jqorwindow_fontsize());
  if (x) fontpanel_clientwindow_setfontinfo(&x->ob, jqorwindow_fontname(), jqorwindow_fontsize(), 0);
  return p;
}

t_object *makeviewforpatcher(t_object *patcher, t_symbol *kind) {
  t_jqorwindow *x = jqorwindow_getinstance();
  if (!x || !patcher) return nullptr;
  t_atom av[2];
  atom_setobj(&av[0], patcher);
  if (kind) atom_setsym(&av[1], kind);
  auto *view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), kind ? 2 : 1, av);
  if (!view) return nullptr;
  // Only the console's own patcher is told, and once for each opening: embedded stays 1 until the
  // window's view goes away. Patchers made for sidebar views do not pass this test.
  if (patcher == x->patcher && !x->embedded) {
    jpatcher_patchernotify((t_jpatcher *)patcher, sym("imbed"));
    x->embedded = 1;
  }
  object_attr_setobj(view, sym("owner"), x);
  object_attr_setchar(view, sym("listwindow"), 0);
  return view;
}

// ---- The console object --------------------------------------------------------------------

void *console_new(t_symbol *, t_qor_int, t_atom *) {
  auto *x = (t_jqorwindow *)object_alloc(s_console_class);
  if (!x) return nullptr;
  x->viewer = qorviewer_new();
  jqorwindow_queue_init(x);
  x->columns = nullptr;
  x->embedded = 0;
  // The console is handed over as an argument because s_console is still null until the
  // constructor returns; calling jqorwindow_getinstance from here would start a second console.
  x->patcher = makepatcher(x, s_rect);
  // Attached so that console_notify hears when the patcher is freed from elsewhere.
  if (x->patcher) object_attach_byptr_register(x, x->patcher, sym("nobox"));
  preferences_readdictionary(kColumnFile, &x->columns);
  return x;
}

void console_free(t_jqorwindow *x) {
  jqorwindow_queue_free(x);
  if (x->patcher) {
    t_object *p = x->patcher;
    // Detached and cleared before the free, so the patcher's own free notice does not come back to
    // console_notify for a console that is going away.
    object_detach_byptr(x, p);
    x->patcher = nullptr;
    object_free(p);
  }
  s_windowview = nullptr;
  if (x->viewer) object_free(x->viewer);
  x->viewer = nullptr;
  if (x->columns) object_free(x->columns);
  x->columns = nullptr;
}

t_qor_err console_notify(t_jqorwindow *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  // The sender is compared too, so the free notice of another object leaves the patcher alone.
  // Afterwards jqorwindow_show returns early, as there is no patcher left to open.
  if (msg == sym("free") && sender && sender == x->patcher) {
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    s_windowview = nullptr;
  }
  return QOR_ERR_NONE;
}

// A view of a console patcher went away; only the window's counts.
void console_patcherview_invis(t_jqorwindow *x, t_object *view) {
  if (!view || view != s_windowview) return;
  x->embedded = 0;
  t_rect r = s_rect;
  if (object_attr_get_rect(view, sym("rect"), &r) == QOR_ERR_NONE) {
    s_rect = r;
    // The patcher outlives its view, so its default rectangle is moved as well and the next view
    // opens where this one closed.
    if (x->patcher) object_attr_set_rect(x->patcher, sym("defrect"), &r);
  }
  if (x->viewer && x->viewer->dv) {
    t_dictionary *widths = nullptr;
    jdataview_savecolumnwidths(x->viewer->dv, &widths);
    // A data view without views knows no widths: the settings stay.
    if (widths && dictionary_getentrycount(widths) > 0) {
      // The new widths replace the old dictionary and belong to the console from here on; an empty
      // one is freed below instead.
      if (x->columns) object_free(x->columns);
      x->columns = widths;
    } else if (widths) {
      object_free(widths);
    }
  }
  t_qor *q = qor_receiver();
  // Closing the window turns off its opening at startup. While the application quits the setting
  // is left alone, so a window that was open then comes back at the next start.
  if (!q || !q->quitting) preferences_setlong("qoratstartup", 0);
  s_windowview = nullptr;
}

t_qor_int console_caninspect(t_jqorwindow *) { return 1; }

// The save questions a console view passes on: (the view, out places).
constexpr t_qor_uint kTextType = 0x54455854;  // 'TEXT'
t_qor_err console_gettypelist(t_jqorwindow *, t_object *, t_qor_int *count, t_qor_uint **types) {
  if (!count || !types) return QOR_ERR_GENERIC;
  *types = (t_qor_uint *)sysmem_newptr(sizeof(t_qor_uint));
  if (!*types) return QOR_ERR_GENERIC;
  (*types)[0] = kTextType;
  *count = 1;
  return QOR_ERR_NONE;
}
t_qor_err console_getdefext(t_jqorwindow *, t_object *, char *ext) {
  if (!ext) return QOR_ERR_GENERIC;
  // The caller's buffer needs room for five characters, the closing zero included.
  strcpy(ext, ".txt");
  return QOR_ERR_NONE;
}
t_qor_err console_getdeftype(t_jqorwindow *, t_object *, t_qor_uint *type) {
  if (!type) return QOR_ERR_GENERIC;
  *type = kTextType;
  return QOR_ERR_NONE;
}

// Existing absolute paths only.
void console_dropfiles(t_jqorwindow *, t_symbol *, t_qor_int argc, t_atom *argv) {
  for (t_qor_int i = 0; i < argc; i++) {
    t_symbol *s = atom_getsym(argv + i);
    if (!s || !s->s_name[0]) continue;
    if (s->s_name[0] != '/') {
      error("qorwindow: %s is not a full path", s->s_name);
      continue;
    }
    char name[QOR_FILENAME_CHARS];
    short path = 0;
    // Splits the full path into a folder number and a bare file name, the form dropload takes. A
    // file that fails is reported and the rest are still loaded.
    if (path_frompathname(s->s_name, &path, name, sizeof name)) {
      error("qorwindow: %s: no such file", s->s_name);
      continue;
    }
    dropload(name, path);
  }
}

void console_fontinfochanged(t_jqorwindow *x) {
  t_symbol *name = nullptr;
  double size = 0;
  t_qor_int face = 0;
  fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
  // name and size start as null and 0, which jqorwindow_setfont reads as no change, so a value the
  // panel leaves out keeps its old setting.
  jqorwindow_setfont(x, name, size);
}

// ---- qorviewerbox ------------------------------------------------------------------------

t_jdataview *console_dataview() {
  // Asks for the current console and does not make one: a view that goes away during shutdown,
  // when s_console is already null, must not start a new console.
  t_jqorwindow *x = jqorwindow_current();
  return x && x->viewer ? x->viewer->dv : nullptr;
}

void *box_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  auto *b = (t_qorviewerbox *)object_alloc(s_box_class);
  if (!b) return nullptr;
  if (jbox_new(&b->box, 322, argc, argv) != QOR_ERR_NONE) {
    object_free(b);
    return nullptr;
  }
  // The box is its own inner object, and this is set before jbox_ready announces it.
  b->box.b_firstin = &b->box.b_ob;
  jbox_ready(&b->box);
  return b;
}

void box_free(t_qorviewerbox *b) { jbox_free(&b->box); }

void box_newpatcherview(t_qorviewerbox *b, t_object *view) {
  if (t_jdataview *dv = console_dataview()) jdataview_patchervis(dv, view, &b->box.b_ob);
}

void box_freepatcherview(t_qorviewerbox *, t_object *view) {
  if (t_jdataview *dv = console_dataview()) jdataview_patcherinvis(dv, view);
}

t_qor_err box_notify(t_qorviewerbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&b->box, s, msg, sender, data);
}

// ---- Preferences ---------------------------------------------------------------------------

t_qor_err get_rect(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  t_rect r = s_rect;
  // An open window gives its present place; otherwise the last stored one is saved.
  if (s_windowview) object_attr_get_rect(s_windowview, sym("rect"), &r);
  return rect_preference_get(r, ac, av);
}

t_qor_err set_rect(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  t_rect r;
  if (!rect_preference_read(ac, av, &r)) return QOR_ERR_GENERIC;
  // Width and height are held to at least 100, so a stored 40 by 300 becomes 100 by 300. The
  // position is taken as it is.
  s_rect = t_rect{r.x, r.y, r.width < 100 ? 100 : r.width, r.height < 100 ? 100 : r.height};
  return QOR_ERR_NONE;
}

t_qor_err get_fontname(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (atom_alloc(ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  atom_setsym(*av, jqorwindow_fontname());
  *ac = 1;
  return QOR_ERR_NONE;
}

t_qor_err set_fontname(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) return QOR_ERR_GENERIC;
  // Size 0 leaves the size alone, and without a console only the stored font changes; a data view
  // already on screen is not redrawn.
  jqorwindow_setfont(nullptr, atom_getsym(av), 0);
  return QOR_ERR_NONE;
}

t_qor_err get_fontsize(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (atom_alloc(ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  // The preference is a whole number, so a size of 12.5 is given as 12.
  atom_setlong(*av, (t_qor_int)jqorwindow_fontsize());
  *ac = 1;
  return QOR_ERR_NONE;
}

t_qor_err set_fontsize(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  jqorwindow_setfont(nullptr, nullptr, atom_getfloat(av));
  return QOR_ERR_NONE;
}

}  // namespace

void jqorwindow_definepreferences(void) {
  using qor_method::as_method;
  preferences_define("qorwindow_rect", "atom", "Qor Window Location", "rect", "Windows", 0, as_method(get_rect),
                     as_method(set_rect), PREFERENCES_INVISIBLE);
  preferences_define("qorwindow_fontname", "symbol", "Qor Window Font Name", "font", "Windows", 0,
                     as_method(get_fontname), as_method(set_fontname), PREFERENCES_INVISIBLE);
  preferences_define("qorwindow_fontsize", "long", "Qor Window Font Size", nullptr, "Windows", 0,
                     as_method(get_fontsize), as_method(set_fontsize), PREFERENCES_INVISIBLE);
}

namespace {

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

}  // namespace

// ---- Entry points -----------------------------------------------------------------------------

// A family that is not installed is kept (and saved) as the installed one
// the toolkit draws it with.
t_symbol *jqorwindow_fontname(void) { return s_fontname ? s_fontname : (s_fontname = jfont_installed_family("Arial")); }
double jqorwindow_fontsize(void) { return s_fontsize; }

t_jqorwindow *jqorwindow_current(void) { return s_console.load(); }

void jqorwindow_initclass(void) {
  if (s_console_class) return;
  // These come first because console_new makes a viewer as soon as the console class is used.
  postrow_initclass();
  qorviewer_initclass();

  t_class *b = class_new("qorviewerbox", M(box_new), M(box_free), sizeof(t_qorviewerbox), nullptr, A_GIMME, 0);
  b->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(b, 0);
  class_addmethod(b, M(box_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(b, M(box_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(b, M(jdataview_containersizechange), "containersizechange", A_CANT, 0);
  class_addmethod(b, M(box_notify), "notify", A_CANT, 0);
  t_atom rect[4];
  // Fills in 0, 0, 200, 200, the rectangle a new box gets when none is given.
  for (int i = 0; i < 4; ++i) atom_setfloat(rect + i, i < 2 ? 0 : 200);
  dictionary_appendatoms(dictionary_prototypefromclass(b), sym("patching_rect"), 4, rect);
  class_register(sym("box"), b);
  s_box_class = b;

  t_class *c = class_new("jqorwindow", M(console_new), M(console_free), sizeof(t_jqorwindow), nullptr, A_GIMME, 0);
  class_addmethod(c, M(console_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(console_patcherview_invis), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(console_caninspect), "caninspect", A_CANT, 0);
  class_addmethod(c, M(console_gettypelist), "gettypelist", A_CANT, 0);
  class_addmethod(c, M(console_getdefext), "getdefext", A_CANT, 0);
  class_addmethod(c, M(console_getdeftype), "getdeftype", A_CANT, 0);
  class_addmethod(c, M(console_dropfiles), "dropfiles", A_GIMME, 0);
  class_addmethod(c, M(console_fontinfochanged), "fontinfochanged", 0);
  fontpanel_clientwindow_initclass(c);
  jqorwindow_addcommands(c);
  class_register(sym("nobox"), c);
  s_console_class = c;
}

t_jqorwindow *jqorwindow_getinstance(void) {
  if (t_jqorwindow *x = s_console.load()) return x;
  jqorwindow_initclass();
  auto *x = (t_jqorwindow *)object_new_typed(sym("nobox"), sym("jqorwindow"), 0, nullptr);
  if (!x) return nullptr;
  s_console.store(x);
  // Set only after the pointer is stored, so a line posted from now on can find the console.
  // jqorwindow_shutdown takes the two away in the opposite order.
  console_ring_setposthook(jqorwindow_posted);
  prepost_empty();
  return x;
}

void jqorwindow_setfont(t_jqorwindow *x, t_symbol *name, double size) {
  // A null or empty name keeps the family, just as a size of 0 or less keeps the size below. Both
  // are stored even when there is no data view to update.
  if (name && name != gensym("")) s_fontname = jfont_installed_family(name->s_name);
  if (size > 0) s_fontsize = size;
  if (!x || !x->viewer || !x->viewer->dv) return;
  jdataview_setfontname(x->viewer->dv, jqorwindow_fontname());
  jdataview_setfontsize(x->viewer->dv, jqorwindow_fontsize());
  // The row height follows from family and size together, so it is worked out again after either
  // changes.
  jdataview_setheight(x->viewer->dv, qorviewer_rowheight(jqorwindow_fontname(), jqorwindow_fontsize()));
}

t_object *jqorwindow_windowview(void) { return s_windowview; }

void jqorwindow_show(void) {
  t_jqorwindow *x = jqorwindow_getinstance();
  if (!x || !x->patcher) return;
  auto *p = (t_jpatcher *)x->patcher;
  // Widths are restored only while no view is open. Once one is, the user may have dragged the
  // columns, and a second call would undo that.
  if (!jpatcher_getfirstview(p) && x->columns && x->viewer && x->viewer->dv)
    jdataview_restorecolumnwidths(x->viewer->dv, x->columns);
  if (!jpatcher_getfirstview(p)) makeviewforpatcher(x->patcher, nullptr);
  object_method(x->patcher, sym("vis"));
  s_windowview = jpatcher_getfirstview(p);
  // Lines shown in a window no longer go to standard output as well.
  if (s_windowview) console_ring_setecho(0);
  // Undone by console_patcherview_invis when the window closes, so the setting follows whether the
  // window is open.
  preferences_setlong("qoratstartup", 1);
}

t_object *jqorwindow_makeview(t_symbol *kind) {
  t_jqorwindow *x = jqorwindow_getinstance();
  if (!x) return nullptr;
  // Each sidebar view gets a patcher of its own instead of x->patcher. Closing such a view
  // therefore leaves the window's rectangle, widths and startup setting untouched.
  t_object *p = makepatcher(x, s_rect);
  return p ? makeviewforpatcher(p, kind) : nullptr;
}

void jqorwindow_shutdown(void) {
  t_jqorwindow *x = s_console.load();
  if (!x) return;
  // These are the widths from the last time the window closed, or those read at the start if it
  // has not closed since.
  if (x->columns) preferences_writedictionary(x->columns, kColumnFile);
  console_ring_setposthook(nullptr);
  // The hook and the pointer go before the object does, so neither a posted line nor a box that
  // loses its view during the free reaches a half-freed console.
  s_console.store(nullptr);
  object_free(x);
  // With no window left to show them, later lines go to standard output again.
  console_ring_setecho(1);
}
