// Allocation of kernel objects with room behind the instance, for classes
// that keep a short payload in the object's own block.
#pragma once

#include <stddef.h>

#include "core/objects/object.h"

// As object_alloc, with extra bytes after the class's instance size in the
// same block; they are not cleared.
void *object_alloc_extra(t_class *c, size_t extra);
