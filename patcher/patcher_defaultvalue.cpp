// A changed Object Default reaching the patcher and each of its boxes.
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher_private.h"
#include "settings/defaults.h"

namespace {

// The box or patcher has the attribute, and it carries "defaultname".
bool has_named_default(t_object *x, t_symbol *attrname) {
  static t_symbol *const ps_defaultname = gensym("defaultname");
  return object_attr_get(x, attrname) && object_attr_attr_get(x, attrname, ps_defaultname);
}

}  // namespace

t_qor_int jpatcher_box_updatedefaultvalue(const t_defaults_change *change, t_object *box) {
  if (change && box && object_classname(box) == change->classname && has_named_default(box, change->attrname))
    defaults_setdefaultvalue(box, change);
  return 0;
}

void jpatcher_defaultvaluechanged(t_jpatcher *x, t_object *sender, const t_defaults_change *change) {
  if (!x || !change) return;
  static t_symbol *const ps_defaults = gensym("defaults");
  t_object *local = nullptr;
  object_obex_lookup(&x->p_ob, ps_defaults, &local);
  // The patcher's own named defaults win over the global ones.
  if (local && sender != local && object_attr_get(local, change->name)) return;
  if (object_classname(&x->p_ob) == change->classname && has_named_default(&x->p_ob, change->attrname))
    defaults_setdefaultvalue(&x->p_ob, change);
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) jpatcher_box_updatedefaultvalue(change, box);
}
