// Input state queries over the window layer's reading of the toolkit.
#include "core/runtime/inputstate.h"

#include "ui/ui_services.h"

t_atom_long OptionKeyDown(void) { return cocoa_utils_optiondown() ? 1 : 0; }
t_atom_long ShiftKeyDown(void) { return cocoa_utils_shiftdown() ? 1 : 0; }
t_atom_long CmdKeyDown(void) { return cocoa_utils_cmddown() ? 1 : 0; }
t_atom_long CtrlKeyDown(void) { return cocoa_utils_ctrldown() ? 1 : 0; }
t_atom_long AlphaLockDown(void) { return cocoa_utils_alphalockdown() ? 1 : 0; }
t_atom_long CmdPeriodDown(void) { return cocoa_utils_cmdperioddown() ? 1 : 0; }
t_atom_long IsKeyDown(t_atom_long code) { return cocoa_utils_keydown(code) ? 1 : 0; }
t_atom_long IsLeftMouseButtonDown(void) { return cocoa_utils_leftmousebuttondown() ? 1 : 0; }
t_atom_long AnyKeyDown(void) { return 0; }

t_atom_long CurrentOptionKeysDown(void) {
  t_atom_long bits = 0;
  if (CmdKeyDown()) bits |= QOR_KEYBIT_COMMAND;
  if (ShiftKeyDown()) bits |= QOR_KEYBIT_SHIFT;
  if (AlphaLockDown()) bits |= QOR_KEYBIT_ALPHALOCK;
  if (OptionKeyDown()) bits |= QOR_KEYBIT_OPTION;
  if (CtrlKeyDown()) bits |= QOR_KEYBIT_CONTROL;
  return bits;
}
