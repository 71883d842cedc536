// The clue window: made on first use, shown by "showclue", following the
// remembered clue texts; its rectangle, colours and start-up flag are
// preferences.
#include "docs/clue.h"
#include "patcher/toolwindow_patcher.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/qor_startup.h"
#include "core/runtime/translate.h"
#include "docs/toolwindow_font.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"

namespace {

// Keeps a single jclue instance that owns a floating patcher with two comment boxes. Control
// enters through the hooks that jclue_initclass installs: showing makes the instance or a new
// window, a written clue fills the boxes and notifies clients, and shutdown frees the instance.
// After a showing, a deferred call attaches to the view, whose notifications then drive the layout
// and record position and visibility. The rectangle and colour arrays are shared by the window
// code and the preference accessors.
t_class *s_jclue_class = nullptr;
t_jclue *s_jclue_instance = nullptr;
double s_jclue_defrect[4] = {200, 200, 140, 300};
double s_jclue_system_bgcolor[4] = {0.980392, 1.0, 0.807843, 1.0};
double s_jclue_user_bgcolor[4] = {1.0, 0.890196, 0.654902, 1.0};
double s_jclue_textcolor[4] = {0, 0, 0, 1};

constexpr double kHeadlineHeight = 18;
constexpr double kMinimumSide = 50;

t_symbol *sym(const char *s) { return gensym(s); }

void set_textcolor(t_object *box) {
  if (box) object_attr_setdouble_array(box, sym("textcolor"), 4, s_jclue_textcolor);
}

void set_background(t_jclue *x, const double *rgba) {
  if (x->patcher) object_attr_setdouble_array(x->patcher, sym("bgcolor"), 4, rgba);
}

void jclue_resizetext(t_jclue *x) {
  // Without a view there is no size to follow; the boxes then keep the layout from
  // jclue_makeobjects.
  if (!x->view || !x->headlinebox) return;
  double vr[4] = {0, 0, 0, 0};
  object_attr_getdouble_array(x->view, sym("rect"), 4, vr);
  t_rect head{0, 0, vr[2], kHeadlineHeight};
  object_attr_set_rect(x->headlinebox, sym("patching_rect"), &head);
  // Read back because the box may not keep the height it was given. If it stays 18, the text box
  // starts at 0 + 18 + 2 = 20.
  object_attr_get_rect(x->headlinebox, sym("patching_rect"), &head);
  t_rect text{0, head.y + head.height + 2, head.width, vr[3]};
  if (x->textbox) object_attr_set_rect(x->textbox, sym("patching_rect"), &text);
}

void jclue_makepatcher(t_jclue *x) {
  char text[512];
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title \"%s\" @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid \"\"",
           s_jclue_defrect[0], s_jclue_defrect[1], s_jclue_defrect[2], s_jclue_defrect[3], str_tr("Clue"),
           s_jclue_system_bgcolor[0], s_jclue_system_bgcolor[1], s_jclue_system_bgcolor[2],
           s_jclue_system_bgcolor[3]);
  // Takes the stored rectangle, so a new window opens where the last one was hidden or where the
  // preference put it.
  x->patcher = jpatcher_newtoolwindow(text);
  if (!x->patcher) return;
  // Makes the patcher's notices reach jclue_notify, which has to learn when the window is freed.
  object_attach_byptr_register(x, x->patcher, sym("nobox"));
  // A floating tool window: no copy of the menu bar across its top.
  t_atom flags[3];
  atom_setsym(&flags[0], sym("flags"));
  atom_setsym(&flags[1], sym("float"));
  atom_setsym(&flags[2], sym("nomenu"));
  typedmess(x->patcher, sym("window"), 3, flags);
  atom_setsym(&flags[0], sym("exec"));
  typedmess(x->patcher, sym("window"), 1, flags);
  object_method(x->patcher, sym("noedit"));
}

// Needs a patcher, so callers test it first. With the default rectangle the headline is 140 by 18
// and the text box starts at 20; jclue_resizetext takes over once a view is attached. Both boxes
// have a background alpha of 0, which lets the patcher's colour show through.
void jclue_makeobjects(t_jclue *x) {
  t_rect r{};
  object_attr_get_rect(x->patcher, sym("defrect"), &r);
  x->headlinebox = newobject_sprintf(x->patcher,
                                     "@qorclass comment @patching_rect %.6f %.6f %.6f %.6f @fontname \"%s\" "
                                     "@fontsize 12.76 @fontface 1 @bgcolor 1. 1. 1. 0.",
                                     0.0, 0.0, r.width, kHeadlineHeight, docs_systemfont());
  x->textbox = newobject_sprintf(x->patcher,
                                 "@qorclass comment @patching_rect %.6f %.6f %.6f %.6f @fontname \"%s\" "
                                 "@fontsize 12.76 @bgcolor 1. 1. 1. 0.",
                                 0.0, 20.0, r.width, r.height - kHeadlineHeight, docs_systemfont());
  set_textcolor(x->headlinebox);
  set_textcolor(x->textbox);
}

void *jclue_new(void) {
  auto *x = (t_jclue *)object_alloc(s_jclue_class);
  if (!x) return nullptr;
  // Cleared before the window is made, since the helpers and jclue_free read null as "not there".
  x->patcher = x->textbox = x->headlinebox = x->view = nullptr;
  x->embedded = 0;
  x->listening = 0;
  x->isusertext = 0;
  object_register(sym("nobox"), symbol_unique(), x);
  jclue_makepatcher(x);
  // A failed patcher does not fail the instance: clients can still attach, and jclue_doshow tries
  // again.
  if (x->patcher) jclue_makeobjects(x);
  return x;
}

void jclue_free(t_jclue *x) {
  if (x->view) object_detach_byptr(x, x->view);
  if (t_object *p = x->patcher) {
    // Cleared and detached before the free, so the patcher's own "free" notice cannot match in
    // jclue_notify and be handled as a window closed by the user.
    x->patcher = nullptr;
    object_detach_byptr(x, p);
    object_free(p);
  }
  if (s_jclue_instance == x) s_jclue_instance = nullptr;
}

t_jclue *instance() {
  // Stays null until jclue_initclass has registered the class, so callers must test the answer.
  if (!s_jclue_instance && s_jclue_class) s_jclue_instance = (t_jclue *)object_new(sym("nobox"), sym("jclue"));
  return s_jclue_instance;
}

void box_settext(t_object *box, const char *text) {
  if (box) object_attr_setsym(box, sym("text"), gensym(text ? text : ""));
}

void jclue_written(t_qor_int usertext, const char *heading, const char *text) {
  // Does not create the instance. A clue written before then reaches the window later, when
  // jclue_doshow writes the remembered texts again.
  t_jclue *x = s_jclue_instance;
  if (!x) return;
  set_background(x, usertext ? s_jclue_user_bgcolor : s_jclue_system_bgcolor);
  // Kept so that colour_set knows which of the two backgrounds is on screen.
  x->isusertext = usertext ? 1 : 0;
  box_settext(x->headlinebox, heading);
  box_settext(x->textbox, text);
  // Sent after the boxes are filled, so a client that looks at them on hearing this finds the new
  // texts.
  object_notify(x, sym("attr_modified"), object_attr_get(x, sym("headline")));
  object_notify(x, sym("attr_modified"), object_attr_get(x, sym("text")));
  if (x->listening) jclue_resizetext(x);
}

void jclue_listentoview(t_jclue *x) {
  // Runs deferred, so the window may have gone since, and two quick showings may have queued it
  // twice; either case ends here.
  if (x->listening || !x->patcher) return;
  x->view = jpatcher_getfirstview((t_jpatcher *)x->patcher);
  // listening stays 0, so the next showing queues another attempt.
  if (!x->view) return;
  object_attach_byptr_register(x, x->view, sym("nobox"));
  x->listening = 1;
  jclue_resizetext(x);
}

void jclue_doshow(void) {
  t_jclue *x = instance();
  // The instance outlives its window; this builds a new one after the user closed the old.
  if (x && !x->patcher) {
    jclue_makepatcher(x);
    if (x->patcher) jclue_makeobjects(x);
  }
  if (!x || !x->patcher) return;
  t_qor *q = qor_receiver();
  // Read before "vis", which may change the active window; bringing it to the front afterwards
  // keeps the clue window from covering the user's work.
  t_object *active = q ? q->activewindow : nullptr;
  object_method(x->patcher, sym("vis"));
  // Sent once for each window: jclue_notify resets the flag when the patcher is freed.
  if (!x->embedded) {
    jpatcher_patchernotify((t_jpatcher *)x->patcher, sym("imbed"));
    x->embedded = 1;
  }
  if (active) object_method(active, sym("bringtofront"));
  if (t_object *view = jpatcher_getfirstview((t_jpatcher *)x->patcher)) {
    object_attr_setobj(view, sym("owner"), x);
    object_attr_setchar(view, sym("listwindow"), 0);
  }
  if (!x->listening) defer_low(x, QOR_METHOD(jclue_listentoview), nullptr, 0, nullptr);
  // Fills the boxes, which are empty in a newly made window, with the remembered clue.
  jclue_writetext(-1, jclue_getheading(), jclue_gettext());
  g_clue_startupwind = 1;
}

t_object *jclue_instance_hook(void) { return (t_object *)instance(); }

void jclue_shutdown_hook(void) {
  // jclue_free clears s_jclue_instance, so a second call does nothing.
  if (s_jclue_instance) object_free(s_jclue_instance);
}

t_qor_err jclue_notify(t_jclue *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // The window was closed from outside. The boxes go with their patcher, so every pointer into it
  // is dropped here, and the two flags are reset to let the next showing embed and listen again.
  if (msg == sym("free") && sender && sender == x->patcher) {
    object_detach_byptr(x, x->patcher);
    if (x->view) object_detach_byptr(x, x->view);
    // The instance stays (its clients stay attached); showing it again makes a new window.
    x->patcher = x->view = x->textbox = x->headlinebox = nullptr;
    x->listening = 0;
    x->embedded = 0;
  } else if (msg == sym("attr_modified") && sender && sender == x->view) {
    // For "attr_modified", data is the changed attribute object.
    t_symbol *name = attr_getname((t_object *)data);
    if (name == sym("rect")) {
      jclue_resizetext(x);
    } else if (name == sym("visible")) {
      if (object_attr_getchar(x->view, sym("visible"))) {
        g_clue_startupwind = 1;
      } else {
        // Saved at the moment of hiding, while the view can still be asked, for the next window
        // and the preference.
        object_attr_getdouble_array(x->view, sym("rect"), 4, s_jclue_defrect);
        t_qor *q = qor_receiver();
        // Windows also disappear on quitting; keeping the flag then lets a clue window that was
        // open come back at the next start.
        if (!q || !q->quitting) g_clue_startupwind = 0;
      }
    }
  }
  return QOR_ERR_NONE;
}

void jclue_updatelookandfeel(t_jclue *x) {
  for (t_object *box : {x->headlinebox, x->textbox})
    if (box) object_attr_setsym(box, sym("fontname"), gensym(docs_systemfont()));
}

// "headline" and "text": the clue last written, whether or not its window
// exists; never set from outside.
t_qor_err jclue_attr_gettext(t_jclue *, t_object *attr, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setsym(*av, gensym(attr_getname(attr) == sym("headline") ? jclue_getheading() : jclue_gettext()));
  return QOR_ERR_NONE;
}

t_qor_err jclue_attr_refuse(t_jclue *, t_object *, t_qor_int, t_atom *) { return QOR_ERR_GENERIC; }

// ---- Preferences ---------------------------------------------------------------

t_qor_err answer_four(const double *v, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(4, ac, av, &alloc)) return QOR_ERR_GENERIC;
  for (int i = 0; i < 4; i++) atom_setfloat(&(*av)[i], v[i]);
  return QOR_ERR_NONE;
}

bool take_four(double *v, t_qor_int ac, const t_atom *av) {
  // Tested before any write, so a short list leaves the stored values as they were.
  if (ac < 4 || !av) return false;
  for (int i = 0; i < 4; i++) v[i] = atom_getfloat(&av[i]);
  return true;
}

t_qor_err rect_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  double r[4] = {s_jclue_defrect[0], s_jclue_defrect[1], s_jclue_defrect[2], s_jclue_defrect[3]};
  // An attached view knows the current place; the stored rectangle may date from the last hiding.
  if (s_jclue_instance && s_jclue_instance->view) object_attr_getdouble_array(s_jclue_instance->view, sym("rect"), 4, r);
  return answer_four(r, ac, av);
}

t_qor_err rect_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (!take_four(s_jclue_defrect, ac, av)) return QOR_ERR_GENERIC;
  // A width of 30 becomes 50. Only the stored rectangle changes: an open window is not moved, and
  // hiding it later overwrites this value.
  s_jclue_defrect[2] = std::max(s_jclue_defrect[2], kMinimumSide);
  s_jclue_defrect[3] = std::max(s_jclue_defrect[3], kMinimumSide);
  return QOR_ERR_NONE;
}

// Returns the stored array itself, not a copy, so colour_set can write through it and tell the
// colours apart by address.
double *colour_of(t_object *attr) {
  t_symbol *name = attr_getname(attr);
  if (name == sym("cluewindow_bgcolor")) return s_jclue_system_bgcolor;
  if (name == sym("cluewindow_anncolor")) return s_jclue_user_bgcolor;
  if (name == sym("cluewindow_textcolor")) return s_jclue_textcolor;
  return nullptr;
}

t_qor_err colour_get(t_object *, t_object *attr, t_qor_int *ac, t_atom **av) {
  double *v = colour_of(attr);
  return v ? answer_four(v, ac, av) : QOR_ERR_GENERIC;
}

t_qor_err colour_set(t_object *, t_object *attr, t_qor_int ac, t_atom *av) {
  double *v = colour_of(attr);
  if (!v || !take_four(v, ac, av)) return QOR_ERR_GENERIC;
  t_jclue *x = s_jclue_instance;
  if (!x) return QOR_ERR_NONE;
  if (v == s_jclue_textcolor) {
    set_textcolor(x->headlinebox);
    set_textcolor(x->textbox);
  } else if ((v == s_jclue_user_bgcolor) == (x->isusertext != 0)) {
    set_background(x, v);
  }
  return QOR_ERR_NONE;
}

void define_preferences() {
  preferences_define("cluewindow_rect", "atom", "Clue Window Location", "rect", "Clue", 0, QOR_METHOD(rect_get),
                     QOR_METHOD(rect_set), PREFERENCES_INVISIBLE);
  // Bound directly to the variable, so showing or hiding the window changes the preference too.
  preferences_defineoption("cluewindow_startup", "Clue Window at Startup", "Clue", &g_clue_startupwind, nullptr,
                           PREFERENCES_INVISIBLE);
  const struct {
    const char *name, *label;
  } colours[] = {{"cluewindow_bgcolor", "Clue Window Background Color"},
                 {"cluewindow_textcolor", "Clue Window Text Color"},
                 {"cluewindow_anncolor", "Clue Window Annotation Color"}};
  for (const auto &c : colours)
    preferences_define(c.name, "atom", c.label, "rgba", "Clue", 0, QOR_METHOD(colour_get), QOR_METHOD(colour_set), 0);
}

}  // namespace

void jclue_initclass(void) {
  static std::once_flag once;
  // Class and hooks are set up once, however often start-up calls this.
  std::call_once(once, [] {
    t_class *c = class_new("jclue", QOR_METHOD(jclue_new), QOR_METHOD(jclue_free), sizeof(t_jclue), nullptr, 0);
    class_addmethod(c, QOR_METHOD(jclue_notify), "notify", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(jclue_updatelookandfeel), "updatelookandfeel", A_CANT, 0);
    for (const char *name : {"headline", "text"})
      class_addattr(c, attribute_new(name, sym("symbol"), 0, QOR_METHOD(jclue_attr_gettext),
                                     QOR_METHOD(jclue_attr_refuse)));
    class_register(sym("nobox"), c);
    s_jclue_class = c;
    for (const char *n : {"id", "text", "head", ""}) gensym(n);
    static const t_qor_cluehooks hooks = {jclue_written, jclue_doshow, jclue_instance_hook, jclue_shutdown_hook};
    qor_setcluehooks(&hooks);
  });
  // Once the preference class exists (start-up makes it first).
  static bool s_preferences_defined = false;
  // Kept outside the once block: a call made before the preference class exists skips this, and a
  // later call can still define them.
  if (!s_preferences_defined && preferences_class()) {
    define_preferences();
    s_preferences_defined = true;
  }
  jclue_parsejsonstrings();
}
