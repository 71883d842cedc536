// The least of the Dependencies window: the patcher's own file list.
#include "projects/dependencies_least.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"

void dependencies_show(t_object *patcher) {
  if (patcher) object_method(patcher, gensym("listfiles"));
}
