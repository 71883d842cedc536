// The keyboard modifiers and the mouse button as the system holds them now
// (not as queued events report them). On Linux the command key is Ctrl and
// the option key is Alt; the control-key query answers 0.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Bits of CurrentOptionKeysDown.
#define QOR_KEYBIT_COMMAND 256
#define QOR_KEYBIT_SHIFT 512
#define QOR_KEYBIT_ALPHALOCK 1024
#define QOR_KEYBIT_OPTION 2048
#define QOR_KEYBIT_CONTROL 4096

// 1 while the modifier is down, else 0.
QOR_API t_qor_int OptionKeyDown(void);
QOR_API t_qor_int ShiftKeyDown(void);
QOR_API t_qor_int CmdKeyDown(void);
QOR_API t_qor_int CtrlKeyDown(void);
QOR_API t_qor_int AlphaLockDown(void);
// 1 while command and period are held together.
QOR_API t_qor_int CmdPeriodDown(void);
QOR_API t_qor_int IsKeyDown(t_qor_int code);
QOR_API t_qor_int IsLeftMouseButtonDown(void);
// Always 0.
QOR_API t_qor_int AnyKeyDown(void);
QOR_API t_qor_int CurrentOptionKeysDown(void);
// The system tick count (sixtieths of a second), or the last value plus 1
// when time has not moved past it: successive calls, from any thread, always
// increase.
QOR_API t_qor_uint UniqueTickCount(void);

QOR_END_C
