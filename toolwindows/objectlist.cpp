// The inspected-object list: creation, membership, names, notification and
// the stored tab of a class or an object.
#include "toolwindows/answers.h"
#include "toolwindows/objectlist.h"

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/toolwindows_services.h"

namespace {

// Keeps an ordered array of object pointers; the array belongs to the list, the objects do not.
// Creation runs through objectlist_new, which makes the classes on first use and hands out a
// zeroed array that is then filled from pointers, atoms or boxes. Comparisons go by pointer, for
// entries and for name symbols alike. The later functions wrap a symbol in a small object so that
// it fits tables of objects, and objectlist_savetabpreference uses that to remember a tab.
t_class *s_objectlist_class = nullptr;
t_class *s_symobj_class = nullptr;
// Class name to tab symbol. The values are symbols cast to t_object *, not objects, so the data
// flag is given both at creation and at the store.
t_hashtab *s_classtabs = nullptr;

// Yields null for a count of 0, which is how an empty list comes to have no array at all.
t_object **new_entries(t_qor_int count) {
  if (count <= 0) return nullptr;
  return (t_object **)sysmem_newptrclear((t_qor_size)count * sizeof(t_object *));
}

void *objectlist_construct(void) { return object_alloc(s_objectlist_class); }

}  // namespace

void objectlist_initclass(void) {
  // The first class pointer stands for all three statics: once it is set, the later calls leave
  // classes and table as they are.
  if (s_objectlist_class) return;
  s_objectlist_class = class_new("objectlist", QOR_METHOD(objectlist_construct), QOR_METHOD(objectlist_free),
                                 sizeof(t_objectlist), nullptr, 0);
  s_symobj_class = class_new("symobj", nullptr, nullptr, sizeof(t_symobj), nullptr, 0);
  s_classtabs = hashtab_new(0);
  hashtab_flags(s_classtabs, QOR_HOLD_DATA);
}

struct mclass *objectlist_class(void) {
  return s_objectlist_class;
}
struct hashtab *objectlist_classtabs(void) {
  return s_classtabs;
}

t_objectlist *objectlist_new(t_qor_int count, t_object **objects) {
  objectlist_initclass();
  auto *x = (t_objectlist *)object_alloc(s_objectlist_class);
  if (!x) return nullptr;
  // A negative count becomes 0 here, so the copy below cannot turn it into a huge size_t.
  if (count < 0) count = 0;
  x->count = count;
  x->objects = new_entries(count);
  // Copies the pointers, so the caller keeps its own array. Without a source array the slots stay
  // null for the caller to fill.
  if (objects && x->objects) memcpy(x->objects, objects, (size_t)count * sizeof(t_object *));
  return x;
}

// Null atoms still give a list of the full count, with null entries.
t_objectlist *objectlist_new_fromatoms(t_qor_int count, t_atom *atoms, t_qor_int as_long) {
  t_objectlist *x = objectlist_new(count, nullptr);
  if (!x || !atoms) return x;
  // A long holds 32 bits here, too few for a pointer: only object atoms name entries.
  (void)as_long;
  for (t_qor_int i = 0; i < x->count; i++) x->objects[i] = (t_object *)atom_getobj(atoms + i);
  return x;
}

// Entry i of the result belongs to box i of the source, so the order carries over. A null source
// gives an empty list.
t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes) {
  t_objectlist *x = objectlist_new(boxes ? boxes->count : 0, nullptr);
  if (!x) return nullptr;
  for (t_qor_int i = 0; i < x->count; i++) x->objects[i] = jbox_get_object(boxes->objects[i]);
  return x;
}

// Registered as the free method of the class: it releases the array, not the entries and not x
// itself. The cleared fields make a second call find nothing to free.
void objectlist_free(t_objectlist *x) {
  if (!x) return;
  if (x->objects) sysmem_freeptr(x->objects);
  x->objects = nullptr;
  x->count = 0;
}

t_qor_int objectlist_count(t_objectlist *x) { return x ? x->count : 0; }

t_object *objectlist_getfirst(t_objectlist *x) { return x && x->count > 0 ? x->objects[0] : nullptr; }

// Order counts: [A, B] against [B, A] gives 0. With both counts 0 the result is 1 and objects is
// not read.
t_qor_int objectlist_sameobjects(t_objectlist *x, t_qor_int count, t_object **objects) {
  if (!x || count != x->count) return 0;
  for (t_qor_int i = 0; i < count; i++)
    if (objects[i] != x->objects[i]) return 0;
  return 1;
}

t_qor_int objectlist_same(t_objectlist *a, t_objectlist *b) {
  // Two null lists are the same, but a null list and an empty one are not.
  if (!a || !b) return a == b;
  return objectlist_sameobjects(a, b->count, b->objects);
}

t_qor_int objectlist_contains(t_objectlist *x, t_object *o) {
  if (!x) return 0;
  for (t_qor_int i = 0; i < x->count; i++)
    if (x->objects[i] == o) return 1;
  return 0;
}

// Ignores order: [A, B] matches [B, A]. Membership is tested one way, which proves equal sets when
// objects holds no repeats, since the counts already agree.
t_qor_int objectlist_matchlist(t_objectlist *x, t_qor_int count, t_object **objects) {
  if (!x || count != x->count) return 0;
  for (t_qor_int i = 0; i < count; i++)
    if (!objectlist_contains(x, objects[i])) return 0;
  return 1;
}

t_qor_int objectlist_atom_sameobjects(t_objectlist *x, t_qor_int count, t_atom *atoms) {
  if (!x || count != x->count) return 0;
  for (t_qor_int i = 0; i < count; i++)
    if (atom_getobj(atoms + i) != x->objects[i]) return 0;
  return 1;
}

void objectlist_remove(t_objectlist *x, t_object *o) {
  if (!x) return;
  t_qor_int at = -1;
  // Searches from the end, so of a repeated object the last occurrence goes: removing A from [A,
  // B, A] gives at = 2 and leaves [A, B].
  for (t_qor_int i = x->count - 1; i >= 0 && at < 0; i--)
    if (x->objects[i] == o) at = i;
  if (at < 0) return;
  // Removing the sole entry asks for 0 slots and gets null; the loop then skips that entry and
  // writes nothing.
  t_object **kept = new_entries(x->count - 1);
  for (t_qor_int i = 0, j = 0; i < x->count; i++)
    if (i != at) kept[j++] = x->objects[i];
  sysmem_freeptr(x->objects);
  x->objects = kept;
  x->count--;
}

t_qor_err objectlist_toatoms(t_objectlist *x, t_qor_int *count, t_atom **atoms) {
  if (!x || !count || !atoms) return -1;
  *count = 0;
  *atoms = nullptr;
  // An empty list succeeds with count 0 and null atoms; otherwise the caller frees the array with
  // sysmem_freeptr.
  if (x->count == 0) return 0;
  char allocated = 0;
  t_qor_err err = atom_alloc_array(x->count, count, atoms, &allocated);
  if (err) return err;
  for (t_qor_int i = 0; i < x->count; i++) atom_setobj(*atoms + i, x->objects[i]);
  return 0;
}

// A single entry counts as one class, an empty list does not; objectlist_classname relies on this
// before it reads entry 0.
t_qor_int objectlist_sameclass(t_objectlist *x) {
  if (!x || x->count == 0) return 0;
  t_symbol *first = object_classname(x->objects[0]);
  for (t_qor_int i = 1; i < x->count; i++)
    if (object_classname(x->objects[i]) != first) return 0;
  return 1;
}

t_symbol *objectlist_classname(t_objectlist *x) {
  return objectlist_sameclass(x) ? object_classname(x->objects[0]) : nullptr;
}

t_symbol *jinspector_classname(t_object *o) {
  if (!o) return gensym("");
  // An object may offer another name than its class name by answering "helpname".
  if (object_answers(o, gensym("helpname"))) {
    char name[512] = "";
    object_method(o, gensym("helpname"), name);
    // A name that fills all 512 bytes would lack a terminator, so the last byte is forced to 0
    // before gensym reads it.
    name[sizeof(name) - 1] = 0;
    return gensym(name);
  }
  return object_classname(o);
}

t_symbol *jinspector_objectname(t_object *box) {
  t_object *inner = box ? jbox_get_object(box) : nullptr;
  // A null box leaves inner null, so the first test ends the condition before box is dereferenced.
  if (!inner || ((t_jbox *)box)->b_noinspectfirstin) return jinspector_classname(box);
  return jinspector_classname(inner);
}

// Compares displayed names, not classes: two classes whose "helpname" agrees still show that one
// name.
t_symbol *objectlist_objectname(t_objectlist *x) {
  if (!x || x->count == 0) return gensym("");
  t_symbol *first = jinspector_classname(x->objects[0]);
  for (t_qor_int i = 1; i < x->count; i++)
    if (jinspector_classname(x->objects[i]) != first) return gensym_tr("multiple objects");
  return first;
}

void objectlist_attach(t_objectlist *x, t_object *client) {
  for (t_qor_int i = 0; x && i < x->count; i++) object_attach_byptr_register(client, x->objects[i], gensym("box"));
}

// Walks the present entries, so an object taken out by objectlist_remove after objectlist_attach
// is no longer reached here.
void objectlist_detach(t_objectlist *x, t_object *client) {
  for (t_qor_int i = 0; x && i < x->count; i++) object_detach_byptr(client, x->objects[i]);
}

void objectlist_notify(t_objectlist *x, t_symbol *msg, void *data) {
  for (t_qor_int i = 0; x && i < x->count; i++) object_notify(x->objects[i], msg, data);
}

// Casts each entry without a check, so the list must hold boxes.
void objectlist_redraw(t_objectlist *x) {
  for (t_qor_int i = 0; x && i < x->count; i++) jbox_redraw((t_jbox *)x->objects[i]);
}

void objectlist_show(t_objectlist *x) {
  if (x && x->count) object_show(x->count, x->objects, nullptr);
}

// ---- Symbols stored as objects ----------------------------------------------

namespace {

t_symobj *symobj_make(t_symbol *s) {
  // A symbol can be stored before any list exists, so the class is made here if needed.
  objectlist_initclass();
  auto *o = (t_symobj *)object_alloc(s_symobj_class);
  if (o) o->value = s;
  return o;
}

t_symbol *symobj_value(t_object *o) {
  // The class check keeps another kind of object stored under the same key from being read as a
  // symobj.
  if (!o || object_class(o) != s_symobj_class) return nullptr;
  return ((t_symobj *)o)->value;
}

}  // namespace

t_qor_err object_obex_store_symbol(t_object *o, t_symbol *key, t_symbol *s) {
  t_symobj *held = symobj_make(s);
  return held ? object_obex_store(o, key, (t_object *)held) : -1;
}

t_qor_err object_obex_lookup_symbol(t_object *o, t_symbol *key, t_symbol **s) {
  if (!s) return -1;
  // Stays null when the key is missing. Success is judged by the symbol found, so a stored null
  // symbol also reads as missing.
  t_object *held = nullptr;
  object_obex_lookup(o, key, &held);
  *s = symobj_value(held);
  return *s ? 0 : -1;
}

t_qor_err class_extra_store_symbol(struct mclass *c, t_symbol *key, t_symbol *s) {
  t_symobj *held = symobj_make(s);
  return held ? class_extra_store(c, key, (t_object *)held) : -1;
}

t_qor_err class_extra_lookup_symbol(struct mclass *c, t_symbol *key, t_symbol **s) {
  if (!s) return -1;
  *s = symobj_value((t_object *)class_extra_lookup(c, key));
  return *s ? 0 : -1;
}

void objectlist_savetabpreference(t_objectlist *x, t_symbol *tab) {
  objectlist_initclass();
  // Also turns away null and empty lists, so x can be read below.
  if (!objectlist_sameclass(x)) return;
  hashtab_storeflags(s_classtabs, objectlist_classname(x), (t_object *)tab, QOR_HOLD_DATA);
  // A single object remembers its own tab as well; with several, just the class entry is written.
  if (x->count == 1) object_obex_store_symbol(x->objects[0], gensym("inspector_tab"), tab);
}
