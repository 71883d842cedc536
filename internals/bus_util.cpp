/*
 * Finds an object's surroundings: its patcher through the "#P" obex entry, the current box through
 * whatever "#B" is bound to, and a box's object and name from its t_jbox fields, with null passed
 * through.
 */
#include "internals/bus_util.h"

#include "core/objects/obex.h"
#include "core/objects/symbol.h"
#include "patcher/jbox.h"

namespace qor_bus {

t_object *patcher_of(t_object *x) {
  static t_symbol *const ps_poundp = gensym("#P");
  t_object *p = nullptr;
  if (!x || object_obex_lookup(x, ps_poundp, &p) != QOR_ERR_NONE) return nullptr;
  return p;
}

t_object *box_being_made() {
  static t_symbol *const ps_poundb = gensym("#B");
  return ps_poundb->s_thing;
}

t_object *box_object(t_object *box) { return box ? reinterpret_cast<t_jbox *>(box)->b_firstin : nullptr; }

t_symbol *box_varname(t_object *box) { return box ? reinterpret_cast<t_jbox *>(box)->b_varname : nullptr; }

}  // namespace qor_bus
