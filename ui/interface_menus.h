// The application side of the menus: start-up, running a chosen command,
// updating a menu for a window before it opens, and the Window menu.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "ui/jmenu.h"

QOR_BEGIN_C

// Runs the command of that id for the window.
QOR_API short interface_process(t_qor_int id, t_object *window);
// The qor receiver's active window, or null.
QOR_API t_object *interface_gettopwindow(void);
// Updates the menu's items for the window (a running command's target
// window in its place): window and owner commands are enabled for a window
// object and disabled without one; then the owner and the receivers decide.
// The Window menus list the windows again.
QOR_API void interface_setmenus_forwindow(t_object *window, t_jm *menu);
// Disables every window and owner command.
QOR_API void interface_setmenus_default(void);
// While on, a menu update leaves only the six editing commands enabled among
// the window and owner commands.
QOR_API void interface_editmenuoverride_enable(t_qor_int flag);
QOR_API t_qor_int interface_editmenuoverride(void);
// Fills the Window menu: one entry per listed, visible window, by title; an
// entry's reference is the window's owner.
QOR_API void interface_listwindows(t_jm *menu, t_jcommand *command);
// Brings forward the window of a Window-menu entry (first to the main screen
// while Option is down); nonzero when there was one.
QOR_API t_qor_int interface_selectwindow_fromcmd(t_qor_int id);

QOR_END_C
