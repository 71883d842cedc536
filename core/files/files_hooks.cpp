// The file layer's hook table.
#include "core/files/files_hooks.h"

namespace {
t_qor_fileshooks s_hooks = {};
}  // namespace

void qor_setfileshooks(const t_qor_fileshooks *hooks) { s_hooks = hooks ? *hooks : t_qor_fileshooks{}; }

const t_qor_fileshooks *qor_fileshooks(void) { return &s_hooks; }
