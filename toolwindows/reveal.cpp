// Revealing an object in its patcher: bringing a view of it to the front,
// highlighting boxes and opening the inspector on them.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/toolwindows_services.h"

namespace {

// Turns a request about objects into messages to a patcher view. The object's patcher is found
// first, then a view of it is picked or opened, and that view is told to highlight boxes or to
// open its inspector. The show and inspect functions hand only the first object of their list to
// object_reveal, so its patcher decides which view gets the message for the whole list. When no
// view comes back they end without sending anything.
constexpr t_qor_int kMaxTinged = 256;

t_symbol *sym(const char *s) { return gensym(s); }

t_object *patcher_of(t_object *x) {
  t_object *p = nullptr;
  if (!object_obex_lookup(x, sym("#P"), &p) && p) return p;
  // A lookup answers zero on success. When x has no "#P" of its own it may be a box around another
  // object, so the inner object is asked too.
  t_symbol *cls = object_classname(x);
  if (cls == sym("newobj") || class_is_ui(object_class(x))) {
    t_object *inner = jbox_get_object(x);
    if (inner && !object_obex_lookup(inner, sym("#P"), &p) && p) return p;
  }
  return nullptr;
}

// Inside a bpatcher: a view of its own window when there is one, else the
// one its owner opens, else a new view, else the first bpatcher view.
t_object *candidate_in_bpatcher(t_object *p) {
  t_qor_int n = object_attr_getlong(p, sym("numviews"));
  t_object *first = nullptr;
  for (t_qor_int i = 0; i < n; i++) {
    auto *view = (t_object *)object_method(p, sym("getnthview"), (void *)(intptr_t)i);
    if (!view) continue;
    if (!first) first = view;
    // Stays null when the view writes no holder, and such a view counts as one with its own
    // window.
    t_object *holder = nullptr;
    object_method(view, sym("getholder"), &holder);
    if (!holder || object_classname(holder) != sym("bpatcher_holder")) return view;
  }
  auto *assoc = (t_object *)object_method(p, sym("getassoc"));
  if (assoc && zgetfn(assoc, sym("openassoc")))
    if (auto *v = (t_object *)object_method(assoc, sym("openassoc"), p)) return v;
  t_atom a;
  atom_setobj(&a, p);
  if (auto *v = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 1, &a)) return v;
  return first;
}

}  // namespace

t_object *object_reveal(t_object *x, t_qor_int open) {
  if (!x) return nullptr;
  t_object *p = patcher_of(x);
  if (!p) return nullptr;
  // With open zero, nothing is opened or brought forward, and the caller gets whatever first view
  // there is, possibly null.
  if (!open) return jpatcher_get_firstview(p);
  t_object *candidate = jpatcher_containedwithin((t_jpatcher *)p, sym("bpatcher"), 0) ? candidate_in_bpatcher(p)
                                                                                     : jpatcher_get_firstview(p);
  auto *assoc = (t_object *)object_method(p, sym("getassoc"));
  if (assoc && zgetfn(assoc, sym("openassoc"))) {
    if (auto *v = (t_object *)object_method(assoc, sym("openassoc"), p)) return v;
    // The owner can open the patcher but gave no view, so the earlier candidate is dropped and the
    // patcher itself is sent "vis" below.
    candidate = nullptr;
  }
  if (candidate) {
    object_method(candidate, sym("vis"));
    return candidate;
  }
  object_method(p, sym("vis"));
  return jpatcher_get_firstview(p);
}

// Every box is offered the same extra object.
void *object_tinge(t_object *view, t_qor_int count, t_object **objects, t_object *extra) {
  if (!view || count <= 0 || !objects) return nullptr;
  // Objects past the first 256 are left out of the highlight.
  if (count > kMaxTinged) count = kMaxTinged;
  std::vector<t_atom> boxes((size_t)count), extras((size_t)count);
  for (t_qor_int i = 0; i < count; i++) {
    atom_setobj(&boxes[(size_t)i], objects[i]);
    atom_setobj(&extras[(size_t)i], extra);
  }
  return object_method(view, sym("tinge"), (void *)(intptr_t)count, boxes.data(), extra ? extras.data() : nullptr,
                       (void *)1, (void *)1, (void *)0);
}

void *object_show(t_qor_int count, t_object **objects, t_object *extra) {
  if (count <= 0 || !objects) return nullptr;
  t_object *view = object_reveal(objects[0], 1);
  return view ? object_tinge(view, count, objects, extra) : nullptr;
}

void *object_show_ifvisible(t_qor_int count, t_object **objects, t_object *extra) {
  if (count <= 0 || !objects) return nullptr;
  t_object *view = object_reveal(objects[0], 0);
  return view ? object_tinge(view, count, objects, extra) : nullptr;
}

void object_inspect(t_qor_int count, t_object **objects) {
  if (count <= 0 || !objects) return;
  t_object *view = object_reveal(objects[0], 1);
  if (!view) return;
  std::vector<t_atom> boxes;
  for (t_qor_int i = 0; i < count; i++) {
    t_object *box = nullptr;
    // Objects that are null or have no "#B" box are skipped, so the list sent may be shorter than
    // count. It is sent only if at least one box was found.
    if (objects[i] && !object_obex_lookup(objects[i], sym("#B"), &box) && box) {
      t_atom a;
      atom_setobj(&a, box);
      boxes.push_back(a);
    }
  }
  if (boxes.empty()) return;
  t_atom rv;
  object_method_typed(view, sym("inspector"), (t_qor_int)boxes.size(), boxes.data(), &rv);
}
