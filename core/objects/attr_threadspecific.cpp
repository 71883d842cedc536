// The attribute class `attribute_threadspecific`: one long per thread, kept
// under a thread key; every thread starts with 0.
#include "core/objects/atom.h"
#include "core/objects/attr_generation.h"
#include "core/objects/attr_private.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

namespace {

// Stores one integer per thread directly in the pointer-sized slot of a thread key, so no memory
// is allocated per thread and no lock is taken. Each attribute owns its key:
// attribute_threadspecific_new and ts_clone create one, and ts_free deletes it. ts_get and ts_set
// work on the calling thread's slot, so a value set on one thread is not seen on another.
t_class *s_class = nullptr;

t_attribute_threadspecific *as_ts(t_object *attr) { return (t_attribute_threadspecific *)attr; }

t_qor_err ts_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_attribute_threadspecific *a = as_ts(attr);
  if (!a || !ac || !av) return QOR_ERR_INVALID_PTR;
  // Readies the caller's atom array before the value is written to its first atom.
  t_qor_err err = atom_alloc(ac, av, nullptr);
  if (err) return err;
  *ac = 1;
  atom_setlong(*av, (t_qor_int)(intptr_t)systhread_getspecific(a->key));
  return QOR_ERR_NONE;
}

t_qor_err ts_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_attribute_threadspecific *a = as_ts(attr);
  if (!a) return QOR_ERR_INVALID_PTR;
  // An empty set stores 0, the same value a thread has before its first set.
  t_qor_int v = ac > 0 && av ? atom_getlong(av) : 0;
  // The integer itself is the slot's pointer value; it must never be dereferenced or freed, which
  // is why the keys are created without a destructor.
  systhread_setspecific(a->key, (const void *)(intptr_t)v);
  return QOR_ERR_NONE;
}

// The clone gets a fresh key, so it reads 0 on every thread, whatever the source holds there.
t_object *ts_clone(t_object *attr) {
  if (!attr) return nullptr;
  t_systhread_key key = 0;
  // Created before the object, so a failure here leaves nothing to undo; a failed clone then has
  // to delete the key.
  if (systhread_key_create(&key, nullptr) != QOR_ERR_NONE) return nullptr;
  t_attribute_threadspecific *copy = (t_attribute_threadspecific *)object_clone_generic(attr);
  if (!copy) {
    systhread_key_delete(key);
    return nullptr;
  }
  // The spare atom array is duplicated once atom arrays exist; the copy holds none.
  copy->spare = nullptr;
  // Replaces the source's key in the copied record; with a shared key, freeing either attribute
  // would delete the other's slot.
  copy->key = key;
  attr_clone_filters(&copy->a);
  return (t_object *)copy;
}

void ts_free(t_object *attr) {
  t_attribute_threadspecific *a = as_ts(attr);
  attr_generation_bump();
  attr_free_filters(&a->a);
  if (a->spare) object_free(a->spare);
  a->spare = nullptr;
  // The slots hold plain integers, so no thread has anything left to release.
  systhread_key_delete(a->key);
}

t_qor_int ts_getsize(t_object *attr) { return attr ? 1 : 0; }
// The value is one long by design: a resize is accepted but changes nothing, and ts_getsize goes
// on answering 1.
t_qor_err ts_size(t_object *attr, t_qor_int) { return attr ? QOR_ERR_NONE : QOR_ERR_INVALID_PTR; }

}  // namespace

t_class *attr_make_threadspecific_class() {
  t_class *c = attr_class_new("attribute_threadspecific", attr_as_method(attribute_threadspecific_new),
                              attr_as_method(ts_free), sizeof(t_attribute_threadspecific));
  if (!c) return nullptr;
  class_addmethod(c, attr_as_method(ts_getsize), "getsize", A_CANT, 0);
  class_addmethod(c, attr_as_method(ts_size), "size", A_CANT, 0);
  class_addmethod(c, attr_as_method(ts_clone), "object_clone", A_CANT, 0);
  // Set last, as attribute_threadspecific_new takes a non-null class as ready for use.
  s_class = c;
  return c;
}

t_object *attribute_threadspecific_new(const char *name, t_symbol *type, t_qor_int flags, method get,
                                       method set) {
  if (attr_init() != QOR_ERR_NONE || !s_class) return nullptr;
  t_systhread_key key = 0;
  if (systhread_key_create(&key, nullptr) != QOR_ERR_NONE) return nullptr;
  t_attribute_threadspecific *a = (t_attribute_threadspecific *)object_alloc(s_class);
  if (!a) {
    systhread_key_delete(key);
    return nullptr;
  }
  // The type is only recorded: ts_get answers a long whichever type is given.
  if (!type || type == attr_sym().empty) type = attr_sym().s_atom;
  attr_setup(&a->a, name, type, flags, get, set, attr_as_method(ts_get), attr_as_method(ts_set));
  // The spare atom array comes with atom arrays; nothing reads it.
  a->spare = nullptr;
  a->key = key;
  return (t_object *)a;
}
