// Small helpers for atoms, methods and console output of dictionaries.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;

// Copies count atoms (the count read as a 16-bit number).
QOR_API void atom_copy(t_qor_int count, const t_atom *source, t_atom *destination);
// The object's method for the selector, or null when that is only the
// default method.
QOR_API method my_object_getmethod(void *x, t_symbol *selector);
// The atom's object when it is a live object of the named class, else null.
QOR_API t_object *atom_getobjclass(const t_atom *a, t_symbol *classname);
// The same for atom index of a list; -1 with a null result for a missing
// argument, an index beyond the list or no such object, else 0.
QOR_API t_qor_err atom_arg_getobjclass(t_object **result, t_qor_int index, t_qor_int count, const t_atom *atoms,
                                       t_symbol *classname);
// Posts the dictionary as JSON text.
QOR_API void postdictionary(struct dictionary *d);
// Posts the atoms on one console line: a blank, each atom, and a final blank.
QOR_API void postargs(t_qor_int count, const t_atom *atoms);

QOR_END_C
