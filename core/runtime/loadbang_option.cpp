// The load-bang switch, read on the main thread while patchers load.
#include "core/runtime/loadbang_option.h"

#include <atomic>

namespace {

std::atomic<char> s_noloadbangdisable{0};

}  // namespace

t_atom_long noloadbangdisable_set(t_atom_long value) {
  s_noloadbangdisable.store((char)value);
  return s_noloadbangdisable.load();
}

t_atom_long noloadbangdisable_get(void) { return s_noloadbangdisable.load(); }
