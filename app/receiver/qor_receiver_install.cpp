// The start-up step that makes the qor receiver with every handler group.
#include "app/receiver/qor_receiver_groups.h"
#include "app/receiver/qor_receiver_app.h"

#include "internals/builtin_table.h"
#include "graphics/jgraphics_color.h"
#include "projects/preferences_table.h"
#include "settings/preferences.h"
#include "qorremote/qorremote.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jinspector.h"
#include "toolwindows/tapcontroller.h"
#include "docs/docwindow.h"

namespace {

// Gathers the handler tables into one null-ended list and, at start-up, hands them to the receiver
// with the unflagged table and the preference callback. m_obj_init sets these hooks before it
// binds the receiver, then applies the preference defaults and binds the links.
const qor_message *const kGroups[] = {
    g_qor_timing_messages,  g_qor_diag_messages,    g_qor_file_messages,    g_qor_app_messages,
    g_qor_settings_messages, g_qor_remote_messages, g_qor_switch_messages,  g_qor_path_messages,
    g_qor_listing_messages, g_qor_editing_messages, g_qor_noeffect_messages, g_qor_forward_messages,
    g_qor_menu_messages,    g_qor_window_messages,  nullptr};

// Passed as a hook; the receiver's class is given its own preferences before the other subsystems
// define theirs.
void add_preferences(struct mclass *c) {
  preferences_qorclass(c);
  qorremote_definepreferences();
  jqorwindow_definepreferences();
  tapcontroller_definepreferences();
  inspectorcontroller_definepreferences();
  docwindow_definepreferences();
}

}  // namespace

void m_obj_init(void) {
  // Legacy patcher text addressed to "#N" reaches the built-in object table.
  builtin_table_bind();
  const qor_receiver_hooks hooks = {kGroups, g_qor_unflagged_messages, add_preferences,
                                    QOR_METHOD(jgraphics_attr_setrgba)};
  // Must come before the bind, which otherwise would run without the handler groups.
  qor_receiver_sethooks(&hooks);
  qor_receiver_bind();
  preferences_defaults();
  qor_receiver_bindlinks();
}
