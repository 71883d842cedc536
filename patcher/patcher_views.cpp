// Views and windows of a patcher: making views, showing the patcher, the
// "window" messages (stored until a view exists), "view" and finding views.
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/defer.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher_private.h"

namespace {

// Where "window getsize" answers when there is no view. Each thread has its own, null until
// jpatcher_setcontroloutlet sets it.
thread_local void *t_controloutlet = nullptr;

struct t_viewsyms {
  t_symbol *nobox = gensym("nobox"), *viewownswindow = gensym("viewownswindow"),
           *moveifoffdisplay = gensym("moveifoffdisplay"), *window = gensym("window"),
           *linecount = gensym("linecount"), *setfont = gensym("setfont"), *getsize = gensym("getsize"),
           *sansserif = gensym("Sans Serif"), *wclose = gensym("wclose"), *savewindow = gensym("savewindow"),
           *topmost = gensym("topmost"), *fullscreen = gensym("fullscreen"),
           *getframecomponent = gensym("getframecomponent");
};

// The symbols are made at the first call instead of during static initialisation, and are kept
// until the program ends.
const t_viewsyms &vs() {
  static const t_viewsyms *s = new t_viewsyms;
  return *s;
}

bool understands(t_object *o, t_symbol *m) { return o && jpatcher_understands((t_object *)o, m); }

// A view that writes a frame component to the out place of "getframecomponent".
bool has_frame(t_object *v) {
  if (!understands(v, vs().getframecomponent)) return false;
  // Starts as null, so a view that writes nothing counts as having no frame.
  void *frame = nullptr;
  object_method(v, vs().getframecomponent, &frame);
  return frame != nullptr;
}

t_linklist *vismessages(t_jpatcher *x) { return (t_linklist *)x->p_vismessages; }

// Keeps the message for jpatcher_vismessages_replay, in order of arrival. The list is made with
// the first message; if that fails, the message is dropped.
void store_window_message(t_jpatcher *x, long argc, t_atom *argv) {
  if (!x->p_vismessages) {
    t_linklist *l = linklist_new();
    if (!l) return;
    x->p_vismessages = (t_object *)l;
  }
  if (t_atomarray *a = atomarray_new(argc, argv)) linklist_append(vismessages(x), a);
}

bool contains_word(long argc, t_atom *argv, t_symbol *w) {
  for (long i = 0; i < argc; i++)
    if (argv[i].a_type == A_SYM && argv[i].a_w.w_sym == w) return true;
  return false;
}

void front_later(t_jpatcher *x, t_symbol *, long, t_atom *) { jpatcher_vis_imp(x, 1); }
void frontnocheck_later(t_jpatcher *x, t_symbol *, long, t_atom *) { jpatcher_vis_imp(x, 0); }
void dispose_later(t_jpatcher *x, t_symbol *, long, t_atom *) {
  // A patcher inside a box is freed through that box; a top-level one is freed directly.
  if (x->p_box) object_free(x->p_box);
  else object_free(x);
}

}  // namespace

void *jpatcher_setcontroloutlet(void *outlet) {
  // The former outlet is returned so that the caller can put it back afterwards.
  void *old = t_controloutlet;
  t_controloutlet = outlet;
  return old;
}

t_object *jpatcher_makeview(t_jpatcher *x, t_object *owner) {
  // Gives null when the view class is not registered, so callers must allow for a patcher that
  // still has no view.
  if (!x || !class_findbyname(vs().nobox, ps_patcherview)) return nullptr;
  t_atom av[2];
  atom_setobj(&av[0], x);
  atom_setobj(&av[1], owner);
  // The owner is passed only when there is one; otherwise the count of 1 hides the second atom.
  return (t_object *)object_new_typed(vs().nobox, ps_patcherview, owner ? 2 : 1, av);
}

t_qor_int jpatcher_getnumwindowviews(t_jpatcher *x) {
  if (!x) return 0;
  t_qor_int n = 0;
  for (t_object *v : jpatcher_snapshot(x->p_views))
    if (object_attr_getlong(v, vs().viewownswindow)) n++;
  return n;
}

void jpatcher_appendvismessage(t_jpatcher *x, long argc, t_atom *argv) {
  if (x && argc > 0 && argv) store_window_message(x, argc, argv);
}

void jpatcher_vismessages_replay(t_jpatcher *x) {
  t_linklist *l = vismessages(x);
  if (!l) return;
  // Detached before the loop, so a message that gets stored again goes into a new list and not
  // into the one being replayed and freed.
  x->p_vismessages = nullptr;  // replayed messages reach the view now
  for (t_object *o : jpatcher_snapshot(l)) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms((t_atomarray *)o, &ac, &av);
    static t_symbol *const ps_selectbox = gensym("selectbox");
    // Stored lists begin with the message word. For "selectbox" it becomes the selector and is cut
    // off the arguments; the others keep it, as jpatcher_window reads its word from the first
    // atom.
    if (ac > 0 && av[0].a_type == A_SYM && av[0].a_w.w_sym == ps_selectbox)
      typedmess(&x->p_ob, ps_selectbox, ac - 1, av + 1);
    else
      jpatcher_window(x, vs().window, ac, av);
  }
  object_free(l);
}

// Drops the waiting messages without replaying them. The cleared pointer makes a second call
// harmless.
void jpatcher_vismessages_free(t_jpatcher *x) {
  if (x && x->p_vismessages) object_free(x->p_vismessages);
  if (x) x->p_vismessages = nullptr;
}

t_object *jpatcher_vis_imp(t_jpatcher *x, t_qor_int moveonscreen) {
  if (!x) return nullptr;
  // Counts only views that own a window, so a patcher shown solely inside another view still gets
  // one of its own.
  if (jpatcher_getnumwindowviews(x) == 0) jpatcher_makeview(x, nullptr);
  // Replayed before the views are moved on screen, so that the position check comes after the
  // stored window messages. Without any view the messages stay stored.
  if (jpatcher_getnumviews(x) > 0) jpatcher_vismessages_replay(x);
  if (moveonscreen)
    for (t_object *v : jpatcher_snapshot(x->p_views))
      if (understands(v, vs().moveifoffdisplay)) object_method(v, vs().moveifoffdisplay);
  jpatcher_patchernotify(x, ps_vis);
  return jpatcher_getfirstview(x);
}

void jpatcher_vis(t_jpatcher *x) { jpatcher_vis_imp(x, 1); }

// The work is deferred, so a caller cannot count on a view being there when this returns.
void jpatcher_front(t_jpatcher *x) { defer_low(x, QOR_METHOD(front_later), nullptr, 0, nullptr); }
void jpatcher_frontnocheck(t_jpatcher *x) { defer_low(x, QOR_METHOD(frontnocheck_later), nullptr, 0, nullptr); }

void jpatcher_ownervis(t_jpatcher *x, t_object *owner) {
  if (!x) return;
  // With views present, only the first one gets the new owner.
  if (jpatcher_getnumviews(x) == 0) jpatcher_makeview(x, owner);
  else object_attr_setobj(jpatcher_getfirstview(x), ps_owner, owner);
  jpatcher_vis(x);
}

// Without a window list there is no top window to select in.
void jpatcher_select(t_jpatcher *) {}

void jpatcher_wclose(t_jpatcher *x) {
  if (!x) return;
  // Goes through a copy of the list, since closing a view can take it out of p_views.
  for (t_object *v : jpatcher_snapshot(x->p_views))
    if (understands(v, vs().wclose)) object_method(v, vs().wclose);
}

void jpatcher_dispose(t_jpatcher *x) { defer_low(x, QOR_METHOD(dispose_later), nullptr, 0, nullptr); }

// The font-name substitution table and the font list are not built yet: a
// font other than "Sans Serif" counts as not found.
void jpatcher_window(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  // "linecount" and "setfont" are handled here whether or not a view exists. Any other word goes
  // to the first view; without one, "getsize" is answered from p_defrect and the rest is stored.
  if (!x || argc < 1 || !argv || argv[0].a_type != A_SYM) return;
  t_symbol *word = argv[0].a_w.w_sym;
  if (word == vs().linecount) {
    if (argc > 1 && argv[1].a_type == A_INT) x->p_linecount = argv[1].a_w.w_long;
    return;
  }
  if (word == vs().setfont) {
    if (argc < 2 || argv[1].a_type != A_SYM || !x->p_oldfont) return;
    t_symbol *name = argv[1].a_w.w_sym;
    // "Sans Serif" stands for the patcher's default font and leaves the font number alone; any
    // other name sets the number to -100.
    if (name == vs().sansserif) {
      x->p_oldfont->name = x->p_default_fontname;
    } else {
      x->p_oldfont->name = name;
      x->p_oldfont->number = -100;
    }
    if (argc > 2 && (argv[2].a_type == A_INT || argv[2].a_type == A_FLOAT)) x->p_oldfont->size = atom_getfloat(&argv[2]);
    return;
  }
  if (t_object *view = jpatcher_getfirstview(x)) {
    // Widened to pointer size, as object_method passes its arguments on as pointers.
    t_qor_int count = argc;
    object_method(view, vs().window, x, (void *)(intptr_t)count, argv);
    return;
  }
  if (word == vs().getsize) {
    if (!t_controloutlet) return;
    t_atom av[5];
    // Answers left, top, right and bottom, not width and height: a rectangle at (100, 50), 400
    // wide and 300 high, gives "size 100 50 500 350". Fractions are cut off after the addition.
    atom_setsym(&av[0], ps_size);
    atom_setlong(&av[1], (t_qor_int)x->p_defrect.x);
    atom_setlong(&av[2], (t_qor_int)x->p_defrect.y);
    atom_setlong(&av[3], (t_qor_int)(x->p_defrect.x + x->p_defrect.width));
    atom_setlong(&av[4], (t_qor_int)(x->p_defrect.y + x->p_defrect.height));
    outlet_anything(t_controloutlet, vs().window, 5, av);
    return;
  }
  store_window_message(x, argc, argv);
  if (x->p_oldformat && contains_word(argc, argv, ps_nogrow)) {
    x->p_statusbarvisible = 0;
    x->p_toolbarvisible = 0;
  }
}

void jpatcher_view(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return;
  long at = 0;
  // An index is optional: "1 foo 5" sends "foo 5" to view 1, while "foo 5" sends it to each view.
  // A negative index has the same effect as none.
  t_qor_int index = -1;
  if (argv[0].a_type == A_INT) {
    index = argv[0].a_w.w_long;
    at = 1;
  }
  if (at >= argc || argv[at].a_type != A_SYM) return;
  t_symbol *msg = argv[at].a_w.w_sym;
  long rest = argc - at - 1;
  t_atom *args = rest > 0 ? argv + at + 1 : nullptr;
  if (index >= 0) {
    if (t_object *v = jpatcher_getnthview(x, index)) typedmess(v, msg, rest, args);
    return;
  }
  for (t_object *v : jpatcher_snapshot(x->p_views)) typedmess(v, msg, rest, args);
}

// Flag 1 asks for a visible view, 2 for one with a frame component, and 4 continues in the
// enclosing patchers when this one has no match.
t_object *jpatcher_getview(t_jpatcher *x, t_qor_int flags) {
  for (t_jpatcher *p = x; p;) {
    for (t_object *v : jpatcher_snapshot(p->p_views)) {
      if ((flags & 1) && !object_attr_getlong(v, ps_visible)) continue;
      if ((flags & 2) && !has_frame(v)) continue;
      return v;
    }
    if (!(flags & 4) || !p->p_box) break;
    p = (t_jpatcher *)jpatcher_asbox(p->p_box)->b_patcher;
    // The climb ends when the box's patcher is no longer valid, before its views are touched.
    if (!jpatcher_valid(p)) break;
  }
  return nullptr;
}

// There is no window list yet, so no window is open.
t_jpatcher *jpatcher_windowalreadyopen(t_symbol *, t_qor_int) { return nullptr; }

void jpatcher_savewindow(t_jpatcher *x, void *arg) {
  if (t_object *v = jpatcher_getfirstview(x)) object_method(v, vs().savewindow, arg);
}

// Without a view the request is dropped; unlike window messages it is not stored.
void jpatcher_topmost(t_jpatcher *x, t_qor_int v) {
  if (t_object *view = jpatcher_getfirstview(x)) object_method(view, vs().topmost, x, (void *)(intptr_t)v);
}

void jpatcher_fullscreen(t_jpatcher *x, t_qor_int v) {
  if (t_object *view = jpatcher_getfirstview(x)) object_method(view, vs().fullscreen, x, (void *)(intptr_t)v);
}

t_qor_int jpatcher_getlinecount(t_jpatcher *x) { return x ? x->p_linecount : 0; }
