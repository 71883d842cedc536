// Tag objects as a module's inner patcher holds them: the creation arguments
// become "tags"; one outlet each. Registered as "tagin" and "tagout".
#pragma once

#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"

namespace tag_objects {

// Defines one box type that stores its creation arguments and shows them as the attribute "tags",
// registered under two class names. Call register_tag_classes before creating any; tagobject_new
// then finds the class by the name it is given.
struct tagobject {
  t_object ob;
  struct hashtab *obex;
  t_atom tags[8];
  t_qor_int count;
};

inline void *tagobject_new(t_symbol *s, long argc, t_atom *argv) {
  tagobject *x = (tagobject *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  x->count = 0;
  // Arguments past the eighth are dropped, so count never exceeds the array that the attribute
  // reads.
  for (long i = 0; i < argc && i < 8; i++) x->tags[x->count++] = argv[i];
  outlet_new(x, nullptr);
  return x;
}

inline void register_tag_classes() {
  for (const char *name : {"tagin", "tagout"}) {
    // A name that is already registered is skipped, so the function can be called repeatedly.
    if (class_findbyname(gensym("box"), gensym(name))) continue;
    t_class *c = class_new(name, QOR_METHOD(tagobject_new), nullptr, sizeof(tagobject), nullptr, A_GIMME, 0);
    class_obexoffset_set(c, (t_qor_int)offsetof(tagobject, obex));
    class_addattr(c, attr_offset_array_new("tags", gensym("atom"), 8, 0, nullptr, nullptr,
                                           (t_qor_int)offsetof(tagobject, count), offsetof(tagobject, tags)));
    class_register(gensym("box"), c);
  }
}

}  // namespace tag_objects
