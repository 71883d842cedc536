// What object_alloc reads of the object box that is making the object.
#pragma once

#include "core/objects/qor_export.h"

QOR_BEGIN_C

// The one-shot flag the object box sets right before its object is made, so
// that object_alloc stores the thing of "#B" in the new object's extension;
// any allocation of an interface-class object clears it.
QOR_API extern char g_jnewobj_fresh_poundb;

QOR_END_C
