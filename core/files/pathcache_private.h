// Helpers of the search-path file cache for its own tests and benchmarks.
#pragma once

#include "core/files/pathcache.h"

namespace qor_pathcache {

// Frees the system's cache; searches then run without it.
void free_system_cache();

}  // namespace qor_pathcache
