// The least of the patcher view: no view class yet, so the context a view
// holds while painting is kept beside it, keyed by the view (main thread).
#include <unordered_map>

#include "patcherview/patcherview_services.h"

namespace {

std::unordered_map<t_object *, t_jgraphics *> &held() {
  static std::unordered_map<t_object *, t_jgraphics *> contexts;
  return contexts;
}

}  // namespace

t_jgraphics *patcherview_get_jgraphics(t_object *view) {
  auto it = held().find(view);
  return it == held().end() ? nullptr : it->second;
}

void patcherview_set_jgraphics(t_object *view, t_jgraphics *g) {
  if (!view) return;
  if (g) held()[view] = g;
  else held().erase(view);
}
