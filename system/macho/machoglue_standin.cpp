/*
 * Atomically swaps the caller's flag, so one error is posted even across threads, and returns
 * zeros.
 */
#include "system/macho/machoglue_standin.h"

#include <atomic>

#include "core/runtime/console.h"

t_machoglue_zero machoglue_standin(const char *name, int *posted) {
  if (!std::atomic_ref<int>(*posted).exchange(1)) error("%s is not built yet", name);
  return t_machoglue_zero{0, 0.0};
}
