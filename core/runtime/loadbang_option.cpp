// The load-bang switch, read on the main thread while patchers load.
#include "core/runtime/loadbang_option.h"

#include <atomic>

namespace {

std::atomic<char> s_noloadbangdisable{0};

}  // namespace

t_qor_int noloadbangdisable_set(t_qor_int value) {
  s_noloadbangdisable.store((char)value);
  return s_noloadbangdisable.load();
}

t_qor_int noloadbangdisable_get(void) { return s_noloadbangdisable.load(); }
