// The value attribute of an owner in parameter mode and the movement of values.
#include "parameter/param_valueof.h"
#include "core/objects/dispatch.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "core/runtime/console.h"
#include "core/runtime/qelem.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "core/runtime/translate.h"
#include "parameter/param_value.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"

using qor_method::as_method;

namespace {

// Gives an owner object a "valueof" attribute and moves values between that attribute, the
// parameter record and the owner. Settings of the parameter hang on the attribute as
// sub-attributes that forward to the record. A numeric value set from outside is made linear,
// clipped, put through ramps, modulation and rate limiting in param_object_tick, and handed to the
// owner as a real value. A per-thread setting state tells the nested calls apart and stops them
// from recursing. object_parameter_enable must run before the value functions have an effect.
t_symbol *sym(const char *s) { return gensym(s); }

// Saved and shown settings of the value attribute: name, type, save, order,
// label, shown for Blob, shown for File, hidden from the inspector.
struct SubAttr {
  const char *name, *type;
  int save, order;
  const char *label;
  int blob, file, invisible;
};

// This table drives both object_parameter_enable and object_parameter_add_dummy_attrs, so a new
// row can add a sub-attribute and an inspector entry at once. The order number also takes part in
// deciding which settings a read-only record locks.
const SubAttr k_subattrs[] = {
    {"parameter_order", "long", 1, 1, "Order", 1, 1, 0},
    {"parameter_linknames", "char", 1, 2, "Link to Scripting Name", 0, 0, 0},
    {"parameter_longname", "symbol", 1, 3, "Long Name", 1, 1, 0},
    {"parameter_shortname", "symbol", 1, 4, "Short Name", 1, 0, 0},
    {"parameter_index", "long", 0, 0, nullptr, 0, 0, 0},
    {"parameter_type", "long", 1, 5, "Type", 0, 0, 1},
    {"parameter_mmin", "float64", 1, 6, "Min", 0, 0, 1},
    {"parameter_mmax", "float64", 1, 7, "Max", 0, 0, 1},
    {"parameter_enum", "atom", 1, 0, "Enumeration Values", 0, 0, 1},
    {"parameter_range", "atom", 0, 8, "Range/Enum", 0, 0, 0},
    {"parameter_modmode", "long", 1, 9, "Modulation Mode", 0, 0, 0},
    {"parameter_modmin", "float64", 1, 10, "Modulation Min", 0, 0, 1},
    {"parameter_modmax", "float64", 1, 11, "Modulation Max", 0, 0, 1},
    {"parameter_modrange", "atom", 0, 12, "Modulation Range", 0, 0, 0},
    {"parameter_initial_enable", "char", 1, 13, "Initial Enable", 1, 1, 0},
    {"parameter_initial", "atom", 1, 14, "Initial Value", 1, 1, 0},
    {"parameter_unitstyle", "long", 1, 15, "Unit Style", 0, 0, 0},
    {"parameter_units", "symbol", 1, 16, "Custom Units", 0, 0, 0},
    {"parameter_exponent", "float64", 1, 17, "Exponent", 0, 0, 0},
    {"parameter_steps", "long", 1, 18, "Steps", 0, 0, 0},
    {"parameter_speedlim", "float64", 1, 19, "Update Limit (ms)", 0, 0, 0},
    {"parameter_defer", "char", 1, 20, "Defer Automation Output", 0, 0, 0},
    {"parameter_info", "symbol", 1, 21, "Info View Text", 0, 0, 1},
    {"parameter_invisible", "char", 1, 22, "Parameter Visibility", 1, 0, 0},
    {"parameter_annotation_name", "symbol", 1, 0, "Annotation Name", 0, 0, 1},
};

// Shown in the inspector although not saved.
bool inspector_only(const char *name) {
  // The two range rows have no save flag and get their inspector entries through this list.
  // parameter_initial is saved too, so for it the list adds just the "inspector" mark.
  return !strcmp(name, "parameter_range") || !strcmp(name, "parameter_modrange") ||
         !strcmp(name, "parameter_initial");
}

// The sub-attribute's own name selects the record attribute, which lets one getter serve the whole
// table. Without a record it succeeds and leaves ac and av as they were.
t_qor_err forward_get(t_object *va, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_param_object *x = object_parameter_getparameter(va);
  if (!x) return QOR_ERR_NONE;
  return object_attr_getvalueof(x, attr_getname(attr), ac, av);
}

// The result of the record's setter is dropped, so a caller sees success even when the record
// refuses the value.
t_qor_err forward_set(t_object *va, t_object *attr, t_qor_int ac, t_atom *av) {
  t_param_object *x = object_parameter_getparameter(va);
  if (x) object_attr_setvalueof(x, attr_getname(attr), ac, av);
  return QOR_ERR_NONE;
}

t_qor_err lval_set(t_object *va, t_object *, t_qor_int ac, t_atom *av) {
  t_param_object *x = object_parameter_getparameter(va);
  if (!x || ac < 1 || !av) return QOR_ERR_NONE;
  // This goes through the full setter, so writing the attribute also drives the owner instead of
  // just changing the stored number.
  param_object_parameter_lval_setter(x, atom_getfloat(av));
  return QOR_ERR_NONE;
}

t_qor_err lval_get(t_object *va, t_object *, t_qor_int *ac, t_atom **av) {
  t_param_object *x = object_parameter_getparameter(va);
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  // Without a record the answer is 0, not an error.
  atom_setfloat(*av, x ? x->lval : 0);
  return QOR_ERR_NONE;
}

t_qor_err scriptname_get(t_object *va, t_object *, t_qor_int *ac, t_atom **av) {
  t_param_object *x = object_parameter_getparameter(va);
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  t_object *box = nullptr;
  t_symbol *name = gensym("");
  // A missing record, owner or box leaves the name as the empty symbol.
  if (x && x->owner && !object_obex_lookup(x->owner, sym("#B"), &box) && box) name = jbox_get_varname(box);
  atom_setsym(*av, name ? name : gensym(""));
  return QOR_ERR_NONE;
}

// A box without a scripting name gets a unique one; a given name replaces it.
t_qor_err scriptname_set(t_object *va, t_object *, t_qor_int ac, t_atom *av) {
  t_param_object *x = object_parameter_getparameter(va);
  t_object *box = nullptr;
  if (!x || !x->owner || object_obex_lookup(x->owner, sym("#B"), &box) || !box) return QOR_ERR_NONE;
  t_symbol *now = jbox_get_varname(box);
  if (ac > 0 && av && atom_gettype(av) == A_SYM) {
    // Setting the name the box already has is skipped, so it causes no needless rename.
    if (atom_getsym(av) == now) return QOR_ERR_NONE;
    jbox_set_varname(box, atom_getsym(av));
  } else if (!now || !now->s_name[0]) {
    // This branch is reached without a symbol argument and with the box still unnamed. The owner's
    // class name serves as the base of the unique name, and a box that has a name keeps it.
    t_object *patcher = jbox_get_patcher(box);
    if (patcher) jbox_set_varname(box, jpatcher_uniqueboxname(patcher, object_classname(x->owner)));
  }
  return QOR_ERR_NONE;
}

// The box that holds a patcher: its own box, or the "#B" box of the object
// it is associated with (then the patcher is one of that object's instances).
t_object *holding_box(t_object *patcher, t_object **instance_owner) {
  *instance_owner = nullptr;
  // A patcher with a box of its own ends the search here, with instance_owner still null.
  if (t_object *box = jpatcher_get_box(patcher)) return box;
  t_object *assoc = nullptr, *box = nullptr;
  object_method(patcher, sym("getassoc"), &assoc);
  if (!assoc || object_obex_lookup(assoc, sym("#B"), &box) || !box) return nullptr;
  *instance_owner = assoc;
  return box;
}

t_qor_err path_get(t_object *va, t_object *, t_qor_int *ac, t_atom **av) {
  t_param_object *x = object_parameter_getparameter(va);
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setsym(*av, x ? object_parameter_path_get(x->owner) : gensym(""));
  return QOR_ERR_NONE;
}

// The path is derived from the box ids at each read, so a write is accepted and has no effect.
t_qor_err path_set(t_object *, t_object *, t_qor_int, t_atom *) { return QOR_ERR_NONE; }

t_symbol *setting_sym() {
  static t_symbol *const s = gensym("valueof_setting");
  return s;
}

t_attribute_threadspecific *setting_attr(t_param_object *x) {
  // The state hangs on the value attribute, so there is none before parameter mode is enabled.
  return x->value_attr ? (t_attribute_threadspecific *)object_attr_get(x->value_attr, setting_sym()) : nullptr;
}

// The state is stored per thread as an integer in a pointer-sized slot. One thread being in the
// middle of a write therefore does not make another thread's set look like a nested one. Without
// the attribute the state reads as 0.
t_qor_int setting_get(t_param_object *x) {
  t_attribute_threadspecific *a = setting_attr(x);
  return a ? (t_qor_int)(intptr_t)systhread_getspecific(a->key) : 0;
}

void setting_set(t_param_object *x, t_qor_int v) {
  if (t_attribute_threadspecific *a = setting_attr(x)) systhread_setspecific(a->key, (const void *)(intptr_t)v);
}

void notify_attr(t_object *x, t_object *attr) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified");
  if (attr) object_notify(x, ps_attr_modified, attr);
}

// The owner's own value as a float, 0 when it gives none.
double owner_value(t_param_object *x) {
  t_atom one;
  t_qor_int ac = 1;
  // The owner is offered a stack atom to fill. If av comes back pointing elsewhere, the block
  // belongs to this function and is freed below.
  t_atom *av = &one;
  atom_setfloat(&one, 0);
  if (object_getvalueof_ext(x->owner, &ac, &av, x) || ac <= 0 || !av) return 0;
  double v = atom_getfloat(av);
  if (av != &one) sysmem_freeptr(av);
  return v;
}

t_object *hub_of(t_param_object *x) { return parameter_get_hub_for_patcher(param_object_toplevelpatcher(x), 0); }

// Combines the automation value l with the modulation amount m in the linear domain. For range
// 0..100: unipolar gives l at m = 1 and the lower end at m = -1; bipolar scales the distance to
// the nearer end, so 75 with m = 0.5 gives 87.5; additive moves by half the range times m, so 50
// with 0.5 gives 75; absolute adds m as it is.
double modulated(t_param_object *x) {
  double l = x->automation_value, lo = x->lmin, hi = x->lmax, m = x->modulation_value;
  auto clip = [&](double v) { return v <= lo ? lo : std::min(v, hi); };
  switch (x->modmode) {
    case PARAM_MOD_UNIPOLAR: return l * (m + 1) * 0.5 + (0.5 - 0.5 * m) * lo;
    case PARAM_MOD_BIPOLAR: return clip(l > (lo + hi) * 0.5 ? l + (hi - l) * m : l + (l - lo) * m);
    case PARAM_MOD_ADDITIVE: return clip(l + (hi - lo) * m * 0.5);
    case PARAM_MOD_ABSOLUTE: return clip(l + m);
    default: return l;
  }
}

// One ramp step; true when the ramp ran.
bool ramp(double now, double &value, double &rate, double &time, double &remaining) {
  if (rate == 0) return false;
  double elapsed = now - time;
  // The step is capped by the remaining time, so a late call lands on the ramp's end instead of
  // passing it. With rate 0.5 and 10 remaining, 4 elapsed adds 2 and leaves 6, while 20 elapsed
  // adds 5 and ends the ramp.
  double step = elapsed > 0 ? std::min(remaining, elapsed) : 0;
  // With no remaining time the step is 0 and the rate itself is added once as a jump; it is
  // cleared below.
  value += step != 0 ? rate * step : rate;
  remaining -= step;
  time = now;
  if (remaining <= 0) rate = 0;
  return true;
}

// The owner's record while its parameter mode is on.
t_param_object *record_of(t_object *owner) {
  t_param_object *x = object_parameter_getrecord(owner);
  // The value attribute is what marks parameter mode as on, so a record without one is treated as
  // absent.
  return x && x->value_attr ? x : nullptr;
}

}  // namespace

// Walks from the owner's box outward and puts each holder's id in front. A box "obj-3" in instance
// 2 of an object whose box is "obj-7" gives "obj-7.2::obj-3". An owner without a box has the empty
// path.
t_symbol *object_parameter_path_get(t_object *owner) {
  constexpr size_t k_path_chars = 2048;
  constexpr int k_max_levels = 1024;
  t_object *box = nullptr;
  if (!owner || object_obex_lookup(owner, sym("#B"), &box) || !box) return gensym("");
  t_symbol *id = jbox_get_id(box);
  std::string path = id ? id->s_name : "";
  t_object *patcher = jbox_get_patcher(box);
  // The level limit ends the walk even if the chain of holders should loop.
  for (int level = 0; patcher && level < k_max_levels; level++) {
    t_object *instance_owner = nullptr;
    t_object *holder = holding_box(patcher, &instance_owner);
    if (!holder) break;
    t_symbol *hid = jbox_get_id(holder);
    // A holder without an id stops the walk with an error, and the part built so far is still
    // returned.
    if (!hid || !hid->s_name[0]) {
      object_error(owner, "error constructing path for parameter object");
      break;
    }
    std::string step = hid->s_name;
    if (instance_owner) {
      // Asking for the method first keeps objects without "getindex" usable; their step has no
      // number.
      if (method getindex = zgetfn(instance_owner, sym("getindex"))) {
        long n = (long)(intptr_t)dispatch_call<void *, t_object *, t_object *>(getindex, instance_owner, patcher);
        if (n > 0) step += "." + std::to_string(n);
      }
    }
    path = step + "::" + path;
    patcher = jbox_get_patcher(holder);
  }
  // The cut removes characters from the end, so the outer levels survive and the innermost ids are
  // lost.
  if (path.size() >= k_path_chars) path.resize(k_path_chars - 1);
  return gensym(path.c_str());
}

// The attribute holds its owner, not the record, so the record is looked up afresh on each call.
// The result is null when either link is missing.
t_param_object *object_parameter_getparameter(t_object *va) {
  if (!va) return nullptr;
  static t_symbol *const ps_owner = gensym("parameter_owner");
  t_atom one;
  t_qor_int ac = 1;
  t_atom *av = &one;
  atom_setobj(&one, nullptr);
  t_object *owner = nullptr;
  if (!object_attr_getvalueof(va, ps_owner, &ac, &av) && ac > 0) owner = (t_object *)atom_getobj(av);
  // A getter that supplied its own block instead of the stack atom leaves that block to be freed
  // here.
  if (av != &one) sysmem_freeptr(av);
  return owner ? object_parameter_getrecord(owner) : nullptr;
}

t_qor_err object_parameter_enable(t_object *owner, t_param_object *x) {
  t_object *va = attribute_new("valueof", sym("float64"), 0, as_method(object_valueof_get),
                               as_method(object_valueof_set));
  // The attribute has to be on the owner first, because the calls below find it there by the name
  // "valueof".
  if (!va || object_addattr(owner, va)) return QOR_ERR_GENERIC;
  object_attr_addattr_parse(owner, "valueof", "invisible", sym("long"), 0, "1");
  object_attr_addattr_format(owner, "valueof", "label", sym("symbol"), 0, "s", gensym_tr("Parameter Value"));
  object_attr_addattr_parse(owner, "valueof", "save", sym("long"), 0, "0");
  object_attr_addattr_format(owner, "valueof", "category", sym("symbol"), 0, "s", gensym_tr("Parameter"));
  object_attr_addattr_parse(owner, "valueof", "attr_attr_save", sym("long"), 0, "1");
  // setting_attr finds this sub-attribute by name; without it the state would read 0 throughout
  // and nested sets could not be told from outside ones.
  object_attr_addattr(owner, sym("valueof"), attribute_threadspecific_new("valueof_setting", sym("long"), 0,
                                                                           nullptr, nullptr));
  t_atom o;
  // object_parameter_getparameter reads this link back, and the forwarding accessors added below
  // depend on it.
  atom_setobj(&o, owner);
  object_attr_addattr_atoms(owner, "valueof", "parameter_owner", sym("object"), 0, 1, &o);
  t_qor_int locked = x->readonly ? QOR_ATTR_NOUSERSET : 0;
  for (const SubAttr &s : k_subattrs) {
    // On a read-only record this locks the index and the rows ordered after the naming settings,
    // from parameter_type on. Order, link and name settings remain open to the user.
    t_qor_int flags = !strcmp(s.name, "parameter_index") || s.order > 4 ? locked : 0;
    if (!strcmp(s.name, "parameter_order") || !strcmp(s.name, "parameter_linknames") ||
        !strcmp(s.name, "parameter_longname") || !strcmp(s.name, "parameter_shortname"))
      flags = 0;
    object_attr_addattr(owner, sym("valueof"), attribute_new(s.name, sym(s.type), flags, as_method(forward_get),
                                                             as_method(forward_set)));
    if (s.save) object_attr_addattr_parse(va, s.name, "save", sym("long"), 0, "1");
    if (s.order) object_attr_addattr_format(va, s.name, "order", sym("long"), 0, "l", (t_qor_int)s.order);
    if (s.label) object_attr_addattr_format(va, s.name, "label", sym("symbol"), 0, "s", gensym_tr(s.label));
    if (s.blob) object_attr_addattr_parse(va, s.name, "showforblob", sym("long"), 0, "1");
    if (s.file) object_attr_addattr_parse(va, s.name, "showforfile", sym("long"), 0, "1");
    if (s.invisible) object_attr_addattr_parse(va, s.name, "invisible", sym("long"), 0, "1");
    if (inspector_only(s.name)) object_attr_addattr_parse(va, s.name, "inspector", sym("long"), 0, "1");
  }
  // This attribute and the two after it are outside the table, so they get no inspector entries
  // from it.
  object_attr_addattr(owner, sym("valueof"), attribute_new("parameter_path", sym("symbol"), locked,
                                                           as_method(path_get), as_method(path_set)));
  object_attr_addattr(owner, sym("valueof"), attribute_new("parameter_lval", sym("float64"), locked,
                                                           as_method(lval_get), as_method(lval_set)));
  object_attr_addattr(owner, sym("valueof"), attribute_new("parameter_scriptname", sym("symbol"), locked,
                                                           as_method(scriptname_get), as_method(scriptname_set)));
  object_attach_byptr_register(owner, va, sym("nobox"));
  // Set last, because record_of and the setting state take a non-null pointer to mean that the
  // attribute is complete.
  x->value_attr = va;
  return QOR_ERR_NONE;
}

t_qor_err object_valueof_get(t_object *owner, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_param_object *x = object_parameter_getparameter(attr);
  // Types past PARAM_TYPE_ENUM may hold more than one atom, so the owner's value is passed on
  // unchanged.
  if (!x || x->type > PARAM_TYPE_ENUM) return object_getvalueof_ext(owner, ac, av, x);
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  // During a bypassed write the owner has not been given the new value, so the pending one is
  // answered instead.
  double v = x->bypass ? x->pending_value : owner_value(x);
  // Int and Enum round down, so 2.7 reads as 2 and -0.5 as -1.
  atom_setfloat(*av, x->type == PARAM_TYPE_FLOAT ? v : floor(v));
  return QOR_ERR_NONE;
}

// The setting state decides the path for numeric types. An idle call comes from outside and enters
// through the automation value; the writing state is set by param_object_parameter_lval_setter and
// delivers to the owner. Any other state makes a numeric set do nothing here. Types past
// PARAM_TYPE_ENUM skip the automation path and go to the owner directly.
t_qor_err object_valueof_set(t_object *owner, t_object *attr, t_qor_int ac, t_atom *av) {
  t_param_object *x = object_parameter_getrecord(owner);
  // If the owner's record belongs to another value attribute, the record is found through the
  // attribute itself.
  if (x && x->value_attr != attr) x = object_parameter_getparameter(attr);
  if (!x || ac < 1 || !av) return QOR_ERR_NONE;
  t_qor_int state = setting_get(x);
  // The owner is being set at this moment on this thread, so a set coming back from it is an echo
  // and would recurse.
  if (state == PARAM_SETTING_OWNER) return QOR_ERR_NONE;
  if (x->type <= PARAM_TYPE_ENUM) {
    double v = atom_getfloat(av);
    if (state == PARAM_SETTING_IDLE) {
      // OUTSIDE still lets param_object_parameter_lval_setter through, while a further numeric set
      // arriving here meets neither branch below.
      setting_set(x, PARAM_SETTING_OUTSIDE);
      param_object_set_automation_value(x, param_object_real2linear(x, v));
      setting_set(x, PARAM_SETTING_IDLE);
      param_object_parameter_setblobval(x, ac, av);
    } else if (state == PARAM_SETTING_WRITING) {
      // Kept even under bypass, because object_valueof_get answers from it then.
      x->pending_value = v;
      if (!x->bypass) {
        // Marked before the owner's setter runs, so that anything it sends back is dropped at the
        // top of this function.
        setting_set(x, PARAM_SETTING_OWNER);
        t_atom a;
        atom_setfloat(&a, v);
        object_setvalueof_ext(owner, 1, &a, x);
      }
      setting_set(x, PARAM_SETTING_IDLE);
      param_object_parameter_setblobval(x, ac, av);
    }
    return QOR_ERR_NONE;
  }
  // Until the record is initialized, a value of these types is dropped without reaching the record
  // or the owner.
  if (!x->initialized) return QOR_ERR_NONE;
  param_object_parameter_setblobval(x, ac, av);
  if (x->type == PARAM_TYPE_FILE) {
    // A File value is a single symbol. Other atoms stop here, and extra atoms after the symbol are
    // not handed to the owner.
    if (atom_gettype(av) != A_SYM) return QOR_ERR_NONE;
    ac = 1;
  }
  t_qor_err err = QOR_ERR_NONE;
  if (!x->bypass) err = object_setvalueof_ext(owner, ac, av, x);
  // Sent even under bypass, so listeners of the record hear of a value the owner was not given.
  notify_attr((t_object *)x, attr);
  return err;
}

double param_object_now(t_param_object *x) {
  double now = 0;
  t_scheduler *s = scheduler_fromobject((t_object *)x);
  // The object's own scheduler sets the time base; the current one is used when it has none.
  scheduler_gettime(s ? s : scheduler_get(), &now);
  return now;
}

// Takes a linear value. Without a hub nothing is stored, so an owner outside a working patcher
// keeps its old value.
void param_object_set_automation_value(t_param_object *x, double v) {
  if (!x || !x->owner) return;
  t_object *hub = hub_of(x);
  if (!hub) return;
  double c = param_object_clip_and_step(x, v);
  double now = param_object_now(x);
  // Host-indexed records are driven through the host bridge, which does not
  // exist yet; they take the value as unindexed ones do.
  x->automation_value = c;
  // A running ramp is stopped before the tick, which would otherwise move the new value on at
  // once.
  x->automation_rate = 0;
  x->automation_remaining = 0;
  // Forced, since no ramp is left to justify an output and the time may equal that of the last
  // one.
  param_object_tick(x, now, 1);
}

// Advances both ramps and sends the modulated result to the record. An unforced tick goes on just
// when a ramp ran. A forced one can still be held by the speed limit or passed to the queue, and
// the advanced values are kept for that later output.
void param_object_tick(t_param_object *x, double now, t_qor_int force) {
  if (!x || !x->initialized) return;
  if (now == x->last_output && !force) return;
  // A time before the last output means the clock was restarted. Clearing the mark keeps the limit
  // below from holding output against an old time.
  if (now < x->last_output) x->last_output = 0;
  // This tick takes over from any delayed one; a new delay is set below if it is still too early.
  if (x->speedlim_clock) clock_unset(x->speedlim_clock);
  bool ran = ramp(now, x->automation_value, x->automation_rate, x->automation_time, x->automation_remaining);
  // The compound assignment evaluates its right side in any case, so modulation advances even when
  // the automation ramp already ran.
  ran |= ramp(now, x->modulation_value, x->modulation_rate, x->modulation_time, x->modulation_remaining);
  if (!force && !ran) return;
  // A bypassed write has to finish within the call that set the flag, so it skips both ways of
  // postponing.
  if (!x->bypass) {
    // A record that never output (or whose clock ran backwards) is not held.
    double since = now - x->last_output;
    // With a limit of 20, a last output at 100 and the time now 112, the clock is set for the
    // remaining 8.
    if (x->last_output != 0 && since < x->speedlim) {
      if (x->speedlim_clock) clock_fdelay(x->speedlim_clock, x->speedlim - since);
      return;
    }
    // Off the main thread the output is left to the queue element, and last_output stays unchanged
    // because nothing was sent.
    if (!systhread_ismainthread() && x->deferred_output) {
      qelem_set(x->defer_qelem);
      return;
    }
  }
  x->last_output = now;
  double l = modulated(x);
  // The counter is above zero while a tick is writing the value. It is atomic because ticks can
  // run on more than one thread, and plain increments could be lost.
  __atomic_add_fetch(&x->tick_depth, 1, __ATOMIC_SEQ_CST);
  param_object_parameter_setlval(x, l);
  __atomic_sub_fetch(&x->tick_depth, 1, __ATOMIC_SEQ_CST);
}

void param_object_slclock(t_param_object *x) {
  // Deferred output goes to the queue here as well, so the end of a delay does not bypass the
  // deferral.
  if (x->deferred_output) qelem_set(x->defer_qelem);
  else param_object_tick(x, param_object_now(x), 1);
}

// Reads the time anew, as some has passed since queueing. The tick is forced because the ramp that
// caused it may have finished, and an unforced one would then send nothing.
void param_object_deferq(t_param_object *x) { param_object_tick(x, param_object_now(x), 1); }

// Stores the clipped linear value in the record and hands the matching real value to the owner
// through object_valueof_set.
void param_object_parameter_lval_setter(t_param_object *x, double v) {
  if (!x || x->type > PARAM_TYPE_ENUM || !x->owner || !x->value_attr) return;
  // States above OUTSIDE mean this thread is already inside such a write, so a nested call ends
  // here.
  if (setting_get(x) > PARAM_SETTING_OUTSIDE) return;
  double stored = param_object_parameter_do_lval_set(x, v);
  t_atom a;
  // The owner gets the real value narrowed to single precision, while lval keeps the stored linear
  // double.
  atom_setfloat(&a, (float)param_object_linear2real(x, stored));
  // The state is per thread and cannot hold off other threads; the record's lock lets one at a
  // time deliver to the owner.
  critical_enter(x->lock);
  t_qor_int before = setting_get(x);
  setting_set(x, PARAM_SETTING_WRITING);
  object_valueof_set(x->owner, x->value_attr, 1, &a);
  // object_valueof_set leaves the state idle. Restoring the earlier one keeps an enclosing outside
  // set marked until it has finished.
  setting_set(x, before);
  critical_exit(x->lock);
}

// Modes 0 and 1 set from the normalized or the real value, 2 reads both, and 3 and 4 are 0 and 1
// without calling the owner's setter. Both pointers may be null and also carry results back.
t_qor_err object_parameter_value_set(t_object *owner, t_qor_int mode, double *normalized, double *real,
                                     t_qor_int immediate) {
  t_param_object *x = record_of(owner);
  if (!x) return QOR_ERR_NONE;
  double dn = 0, dr = 0;
  if (!normalized) normalized = &dn;
  if (!real) real = &dr;
  x->immediate = immediate ? 1 : 0;
  x->bypass = mode == 3 || mode == 4;
  t_qor_err err = QOR_ERR_NONE;
  t_qor_int state = setting_get(x);
  double lo, hi;
  param_object_range(x, &lo, &hi);
  auto write = [&](double r) {
    // The result is read back after the write, because clipping, stepping, modulation or the owner
    // itself may have changed it. Normalized then comes from lval and real from the owner.
    param_object_set_automation_value(x, param_object_real2linear(x, r));
    *real = owner_value(x);
    *normalized = hi == lo ? 0 : (x->lval - lo) / (hi - lo);
  };
  if (x->type <= PARAM_TYPE_ENUM) {
    if (mode == 0 || mode == 3) {
      double r = param_object_distance2real(x, *normalized);
      // While the owner is being set on this thread, the call just converts: 0.5 over 0..200 with
      // exponent 1 answers 100 and nothing is written.
      if (state == PARAM_SETTING_OWNER) *real = r;
      else write(r);
    } else if (mode == 1 || mode == 4) {
      if (state == PARAM_SETTING_OWNER) *normalized = param_object_real2distance(x, *real);
      else write(*real);
    } else if (mode == 2) {
      *normalized = hi == lo ? 0 : (x->lval - lo) / (hi - lo);
      *real = owner_value(x);
    }
  } else if (mode == 0 || mode == 3) {
    err = QOR_ERR_GENERIC;
  } else if (mode == 1 || mode == 4) {
    // Types past PARAM_TYPE_ENUM have no normalized position, so a real value goes straight
    // through the attribute and 0 is reported.
    if (state != PARAM_SETTING_OWNER) {
      t_atom a;
      atom_setfloat(&a, *real);
      object_attr_setvalueof(owner, sym("valueof"), 1, &a);
    }
    *normalized = 0;
  } else if (mode == 2) {
    *real = owner_value(x);
    *normalized = 0;
  }
  // Both flags apply to this one call; left set, bypass would keep later values from reaching the
  // owner.
  x->immediate = 0;
  x->bypass = 0;
  return err;
}

namespace {

t_qor_err setvalueof(t_object *owner, t_qor_int ac, t_atom *av, t_qor_int immediate, bool bypass) {
  t_param_object *x = record_of(owner);
  if (!x) return QOR_ERR_NONE;
  x->immediate = immediate ? 1 : 0;
  if (bypass) x->bypass = 1;
  t_qor_err err = QOR_ERR_NONE;
  // A numeric type takes the first atom and ignores the rest. An empty list falls to the attribute
  // path, where object_valueof_set drops it.
  if (x->type <= PARAM_TYPE_ENUM && ac > 0 && av) {
    double n = 0, r = atom_getfloat(av);
    err = object_parameter_value_set(owner, bypass ? 4 : 1, &n, &r, immediate);
  } else {
    err = object_attr_setvalueof(owner, sym("valueof"), ac, av);
  }
  if (bypass) x->bypass = 0;
  x->immediate = 0;
  return err;
}

t_qor_err changed(t_object *owner, t_qor_int immediate, bool bypass) {
  t_param_object *x = record_of(owner);
  if (!x) return QOR_ERR_NONE;
  // A File parameter is not read and set again; listeners are just told that the attribute
  // changed.
  if (x->type == PARAM_TYPE_FILE) {
    x->immediate = immediate ? 1 : 0;
    notify_attr((t_object *)x, x->value_attr);
    x->immediate = 0;
    return QOR_ERR_NONE;
  }
  // Starting from null asks the getter for a block, which is freed at the end. Setting the value
  // just read sends the owner's present value through the normal path, so the record catches up
  // with it.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(owner, sym("valueof"), &ac, &av);
  t_qor_err err = QOR_ERR_NONE;
  if (ac > 0 && av) err = setvalueof(owner, ac, av, immediate, bypass);
  if (av) sysmem_freeptr(av);
  return err;
}

}  // namespace

t_qor_err object_parameter_value_setvalueof(t_object *owner, t_qor_int ac, t_atom *av, t_qor_int immediate) {
  return setvalueof(owner, ac, av, immediate, false);
}

// The value reaches the record, but the bypass flag keeps the owner's own setter from being
// called.
t_qor_err object_parameter_value_setvalueof_nonotify(t_object *owner, t_qor_int ac, t_atom *av,
                                                     t_qor_int immediate) {
  return setvalueof(owner, ac, av, immediate, true);
}

t_qor_err object_parameter_value_changed(t_object *owner, t_qor_int immediate) {
  return changed(owner, immediate, false);
}

t_qor_err object_parameter_value_changed_nonotify(t_object *owner, t_qor_int immediate) {
  return changed(owner, immediate, true);
}

namespace {

// The sub-attribute an inspector entry stands for: the entry name without "_".
const char *entry_subname(t_object *entry) {
  // Matches the eleven characters of "_parameter_" and answers a pointer into the symbol's name,
  // so it must not be freed. "_parameter_steps" gives "parameter_steps"; other names give null.
  t_symbol *name = attr_getname(entry);
  return name && !strncmp(name->s_name, "_parameter_", 11) ? name->s_name + 1 : nullptr;
}

t_qor_err dummy_attr_get(t_object *owner, t_object *entry, t_qor_int *ac, t_atom **av) {
  t_object *va = object_attr_get(owner, sym("valueof"));
  const char *sub = entry_subname(entry);
  if (!va || !sub) return QOR_ERR_GENERIC;
  // The entry holds no value of its own; the read goes to the sub-attribute, which in turn
  // forwards to the record.
  return object_attr_getvalueof(va, gensym(sub), ac, av);
}

t_qor_err dummy_attr_set(t_object *owner, t_object *entry, t_qor_int ac, t_atom *av) {
  t_object *va = object_attr_get(owner, sym("valueof"));
  const char *sub = entry_subname(entry);
  if (!va || !sub) return QOR_ERR_GENERIC;
  // An edit through the inspector marks an indexed record as dirty before the value is forwarded;
  // a negative index means there is none.
  if (t_param_object *x = object_parameter_getrecord(owner))
    if (x->index >= 0) x->dirty = 1;
  return object_attr_setvalueof(va, gensym(sub), ac, av);
}

// Rows that are hidden or neither saved nor listed get no entry, so parameter_range stands in for
// Min and Max. Blob and File follow their own columns: the short name appears for Blob but not for
// File.
bool shown_for(const SubAttr &s, t_param_object *x) {
  if (!((s.save && !s.invisible) || inspector_only(s.name))) return false;
  if (x->type == PARAM_TYPE_BLOB) return s.blob;
  if (x->type == PARAM_TYPE_FILE) return s.file;
  return true;
}

}  // namespace

void object_parameter_add_dummy_attrs(t_object *owner) {
  t_object *va = owner ? object_attr_get(owner, sym("valueof")) : nullptr;
  t_param_object *x = object_parameter_getrecord(owner);
  if (!va || !x) return;
  t_symbol *category = gensym_tr("Parameter");
  for (const SubAttr &s : k_subattrs) {
    if (!shown_for(s, x) || !object_attr_get(va, sym(s.name))) continue;
    std::string entry = std::string("_") + s.name;
    // Entries already present are left alone, so the function can run again without doubling them.
    // It does not take away entries that no longer suit the type;
    // object_parameter_remove_dummy_attrs does that.
    if (object_attr_get(owner, sym(entry.c_str()))) continue;
    // The entry is typed "atom" whatever the setting's real type, since it passes the atoms on
    // unchanged.
    t_object *a = attribute_new(entry.c_str(), sym("atom"), 0, as_method(dummy_attr_get), as_method(dummy_attr_set));
    if (!a || object_addattr(owner, a)) continue;
    const char *n = entry.c_str();
    if (s.order) object_attr_addattr_format(owner, n, "order", sym("long"), 0, "l", (t_qor_int)s.order);
    if (s.label) object_attr_addattr_format(owner, n, "label", sym("symbol"), 0, "s", gensym_tr(s.label));
    object_attr_addattr_format(owner, n, "category", sym("symbol"), 0, "s", category);
    object_attr_addattr_parse(owner, n, "hidefromquickref", sym("long"), 0, "1");
    object_attr_addattr_parse(owner, n, "nofreeze", sym("long"), 0, "1");
    object_attr_addattr_parse(owner, n, "dragdisabled", sym("long"), 0, "1");
  }
}

void object_parameter_remove_dummy_attrs(t_object *owner) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  // The names are collected before the first deletion, so the loop walks this list and not the
  // attributes it is removing.
  if (object_attr_getnames(owner, &n, &names) || !names) return;
  for (t_qor_int i = 0; i < n; i++)
    if (!strncmp(names[i]->s_name, "_parameter_", 11)) object_deleteattr(owner, names[i]);
  // The list was allocated for this call, so it is released here.
  sysmem_freeptr(names);
}
