// Attribute questions of one object, and their forms over an object list.
#include <string.h>

#include <initializer_list>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "settings/defaults.h"
#include "toolwindows/answers.h"
#include "toolwindows/cached_symbol.h"
#include "toolwindows/objectlist.h"

namespace {

// Answers what an inspector needs to know about an attribute: its flags, label, editor kind, text
// and whether its value has drifted from a frozen or default one. Each answer is worked out for
// one object from properties of the attribute, which is itself an object with attributes. The list
// forms then ask the first entry, or run a test function over the entries through all_entries or
// any_entry. This shared text stands in when there is no value, and object_attr_text_is_shared
// knows it by address.
char s_empty_text[1] = "";

// Reads a property of the attribute, not of the object. A null object or missing attribute gives
// 0, which lets list forms pass the null first entry of an empty list.
t_qor_int prop_long(t_object *o, t_symbol *name, t_symbol *prop) {
  if (!o || !object_attr_get(o, name)) return 0;
  return object_attr_attr_getlong(o, name, prop);
}

// The attribute is looked up as an object and prop as an attribute of it. Null means that either
// is missing, which callers use as "not set".
t_symbol *prop_sym(t_object *o, t_symbol *name, t_symbol *prop) {
  t_object *attr = o ? object_attr_get(o, name) : nullptr;
  if (!attr || !object_attr_get(attr, prop)) return nullptr;
  return object_attr_getsym(attr, prop);
}

// Attributes that do not answer "getsize" count as single values, so callers treat 2 or more as an
// array.
t_qor_int attr_size(t_object *attr) {
  if (!attr || !object_answers(attr, QOR_CACHED_SYM("getsize"))) return 1;
  // The method result comes back as a pointer, so it passes through intptr_t before being
  // narrowed.
  return (t_qor_int)(intptr_t)object_method(attr, QOR_CACHED_SYM("getsize"));
}

t_qor_int same_atoms(t_qor_int ac, t_atom *av, t_qor_int bc, t_atom *bv) {
  // A missing array never compares equal, not even when both counts are 0.
  if (ac != bc || !av || !bv) return 0;
  for (t_qor_int i = 0; i < ac; i++)
    if (!atom_equal(av + i, bv + i)) return 0;
  return 1;
}

void free_atoms(t_atom *av) {
  if (av) sysmem_freeptr(av);
}

// Stops at the first entry that fails. The emptiness test comes first, since the loop alone would
// answer 1 for no entries.
t_qor_int all_entries(t_objectlist *x, t_symbol *name, t_qor_int (*test)(t_object *, t_symbol *)) {
  if (!x || x->count == 0) return 0;
  for (t_qor_int i = 0; i < x->count; i++)
    if (!test(x->objects[i], name)) return 0;
  return 1;
}

// Stops at the first entry that passes; a null or empty list falls through to 0.
t_qor_int any_entry(t_objectlist *x, t_symbol *name, t_qor_int (*test)(t_object *, t_symbol *)) {
  for (t_qor_int i = 0; x && i < x->count; i++)
    if (test(x->objects[i], name)) return 1;
  return 0;
}

t_qor_int in_parameter_category(t_object *o, t_symbol *name) {
  // Symbols are compared by pointer; an attribute without a category gives null and so does not
  // match.
  return prop_sym(o, name, QOR_CACHED_SYM("category")) == QOR_CACHED_SYM("Parameter");
}

}  // namespace

// Any one of three properties is enough, tried in this order. With "save" 0 and "jboxattr" 1 the
// result is 1 and the value of "selfsave" is not read.
t_qor_int object_attr_saveable(t_object *o, t_symbol *name) {
  for (t_symbol *p : {QOR_CACHED_SYM("save"), QOR_CACHED_SYM("jboxattr"), QOR_CACHED_SYM("selfsave")})
    if (t_qor_int v = prop_long(o, name, p)) return v;
  return 0;
}

t_qor_int object_attr_frozen(t_object *o, t_symbol *name) { return prop_long(o, name, QOR_CACHED_SYM("frozen")); }
t_qor_int object_attr_disabled(t_object *o, t_symbol *name) { return prop_long(o, name, QOR_CACHED_SYM("disabled")); }
t_qor_int object_attr_jboxattr(t_object *o, t_symbol *name) { return prop_long(o, name, QOR_CACHED_SYM("jboxattr")); }
t_qor_int object_attr_instanceattr(t_object *o, t_symbol *name) {
  return prop_long(o, name, QOR_CACHED_SYM("instanceattr"));
}
t_qor_int object_attr_basic(t_object *o, t_symbol *name) { return prop_long(o, name, QOR_CACHED_SYM("basic")); }
t_qor_int object_attr_unique(t_object *o, t_symbol *name) {
  // Reduced to 0 or 1, unlike its neighbours, which return the stored value.
  return prop_long(o, name, QOR_CACHED_SYM("unique")) ? 1 : 0;
}

// The object must have the "parameter_enable" attribute, but its value is not looked at; the
// attribute asked about must be in the "Parameter" category.
t_qor_int object_attr_isparam(t_object *o, t_symbol *name) {
  return o && object_attr_get(o, name) && object_attr_get(o, QOR_CACHED_SYM("parameter_enable")) &&
         in_parameter_category(o, name);
}

t_qor_int object_attr_params_purgeable(t_object *o, t_symbol *name) {
  t_symbol *enable = QOR_CACHED_SYM("parameter_enable");
  // The switch itself is excluded, so it is not reported as purgeable while it is off. With
  // "parameter_enable" 1 the result is 0; with 0, the other attributes in the category give 1.
  return o && name != enable && object_attr_get(o, name) && object_attr_get(o, enable) &&
         object_attr_getlong(o, enable) == 0 && in_parameter_category(o, name);
}

// Four conditions must hold: the user may read it, it is no alias, and neither "invisible" nor
// "dynamicattr" is set. The common attribute lists are filtered with this.
t_qor_int object_attr_inspectable(t_object *o, t_symbol *name) {
  if (!o || !object_attr_usercanget(o, name)) return 0;
  if (prop_sym(o, name, QOR_CACHED_SYM("alias"))) return 0;
  return !prop_long(o, name, QOR_CACHED_SYM("invisible")) && !prop_long(o, name, QOR_CACHED_SYM("dynamicattr"));
}

t_symbol *object_attr_getlabel(t_object *o, t_symbol *name) {
  t_symbol *label = prop_sym(o, name, QOR_CACHED_SYM("label"));
  // Without a label the attribute's own name is shown, so a non-null name always gives a non-null
  // result.
  return label && label != QOR_CACHED_SYM("") ? label : name;
}

// A "style" set on the attribute wins; without one the kind follows from size and type.
t_symbol *object_attr_geteditortype(t_object *o, t_symbol *name) {
  t_object *attr = o ? object_attr_get(o, name) : nullptr;
  t_symbol *style = prop_sym(o, name, QOR_CACHED_SYM("style"));
  if (!style || style == QOR_CACHED_SYM("")) {
    t_symbol *type = attr_gettype(attr);
    // Size is tested before type: a float32 attribute of size 4 is edited as text, one of size 1
    // as flonum.
    if (attr_size(attr) >= 2) return QOR_CACHED_SYM("text");
    if (type == QOR_CACHED_SYM("float32") || type == QOR_CACHED_SYM("float64")) return QOR_CACHED_SYM("flonum");
    if (type == QOR_CACHED_SYM("char") || type == QOR_CACHED_SYM("long")) return QOR_CACHED_SYM("number");
    // The type doubles as the editor kind, and object_attr_gettext_frozen looks for it to choose
    // its text flags.
    if (type == QOR_CACHED_SYM("text_onesymbol")) return type;
    return QOR_CACHED_SYM("text");
  }
  // The two font size attributes get their own editor in place of the plain enum one; other styles
  // pass through unchanged.
  if (style == QOR_CACHED_SYM("enum") &&
      (name == QOR_CACHED_SYM("fontsize") || name == QOR_CACHED_SYM("default_fontsize")))
    return QOR_CACHED_SYM("fontsize");
  return style;
}

// An array gives 0 even if its elements are numbers: float32 of size 4 gives 0, of size 1 gives 2.
t_qor_int object_attr_numeric(t_object *o, t_symbol *name) {
  t_object *attr = o ? object_attr_get(o, name) : nullptr;
  if (!attr || attr_size(attr) >= 2) return 0;
  t_symbol *type = attr_gettype(attr);
  if (type == QOR_CACHED_SYM("float64") || type == QOR_CACHED_SYM("float32")) return 2;
  if (type == QOR_CACHED_SYM("char") || type == QOR_CACHED_SYM("long")) return 1;
  return 0;
}

// Compares addresses, not contents, so a separately allocated text of length 0 is still the
// caller's to free.
t_qor_int object_attr_text_is_shared(const char *text) { return text == s_empty_text; }

// Fetches the atoms first, then picks one of three ways to turn them into text: frozen atoms
// directly, an object value through its owner, anything else through the attribute. The result is
// -1 just for null output pointers.
t_qor_err object_attr_gettext_frozen(t_object *o, t_symbol *name, t_qor_int frozen, t_qor_int *length, char **text) {
  if (!length || !text) return -1;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (frozen)
    object_attr_getvalueof_frozen(o, name, 1, &ac, &av);
  else
    object_attr_getvalueof(o, name, &ac, &av);
  *text = nullptr;
  *length = 0;
  // No value is not an error. An array that came with a count of 0 is still freed before the
  // shared text is handed out.
  if (ac <= 0 || !av) {
    free_atoms(av);
    *text = s_empty_text;
    return 0;
  }
  // Frozen values are formatted straight from their atoms, because the attribute would give the
  // present value.
  if (frozen) {
    atom_gettext(ac, av, length, text, 0x41);
  } else if (atom_gettype(av) == A_OBJ) {
    // The first atom decides this branch. The object may write the text itself through
    // "getattrtext"; otherwise that first atom alone is formatted.
    if (object_answers(o, QOR_CACHED_SYM("getattrtext")))
      object_method(o, QOR_CACHED_SYM("getattrtext"), name, av, length, text);
    else
      atom_gettext(1, av, length, text, 0);
  } else {
    // Starts at 1 and becomes 3 for the text_onesymbol editor.
    t_qor_int flags = 1;
    if (object_attr_geteditortype(o, name) == QOR_CACHED_SYM("text_onesymbol")) flags |= 2;
    t_object *attr = object_attr_get(o, name);
    // The attribute may belong to another object than o, so its target is looked up and passed
    // along.
    attr_gettext(attr, (t_object *)object_attr_gettarget(o, name), length, text, 0, 0, flags);
    // When the attribute leaves no text, the atoms fetched earlier are formatted with the same
    // flags, so they must not be freed before this point.
    if (!*text) {
      *length = 0;
      atom_gettext(ac, av, length, text, flags);
    }
  }
  free_atoms(av);
  return 0;
}

// The present value, by way of the frozen flag 0.
t_qor_err object_attr_gettext(t_object *o, t_symbol *name, t_qor_int *length, char **text) {
  return object_attr_gettext_frozen(o, name, 0, length, text);
}

t_qor_err object_attr_getenumvals(t_object *o, t_symbol *name, t_qor_int *count, t_atom **atoms) {
  return object_attr_attr_getvalueof(o, name, QOR_CACHED_SYM("enumvals"), count, atoms);
}

t_qor_err object_attr_getenumenabled(t_object *o, t_symbol *name, t_qor_int *count, t_atom **atoms) {
  return object_attr_attr_getvalueof(o, name, QOR_CACHED_SYM("enumenabled"), count, atoms);
}

t_qor_err object_attr_getunits(t_object *o, t_symbol *name, void *a, void *b) {
  // The output pointers go to the method untyped, so a and b must be what the object's
  // "getunitstext" expects. The result is 0 whatever the method returned.
  object_method(o, QOR_CACHED_SYM("getunitstext"), name, a, b);
  return 0;
}

t_qor_err object_attr_getunitsyms(t_object *o, t_symbol *name, t_qor_int *count, t_atom **atoms) {
  object_method(o, QOR_CACHED_SYM("getunitsyms"), name, count, atoms);
  return 0;
}

t_qor_err object_attr_setunits(t_object *o, t_symbol *name, t_symbol *unit) {
  object_method(o, QOR_CACHED_SYM("setunitsym"), name, unit);
  return 0;
}

// Both values arrive as arrays that this function frees whatever the outcome.
t_qor_int frozen_comparevalue(t_object *o, t_symbol *name) {
  t_qor_int fc = 0, vc = 0;
  t_atom *fv = nullptr, *vv = nullptr;
  object_attr_getvalueof_frozen(o, name, 1, &fc, &fv);
  object_attr_getvalueof(o, name, &vc, &vv);
  // Without a frozen value the answer is 0, so callers that want "deviates" have to check the
  // frozen flag first.
  t_qor_int same = fc > 0 && same_atoms(fc, fv, vc, vv);
  free_atoms(fv);
  free_atoms(vv);
  return same;
}

// ---- Over the first entry -------------------------------------------------------

#define QOR_FIRST(x) objectlist_getfirst(x)

t_object *objectlist_attr_get(t_objectlist *x, t_symbol *name) {
  // The macro repeats the lookup at each use, so the list must not change between the test and the
  // call.
  return QOR_FIRST(x) ? object_attr_get(QOR_FIRST(x), name) : nullptr;
}
t_qor_err objectlist_attr_getvalueof(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms) {
  return object_attr_getvalueof(QOR_FIRST(x), name, count, atoms);
}
// An empty list gives 0, which cannot be told from a stored 0.
char objectlist_attr_getchar(t_objectlist *x, t_symbol *name) {
  return QOR_FIRST(x) ? object_attr_getchar(QOR_FIRST(x), name) : 0;
}
t_symbol *objectlist_attr_getsym(t_objectlist *x, t_symbol *name) {
  return QOR_FIRST(x) ? object_attr_getsym(QOR_FIRST(x), name) : nullptr;
}
t_qor_float objectlist_attr_getfloat(t_objectlist *x, t_symbol *name) {
  return QOR_FIRST(x) ? object_attr_getfloat(QOR_FIRST(x), name) : 0;
}
// For an empty list the name itself comes back.
t_symbol *objectlist_attr_getlabel(t_objectlist *x, t_symbol *name) { return object_attr_getlabel(QOR_FIRST(x), name); }
t_symbol *objectlist_attr_geteditortype(t_objectlist *x, t_symbol *name) {
  return object_attr_geteditortype(QOR_FIRST(x), name);
}
t_qor_err objectlist_attr_getenumvals(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms) {
  return object_attr_getenumvals(QOR_FIRST(x), name, count, atoms);
}
t_qor_err objectlist_attr_getenumenabled(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms) {
  return object_attr_getenumenabled(QOR_FIRST(x), name, count, atoms);
}
t_qor_err objectlist_attr_getunits(t_objectlist *x, t_symbol *name, void *a, void *b) {
  return QOR_FIRST(x) ? object_attr_getunits(QOR_FIRST(x), name, a, b) : -1;
}
// Reads the "units" property of the attribute instead of sending a message to the object.
t_qor_err objectlist_attr_getunitsyms(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms) {
  return object_attr_attr_getvalueof(QOR_FIRST(x), name, QOR_CACHED_SYM("units"), count, atoms);
}
t_qor_int objectlist_attr_usercanset(t_objectlist *x, t_symbol *name) {
  return QOR_FIRST(x) ? object_attr_usercanset(QOR_FIRST(x), name) : 0;
}
t_qor_int objectlist_attr_canfreeze(t_objectlist *x, t_symbol *name) {
  // Freezing is allowed unless "nofreeze" is set, so an attribute without that property, or one
  // that is missing, also counts as freezable.
  return QOR_FIRST(x) && !prop_long(QOR_FIRST(x), name, QOR_CACHED_SYM("nofreeze"));
}
t_qor_int objectlist_attr_disabled(t_objectlist *x, t_symbol *name) { return object_attr_disabled(QOR_FIRST(x), name); }
t_qor_int objectlist_attr_instanceattr(t_objectlist *x, t_symbol *name) {
  return object_attr_instanceattr(QOR_FIRST(x), name);
}
t_qor_int objectlist_attr_numeric(t_objectlist *x, t_symbol *name) { return object_attr_numeric(QOR_FIRST(x), name); }
t_qor_int objectlist_attr_isparam(t_objectlist *x, t_symbol *name) { return object_attr_isparam(QOR_FIRST(x), name); }
t_qor_int objectlist_params_purgeable(t_objectlist *x, t_symbol *name) {
  return object_attr_params_purgeable(QOR_FIRST(x), name);
}
t_qor_err objectlist_attr_gettext(t_objectlist *x, t_symbol *name, t_qor_int *length, char **text) {
  return object_attr_gettext_frozen(QOR_FIRST(x), name, 0, length, text);
}
t_qor_err objectlist_attr_gettext_frozen(t_objectlist *x, t_symbol *name, t_qor_int *length, char **text) {
  return object_attr_gettext_frozen(QOR_FIRST(x), name, 1, length, text);
}
void *objectlist_method_cta(t_objectlist *x, t_symbol *msg, void *a, void *b, void *c) {
  return QOR_FIRST(x) ? object_method(QOR_FIRST(x), msg, a, b, c) : nullptr;
}

// Compares the first entry's value with the atoms its class prototype holds. A prototype of [1, 0]
// against a value of [1, 1] gives 1.
t_qor_int objectlist_attr_hasdefault_deviating(t_objectlist *x, t_symbol *name) {
  t_object *o = QOR_FIRST(x);
  if (!o) return 0;
  t_qor_int pc = 0, vc = 0;
  t_atom *pv = nullptr, *vv = nullptr;
  t_dictionary *proto = dictionary_prototypefromclass(object_class(o));
  // A nonzero result from dictionary_getatoms means that the name was not found. No prototype, or
  // none for this name, means nothing to deviate from.
  if (!proto || dictionary_getatoms(proto, name, &pc, &pv) || pc <= 0) return 0;  // the prototype's atoms
  object_attr_getvalueof(o, name, &vc, &vv);
  t_qor_int deviates = vc > 0 && !same_atoms(pc, pv, vc, vv);
  // Frees the value copy alone; pv still belongs to the prototype.
  free_atoms(vv);
  return deviates;
}

// ---- Over all entries -------------------------------------------------------------

namespace {

// The "defaultname" test comes first, so an attribute without a named default never counts as
// deviating.
t_qor_int nameddefault_deviates(t_object *o, t_symbol *name) {
  return object_attr_attr_get(o, name, QOR_CACHED_SYM("defaultname")) && !defaults_comparevalue(o, name);
}

// True when the attribute is frozen but its present value is another. A frozen flag with no stored
// value also lands here, because frozen_comparevalue then gives 0.
t_qor_int frozen_deviates(t_object *o, t_symbol *name) {
  return object_attr_frozen(o, name) && !frozen_comparevalue(o, name);
}

}  // namespace

// The test function comes from settings/defaults.h and is asked of each entry until one says no.
t_qor_int objectlist_attr_hasdefault(t_objectlist *x, t_symbol *name) {
  return all_entries(x, name, object_attr_hasdefault);
}
t_qor_int objectlist_attr_hasnameddefault_deviating(t_objectlist *x, t_symbol *name) {
  return any_entry(x, name, nameddefault_deviates);
}
t_qor_int objectlist_attr_allsaveable(t_objectlist *x, t_symbol *name) {
  return all_entries(x, name, object_attr_saveable);
}
// With one entry frozen and another not, this gives 0 while objectlist_attr_anyfrozen gives 1.
t_qor_int objectlist_attr_allfrozen(t_objectlist *x, t_symbol *name) {
  return all_entries(x, name, object_attr_frozen);
}
t_qor_int objectlist_attr_anyfrozen(t_objectlist *x, t_symbol *name) { return any_entry(x, name, object_attr_frozen); }
t_qor_int objectlist_attr_anyfrozen_deviating(t_objectlist *x, t_symbol *name) {
  return any_entry(x, name, frozen_deviates);
}
t_qor_int objectlist_attr_alljboxattr(t_objectlist *x, t_symbol *name) {
  return all_entries(x, name, object_attr_jboxattr);
}
t_qor_int objectlist_attr_allbasic(t_objectlist *x, t_symbol *name) { return all_entries(x, name, object_attr_basic); }
