// The qor receiver's handlers that reach the other subsystems, grouped by
// file; m_obj_init hands them to the kernel's class.
#pragma once

#include "core/runtime/qor_receiver_private.h"

// The handler tables of each group, ended by a null selector.
extern const qor_message g_qor_timing_messages[];
extern const qor_message g_qor_diag_messages[];
extern const qor_message g_qor_file_messages[];
extern const qor_message g_qor_app_messages[];
extern const qor_message g_qor_settings_messages[];
extern const qor_message g_qor_remote_messages[];
extern const qor_message g_qor_listing_messages[];
extern const qor_message g_qor_editing_messages[];
extern const qor_message g_qor_noeffect_messages[];
extern const qor_message g_qor_forward_messages[];
extern const qor_message g_qor_menu_messages[];
extern const qor_message g_qor_window_messages[];
// Added after the documentation flag's rule is cleared.
extern const qor_message g_qor_unflagged_messages[];

// Posts each external bundle in the folder and its subfolders that is not
// marked as a factory external; each folder is walked once.
void qor_report_nonfactory(short folder);

// Whether a debugger is attached to the process.
bool qor_debugger_attached();
