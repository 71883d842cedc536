// Making Object Defaults: from a class attribute with "defaultname" at class
// registration, and from the entries of definition files.
#include <stdio.h>

#include "core/objects/method_cast_private.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "settings/defaults.h"
#include "settings/defaults_private.h"

using qor_method::as_method;

using namespace qor_defaults;

namespace {

// A null value is stored as the empty symbol, so the attribute-attribute exists either way;
// update_from_class later compares a label with that symbol to see whether it is still unset.
void add_sym(t_object *od, const char *name, t_symbol *value) {
  t_atom a;
  atom_setsym(&a, value ? value : syms().empty);
  object_addattr_atoms(od, name, gensym("symbol"), 0, 1, &a);
}

// The number of values of a value atom: an atom array's size, else 1.
t_qor_int value_size(const t_atom &a) {
  // An array of four colour components counts 4, a single long or symbol counts 1.
  return atomisatomarray(&a) ? atomarray_getsize((t_atomarray *)atom_getobj(&a)) : 1;
}

// Null means that the attribute lacks the property, which is not the same as a property holding
// the empty symbol.
t_symbol *attr_sym(t_object *attr, t_symbol *name) {
  return object_attr_get(attr, name) ? object_attr_getsym(attr, name) : nullptr;
}

// Unlike add_sym, this changes an attribute-attribute that must already be there; the callers test
// for it first.
void set_sym(t_object *od, t_symbol *name, t_symbol *value) {
  t_atom a;
  atom_setsym(&a, value);
  object_attr_setvalueof(od, name, 1, &a);
}

// Updates an Object Default already there from its class attribute, only in
// the attribute-attributes it carries.
void update_from_class(t_object *od, t_class *c, t_object *attr, t_symbol *classname) {
  const syms_t &s = syms();
  // Only an empty label is filled in, so one from a definition file stays. For class "dial", the
  // label "Size" becomes "Size (dial)".
  if (object_attr_get(od, s.label) && object_attr_getsym(od, s.label) == s.empty) {
    t_symbol *label = attr_sym(attr, s.label);
    char text[1024];
    snprintf(text, sizeof text, "%s (%s)", label ? label->s_name : "", classname->s_name);
    set_sym(od, s.label, gensym(text));
  }
  // A style named by the class replaces the present one, even when that is not empty; a class
  // without a style changes nothing.
  if (t_symbol *style = attr_sym(attr, s.style)) {
    if (object_attr_get(od, s.style)) set_sym(od, s.style, style);
  }
  if (object_attr_get(od, s.category)) set_sym(od, s.category, category_for(classname, nullptr));
  // current starts zeroed because there may be no value to read, and the last line of the function
  // still tests it.
  t_atom proto, current = {};
  t_dictionary *p = dictionary_prototypefromclass(c);
  if (!object_attr_get(od, s.value) || !p || dictionary_getatom(p, attr_getname(attr), &proto) != QOR_ERR_NONE)
    return;
  // Only the number of atoms is compared. A stored array of 4 stays beside a prototype of 4 with
  // other contents, but a single 0 gives way to it.
  if (first_value(od, &current) && value_size(current) == value_size(proto)) return;
  t_atom fresh = copied(proto);
  object_attr_setvalueof(od, s.value, 1, &fresh);
  // The old array goes only after the new value is set, so the attribute does not refer to a freed
  // array in between.
  if (atomisatomarray(&current)) object_free(atom_getobj(&current));
}

}  // namespace

// Builds an attribute whose details are attributes of its own, with "value" holding one atom,
// plain or an atom array. It also records the factory value in the prototype of the `defaults`
// class, so a call has an effect beyond the returned object.
t_object *defaults_define(t_symbol *classname, t_symbol *attrname, t_symbol *label, t_symbol *style,
                          t_symbol *category, t_qor_int enumcount, t_atom *enumatoms, t_atom *value) {
  if (!classname || !attrname || !value) return nullptr;
  const syms_t &s = syms();
  t_symbol *name = joined_name(classname, attrname);
  t_object *od = attribute_new(name->s_name, gensym("atom"), 0, as_method(defaults_attr_get), as_method(defaults_attr_set));
  if (!od) return nullptr;
  t_atom v = copied(*value);
  object_addattr_atoms(od, "value", gensym("atom"), 0, 1, &v);
  add_sym(od, "label", label ? gensym(label->s_name) : s.empty);
  add_sym(od, "style", style);
  add_sym(od, "classname", classname);
  add_sym(od, "attrname", attrname);
  // Without enum values the attribute-attribute is left out rather than added empty.
  if (enumcount > 0 && enumatoms) object_addattr_atoms(od, "enumvals", gensym("atom"), 0, enumcount, enumatoms);
  t_symbol *cat = category_for(classname, category);
  add_sym(od, "category", cat);
  if (cat == s.patcher_category) object_addattr_parse(od, "category_first", gensym("long"), 0, "1");
  if (t_dictionary *proto = dictionary_prototypefromclass(defaults_class())) {
    // This second copy is what defaults_defaultdefaults reads back under the same joined name. It
    // is separate from the live value, whose array update_from_class may free.
    t_atom factory = copied(*value);
    dictionary_appendatom(proto, name, &factory);
  }
  return od;
}

// An Object Default that already exists under the joined name is updated in place, so a second
// registration of the same attribute adds no duplicate.
void defaults_register(t_class *c, t_object *attr) {
  t_object *x = defaults_getinstance();
  if (!x || !c || !attr) return;
  const syms_t &s = syms();
  t_symbol *classname = class_nameget(c);
  t_symbol *attrname = attr_getname(attr);
  t_symbol *name = joined_name(classname, attrname);
  if (t_object *od = own_attribute(x, name)) {
    update_from_class(od, c, attr, classname);
    return;
  }
  // Tested after the update above: the property stops a new Object Default from being made, but
  // one already defined still follows its class.
  if (object_attr_getlong(attr, s.nodefaultname)) return;
  t_atom value;
  atom_setlong(&value, 0);
  if (t_dictionary *proto = dictionary_prototypefromclass(c)) dictionary_getatom(proto, attrname, &value);
  t_qor_int ec = 0;
  t_atom *ev = nullptr;
  if (object_attr_get(attr, s.enumvals)) object_attr_getvalueof(attr, s.enumvals, &ec, &ev);
  t_object *od = defaults_define(classname, attrname, attr_sym(attr, s.label), attr_sym(attr, s.style), nullptr, ec,
                                 ev, &value);
  // Has to follow defaults_define, which still reads these atoms.
  sysmem_freeptr(ev);
  if (od) object_addattr(x, od);
}

// "class" and "attr" are required, and an entry without either gives null. The rest is optional:
// label and style fall back to the empty symbol, and the category is derived from the class
// because none is passed on.
t_object *qor_defaults::define_from_entry(t_dictionary *entry) {
  t_symbol *classname = nullptr, *attrname = nullptr;
  if (!entry || dictionary_getsym(entry, gensym("class"), &classname) != QOR_ERR_NONE ||
      dictionary_getsym(entry, gensym("attr"), &attrname) != QOR_ERR_NONE)
    return nullptr;
  t_symbol *label = syms().empty, *style = syms().empty;
  dictionary_getdefsym(entry, gensym("label"), &label, syms().empty);
  dictionary_getdefsym(entry, gensym("style"), &style, syms().empty);
  t_atom value;
  atom_setlong(&value, 0);
  dictionary_getatom(entry, gensym("default"), &value);
  t_qor_int ec = 0;
  t_atom *ev = nullptr;
  dictionary_getatoms(entry, gensym("enumvals"), &ec, &ev);
  return defaults_define(classname, attrname, label, style, nullptr, ec, ev, &value);
}
