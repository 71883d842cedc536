// Creation with typed arguments from a class already found.
#pragma once

#include "core/objects/object.h"

// object_new_typed_flags without the look-up by name: null for a null class
// or one without constructor.
void *object_new_typed_ofclass(t_class *c, t_qor_int ac, t_atom *av, t_qor_int flags);
