// The settings floor's hook table.
#include "settings/settings_hooks.h"

namespace {
t_qor_settingshooks s_hooks = {};
}  // namespace

void qor_setsettingshooks(const t_qor_settingshooks *hooks) { s_hooks = hooks ? *hooks : t_qor_settingshooks{}; }

const t_qor_settingshooks *qor_settingshooks(void) { return &s_hooks; }
