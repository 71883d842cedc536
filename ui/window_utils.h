// Pop-up menus and window-menu operations on the toolkit's desktop.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

// A copy of a toolkit menu that the caller owns (delete): names cut at the
// first "<end>" (any case), section headers as disabled items, no shortcuts.
juce::PopupMenu *cocoa_utils_convert_juce_to_nsmenu(const juce::PopupMenu *menu);
// Shows the menu as a context menu at the mouse; x and y are not used. The
// out values are the chosen item's place within its own menu (from 0) and its
// command id, both 0 when nothing was chosen. Without a display nothing is
// chosen and nothing waits.
void cocoa_utils_popup(const juce::PopupMenu *menu, juce::Component *view, t_qor_int x, t_qor_int y,
                       t_qor_int *index, t_qor_int *command);
// Nonzero while a pop-up menu shows and nothing was chosen yet.
t_qor_int cocoa_utils_insidenativepopup(void);
// The Window menu is rebuilt from the window list; no placeholder item here.
void cocoa_utils_updatewindowsmenu(void);

// Top-level windows front to back; each answer is a window's content
// component, or null.
juce::Component *cocoa_utils_topwindow(void);
juce::Component *cocoa_utils_bottomwindow(void);
// The window in front of the view's one (the backmost for the front window).
juce::Component *cocoa_utils_prevwindow(juce::Component *view);
// The window behind the view's one (null for the backmost).
juce::Component *cocoa_utils_nextwindow(juce::Component *view);
void cocoa_utils_zoom(juce::Component *view);
void cocoa_utils_miniaturizeall(void);
// Raises every shown window of the application above other applications'
// windows, keeping their order, and activates the front one.
void cocoa_utils_bringalltofront(void);
// Keeps the represented file as the window's "representedfile" property.
void cocoa_utils_setproxyicon(juce::Component *view, const char *path);
// Sets the window's dirty mark.
void cocoa_utils_setmodified(juce::Component *view, t_qor_int flag);
// 1: scroll bars always show (this desktop has no overlay preference).
t_qor_int cocoa_utils_getscrollbarpreference(void);
// A new zeroed UTF-8 copy from the kernel allocator (sysmem_freeptr).
void cocoa_utils_nstoc(const juce::String *text, char **out);
