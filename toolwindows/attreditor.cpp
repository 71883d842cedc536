// The attribute row of an inspector: which attribute of which object list it
// edits, the value to go back to, and what drags of it may do.
#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "toolwindows/cached_symbol.h"
#include "toolwindows/jinspector.h"

namespace {

t_class *s_attreditor_class = nullptr;

t_object *first_entry(t_attreditor *x) { return objectlist_getfirst(x->list); }

t_symbol *attreditor_getname(t_attreditor *x, t_symbol **name) {
  if (name) *name = x->name;
  return x->name;
}

// The attribute may carry a "msgattrname" of its own; when that is missing or empty, the row's
// name stands in for it.
void attreditor_getmsgname(t_attreditor *x, t_symbol **name) {
  t_symbol *msg = nullptr;
  if (x->attr && object_attr_get(x->attr, gensym("msgattrname")))
    msg = object_attr_getsym(x->attr, gensym("msgattrname"));
  if (name) *name = msg && msg != gensym("") ? msg : x->name;
}

void attreditor_selectdropped(t_attreditor *, t_qor_int *flag) {
  if (flag) *flag = 0;
}

void *attreditor_getformat(t_attreditor *x, void *a, void *b) {
  return x->attr ? object_method(x->attr, gensym("getformat"), first_entry(x), a, b) : nullptr;
}

void attreditor_getcurrentvalue(t_attreditor *x, t_qor_int *count, t_atom **atoms) {
  object_attr_getvalueof(first_entry(x), x->name, count, atoms);
}

// Answers 1 when the attribute belongs to the box rather than to the object inside it. Only
// "newobj" boxes are considered. A name found on both counts as the inner object's, unless it is a
// jbox attribute, which is the box's in any case.
void attreditor_sendboxattr(t_attreditor *x, t_qor_int *flag) {
  if (!flag) return;
  *flag = 0;
  t_object *box = first_entry(x);
  if (!box || object_classname(box) != gensym("newobj")) return;
  t_object *inner = jbox_get_object(box);
  if (object_attr_jboxattr(box, x->name) ||
      (object_attr_get(box, x->name) && !(inner && object_attr_get(inner, x->name))))
    *flag = 1;
}

// Drags are allowed unless the attribute has "dragdisabled" set; an empty list or an object
// without the attribute also answers 1.
t_qor_int attreditor_candrag(t_attreditor *x) {
  t_object *o = first_entry(x);
  return o && object_attr_get(o, x->name) && object_attr_attr_getlong(o, x->name, gensym("dragdisabled")) ? 0 : 1;
}

void attreditor_getfirstobject(t_attreditor *x, t_object **o) {
  if (o) *o = first_entry(x);
}

// Hands out the row's own array, not a copy: it stays the row's to free, and attreditor_free
// releases it.
void attreditor_getrevertvalues(t_attreditor *x, t_qor_int *count, t_atom **atoms) {
  if (count) *count = x->revertcount;
  if (atoms) *atoms = x->revertatoms;
}

// Allocates the bare object; attreditor_new fills in the fields.
void *attreditor_construct(void) { return object_alloc(s_attreditor_class); }

}  // namespace

void attreditor_initclass(void) {
  // attreditor_new calls this for each row, so every call after the first must return here instead
  // of registering the class again.
  if (s_attreditor_class) return;
  t_class *c = class_new("attreditor", QOR_METHOD(attreditor_construct), QOR_METHOD(attreditor_free),
                         sizeof(t_attreditor), nullptr, 0);
  class_addattr(c,
                attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_attreditor, dragrole)));
  class_addmethod(c, QOR_METHOD(attreditor_getname), "getname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_getmsgname), "getmsgname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_selectdropped), "selectdropped", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_getformat), "getformat", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_getcurrentvalue), "getcurrentvalue", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_sendboxattr), "sendboxattr", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_candrag), "candrag", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_dropaction), "dropaction", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_getfirstobject), "getfirstobject", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(attreditor_getrevertvalues), "getrevertvalues", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_attreditor_class = c;
}

t_attreditor *attreditor_new(t_jinspector *inspector, t_objectlist *list, t_symbol *name, char shown,
                             char fromcontents) {
  attreditor_initclass();
  auto *x = (t_attreditor *)object_alloc(s_attreditor_class);
  if (!x) return nullptr;
  x->inspector = inspector;
  x->list = list;
  x->name = name;
  t_object *first = objectlist_getfirst(list);
  // The first object stands for the whole list. An empty list leaves this null, which the methods
  // using it test for.
  x->attr = first ? object_attr_get(first, name) : nullptr;
  x->dragrole = QOR_CACHED_SYM("attribute");
  // Cleared before attreditor_capturerevert runs, since that returns at once when the count is not
  // 0.
  x->revertcount = 0;
  x->revertatoms = nullptr;
  x->shown = shown;
  x->fromcontents = fromcontents;
  x->hasdefault = 0;
  attreditor_capturerevert(x);
  // A default is looked up for a single object only: its class's prototype dictionary must hold at
  // least one atom under the attribute's name.
  if (objectlist_count(list) == 1) {
    t_qor_int pc = 0;
    t_atom *pv = nullptr;
    t_dictionary *proto = dictionary_prototypefromclass(object_class(first));
    x->hasdefault = proto && !dictionary_getatoms(proto, name, &pc, &pv) && pc > 0;
  }
  // "varname" counts as basic whatever the objects' attributes say.
  x->basic = objectlist_attr_allbasic(list, name) || name == QOR_CACHED_SYM("varname");
  x->boxattr = objectlist_attr_alljboxattr(list, name) ? 1 : 0;
  if (inspector && inspector->rows) hashtab_store(inspector->rows, name, (t_object *)x);
  jinspector_retain(inspector, x);
  return x;
}

void attreditor_free(t_attreditor *x) {
  if (x->revertcount && x->revertatoms) sysmem_freeptr(x->revertatoms);
  x->revertatoms = nullptr;
  x->revertcount = 0;
}

// Compares the first object's present value with the captured one, first by length, then atom by
// atom: 1 2 against a captured 1 3 is changed. With nothing captured, or no present value, the
// answer is 0. The value read is a fresh array, freed here.
t_qor_int attreditor_changed(t_attreditor *x) {
  if (!x || x->revertcount == 0) return 0;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(first_entry(x), x->name, &n, &av);
  t_qor_int changed = 0;
  if (n > 0 && av) {
    changed = n != x->revertcount;
    for (t_qor_int i = 0; !changed && i < n; i++) changed = !atom_equal(av + i, x->revertatoms + i);
  }
  if (av) sysmem_freeptr(av);
  return changed;
}

// Tries the attribute's own category first, then the class name when the list holds one object or
// one class, and last a translated general heading.
t_symbol *attreditor_category(t_attreditor *x) {
  if (x->attr && object_attr_get(x->attr, QOR_CACHED_SYM("category"))) {
    t_symbol *c = object_attr_getsym(x->attr, QOR_CACHED_SYM("category"));
    if (c && c != QOR_CACHED_SYM("")) return c;
  }
  if (objectlist_count(x->list) == 1 || objectlist_sameclass(x->list)) return object_classname(first_entry(x));
  return gensym_tr("Uncategorized");
}

// A revert value is captured at the first edit when none was at creation.
void attreditor_capturerevert(t_attreditor *x) {
  // The first value captured is kept, so calling this again before each edit cannot replace the
  // value to go back to. Lists of several objects have no single value to restore and capture
  // nothing.
  if (x->revertcount || objectlist_count(x->list) != 1) return;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(first_entry(x), x->name, &n, &av);
  if (n > 0 && av) {
    x->revertcount = n;
    // The row takes over the array. An empty value is freed instead and leaves the count at 0, so
    // a later call may still capture one.
    x->revertatoms = av;
  } else if (av) {
    sysmem_freeptr(av);
  }
}
