// The attribute entry of dictionary_appendattribute_frozen for a caller that
// has already found the attribute on the object.
#pragma once

#include "core/objects/dictionary.h"

// As dictionary_appendattribute_frozen(d, key, attr, frozen, obj) once
// object_attr_get(obj, attr) answered found (not null).
t_qor_err dictionary_appendfoundattribute(t_dictionary *d, t_symbol *key, t_symbol *attr, t_object *found,
                                          t_qor_int frozen, t_object *obj);
