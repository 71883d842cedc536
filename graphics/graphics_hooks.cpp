// The drawing API's hook table.
#include "graphics/graphics_hooks.h"

namespace {
t_qor_graphicshooks s_hooks = {};
}  // namespace

void qor_setgraphicshooks(const t_qor_graphicshooks *hooks) { s_hooks = hooks ? *hooks : t_qor_graphicshooks{}; }

const t_qor_graphicshooks *qor_graphicshooks(void) { return &s_hooks; }
