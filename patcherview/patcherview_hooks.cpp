// The patcher view's hook table.
#include "patcherview/patcherview_hooks.h"

namespace {
// Keeps one process-wide copy of the hook table, so a caller's own table need not outlive the set
// call.
t_qor_patcherviewhooks s_hooks = {};
}  // namespace

void qor_setpatcherviewhooks(const t_qor_patcherviewhooks *hooks) {
  s_hooks = hooks ? *hooks : t_qor_patcherviewhooks{};
}

const t_qor_patcherviewhooks *qor_patcherviewhooks(void) { return &s_hooks; }
