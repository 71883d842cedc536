// The least one-object inspector: one instance, made on first use; shows nothing.
#include "toolwindows/singleinspector.h"

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Gives singleinspector_show one bare object to return. The first call registers the class, and
// the constructor hands back the existing instance until that is freed, after which the next call
// makes another.
t_class *s_inspector_class = nullptr;
t_object *s_inspector = nullptr;

void *singleinspector_new(void) {
  if (s_inspector) return s_inspector;
  s_inspector = (t_object *)object_alloc(s_inspector_class);
  return s_inspector;
}

void singleinspector_free(t_object *x) {
  // Freeing any other object leaves the current instance in place.
  if (s_inspector == x) s_inspector = nullptr;
}

}  // namespace

t_object *singleinspector_show(void) {
  if (!s_inspector_class) {
    s_inspector_class = class_new("singleinspector", QOR_METHOD(singleinspector_new), QOR_METHOD(singleinspector_free),
                                  sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), s_inspector_class);
  }
  return (t_object *)object_new_typed(gensym("nobox"), gensym("singleinspector"), 0, nullptr);
}
