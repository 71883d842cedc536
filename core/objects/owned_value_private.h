// Freeing the object values containers own.
#pragma once

#include "core/objects/object.h"

// Frees an object a container owns as object_free does: a string, atom
// array, dictionary or dictionary entry through its free method directly,
// without a message; any other object through object_free.
void owned_value_free(t_object *o);
