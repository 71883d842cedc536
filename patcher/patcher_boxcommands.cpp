// Box commands, double-click and context answers, and view tinges.
#include "patcher/patcher_boxcommands.h"

#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_script.h"

namespace {

// Carries out commands on single boxes, answers double-clicks and the context menu, and tints
// boxes in other views. Commands turn an atom into a box and pass the work on: deletion to
// jpatcher_freebox_later, editing to the first view, or to a stored message when there is no view
// yet. Tinges come as a pair of calls: jpatcher_checktinge sends them and can return a list, which
// jpatcher_fadetinges later uses up and frees.
struct command_syms {
  t_symbol *grabfocus = gensym("grabfocus");
  t_symbol *begineditbox = gensym("begineditbox");
  t_symbol *seteditboxhighlightedregion = gensym("seteditboxhighlightedregion");
  t_symbol *selectbox = gensym("selectbox");
  t_symbol *editobject = gensym("editobject");
  t_symbol *openoriginal = gensym("openoriginal");
  t_symbol *selectedboxes = gensym("selectedboxes");
  t_symbol *locked = gensym("locked");
  t_symbol *presentation = gensym("presentation");
  t_symbol *tinge = gensym("tinge");
  t_symbol *fadetinge = gensym("fadetinge");
};

const command_syms &cs() {
  static const command_syms s;
  return s;
}

// A pair kept by jpatcher_checktinge: the view and what "tinge" answered.
struct tinge_pair {
  // Borrowed: the pair does not keep the view alive, yet jpatcher_fadetinges sends to it.
  t_object *view;
  void *value;
};

}  // namespace

t_qor_err jpatcher_remove(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  // Refused while the message debugger is stepping; jpatcher_deleteobj has no such test.
  if (!x || argc < 1 || !argv || g_msg_debug_stepping) return QOR_ERR_GENERIC;
  for (long i = 0; i < argc; i++)
    if (t_object *box = jpatcher_boxofatom(x, &argv[i])) jpatcher_freebox_later(x, box);
  return QOR_ERR_NONE;
}

void jpatcher_deleteobj(t_jpatcher *x, t_object *box) {
  if (x && box) jpatcher_freebox_later(x, box);
}

t_qor_err jpatcher_grabfocus(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return QOR_ERR_GENERIC;
  // Takes object atoms alone, without the lookup that jpatcher_selectbox does. Another kind of
  // atom is ignored without an error.
  if (argv[0].a_type == A_OBJ && argv[0].a_w.w_obj) jpatcher_boxnotify(x, argv[0].a_w.w_obj, cs().grabfocus);
  return QOR_ERR_NONE;
}

void jpatcher_selectbox(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return;
  t_object *box = jpatcher_boxofatom(x, &argv[0]);
  if (!box) return;
  if (t_object *view = jpatcher_getfirstview(x)) {
    // Both take their arguments as atoms: the box, then the whole text.
    t_atom a[2];
    atom_setobj(&a[0], box);
    // Editing has to begin first, because the region message names no box.
    typedmess(view, cs().begineditbox, 1, a);
    atom_setlong(&a[0], 0);
    atom_setlong(&a[1], -1);
    typedmess(view, cs().seteditboxhighlightedregion, 2, a);
    return;
  }
  // Kept until a view exists, by the box's moniker.
  t_dictionary *moniker = jpatcher_monikerforobject(&x->p_ob, box);
  // A moniker is stored instead of the pointer, which would dangle if the box were freed before a
  // view opens. Without one nothing is queued.
  if (!moniker) return;
  t_atom a[2];
  // The queued message is "selectbox" itself, so its delivery comes back to this method and takes
  // the branch with a view.
  atom_setsym(&a[0], cs().selectbox);
  atom_setobj(&a[1], moniker);
  jpatcher_appendvismessage(x, 2, a);
}

void jpatcher_dblclick(t_jpatcher *x) {
  if (x) jpatcher_vis_imp(x, 1);
}

void jpatcher_mousedoubleclick(t_jpatcher *x) { jpatcher_dblclick(x); }

void jpatcher_editobject(t_jpatcher *x) {
  if (!x) return;
  // The containing box gets the first say; without one, or if it does not know the message, the
  // patcher's window is opened.
  if (x->p_box && jpatcher_understands(x->p_box, cs().editobject)) object_method(x->p_box, cs().editobject);
  else jpatcher_vis_imp(x, 1);
}

// Serves two calls. With *chosen at 0 it offers an item by setting the label and *chosen to 1;
// with *chosen nonzero it carries the item out, and label may then be null.
void jpatcher_contextmenu(t_jpatcher *x, t_qor_int *chosen, t_symbol **label) {
  if (!x || !chosen) return;
  if (*chosen) {
    object_method(&x->p_ob, cs().openoriginal);
    return;
  }
  // The item is offered just for an abstraction inside a box whose changes are not allowed.
  // Otherwise *chosen stays 0.
  if (!label || !x->p_box || !x->p_abstraction || x->p_allowmod) return;
  char name[512];
  t_symbol *n = jpatcher_get_name(&x->p_ob);
  // debracket edits in place, so it gets a copy and the shared symbol text stays intact. A name of
  // up to 511 characters plus the 16 around it fits in text.
  snprintf(name, sizeof name, "%s", n ? n->s_name : "");
  debracket(name);
  char text[600];
  snprintf(text, sizeof text, "Open Original \"%s\"", name);
  *label = gensym(text);
  *chosen = 1;
}

t_linklist *jpatcher_checktinge(t_jpatcher *x, t_object *view, t_qor_int nviews, t_qor_int index,
                                t_qor_int keep) {
  if (!x || !view) return nullptr;
  // Views to tint are unlocked and in the other mode. If view 0 of three is in presentation, view
  // 1 is unlocked in patching and view 2 is in presentation too, view 1 alone is tinted.
  const t_qor_int mode = object_attr_getlong(view, cs().presentation);
  std::vector<t_object *> others;
  for (t_qor_int i = 0; i < nviews; i++) {
    if (i == index) continue;
    t_object *v = jpatcher_getnthview(x, i);
    if (v && !object_attr_getlong(v, cs().locked) && object_attr_getlong(v, cs().presentation) != mode)
      others.push_back(v);
  }
  if (others.empty()) return nullptr;
  t_qor_int n = 0;
  t_atom *boxes = nullptr;
  // The atoms are this method's to free, and must last until the final view has been sent them.
  object_attr_getvalueof(view, cs().selectedboxes, &n, &boxes);
  if (n <= 0 || !boxes) {
    sysmem_freeptr(boxes);
    return nullptr;
  }
  // With keep at 0 the tinges are still sent, so a null answer does not mean that nothing was
  // tinted.
  t_linklist *pairs = keep ? linklist_new() : nullptr;
  // The entries are plain memory blocks, not objects, and the list has to know this before it is
  // freed.
  if (pairs) linklist_flags(pairs, QOR_HOLD_MEMORY);
  for (t_object *v : others) {
    void *value = object_method(v, cs().tinge, (void *)(intptr_t)n, boxes, (void *)(intptr_t)keep);
    if (!pairs) continue;
    auto *pair = (tinge_pair *)sysmem_newptr(sizeof(tinge_pair));
    if (!pair) continue;
    *pair = {v, value};
    linklist_append(pairs, pair);
  }
  sysmem_freeptr(boxes);
  return pairs;
}

void jpatcher_fadetinges(t_linklist *list) {
  if (!list) return;
  // The snapshot hands out object pointers, but the entries are tinge_pair blocks and must not be
  // sent messages.
  for (t_object *o : jpatcher_snapshot(list)) {
    auto *pair = (tinge_pair *)o;
    object_method(pair->view, cs().fadetinge, pair->value);
  }
  // Frees the pairs along with the list, so it comes after the last use; the caller must drop its
  // pointer.
  object_free(list);
}

void jpatcher_boxcommands_initclass(void) {
  t_class *c = jpatcher_class();
  if (!c) return;
  class_addmethod(c, QOR_METHOD(jpatcher_remove), "remove", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_deleteobj), "deleteobj", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_grabfocus), "grabfocus", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_selectbox), "selectbox", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_mousedoubleclick), "mousedoubleclick", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_editobject), "editobject", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_contextmenu), "contextmenu", A_CANT, 0);
}
