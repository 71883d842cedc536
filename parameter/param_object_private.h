// Helpers shared by the files of the parameter record.
#pragma once

#include "core/objects/qor_types.h"
#include "parameter/param_object.h"

struct mclass;

namespace param_private {

// Adds the record's attributes to its class, in registration order.
void add_attributes(struct mclass *c);
// The atoms as one space-separated text with symbols unquoted.
t_symbol *join_atoms(t_qor_int ac, t_atom *av);
// Sets an attribute of the record by name from one atom.
void set_long(t_param_object *x, const char *name, t_qor_int v);
void set_float(t_param_object *x, const char *name, double v);
// Disables or enables a parameter setting on the owner: the sub-attribute of
// its value attribute and the inspector entry "_" + name.
void set_entry_disabled(t_param_object *x, const char *name, bool disabled);
// Re-reads the stored visibility through its setter.
void refresh_invisible(t_param_object *x);

}  // namespace param_private
