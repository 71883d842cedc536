// Input state queries over the window layer's reading of the toolkit.
#include "core/runtime/inputstate.h"

#include "timing/systime.h"
#include "core/runtime/uihooks.h"

#include <atomic>

namespace {
// The last value UniqueTickCount handed out, shared by all threads.
std::atomic<t_qor_uint> s_lasttick{0};
}  // namespace

t_qor_int OptionKeyDown(void) { return qor_ui_optiondown() ? 1 : 0; }
t_qor_int ShiftKeyDown(void) { return qor_ui_shiftdown() ? 1 : 0; }
t_qor_int CmdKeyDown(void) { return qor_ui_cmddown() ? 1 : 0; }
t_qor_int CtrlKeyDown(void) { return qor_ui_ctrldown() ? 1 : 0; }
t_qor_int AlphaLockDown(void) { return qor_ui_alphalockdown() ? 1 : 0; }
t_qor_int CmdPeriodDown(void) { return qor_ui_cmdperioddown() ? 1 : 0; }
t_qor_int IsKeyDown(t_qor_int code) { return qor_ui_keydown(code) ? 1 : 0; }
t_qor_int IsLeftMouseButtonDown(void) { return qor_ui_leftmousebuttondown() ? 1 : 0; }
t_qor_int AnyKeyDown(void) { return 0; }

// Asks for each key separately, so a key that changes between two queries can give a mix of old
// and new. Command and shift together give 256 + 512 = 768.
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
    // With last at 100 and the clock still at 100 the answer is 101, so a burst of calls runs
    // ahead of the clock until it catches up. A failed exchange reloads last, and next must be
    // worked out again from it.
    next = now > last ? now : last + 1;
  } while (!s_lasttick.compare_exchange_weak(last, next));
  return next;
}
