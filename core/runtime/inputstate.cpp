// Input state queries over the window layer's reading of the toolkit.
#include "core/runtime/inputstate.h"

#include "timing/systime.h"
#include "ui/ui_services.h"

#include <atomic>

namespace {
std::atomic<t_qor_uint> s_lasttick{0};
}  // namespace

t_qor_int OptionKeyDown(void) { return cocoa_utils_optiondown() ? 1 : 0; }
t_qor_int ShiftKeyDown(void) { return cocoa_utils_shiftdown() ? 1 : 0; }
t_qor_int CmdKeyDown(void) { return cocoa_utils_cmddown() ? 1 : 0; }
t_qor_int CtrlKeyDown(void) { return cocoa_utils_ctrldown() ? 1 : 0; }
t_qor_int AlphaLockDown(void) { return cocoa_utils_alphalockdown() ? 1 : 0; }
t_qor_int CmdPeriodDown(void) { return cocoa_utils_cmdperioddown() ? 1 : 0; }
t_qor_int IsKeyDown(t_qor_int code) { return cocoa_utils_keydown(code) ? 1 : 0; }
t_qor_int IsLeftMouseButtonDown(void) { return cocoa_utils_leftmousebuttondown() ? 1 : 0; }
t_qor_int AnyKeyDown(void) { return 0; }

t_qor_int CurrentOptionKeysDown(void) {
  t_qor_int bits = 0;
  if (CmdKeyDown()) bits |= QOR_KEYBIT_COMMAND;
  if (ShiftKeyDown()) bits |= QOR_KEYBIT_SHIFT;
  if (AlphaLockDown()) bits |= QOR_KEYBIT_ALPHALOCK;
  if (OptionKeyDown()) bits |= QOR_KEYBIT_OPTION;
  if (CtrlKeyDown()) bits |= QOR_KEYBIT_CONTROL;
  return bits;
}

t_qor_uint UniqueTickCount(void) {
  const t_qor_uint now = systime_ticks();
  t_qor_uint last = s_lasttick.load();
  t_qor_uint next;
  do {
    next = now > last ? now : last + 1;
  } while (!s_lasttick.compare_exchange_weak(last, next));
  return next;
}
