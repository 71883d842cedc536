// What the kernel shares with the object-box maker.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// One-shot flag: set by the object box right before its object is made, so
// that object_alloc stores the thing of "#B" in the object's extension; any
// allocation of a box-class object clears it.
QOR_API extern char g_jnewobj_fresh_poundb;

QOR_END_C
