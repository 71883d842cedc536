// Message handlers of the qor receiver, grouped by file, and the table that
// registers them.
#pragma once

#include "core/runtime/qor_receiver.h"

struct mclass;

// One message of class qor: selector, handler, argument types (ended by 0).
struct qor_message {
  const char *selector;
  method fn;
  char types[8];
};

// The handler tables of each group, ended by a null selector.
extern const qor_message g_qor_timing_messages[];
extern const qor_message g_qor_diag_messages[];
extern const qor_message g_qor_file_messages[];
extern const qor_message g_qor_app_messages[];
extern const qor_message g_qor_settings_messages[];
extern const qor_message g_qor_remote_messages[];
extern const qor_message g_qor_switch_messages[];
extern const qor_message g_qor_path_messages[];
extern const qor_message g_qor_listing_messages[];
extern const qor_message g_qor_editing_messages[];
extern const qor_message g_qor_noeffect_messages[];
extern const qor_message g_qor_forward_messages[];
extern const qor_message g_qor_menu_messages[];
extern const qor_message g_qor_window_messages[];
// Added after the documentation flag's rule is cleared.
extern const qor_message g_qor_unflagged_messages[];

// The thing bound to a symbol when it is a live object, else null: a plain
// value or a freed object bound there is never read.
t_object *qor_bound_object(t_symbol *s);

// Posts each external bundle in the folder and its subfolders that is not
// marked as a factory external; each folder is walked once.
void qor_report_nonfactory(short folder);

// Whether a debugger is attached to the process.
bool qor_debugger_attached();
