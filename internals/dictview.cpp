// The dict.view box and the dvwindow object.
#include "internals/dictview.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "core/files/filedialogs.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "internals/dictobj.h"
#include "internals/dictview_component.h"
#include "patcher/accessors.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"

using dictviewer::DictionaryViewComponent;

namespace {

// Registers and runs two box classes: one shows a dictionary as a tree, the other owns a
// dictionary and opens a window containing such a viewer. A dictionary reaches the viewer by name,
// which takes a reference and an attachment, or through "setdictionary", which takes neither;
// v_handedover records which, and let_go undoes only what was taken. Either way the pointer is
// stored first and rebuild then has the component read it back from the box. Change and free
// messages from the attached dictionary come in through dictview_notify. The window object keeps
// its patcher, view and box pointers in step through dvwindow_notify.
t_class *s_dictview = nullptr;
t_class *s_dvwindow = nullptr;

// Turns a handler of any signature into the one method type used in the class and defer calls
// below.
template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

DictionaryViewComponent *component(t_dictview *x) { return static_cast<DictionaryViewComponent *>(x->v_component); }

void rebuild(t_dictview *x) {
  if (DictionaryViewComponent *c = component(x)) c->regenerateTree();
}

// Gives up the dictionary shown: the reference and the attachment of one
// held by name.
void let_go(t_dictview *x) {
  // A handed-over dictionary belongs to the sender, so for it only the pointer is cleared;
  // releasing it would drop a reference this box never took.
  if (x->v_dictionary && !x->v_handedover) {
    object_detach_byptr(x, x->v_dictionary);
    dictobj_release(x->v_dictionary);
  }
  x->v_dictionary = nullptr;
  x->v_handedover = 0;
}

void show_named(t_dictview *x, t_symbol *name, long, t_atom *) {
  // The new reference is taken before let_go drops the old one. When the same dictionary is shown
  // again, as on every "modified", it therefore stays held throughout. An unknown name returns
  // here and leaves the present tree as it was.
  t_dictionary *d = dictobj_findregistered_retain(name);
  if (!d) {
    object_error(&x->v_box.b_ob, "no dictionary named %s", name ? name->s_name : "");
    return;
  }
  let_go(x);
  x->v_dictionary = d;
  rebuild(x);
  x->v_name = name;
  object_attach_byptr(x, d);
}

void dictview_dictionary(t_dictview *x, t_symbol *name) { defer(x, M(show_named), name, 0, nullptr); }

// Looks the name up afresh instead of redrawing the held pointer, so a different dictionary now
// registered under that name is picked up. Without a name it does nothing.
void dictview_bang(t_dictview *x) {
  if (x->v_name && x->v_name != gensym("")) defer(x, M(show_named), x->v_name, 0, nullptr);
}

// The caller keeps ownership and must keep d alive until it hands over another or the box goes.
// v_name is untouched, so a later bang returns to the dictionary last shown by name.
void dictview_setdictionary(t_dictview *x, t_dictionary *d) {
  let_go(x);
  x->v_dictionary = d;
  x->v_handedover = 1;
  rebuild(x);
}

t_qor_err dictview_notify(t_dictview *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (sender && sender == x->v_dictionary) {
    if (msg == gensym("modified")) {
      dictview_bang(x);
      return QOR_ERR_NONE;
    }
    if (msg == gensym("free")) {
      // The dictionary is going: nothing of it may be read again.
      if (!x->v_handedover) object_detach_byptr(x, x->v_dictionary);
      // The pointer is cleared before rebuild, which then finds no dictionary and leaves the tree
      // empty. No reference is released, unlike in let_go.
      x->v_dictionary = nullptr;
      x->v_handedover = 0;
      rebuild(x);
      return QOR_ERR_NONE;
    }
  }
  return jbox_notify(&x->v_box, s, msg, sender, data);
}

// Each new view gets a component of its own, but the box tracks only the latest one, and that is
// the one rebuild fills.
void dictview_newpatcherview(t_dictview *x, t_object *view) {
  auto *c = new DictionaryViewComponent(x);
  c->showTreeView();
  x->v_component = c;
  x->v_root = c->getRootItem();
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
  // A dictionary may have been set before any component existed, when rebuild had nothing to fill;
  // it is drawn now.
  if (x->v_dictionary) rebuild(x);
}

void dictview_nothing(t_dictview *, t_object *) {}

void dictview_assist(t_dictview *, void *, long m, long a, char *s) {
  if (s) strcpy(s, m == 1 && a == 0 ? "Dictionary Input" : "");
}

void *dictview_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_dictview *)object_alloc(s_dictview);
  if (!x) return nullptr;
  if (jbox_new(&x->v_box, 0x43, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->v_box.b_firstin = &x->v_box.b_ob;
  x->v_root = nullptr;
  x->v_component = nullptr;
  x->v_dictionary = nullptr;
  x->v_name = gensym("");
  x->v_handedover = 0;
  jbox_ready(&x->v_box);
  return x;
}

void dictview_free(t_dictview *x) {
  // Components can outlive the box, so their back pointers are cleared first; otherwise their
  // destructors would write to freed memory.
  DictionaryViewComponent::forgetBox(x);
  let_go(x);
  jbox_free(&x->v_box);
}

// ---- dvwindow ---------------------------------------------------------------------------

struct stored_rect {
  bool set = false;
  t_rect r{200, 200, 600, 400};
};

// One rectangle shared by all dvwindow objects: the last size or position seen in any of their
// windows is where the next one opens, at first 200 200 600 400.
stored_rect &next_window_rect() {
  static stored_rect r;
  return r;
}

t_dictionary *sample_dictionary() {
  return dictionary_fromtext(
      "@name sample @numbers 1 2 3 4 @words alpha beta gamma");
}

void dvwindow_free(t_dvwindow *x) {
  // Both attachments end before the patcher is freed, so its "free" message does not come back to
  // x. The dictionary goes last because the viewer inside the patcher only borrows it.
  if (x->w_view) object_detach_byptr(x, x->w_view);
  if (x->w_patcher) {
    object_detach_byptr(x, x->w_patcher);
    object_free(x->w_patcher);
  }
  if (x->w_dictionary) object_free(x->w_dictionary);
}

void *dvwindow_new(t_symbol *, long, t_atom *) {
  auto *x = (t_dvwindow *)object_alloc(s_dvwindow);
  if (!x) return nullptr;
  x->w_dictionary = sample_dictionary();
  t_dictionary *inner = dictionary_fromtext("@x 10 @y 20");
  if (x->w_dictionary && inner) dictionary_appenddictionary(x->w_dictionary, gensym("position"), (t_object *)inner);
  x->w_patcher = x->w_view = x->w_box = nullptr;
  return x;
}

void open_window(t_dvwindow *x) {
  const t_rect &r = next_window_rect().r;
  char text[512];
  snprintf(text, sizeof text, "@defrect %.6f %.6f %.6f %.6f @title \"%s\" @presentation 0 @toolbarid 0", r.x, r.y,
           r.width, r.height, str_tr("Dictionary"));
  t_dictionary *args = dictionary_fromtext(text);
  t_atom a;
  atom_setobj(&a, args);
  x->w_patcher = args ? (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a) : nullptr;
  if (args) object_free(args);
  if (!x->w_patcher) return;
  object_attr_setlong(x->w_patcher, gensym("locked"), 1);
  object_attr_setlong(x->w_patcher, gensym("enablehscroll"), 0);
  object_attr_setlong(x->w_patcher, gensym("enablevscroll"), 0);
  object_attach_byptr(x, x->w_patcher);
  x->w_box = newobject_sprintf(x->w_patcher, "@qorclass dictionaryview @patching_rect 0 0 100 100");
  // Sent before the window is shown. If the box has no component yet, it just stores the pointer
  // and dictview_newpatcherview draws it later.
  if (x->w_box) object_method(x->w_box, gensym("setdictionary"), x->w_dictionary);
  object_method(x->w_patcher, gensym("vis"));
  x->w_view = jpatcher_getfirstview((t_jpatcher *)x->w_patcher);
  if (x->w_view && x->w_box) {
    object_attach_byptr(x, x->w_view);
    t_rect vr{};
    object_attr_get_rect(x->w_view, gensym("rect"), &vr);
    // The box starts at the view's origin and takes its full size, so a 600 by 400 view gives 0 0
    // 600 400.
    t_rect box{0, 0, vr.width, vr.height};
    object_attr_set_rect(x->w_box, gensym("patching_rect"), &box);
  }
}

// w_patcher doubles as the "window is open" flag; dvwindow_notify resets it when the patcher is
// freed, so the next double-click opens a new window.
void dvwindow_dblclick(t_dvwindow *x) {
  if (x->w_patcher)
    object_method(x->w_patcher, gensym("front"));
  else
    open_window(x);
}

void dvwindow_read(t_dvwindow *x, t_symbol *name) {
  char file[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0, json = 0x4A534F4E;  // 'JSON'
  if (name && name != gensym("")) {
    // The terminating zero needs a place too, so a name of exactly sizeof file characters is
    // already refused before strcpy.
    if (strlen(name->s_name) >= sizeof file) {
      object_error(&x->w_ob, "file name too long: %s", name->s_name);
      return;
    }
    strcpy(file, name->s_name);
    if (locatefile_extended(file, &path, &type, &json, 1)) {
      object_error(&x->w_ob, "file not found: %s", name->s_name);
      return;
    }
  } else if (open_dialog(file, &path, &type, &json, 1)) {
    return;
  }
  t_dictionary *d = nullptr;
  const t_qor_err err = dictionary_read(file, path, &d);
  if (err || !d) {
    object_error(&x->w_ob, "cannot read dictionary: %ld", (long)(err ? err : QOR_ERR_GENERIC));
    if (d) object_free(d);
    return;
  }
  // The old dictionary is given up only once the new one has been read, so a failed read changes
  // nothing. Until "setdictionary" arrives the viewer still holds the old pointer, so nothing may
  // rebuild it between these steps.
  if (x->w_dictionary) object_free(x->w_dictionary);
  x->w_dictionary = d;
  if (x->w_box) object_method(x->w_box, gensym("setdictionary"), d);
}

t_qor_err dvwindow_notify(t_dvwindow *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (sender && sender == x->w_patcher && msg == gensym("free")) {
    x->w_patcher = x->w_view = x->w_box = nullptr;
  } else if (sender && sender == x->w_view && msg == gensym("attr_modified") &&
             data && attr_getname((t_object *)data) == gensym("rect")) {
    t_rect vr{};
    object_attr_get_rect(x->w_view, gensym("rect"), &vr);
    // A window moved to 50 60 and sized 800 by 500 makes the next one open there, while this
    // viewer is resized to 0 0 800 500.
    next_window_rect() = {true, vr};
    t_rect box{0, 0, vr.width, vr.height};
    if (x->w_box) object_attr_set_rect(x->w_box, gensym("patching_rect"), &box);
  }
  return QOR_ERR_NONE;
}

}  // namespace

void dictview_initclass(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("dict.view", M(dictview_new), M(dictview_free), sizeof(t_dictview), nullptr, A_GIMME, 0);
    c->c_flags |= QOR_CLASS_TAKESDICT;
    jbox_initclass(c, 0);
    class_addmethod(c, M(dictview_dictionary), "dictionary", A_SYM, 0);
    class_addmethod(c, M(dictview_bang), "bang", 0);
    class_addmethod(c, M(dictview_setdictionary), "setdictionary", A_CANT, 0);
    class_addmethod(c, M(dictview_notify), "notify", A_CANT, 0);
    class_addmethod(c, M(dictview_newpatcherview), "newpatcherview", A_CANT, 0);
    class_addmethod(c, M(dictview_nothing), "patcherview_vis", A_CANT, 0);
    class_addmethod(c, M(dictview_nothing), "patcherview_invis", A_CANT, 0);
    class_addmethod(c, M(dictview_nothing), "freepatcherview", A_CANT, 0);
    class_addmethod(c, M(dictview_assist), "assist", A_CANT, 0);
    t_atom rect[4];
    // Gives 0 0 100 100 as the default rectangle: position zero, then width and height.
    for (int i = 0; i < 4; ++i) atom_setfloat(rect + i, i < 2 ? 0 : 100);
    dictionary_appendatoms(dictionary_prototypefromclass(c), gensym("patching_rect"), 4, rect);
    class_register(gensym("box"), c);
    // open_window creates its viewer under this alias, so the two names must stay equal.
    class_alias(c, gensym("dictionaryview"));
    s_dictview = c;

    t_class *w = class_new("dvwindow", M(dvwindow_new), M(dvwindow_free), sizeof(t_dvwindow), nullptr, A_GIMME, 0);
    class_addmethod(w, M(dvwindow_dblclick), "dblclick", A_CANT, 0);
    class_addmethod(w, M(dvwindow_read), "read", A_DEFSYM, 0);
    class_addmethod(w, M(dvwindow_notify), "notify", A_CANT, 0);
    class_register(gensym("box"), w);
    s_dvwindow = w;
  });
}
