// The attribute entry of dictionary_appendattribute_frozen for a caller that
// has already found the attribute on the object, and the atoms
// dictionary_getattribute sets, the class prototype found once per object.
#pragma once

#include "core/objects/dictionary.h"

struct mclass;

// As dictionary_appendattribute_frozen(d, key, attr, frozen, obj) once
// object_attr_get(obj, attr) answered found (not null).
t_qor_err dictionary_appendfoundattribute(t_dictionary *d, t_symbol *key, t_symbol *attr, t_object *found,
                                          t_qor_int frozen, t_object *obj);

// The atoms dictionary_getattribute sets for key on an object of class c:
// those of d, else those of c's prototype, found on first need into *proto
// (which the caller starts at null and keeps across keys). False, with
// nothing read, when neither has the key.
bool dictionary_attribute_atoms(t_dictionary *d, struct mclass *c, t_dictionary **proto, t_symbol *key,
                                t_qor_int *argc, t_atom **argv);
