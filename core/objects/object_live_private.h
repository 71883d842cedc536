// Whether a pointer is at a live object: its validity word is set. p must be
// null or point at memory of at least a header's size.
#pragma once

#include "core/objects/qor_types.h"

namespace qor_object {

inline bool is_object(const void *p) { return p && static_cast<const t_object *>(p)->o_magic == QOR_OBJECT_MAGIC; }

}  // namespace qor_object
