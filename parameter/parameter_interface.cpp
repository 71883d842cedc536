// What an object in parameter mode asks of its parameter: settings by info
// code, notices turned into info codes, values, value text, questions.
#include "parameter/parameter_interface.h"

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "parameter/param_value.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"

namespace {

// Answers an object's questions about its own parameter by finding the owner's record and passing
// the work on to that record, its value attribute or the patcher's hub. Settings travel as numeric
// info codes, translated to attribute names and back, so reading, writing and notices share one
// numbering. Settings, value text and the yes/no questions need an enabled record, while the hub
// lookup and the value reading also accept a disabled one.
t_param_object *enabled_record(t_object *owner) {
  t_param_object *x = object_parameter_getrecord(owner);
  return x && x->enabled ? x : nullptr;
}

// Codes whose change marks the owner's patcher changed; 13 only while the
// initial value is enabled.
bool marks_dirty(t_qor_int code, t_param_object *x) {
  switch (code) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 15: case 16: case 17: case 18: case 20: case 21: case 23: case 24: case 26: case 32: case 36:
      return true;
    case 13: return x->initial_enable != 0;
    default: return false;
  }
}

}  // namespace

// Passes 0 for create, so asking does not make a hub: a top-level patcher without one gives null,
// like an owner without a record.
t_object *object_parameter_get_hub(t_object *owner) {
  t_param_object *x = object_parameter_getrecord(owner);
  return x ? parameter_get_hub_for_patcher(param_object_toplevelpatcher(x), 0) : nullptr;
}

t_qor_err object_parameter_getinfo(t_object *owner, t_qor_int code, t_qor_int *ac, t_atom **av) {
  static t_symbol *const ps_getdevicestate = gensym("getdevicestate");
  // The hub holds the device state, so this code is answered before the enabled check and works
  // with parameter mode off. The pointer travels as an integer atom and must be cast back by the
  // reader.
  if (code == PARAM_INFO_DEVICESTATE) {
    t_object *hub = object_parameter_get_hub(owner);
    if (!hub || !ac || !av) return QOR_ERR_GENERIC;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
    atom_setlong(*av, (t_qor_int)(intptr_t)object_method(hub, ps_getdevicestate));
    return QOR_ERR_NONE;
  }
  t_param_object *x = enabled_record(owner);
  t_symbol *name = object_parameter_type2symbol(code);
  if (!ac || !av || !x || !name->s_name[0]) return QOR_ERR_GENERIC;
  return object_attr_getvalueof(x, name, ac, av) ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

t_qor_err object_parameter_setinfo(t_object *owner, t_qor_int code, t_qor_int ac, t_atom *av) {
  static t_symbol *const ps_readonly = gensym("readonly");
  if (code == PARAM_INFO_DEVICESTATE || ac <= 0 || !av || !owner) return QOR_ERR_GENERIC;
  t_param_object *x = enabled_record(owner);
  t_symbol *name = object_parameter_type2symbol(code);
  if (!x || !name->s_name[0]) return QOR_ERR_GENERIC;
  if (!object_attr_get(x, name)) return QOR_ERR_GENERIC;
  // A read-only setting stays as it is yet reports success, so a zero result does not prove that
  // the value was written.
  if (object_attr_attr_getlong(&x->ob, name, ps_readonly)) return QOR_ERR_NONE;
  return object_attr_setvalueof(x, name, ac, av);
}

t_qor_int object_parameter_notify(t_object *owner, t_symbol *, t_symbol *msg, void *sender, void *data,
                                    t_param_info *info) {
  static t_symbol *const ps_devicestatechanged = gensym("devicestatechanged"),
                         *const ps_attr_modified = gensym("attr_modified"), *const ps_getname = gensym("getname"),
                         *const ps_patcher = gensym("#P");
  // Cleared before any test, so that after a 0 result the caller finds code -1 and a null av, with
  // nothing to free.
  if (info) {
    info->code = -1;
    info->ac = 0;
    info->av = nullptr;
  }
  if (!sender || object_class(sender) != param_object_class()) return 0;
  if (msg == ps_devicestatechanged) {
    if (info) {
      char alloc = 0;
      if (!atom_alloc(&info->ac, &info->av, &alloc)) atom_setlong(info->av, (t_qor_int)(intptr_t)data);
      info->code = PARAM_INFO_DEVICESTATE;
    }
    return 1;
  }
  if (msg != ps_attr_modified || !data) return 0;
  auto name = (t_symbol *)object_method(data, ps_getname);
  t_qor_int code = object_parameter_symbol2type(name);
  if (code < 0) return 0;
  if (info) {
    info->code = code;
    object_attr_getvalueof(sender, name, &info->ac, &info->av);
  }
  t_object *patcher = nullptr;
  // Runs whether or not info was given, so a caller that ignores the details still gets its
  // patcher marked.
  if (marks_dirty(code, (t_param_object *)sender) && owner && !object_obex_lookup(owner, ps_patcher, &patcher) &&
      patcher)
    jpatcher_set_dirty(patcher, 1);
  return 1;
}

t_qor_err object_parameter_string_get(t_object *owner, double v, char **text) {
  // A null owner counts as success and leaves *text untouched, so the caller must set it
  // beforehand.
  if (!owner) return QOR_ERR_NONE;
  t_param_object *x = enabled_record(owner);
  if (!x) return QOR_ERR_GENERIC;
  param_object_parameter_string_get(x, v, text);
  return QOR_ERR_NONE;
}

t_qor_err object_parameter_value_get(t_object *owner, t_qor_int kind, t_qor_int scale, double *value) {
  static t_symbol *const ps_lval = gensym("parameter_lval");
  t_param_object *x = object_parameter_getrecord(owner);
  if (!value) return QOR_ERR_NONE;
  if (!x || !x->value_attr) {
    *value = 0;
    return QOR_ERR_NONE;
  }
  double v = 0;
  if (kind == 1) v = x->automation_value;
  else if (kind == 2) return QOR_ERR_NONE;
  else {
    t_atom a;
    t_qor_int n = 1;
    t_atom *ap = &a;
    atom_setfloat(&a, 0);
    // When the attribute cannot be read, v stays 0 and is still scaled below, so the result need
    // not be 0.
    if (!object_attr_getvalueof(x->value_attr, ps_lval, &n, &ap) && n > 0) v = atom_getfloat(ap);
  }
  // The value read is taken as linear: scale 0 and 2 convert it, and another scale, such as 1,
  // returns it unconverted.
  if (scale == 0) v = param_object_linear2distance(x, v);
  else if (scale == 2) v = param_object_linear2real(x, v);
  *value = v;
  return QOR_ERR_NONE;
}

t_qor_err object_parameter_value_getvalueof(t_object *owner, t_qor_int *ac, t_atom **av) {
  static t_symbol *const ps_valueof = gensym("valueof");
  return object_attr_getvalueof(owner, ps_valueof, ac, av);
}

t_qor_err object_parameter_current_to_initial(t_object *owner) {
  static t_symbol *const ps_valueof = gensym("valueof"), *const ps_initial = gensym("parameter_initial");
  t_param_object *x = enabled_record(owner);
  if (!x) return QOR_ERR_GENERIC;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The zero count and null pointer leave the allocation to the getter, which is why av is freed
  // below, after the initial value is set. An empty value changes nothing and still returns
  // success.
  object_attr_getvalueof(owner, ps_valueof, &ac, &av);
  if (ac > 0 && av) {
    if (x->value_attr) object_attr_setvalueof(x->value_attr, ps_initial, ac, av);
    else object_attr_setvalueof(x, ps_initial, ac, av);
  }
  if (av) sysmem_freeptr(av);
  return QOR_ERR_NONE;
}

t_qor_int object_parameter_is_initialized(t_object *owner) {
  t_param_object *x = enabled_record(owner);
  return x && x->initialized ? 1 : 0;
}

t_qor_int object_parameter_is_automated(t_object *owner) {
  t_param_object *x = enabled_record(owner);
  // Relies on the enum's order: a type placed after PARAM_TYPE_ENUM cannot count as automated. A
  // negative index rules a parameter out as well.
  return x && x->type <= PARAM_TYPE_ENUM && x->index >= 0 && x->invisible == PARAM_VISIBLE_AUTOMATED ? 1 : 0;
}

t_qor_int object_parameter_is_parameter(t_object *owner) { return enabled_record(owner) ? 1 : 0; }

t_qor_err object_parameter_wants_focus(t_object *owner) {
  static t_symbol *const ps_wantsfocus = gensym("wantsfocus");
  t_param_object *x = enabled_record(owner);
  t_object *hub = x ? object_parameter_get_hub(owner) : nullptr;
  if (!hub) return QOR_ERR_GENERIC;
  object_method(hub, ps_wantsfocus, x);
  return QOR_ERR_NONE;
}
