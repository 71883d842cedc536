// Whether an attribute declares a named Object Default.
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/symbol.h"
#include "settings/defaults.h"

t_qor_int object_attr_hasdefault(t_object *x, t_symbol *attrname) {
  if (!x || !attrname || !object_attr_get(x, attrname)) return 0;
  return object_attr_attr_get(x, attrname, gensym("defaultname")) ? 1 : 0;
}
