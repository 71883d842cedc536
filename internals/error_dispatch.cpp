// Error listeners and the dispatch of each reported error to them.
#include "internals/error_dispatch.h"

#include <mutex>
#include <vector>

namespace {

std::mutex &listeners_mutex() {
  static std::mutex m;
  return m;
}

// Newest first.
std::vector<t_object *> &listeners() {
  static auto *v = new std::vector<t_object *>;
  return *v;
}

}  // namespace

void error_subscribe(t_object *x) {
  if (!x) return;
  std::lock_guard<std::mutex> lock(listeners_mutex());
  listeners().insert(listeners().begin(), x);
}

void error_unsubscribe(t_object *x) {
  std::lock_guard<std::mutex> lock(listeners_mutex());
  auto &v = listeners();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (*it == x) {
      v.erase(it);
      return;
    }
  }
}

void error_dispatch(void *x, const char *text) {
  std::lock_guard<std::mutex> lock(listeners_mutex());
  if (listeners().empty()) return;
  // Sending waits for typed message dispatch.
}
