// Cloning objects and object references.
#include <string.h>

#include <mutex>

#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Makes bytewise copies of objects and wraps an object in a small reference object. object_clone
// only sends the "object_clone" message; a class that registers object_clone_generic for it, as
// the reference class here does, gets a fresh allocation that is overwritten with the source's
// bytes and then repaired. Both the start-up step and object_reference_new reach the class through
// reference_class, which builds it once.
typedef struct object_reference {
  t_object ob;
  t_object *thing;
} t_object_reference;

void *reference_decorator(t_object_reference *x, t_symbol *s) { return x->thing; }

t_class *reference_class() {
  static t_class *s_class = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("object_reference", nullptr, nullptr, sizeof(t_object_reference), nullptr, 0);
    if (!c) return;
    class_addmethod(c, QOR_METHOD(reference_decorator), "decorator", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(object_clone_generic), "object_clone", A_CANT, 0);
    class_register(gensym("nobox"), c);
    // Set only after registration. If class_new fails, the once flag is still spent, so
    // object_reference_new answers null from then on.
    s_class = c;
  });
  return s_class;
}

}  // namespace

void object_reference_init(void) { reference_class(); }

void *object_clone(void *x) { return object_method(x, attr_access_sym().object_clone); }

t_object *object_clone_generic(t_object *x) {
  if (!x || !x->o_messlist) return nullptr;
  t_class *c = object_class(x);
  if (!c) return nullptr;
  t_object *y = (t_object *)object_alloc(c);
  if (!y) return nullptr;
  // The copy keeps the extension (or container) its allocation gave it.
  t_hashtab *own = c->c_obexoffset > 0 ? object_obex_get(y) : nullptr;
  struct inlet *container = !c->c_tiny && c->c_obexoffset == 0 ? y->o_inlet : nullptr;
  // This overwrites the header and the extension pointer too, so own and container must be read
  // before it and put back after it. Pointers in other fields, such as a reference's thing, end up
  // shared by both objects.
  memcpy(y, x, c->c_size);
  if (!c->c_tiny) {
    y->o_inlet = container;
    y->o_outlet = nullptr;
  }
  if (c->c_obexoffset > 0) *(t_hashtab **)((char *)y + c->c_obexoffset) = own;
  t_hashtab *attrs = attr_access_instance_table(x);
  if (attrs) object_attrhash_apply(y, attrs);
  return y;
}

t_object *object_reference_new(t_object *o) {
  t_class *c = reference_class();
  t_object_reference *x = c ? (t_object_reference *)object_alloc(c) : nullptr;
  if (!x) return nullptr;
  x->thing = o;
  return &x->ob;
}
