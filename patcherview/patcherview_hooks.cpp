// The view's hook table.
#include "patcherview/patcherview_hooks.h"

namespace {
t_qor_viewhooks s_hooks = {};
}

void patcherview_setviewhooks(const t_qor_viewhooks *hooks) { s_hooks = hooks ? *hooks : t_qor_viewhooks{}; }
const t_qor_viewhooks *patcherview_getviewhooks(void) { return &s_hooks; }
