// The attributes of the parameter record and the rules of their setters.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/obex.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sysmem.h"
#include "parameter/param_object.h"
#include "parameter/param_object_private.h"
#include "parameter/param_value.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"

using qor_method::as_method;

namespace param_private {

// Joins the atoms into one text and interns it, so a name of several words becomes a single
// symbol. No atoms, a failed conversion or no text all give the empty symbol, never null, which
// lets callers test s_name[0] straight away. The text buffer is allocated by atom_gettext and has
// to be freed here once gensym has taken the name.
t_symbol *join_atoms(t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) return gensym("");
  char *text = nullptr;
  t_qor_int size = 0;
  if (atom_gettext(ac, av, &size, &text, ATOMTEXT_SYM_RAW) || !text) return gensym("");
  t_symbol *s = gensym(text);
  sysmem_freeptr(text);
  return s;
}

// Goes through the attribute by name instead of writing the field, so the setter registered in
// add_attributes runs with its clamping and side effects. A setter must therefore not set its own
// attribute this way, or it would call itself.
void set_long(t_param_object *x, const char *name, t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  object_attr_setvalueof(x, gensym(name), 1, &a);
}

void set_float(t_param_object *x, const char *name, double v) {
  t_atom a;
  atom_setfloat(&a, v);
  object_attr_setvalueof(x, gensym(name), 1, &a);
}

// Greys out an entry in two places: the sub-attribute of the owner's value attribute, and the
// owner's own attribute of the same name with a leading underscore, so "parameter_units" also
// reaches "_parameter_units". Does nothing without an owner; without a value attribute only the
// second place is updated.
void set_entry_disabled(t_param_object *x, const char *name, bool disabled) {
  static t_symbol *const ps_valueof = gensym("valueof"), *const ps_disabled = gensym("disabled");
  if (!x->owner) return;
  if (x->value_attr) {
    t_symbol *sub = gensym(name);
    // The "disabled" attribute may not exist yet on the sub-attribute. It is set when found and
    // otherwise added with the wanted state as its first value.
    if (object_attr_attr_get(x->value_attr, sub, ps_disabled)) {
      t_atom a;
      atom_setlong(&a, disabled ? 1 : 0);
      object_attr_attr_setvalueof(x->value_attr, sub, ps_disabled, 1, &a);
    } else {
      object_attr_addattr_parse(x->value_attr, name, "disabled", gensym("long"), 0, disabled ? "1" : "0");
    }
  }
  char entry[256];
  snprintf(entry, sizeof entry, "_%s", name);
  if (object_attr_get(x->owner, gensym(entry))) object_attr_setdisabled(x->owner, gensym(entry), disabled ? 1 : 0);
  (void)ps_valueof;
}

// Sends the current visibility through invisible_set again, so a changed type can correct it: a
// record with visibility 0 that has just become Blob ends up with 1.
void refresh_invisible(t_param_object *x) { set_long(x, "parameter_invisible", x->invisible); }

}  // namespace param_private

using namespace param_private;

namespace {

// Guards the range setters against symbols and objects, which have no numeric reading to store.
bool is_number(const t_atom *a) { return atom_gettype(a) == A_INT || atom_gettype(a) == A_FLOAT; }
// An enumeration is neither numeric nor stored, so callers that care about it test PARAM_TYPE_ENUM
// on its own.
bool numeric_type(const t_param_object *x) { return x->type == PARAM_TYPE_FLOAT || x->type == PARAM_TYPE_INT; }
bool stored_type(const t_param_object *x) { return x->type == PARAM_TYPE_BLOB || x->type == PARAM_TYPE_FILE; }

t_qor_err one_atom(t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  return atom_alloc(ac, av, &alloc) ? QOR_ERR_OUT_OF_MEM : QOR_ERR_NONE;
}

t_qor_err n_atoms(t_qor_int n, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  // An empty result counts as success with a count of 0, and the caller's atom pointer is left as
  // it was.
  if (n <= 0) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  if (atom_alloc_array(n, ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
  *ac = n;
  return QOR_ERR_NONE;
}

// The value attribute's sub-attribute read or written in its place.
t_qor_err forward_get(t_param_object *x, const char *name, t_qor_int *ac, t_atom **av) {
  // Without an owner or value attribute there is nothing to ask. The answer is an empty list and
  // no error, so callers have to look at the count before they read an atom.
  if (!x->owner || !x->value_attr) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  return object_attr_getvalueof(x->value_attr, gensym(name), ac, av);
}

t_qor_err forward_set(t_param_object *x, const char *name, t_qor_int ac, t_atom *av) {
  if (!x->owner || !x->value_attr) return QOR_ERR_NONE;
  return object_attr_setvalueof(x->value_attr, gensym(name), ac, av);
}

// Ranges and lval follow the type (step 2 of setting the type).
void refresh_linear_range(t_param_object *x) {
  // Numeric types take their real range over unchanged. An enumeration is addressed by position,
  // so four items give a linear range of 0 to 3. Blob and File have no linear range and return
  // before the value is touched.
  if (numeric_type(x)) {
    set_float(x, "parameter_lmin", x->mmin);
    set_float(x, "parameter_lmax", x->mmax);
  } else if (x->type == PARAM_TYPE_ENUM) {
    set_float(x, "parameter_lmin", 0);
    set_float(x, "parameter_lmax", x->enum_count - 1);
  } else {
    return;
  }
  // The value is applied again after both ends are in place, since it was last set under the old
  // range.
  param_object_parameter_setlval(x, x->lval);
}

// The text holds one flag per choice of the menu: "1 0 0 0 1" leaves only the first and last of
// five choices selectable. The value attribute's entry is changed only if it already has the flag
// list, while the owner's underscore entry is also announced with "attr_modified".
void set_enumenabled(t_param_object *x, const char *name, const char *text) {
  static t_symbol *const ps_enumenabled = gensym("enumenabled"), *const ps_attr_modified = gensym("attr_modified");
  if (!x->value_attr) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atom_setparse(&ac, &av, text);
  t_symbol *sub = gensym(name);
  if (object_attr_attr_get(x->value_attr, sub, ps_enumenabled))
    object_attr_attr_setvalueof(x->value_attr, sub, ps_enumenabled, ac, av);
  char entry[256];
  snprintf(entry, sizeof entry, "_%s", name);
  if (t_object *e = object_attr_get(x->owner, gensym(entry))) {
    object_attr_attr_setvalueof(x->owner, gensym(entry), ps_enumenabled, ac, av);
    object_notify(x->owner, ps_attr_modified, e);
  }
  // atom_setparse allocated the atoms, and they belong to this function.
  if (av) sysmem_freeptr(av);
}

// Brings the enabled state of the inspector entries in line with type, unit style and modulation
// mode. It only reads those fields, so they must hold their new values before the call, as
// type_set ensures.
void refresh_inspector(t_param_object *x) {
  if (!x->owner) return;
  bool stored = stored_type(x), is_enum = x->type == PARAM_TYPE_ENUM;
  for (const char *n : {"parameter_range", "parameter_exponent", "parameter_steps", "parameter_speedlim",
                        "parameter_defer", "parameter_info"})
    set_entry_disabled(x, n, stored);
  set_entry_disabled(x, "parameter_unitstyle", is_enum || stored);
  // Unit text can be edited only for a Float or Int record whose unit style is PARAM_UNIT_CUSTOM.
  set_entry_disabled(x, "parameter_units", x->unitstyle != PARAM_UNIT_CUSTOM || !numeric_type(x));
  set_entry_disabled(x, "parameter_modmode", is_enum || stored);
  set_entry_disabled(x, "parameter_modrange", !numeric_type(x) || x->modmode != PARAM_MOD_ABSOLUTE);
  if (!x->value_attr) return;
  // Indexed by parameter type, so type has to stay within 0..4, which type_set sees to by
  // clamping. Float may use all five modulation modes, Int only none and absolute, Enum only none,
  // Blob and File not even that. modmode_set applies the same limits to the value and has to
  // change along with this table.
  static const char *const modes[5] = {"1 1 1 1 1", "1 0 0 0 1", "1 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0"};
  set_enumenabled(x, "parameter_modmode", modes[x->type]);
  // Blob and File cannot be automated, so visibility 0 is closed to them, matching invisible_set.
  set_enumenabled(x, "parameter_invisible", stored ? "0 1 1" : "1 1 1");
}

// ---- setters and getters ---------------------------------------------------

t_qor_err order_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av && atom_gettype(av) == A_INT) x->order = (int32_t)atom_getlong(av);
  return QOR_ERR_NONE;
}

// An empty name keeps the old one, yet the record is still marked uninitialized and queued for
// loading.
t_qor_err longname_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  t_symbol *s = join_atoms(ac, av);
  if (s->s_name[0]) {
    x->longname = s;
    t_object *box = nullptr;
    // With linknames on, the owner's box takes the long name as its scripting name. The naming
    // flag is up only during that call, so code that runs inside it can tell that the change
    // started here.
    if (x->linknames && x->owner && !object_obex_lookup(x->owner, gensym("#B"), &box) && box) {
      x->naming = 1;
      jbox_set_varname(box, s);
      x->naming = 0;
    }
  }
  // Until initialized is set again, lval_set ignores values and initial_set also passes its atoms
  // on as the stored value. The flag is cleared before the queue element is set, so the load step
  // finds it down.
  x->initialized = 0;
  if (x->load_qelem) qelem_set(x->load_qelem);
  return QOR_ERR_NONE;
}

t_qor_err scriptname_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  return forward_get(x, "parameter_scriptname", ac, av);
}

t_qor_err scriptname_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  return forward_set(x, "parameter_scriptname", ac, av);
}

t_qor_err shortname_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  t_symbol *s = join_atoms(ac, av);
  if (s->s_name[0]) x->shortname = s;
  return QOR_ERR_NONE;
}

// Clamps to the known types, so -2 becomes Float and 9 becomes File. The type is stored first
// because the three refresh steps below read it. enum_set also comes through here with an
// unchanged type, just to run those steps.
t_qor_err type_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_NONE;
  t_qor_int v = atom_getlong(av);
  x->type = v <= 0 ? PARAM_TYPE_FLOAT : (int32_t)std::min<t_qor_int>(v, PARAM_TYPE_FILE);
  refresh_linear_range(x);
  refresh_invisible(x);
  refresh_inspector(x);
  return QOR_ERR_NONE;
}

t_qor_err mmin_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (one_atom(ac, av)) return QOR_ERR_OUT_OF_MEM;
  // For an enumeration the ends are worked out from the item count, and the stored mmin and mmax
  // are left alone.
  if (x->type == PARAM_TYPE_ENUM) atom_setlong(*av, 0);
  else atom_setfloat(*av, x->mmin);
  return QOR_ERR_NONE;
}

t_qor_err mmax_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (one_atom(ac, av)) return QOR_ERR_OUT_OF_MEM;
  if (x->type == PARAM_TYPE_ENUM) atom_setlong(*av, x->enum_count - 1);
  else atom_setfloat(*av, x->mmax);
  return QOR_ERR_NONE;
}

// Sets one range end: the lower end when lower is set.
void set_range_end(t_param_object *x, double v, bool lower) {
  // An Int range spans at most 255, and the end being set gives way to the other one. With mmax at
  // 300, a lower end of 10 becomes max(10, 45), which is 45.
  if (x->type == PARAM_TYPE_INT) v = lower ? std::max(v, x->mmax - 255) : std::min(v, x->mmin + 255);
  // The automation value is only pushed inward by the end that moved: raising the minimum can lift
  // it, lowering the maximum can drop it.
  if (lower) {
    x->mmin = v;
    x->automation_value = std::max(x->automation_value, v);
  } else {
    x->mmax = v;
    x->automation_value = std::min(x->automation_value, v);
  }
  set_float(x, lower ? "parameter_lmin" : "parameter_lmax", v);
  // The current value is applied again only if clipping and stepping would now change it, which
  // spares the owner a write when the value still fits.
  double fixed = param_object_clip_and_step(x, x->lval);
  if (fixed != x->lval) param_object_parameter_setlval(x, x->lval);
}

t_qor_err mmin_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av && is_number(av)) set_range_end(x, atom_getfloat(av), true);
  return QOR_ERR_NONE;
}

t_qor_err mmax_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av && is_number(av)) set_range_end(x, atom_getfloat(av), false);
  return QOR_ERR_NONE;
}

// The real value lives in the owner, so reads and writes go to its "valueof" attribute. A record
// without an owner answers with no atoms.
t_qor_err mval_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (!x->owner) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  return object_attr_getvalueof(x->owner, gensym("valueof"), ac, av);
}

t_qor_err mval_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (x->owner && ac > 0 && av) object_attr_setvalueof(x->owner, gensym("valueof"), ac, av);
  return QOR_ERR_NONE;
}

t_qor_err enum_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (x->enum_count <= 0 || !x->enum_items) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  if (n_atoms(x->enum_count, ac, av)) return QOR_ERR_OUT_OF_MEM;
  // The caller gets its own copy of the atoms, so changing the result does not alter the record's
  // list.
  memcpy(*av, x->enum_items, sizeof(t_atom) * (size_t)x->enum_count);
  return QOR_ERR_NONE;
}

// Replaces the whole list; an empty input just clears it. Each item is turned into a symbol, so
// the integer 3 is kept as "3". The count is raised only after the allocation succeeded, so
// enum_count never exceeds the items there are.
t_qor_err enum_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (x->enum_items) sysmem_freeptr(x->enum_items);
  x->enum_items = nullptr;
  x->enum_count = 0;
  if (ac > 0 && av) {
    x->enum_items = (t_atom *)sysmem_newptrclear(sizeof(t_atom) * (size_t)ac);
    if (x->enum_items) {
      for (t_qor_int i = 0; i < ac; i++) atom_setsym(x->enum_items + i, join_atoms(1, av + i));
      x->enum_count = (int32_t)ac;
    }
  }
  // Setting the type to itself runs type_set, which derives the linear range from the new count:
  // five items give 0 to 4.
  set_long(x, "parameter_type", x->type);
  return QOR_ERR_NONE;
}

// What a range is depends on the type: the item list for Enum, two integers for Int, two floats
// for Float, and nothing for Blob and File.
t_qor_err range_get(t_param_object *x, t_object *o, t_qor_int *ac, t_atom **av) {
  if (x->type == PARAM_TYPE_ENUM) return enum_get(x, o, ac, av);
  if (!numeric_type(x)) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  if (n_atoms(2, ac, av)) return QOR_ERR_OUT_OF_MEM;
  if (x->type == PARAM_TYPE_INT) {
    atom_setlong(*av, (t_qor_int)x->mmin);
    atom_setlong(*av + 1, (t_qor_int)x->mmax);
  } else {
    atom_setfloat(*av, x->mmin);
    atom_setfloat(*av + 1, x->mmax);
  }
  return QOR_ERR_NONE;
}

t_qor_err range_set(t_param_object *x, t_object *o, t_qor_int ac, t_atom *av) {
  // This applies to enumerations too, so a list of a single item is ignored here, while
  // "parameter_enum" accepts it.
  if (ac < 2 || !av) return QOR_ERR_NONE;
  if (x->type == PARAM_TYPE_ENUM) return enum_set(x, o, ac, av);
  if (!numeric_type(x) || !is_number(av) || !is_number(av + 1)) return QOR_ERR_NONE;
  if (x->type == PARAM_TYPE_FLOAT) {
    double a = atom_getfloat(av), b = atom_getfloat(av + 1);
    // The ends may arrive in either order. Going through the two attributes runs set_range_end,
    // which also updates the linear range and the value.
    set_float(x, "parameter_mmin", std::min(a, b));
    set_float(x, "parameter_mmax", std::max(a, b));
    return QOR_ERR_NONE;
  }
  t_qor_int a = atom_getlong(av), b = atom_getlong(av + 1);
  // The lower end wins when the span is too wide: 300 and 10 sort to 10 and 300, then the upper
  // end is cut to 265.
  t_qor_int lo = std::min(a, b), hi = std::min(std::max(a, b), lo + 255);
  // Both fields are written before the setters run, because set_range_end limits each end against
  // the other one. Moving from 500..600 to 0..100 without this would check 0 against the old
  // maximum and give a minimum of 345.
  x->mmin = (double)lo;
  x->mmax = (double)hi;
  set_long(x, "parameter_mmin", lo);
  set_long(x, "parameter_mmax", hi);
  return QOR_ERR_NONE;
}

t_qor_err lval_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (!x->owner || !x->value_attr) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  if (one_atom(ac, av)) return QOR_ERR_OUT_OF_MEM;
  atom_setfloat(*av, x->lval);
  return QOR_ERR_NONE;
}

// Dropped until the record is initialized. The setter does not store lval itself but has the value
// written to the owner as a real value.
t_qor_err lval_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av && x->owner && x->initialized) param_object_parameter_lval_setter(x, atom_getfloat(av));
  return QOR_ERR_NONE;
}

// Reports the mode as the current type permits it, without changing the field. A Float record in
// mode 3 reads 0 after a switch to Int and 3 again after switching back, since type_set leaves
// modmode alone.
t_qor_err modmode_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (one_atom(ac, av)) return QOR_ERR_OUT_OF_MEM;
  t_qor_int m = 0;
  if (x->type == PARAM_TYPE_FLOAT) m = x->modmode;
  else if (x->type == PARAM_TYPE_INT && (x->modmode == PARAM_MOD_NONE || x->modmode == PARAM_MOD_ABSOLUTE))
    m = x->modmode;
  atom_setlong(*av, m);
  return QOR_ERR_NONE;
}

// Clamps first, then falls back to none for modes the type does not support: 7 becomes absolute on
// Float or Int, and 2 becomes none on Int. Unlike the getter, this does overwrite the stored mode.
t_qor_err modmode_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_NONE;
  t_qor_int v = std::clamp<t_qor_int>(atom_getlong(av), 0, 4);
  if (x->type == PARAM_TYPE_INT && v != PARAM_MOD_NONE && v != PARAM_MOD_ABSOLUTE) v = PARAM_MOD_NONE;
  if (x->type > PARAM_TYPE_INT) v = PARAM_MOD_NONE;
  x->modmode = (int32_t)v;
  set_entry_disabled(x, "parameter_modrange", v != PARAM_MOD_ABSOLUTE);
  // Setting a mode restarts modulation, even if the mode is the same as before: the value begins
  // at 1.0 for unipolar and 0.0 otherwise, with no rate.
  x->modulation_value = v == PARAM_MOD_UNIPOLAR ? 1.0 : 0.0;
  x->modulation_rate = 0;
  return QOR_ERR_NONE;
}

t_qor_err modmin_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av && is_number(av)) x->modmin = atom_getfloat(av);
  return QOR_ERR_NONE;
}

t_qor_err modmax_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && av && is_number(av)) x->modmax = atom_getfloat(av);
  return QOR_ERR_NONE;
}

t_qor_err modrange_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (n_atoms(2, ac, av)) return QOR_ERR_OUT_OF_MEM;
  atom_setfloat(*av, x->modmin);
  atom_setfloat(*av + 1, x->modmax);
  return QOR_ERR_NONE;
}

t_qor_err modrange_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 2 || !av || atom_gettype(av) == A_SYM || atom_gettype(av + 1) == A_SYM) return QOR_ERR_NONE;
  double a = atom_getfloat(av), b = atom_getfloat(av + 1);
  // Sorted like the value range, so 5 and -5 are stored as -5 and 5.
  set_float(x, "parameter_modmin", std::min(a, b));
  set_float(x, "parameter_modmax", std::max(a, b));
  return QOR_ERR_NONE;
}

t_qor_err initial_enable_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_NONE;
  x->initial_enable = atom_getlong(av) ? 1 : 0;
  // Once the record is running, each non-zero set calls this, even when the flag was already on.
  // Before initialization only the flag changes, so restoring a saved record does not reach this
  // call.
  if (x->initialized && x->initial_enable && x->owner) object_parameter_current_to_initial(x->owner);
  return QOR_ERR_NONE;
}

t_qor_err initial_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_qor_int n = x->initial_value ? atomarray_getsize(x->initial_value) : 0;
  if (n <= 0) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  if (n_atoms(n, ac, av)) return QOR_ERR_GENERIC;
  t_qor_int have = 0;
  t_atom *src = nullptr;
  atomarray_getatoms(x->initial_value, &have, &src);
  // The atoms are copied as they are. A dictionary atom in the result still refers to the object
  // held by initial_value, so the caller must not free it.
  memcpy(*av, src, sizeof(t_atom) * (size_t)std::min(have, n));
  return QOR_ERR_NONE;
}

// Takes either an atom array object, which is cloned whole, or plain atoms. The array path only
// replaces the initial value and never touches the stored one, even before initialization.
t_qor_err initial_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) return QOR_ERR_NONE;
  if (atom_gettype(av) == A_OBJ && atomisatomarray(av)) {
    t_atomarray *copy = atomarray_clone((t_atomarray *)atom_getobj(av));
    if (copy) {
      if (x->initial_value) object_free(x->initial_value);
      x->initial_value = copy;
    }
    return QOR_ERR_NONE;
  }
  // Float, Int and Enum hold a single value, so 64 10 20 keeps just 64. Blob and File keep the
  // full list.
  t_qor_int n = numeric_type(x) || x->type == PARAM_TYPE_ENUM ? 1 : ac;
  t_atom *kept = (t_atom *)sysmem_newptr(sizeof(t_atom) * (size_t)n);
  if (!kept) return QOR_ERR_NONE;
  memcpy(kept, av, sizeof(t_atom) * (size_t)n);
  // The record needs a dictionary of its own, because the sender may change or free the one passed
  // in.
  if (atomisdictionary(kept)) atom_setobj(kept, (t_object *)dictionary_clone((t_dictionary *)atom_getobj(kept)));
  t_atomarray *a = atomarray_new(n, kept);
  sysmem_freeptr(kept);
  if (!a) return QOR_ERR_NONE;
  // Makes the array free the objects it contains, so the cloned dictionary goes away with the
  // initial value.
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  // The old initial value is released only once its replacement exists, so a failed allocation
  // leaves it in force.
  if (x->initial_value) object_free(x->initial_value);
  x->initial_value = a;
  // Before the first load the initial value also serves as the stored value. Later on, a new
  // initial value leaves the current one undisturbed.
  if (!x->initialized) {
    t_qor_int have = 0;
    t_atom *src = nullptr;
    atomarray_getatoms(a, &have, &src);
    param_object_parameter_setblobval(x, have, src);
  }
  return QOR_ERR_NONE;
}

t_qor_err initial_editable_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  return forward_get(x, "parameter_initial_editable", ac, av);
}

t_qor_err initial_editable_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  return forward_set(x, "parameter_initial_editable", ac, av);
}

// Clamps to styles 0..10, then updates the units entry by the same condition that
// refresh_inspector uses.
t_qor_err unitstyle_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || !x->owner) return QOR_ERR_NONE;
  x->unitstyle = (int32_t)std::clamp<t_qor_int>(atom_getlong(av), 0, PARAM_UNIT_NATIVE);
  set_entry_disabled(x, "parameter_units", !(x->unitstyle == PARAM_UNIT_CUSTOM && numeric_type(x)));
  return QOR_ERR_NONE;
}

t_qor_err steps_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || !x->owner || !x->value_attr) return QOR_ERR_NONE;
  x->steps = (int32_t)std::max<t_qor_int>(atom_getlong(av), 0);
  // A new step count can move the positions a value may take, so the current value is applied
  // again. Negative counts have become 0 by now.
  param_object_parameter_setlval(x, x->lval);
  return QOR_ERR_NONE;
}

t_qor_err units_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  x->units = join_atoms(ac, av);
  return QOR_ERR_NONE;
}

t_qor_err invisible_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (one_atom(ac, av)) return QOR_ERR_OUT_OF_MEM;
  t_qor_int v = x->invisible;
  // Applies the rule of invisible_set on reading as well, so a Blob or File record whose field
  // holds 0 still reports 1.
  if (stored_type(x)) v = v <= 1 ? 1 : 2;
  atom_setlong(*av, v);
  return QOR_ERR_NONE;
}

t_qor_err invisible_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_NONE;
  t_qor_int v = std::clamp<t_qor_int>(atom_getlong(av), 0, 2);
  if (stored_type(x) && v == 0) v = 1;
  x->invisible = (char)v;
  return QOR_ERR_NONE;
}

// The value attribute has the final say while there is one; the record's own field is the fallback
// for a record that is detached or not yet set up.
t_qor_err type_enable_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (x->owner && x->value_attr) return forward_get(x, "parameter_type_enable", ac, av);
  if (one_atom(ac, av)) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, x->type_enable);
  return QOR_ERR_NONE;
}

t_qor_err type_enable_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  // Empty input switches this off, whereas most setters here ignore it. The field is kept up to
  // date even when the value is forwarded, so the getter's fallback stays current.
  x->type_enable = (char)(ac >= 1 && av ? atom_getlong(av) : 0);
  if (x->owner) forward_set(x, "parameter_type_enable", ac, av);
  return QOR_ERR_NONE;
}

// Asks the host device on each read and ignores the learning_mode field. The device's method also
// fills in a colour, which needs a buffer here but is not used. Without an owner or device the
// mode is 0.
t_qor_err learning_mode_get(t_param_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  static t_symbol *const ps_device = gensym("##plugdevice##"), *const ps_getlearningcolor = gensym("getlearningcolor");
  if (one_atom(ac, av)) return QOR_ERR_OUT_OF_MEM;
  t_qor_int mode = 0;
  t_object *device = nullptr;
  if (x->owner && !object_obex_lookup(x->owner, ps_device, &device) && device) {
    double rgba[4] = {0, 0, 0, 0};
    object_method(device, ps_getlearningcolor, rgba, &mode);
  }
  atom_setlong(*av, mode);
  return QOR_ERR_NONE;
}

t_qor_err fileref_path_set(t_param_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) return QOR_ERR_NONE;
  x->fileref_path = atom_getsym(av);
  // The hub is told under the record's long name. If the patcher has no hub, the path is just
  // stored.
  if (t_object *hub = parameter_get_hub_for_patcher(param_object_toplevelpatcher(x), 0))
    param_hub_fileref_changed(hub, x->longname, x->fileref_path);
  return QOR_ERR_NONE;
}

// For attributes backed by a field of the record. A null getter or setter leaves that direction to
// plain access at the offset, so the type name has to agree with the field's C type.
void add(t_class *c, const char *name, const char *type, t_qor_int flags, method get, method set, size_t offset) {
  class_addattr(c, attr_offset_new(name, gensym(type), flags, get, set, (t_qor_int)offset));
}

// For attributes with no single field behind them, such as ranges, lists and forwarded entries.
// Both accessors have to be given.
void add_own(t_class *c, const char *name, const char *type, t_qor_int flags, method get, method set) {
  class_addattr(c, attribute_new(name, gensym(type), flags, get, set));
}

}  // namespace

#define F(field) offsetof(t_param_object, field)
#define M(fn) as_method(fn)

namespace param_private {

// The names are also used as plain strings by the setters and refresh helpers above, so renaming
// an attribute means changing those strings as well.
void add_attributes(t_class *c) {
  add(c, "parameter_order", "long", 0, nullptr, M(order_set), F(order));
  add(c, "parameter_index", "long", QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET, nullptr, nullptr, F(index));
  add(c, "parameter_linknames", "char", 0, nullptr, nullptr, F(linknames));
  add(c, "parameter_longname", "symbol", 0, nullptr, M(longname_set), F(longname));
  add_own(c, "parameter_scriptname", "symbol", 0, M(scriptname_get), M(scriptname_set));
  add(c, "parameter_shortname", "symbol", 0, nullptr, M(shortname_set), F(shortname));
  add(c, "parameter_type", "long", 0, nullptr, M(type_set), F(type));
  add(c, "parameter_mmin", "float64", 0, M(mmin_get), M(mmin_set), F(mmin));
  add(c, "parameter_mmax", "float64", 0, M(mmax_get), M(mmax_set), F(mmax));
  add_own(c, "parameter_mval", "atom", 0, M(mval_get), M(mval_set));
  add_own(c, "parameter_enum", "atom", 0, M(enum_get), M(enum_set));
  add_own(c, "parameter_range", "atom", 0, M(range_get), M(range_set));
  // The linear ends have no setters, so refresh_linear_range and set_range_end can write them
  // without setting off another round of range updates.
  add(c, "parameter_lmin", "float64", 0, nullptr, nullptr, F(lmin));
  add(c, "parameter_lmax", "float64", 0, nullptr, nullptr, F(lmax));
  add(c, "parameter_lval", "float64", 0, M(lval_get), M(lval_set), F(lval));
  add(c, "parameter_modmode", "long", 0, M(modmode_get), M(modmode_set), F(modmode));
  add(c, "parameter_modmin", "float64", 0, nullptr, M(modmin_set), F(modmin));
  add(c, "parameter_modmax", "float64", 0, nullptr, M(modmax_set), F(modmax));
  add_own(c, "parameter_modrange", "atom", 0, M(modrange_get), M(modrange_set));
  add(c, "parameter_initial_enable", "char", 0, nullptr, M(initial_enable_set), F(initial_enable));
  add_own(c, "parameter_initial", "atom", 0, M(initial_get), M(initial_set));
  add_own(c, "parameter_initial_editable", "char", 0, M(initial_editable_get), M(initial_editable_set));
  add(c, "parameter_unitstyle", "long", 0, nullptr, M(unitstyle_set), F(unitstyle));
  // Without a setter, a new exponent takes effect without the current value being applied again,
  // unlike a new step count.
  add(c, "parameter_exponent", "float64", 0, nullptr, nullptr, F(exponent));
  add(c, "parameter_steps", "long", 0, nullptr, M(steps_set), F(steps));
  add(c, "parameter_speedlim", "float64", 0, nullptr, nullptr, F(speedlim));
  add(c, "parameter_defer", "char", 0, nullptr, nullptr, F(deferred_output));
  add(c, "parameter_units", "symbol", 0, nullptr, M(units_set), F(units));
  add(c, "parameter_info", "symbol", 0, nullptr, nullptr, F(info));
  add(c, "parameter_bogus", "long", 0, nullptr, nullptr, F(bogus));
  add(c, "parameter_focus", "char", 0, nullptr, nullptr, F(focus));
  class_attr_addattr_parse(c, "parameter_focus", "readonly", gensym("long"), 0, "1");
  add(c, "parameter_annotation_name", "symbol", 0, nullptr, nullptr, F(annotation_name));
  add(c, "parameter_invisible", "char", 0, M(invisible_get), M(invisible_set), F(invisible));
  add_own(c, "parameter_type_enable", "char", 0, M(type_enable_get), M(type_enable_set));
  add(c, "parameter_automation_value", "float64", 0, nullptr, nullptr, F(automation_value));
  add(c, "parameter_modulation_value", "float64", 0, nullptr, nullptr, F(modulation_value));
  add(c, "parameter_automation_state", "long", 0, nullptr, nullptr, F(automation_state));
  add(c, "parameter_dirty", "char", 0, nullptr, nullptr, F(dirty));
  add(c, "parameter_assignment_text_midi", "symbol", 0, nullptr, nullptr, F(assignment_text_midi));
  add(c, "parameter_assignment_text_key", "symbol", 0, nullptr, nullptr, F(assignment_text_key));
  add(c, "parameter_assignment_text_macro", "symbol", 0, nullptr, nullptr, F(assignment_text_macro));
  add(c, "parameter_learning_mode", "long", QOR_ATTR_NOSET, M(learning_mode_get), nullptr, F(learning_mode));
  add(c, "parameter_fileref_path", "symbol", QOR_ATTR_NOUSERSET, nullptr, M(fileref_path_set), F(fileref_path));
  add(c, "parameter_fileref_displaypath", "symbol", QOR_ATTR_NOSET, nullptr, nullptr, F(fileref_displaypath));
  add(c, "parameter_fileref_displayname", "symbol", QOR_ATTR_NOSET, nullptr, nullptr, F(fileref_displayname));
}

}  // namespace param_private
