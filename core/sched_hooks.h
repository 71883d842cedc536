// Functions of other parts of the kernel and the interface that the
// scheduler calls when they are linked in; each hook does nothing until then.
#pragma once

#include "core/qor_types.h"

extern "C" {
// Event serial number of the calling thread.
void evnum_incr(void) __attribute__((weak));
// The menu bar and the font panel.
void jmenu_startup(void) __attribute__((weak));
t_atom_long cocoa_utils_fontpanel_isvisible(void) __attribute__((weak));
void fontpanel_refresh(void) __attribute__((weak));
// The message debugger's trace loop.
extern char g_msg_debug_intraceloop __attribute__((weak));
void msg_debug_pollautostep(void) __attribute__((weak));
// The stop key and alerts.
t_atom_long CmdPeriodDown(void) __attribute__((weak));
void ouchstring(const char *fmt, ...) __attribute__((weak));
void stackouch(void) __attribute__((weak));
// Outlets.
void *outlet_int(void *outlet, t_atom_long value) __attribute__((weak));
// The debug switch of the global receiver.
extern char g_qor_debug __attribute__((weak));
}

inline void sched_hook_evnum_incr() {
  if (evnum_incr) evnum_incr();
}

inline bool sched_hook_intraceloop() { return &g_msg_debug_intraceloop && g_msg_debug_intraceloop; }

inline bool sched_hook_debug() { return &g_qor_debug && g_qor_debug; }
