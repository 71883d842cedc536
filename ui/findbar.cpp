/*
 * Keeps one shared copy of the hook table, empty until set.
 */
#include "ui/findbar.h"

namespace {
t_qor_framehooks s_hooks{};
}

void qor_setframehooks(const t_qor_framehooks *hooks) { s_hooks = hooks ? *hooks : t_qor_framehooks{}; }
const t_qor_framehooks *qor_framehooks(void) { return &s_hooks; }
