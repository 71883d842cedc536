// Class "onecopy" in "box": an object without fields or methods.
#include "core/runtime/onecopy.h"

#include <mutex>

#include "core/objects/class.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Makes and registers a class on first use, and opens documents through loaders that look for an
// existing copy.
t_class *s_class = nullptr;
std::once_flag s_made;

}  // namespace

void onecopy_init(void) {
  // Concurrent first callers wait here until the class is made. A null class is not tried again,
  // so onecopy_new then keeps returning null.
  std::call_once(s_made, [] {
    s_class = class_new("onecopy", QOR_METHOD(onecopy_new), nullptr, sizeof(t_object), nullptr, 0);
    if (s_class) class_register(gensym("box"), s_class);
  });
}

void *onecopy_new(void) {
  onecopy_init();
  return s_class ? object_alloc(s_class) : nullptr;
}

void *onecopy_fileload(const char *name, short path) {
  void *p = fileload_unique(name, path, 0, 1);
  if (p) object_method(p, gensym("vis"));
  return p;
}

void *onecopy_stringload(const char *name) { return stringload_unique(name, 1); }
