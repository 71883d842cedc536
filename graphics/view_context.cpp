// The drawing context each view holds while one of its boxes or cords
// paints, kept beside the views (real ones and the objects that stand in for
// one) so that whatever draws in a box can find it.
#include <unordered_map>

#include "graphics/patcherview_services.h"

namespace {
std::unordered_map<t_object *, t_jgraphics *> &held_contexts() {
  static std::unordered_map<t_object *, t_jgraphics *> held;
  return held;
}
}  // namespace

t_jgraphics *patcherview_get_jgraphics(t_object *view) {
  if (!view) return nullptr;
  auto it = held_contexts().find(view);
  return it == held_contexts().end() ? nullptr : it->second;
}

t_qor_err patcherview_set_jgraphics(t_object *view, t_jgraphics *g) {
  if (!view) return QOR_ERR_GENERIC;
  if (g) held_contexts()[view] = g;
  else held_contexts().erase(view);
  return QOR_ERR_NONE;
}
