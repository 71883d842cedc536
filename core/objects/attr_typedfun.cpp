// Attributes whose setting calls a method object.
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/console.h"
#include "core/objects/method_object.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

// Forwards the atoms of a set to a method object, found by reading the "typedfun" attribute of the
// attribute object itself. If no callable entry is found, an error is posted and success is still
// answered; the method's own result is not passed back.
t_qor_err attr_typedfun_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  static t_symbol *const ps_typedfun = gensym("typedfun");
  if (!attr) return QOR_ERR_INVALID_PTR;
  auto *fun = (t_method_object *)object_attr_getobj(attr, ps_typedfun);
  t_messlist *entry = fun ? method_object_getmesslist(fun) : nullptr;
  if (!entry || !entry->m_fun) {
    error("attr_typedfun_set: no method object");
    return QOR_ERR_NONE;
  }
  object_method_typedfun(x, entry, entry->m_sym, ac, av, nullptr);
  return QOR_ERR_NONE;
}
