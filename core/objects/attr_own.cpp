// The attribute class `attribute`: the value lives in storage of its own,
// guarded by a lock, so any thread may read and write it.
#include <string.h>

#include "core/objects/attr_generation.h"
#include "core/objects/attr_private.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

namespace {

// Keeps an attribute's value as a packed array of count elements sized by the attribute's type,
// and converts to and from atoms at its edges. attribute_new takes instances from the class that
// attr_make_attribute_class stored in s_class, and installs own_get and own_set as the default
// accessors. Reading, setting, resizing and cloning each hold the instance's lock through
// storage_lock, so data and count change together. Storage may be null while count is not zero, so
// code must test data before it touches elements.
t_class *s_class = nullptr;

t_attribute *as_own(t_object *attr) { return (t_attribute *)attr; }

// Moves the attribute generation on leaving the scope: once the new value is
// stored, so that a reader that saw the new count reads the new value.
struct bump_when_done {
  bump_when_done() = default;
  // A copy would move the generation a second time when it is destroyed.
  bump_when_done(const bump_when_done &) = delete;
  bump_when_done &operator=(const bump_when_done &) = delete;
  ~bump_when_done() { attr_generation_bump(); }
};

class storage_lock {
 public:
  explicit storage_lock(t_attribute *a) : m_((t_systhread_mutex)a->lock) {
    // The mutex is null when none could be made for the attribute; access then goes on without
    // locking.
    if (m_) systhread_mutex_lock(m_);
  }
  ~storage_lock() {
    if (m_) systhread_mutex_unlock(m_);
  }
  storage_lock(const storage_lock &) = delete;
  storage_lock &operator=(const storage_lock &) = delete;

 private:
  t_systhread_mutex m_;
};

// With a non-zero *ac and a non-null *av the caller's array is filled up to its size: for 4
// elements and *ac 2, two atoms are written and *ac stays 2; with *ac 8, it becomes 4. Otherwise
// an array of count atoms is allocated, which the caller must free with sysmem_freeptr.
t_qor_err own_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_attribute *a = as_own(attr);
  if (!a || !ac || !av) return QOR_ERR_INVALID_PTR;
  storage_lock hold(a);
  t_qor_int n = a->count;
  if (*ac && *av) {
    if (*ac < n) n = *ac;
    *ac = n;
  } else {
    *ac = n;
    if (n) {
      *av = (t_atom *)sysmem_newptr((size_t)n * sizeof(t_atom));
      if (!*av) {
        *ac = 0;
        return QOR_ERR_OUT_OF_MEM;
      }
    } else {
      *av = nullptr;
    }
  }
  const char *data = (const char *)a->data;
  // Without storage (an unknown type, or memory ran out) every element reads as 0.
  attr_kind k = data ? attr_kind_of(a->a.type) : attr_kind::none;
  // The size is 0 for kind none, so the loop below never moves off a null data pointer.
  size_t size = attr_kind_size(k);
  for (t_qor_int i = 0; i < n; i++) attr_load(k, data + (size_t)i * size, *av + i);
  return QOR_ERR_NONE;
}

t_qor_err own_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_attribute *a = as_own(attr);
  if (!a) return QOR_ERR_INVALID_PTR;
  // Declared before the lock because destructors run in reverse order: the mutex is released
  // first, then the generation moves, on every return below.
  const bump_when_done bump;  // after the lock is let go
  storage_lock hold(a);
  // No atoms means an empty value: later reads answer a count of 0.
  if (ac <= 0 || !av) {
    sysmem_freeptr(a->data);
    a->data = nullptr;
    a->count = 0;
    return QOR_ERR_NONE;
  }
  attr_kind k = attr_kind_of(a->a.type);
  size_t size = attr_element_size(a->a.type);
  // Storage is replaced only when the count changes; an equal count overwrites the elements in
  // place.
  if (ac != a->count) {
    sysmem_freeptr(a->data);
    a->data = nullptr;
    if (size) {
      a->data = sysmem_newptrclear((size_t)ac * size);
      if (!a->data) {
        // The old block is already gone, so the count must drop to 0 to match.
        a->count = 0;
        return QOR_ERR_OUT_OF_MEM;
      }
    }
    a->count = ac;
  }
  // A type without an element size keeps the new count but drops the values.
  if (!a->data) return QOR_ERR_NONE;
  char *data = (char *)a->data;
  // Elements lie back to back: with 4-byte elements the third starts at byte 8.
  for (t_qor_int i = 0; i < ac; i++) attr_store(k, data + (size_t)i * size, av + i);
  return QOR_ERR_NONE;
}

t_object *own_clone(t_object *attr) {
  t_attribute *a = as_own(attr);
  if (!a) return nullptr;
  // Held until the return, so the cloned count and the bytes copied below belong to the same
  // value.
  storage_lock hold(a);
  t_attribute *copy = (t_attribute *)object_clone_generic(attr);
  if (!copy) return nullptr;
  // The copy must not share the source's storage or mutex, or freeing one would release what the
  // other still uses.
  copy->data = nullptr;
  copy->lock = nullptr;
  t_systhread_mutex lock = nullptr;
  systhread_mutex_new(&lock, 0);
  copy->lock = lock;
  // Without source storage nothing is copied and the copy keeps the source's count.
  size_t bytes = a->data ? (size_t)a->count * attr_element_size(a->a.type) : 0;
  if (bytes) {
    copy->data = sysmem_newptr(bytes);
    if (copy->data)
      memcpy(copy->data, a->data, bytes);
    else
      copy->count = 0;
  }
  attr_clone_filters(&copy->a);
  return (t_object *)copy;
}

// Takes no lock, since the mutex itself is destroyed here; no other thread may still be using the
// attribute.
void own_free(t_object *attr) {
  t_attribute *a = as_own(attr);
  attr_generation_bump();
  attr_free_filters(&a->a);
  sysmem_freeptr(a->data);
  a->data = nullptr;
  if (a->lock) systhread_mutex_free((t_systhread_mutex)a->lock);
  a->lock = nullptr;
}

}  // namespace

t_class *attr_make_attribute_class() {
  t_class *c = attr_class_new("attribute", attr_as_method(attribute_new), attr_as_method(own_free),
                              sizeof(t_attribute));
  if (!c) return nullptr;
  class_addmethod(c, attr_as_method(attribute_getsize), "getsize", A_CANT, 0);
  class_addmethod(c, attr_as_method(attribute_size), "size", A_CANT, 0);
  class_addmethod(c, attr_as_method(own_clone), "object_clone", A_CANT, 0);
  // Published only after the messages are added; attribute_new refuses to work while this is null.
  s_class = c;
  return c;
}

t_object *attribute_new(const char *name, t_symbol *type, t_qor_int flags, method get, method set) {
  // attr_init runs the class makers, so it has to come before the test of s_class.
  if (attr_init() != QOR_ERR_NONE || !s_class) return nullptr;
  t_attribute *a = (t_attribute *)object_alloc(s_class);
  if (!a) return nullptr;
  if (!type || type == attr_sym().empty) type = attr_sym().s_atom;
  attr_setup(&a->a, name, type, flags, get, set, attr_as_method(own_get), attr_as_method(own_set));
  a->data = nullptr;
  // A new attribute holds one zeroed element. If its storage cannot be allocated the object is
  // still returned, and reads as a single 0.
  a->count = 1;
  a->lock = nullptr;
  t_systhread_mutex lock = nullptr;
  systhread_mutex_new(&lock, 0);
  a->lock = lock;
  size_t size = attr_element_size(type);
  if (size) a->data = sysmem_newptrclear(size);
  return (t_object *)a;
}

// Answers the number of elements, not bytes.
t_qor_int attribute_getsize(t_object *attr) {
  if (!attr) return 0;
  t_attribute *a = as_own(attr);
  storage_lock hold(a);
  return a->count;
}

t_qor_err attribute_size(t_object *attr, t_qor_int n) {
  if (!attr) return QOR_ERR_INVALID_PTR;
  t_attribute *a = as_own(attr);
  if (n < 0) n = 0;
  storage_lock hold(a);
  // An unchanged size leaves both the storage and the generation alone.
  if (n == a->count) return QOR_ERR_NONE;
  attr_generation_bump();
  size_t size = attr_element_size(a->a.type);
  // With no element size or no elements there is nothing to store, so only the count is recorded.
  if (!size || !n) {
    sysmem_freeptr(a->data);
    a->data = nullptr;
    a->count = n;
    return QOR_ERR_NONE;
  }
  void *data = a->data ? sysmem_resizeptrclear(a->data, (size_t)n * size) : sysmem_newptrclear((size_t)n * size);
  if (!data) return QOR_ERR_OUT_OF_MEM;
  // Assigned only once the new block is known to exist, so data and count are not overwritten when
  // memory runs out.
  a->data = data;
  a->count = n;
  return QOR_ERR_NONE;
}

// True when a read would give exactly what lies in storage: a custom getter or a get filter could
// answer something else. The test of s_class keeps an object from matching before the class
// exists.
bool attr_reads_own_storage(t_object *attr) {
  if (!attr || !s_class || object_class(attr) != s_class) return false;
  const t_attribute *a = as_own(attr);
  return a->a.get == attr_as_method(own_get) && !a->a.filterget;
}
