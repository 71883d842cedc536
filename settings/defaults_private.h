// Pieces shared by the Object Defaults files.
#pragma once

#include "core/objects/dictionary.h"
#include "core/objects/qor_types.h"

namespace qor_defaults {

struct syms_t {
  t_symbol *value, *label, *style, *classname, *attrname, *enumvals, *category, *category_first, *defaults,
      *patcher_key, *jpatcher, *patcher_category, *newex, *newobj, *empty, *defaultname, *nodefaultname,
      *defaultvaluechanged, *attributes, *prototype;
};
const syms_t &syms();

// "%s_%s" from the class name and the attribute name.
t_symbol *joined_name(t_symbol *classname, t_symbol *attrname);
// The category given, else "Patcher" for jpatcher and the class name otherwise.
t_symbol *category_for(t_symbol *classname, t_symbol *given);
// The own attribute of that name (not one of the class), or null.
t_object *own_attribute(t_object *x, t_symbol *name);
// The object's own attribute table, or null.
struct hashtab *own_table(t_object *x);
// The first atom of an Object Default's value; false when it has none.
bool first_value(t_object *od, t_atom *out);
// A copy of the atom, the atom array in it cloned.
t_atom copied(const t_atom &a);
// The atoms of a value: an atom array's own atoms, else the atoms themselves.
void value_atoms(t_qor_int n, t_atom *v, t_qor_int *count, t_atom **atoms);

void mark_changed();
bool changed();
void clear_changed();

// The folders beside the application, found on first use (0: none).
short definitions_folder();
short settings_folder();

// An Object Default from one entry of a definition file; null when the entry
// lacks "class" or "attr".
t_object *define_from_entry(t_dictionary *entry);

}  // namespace qor_defaults
