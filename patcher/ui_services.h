// What the patcher model and the floors above use of the window, menu and
// widget layer, which ui/ defines.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Binds "g_qor_snaptogrid" and reads the interface file from the
// "interfaces" folder; without that folder it says so on standard output.
QOR_API void interface_init(void);
// The address of the snap-to-grid flag, bound to "g_qor_snaptogrid".
QOR_API t_object *interface_snaptogrid_binding(void);
// The window class "jwind" (nobox), with the class methods "iterate"
// (receiver word, null, callback, data) and "closeall" (receiver word, 0;
// nonzero when a window refused); the receiver word is null.
QOR_API void jwind_initclass(void);
typedef t_qor_int (*t_jwind_iterator)(t_object *window, void *data);
QOR_API void *jwind_iterate(void *unused, t_jwind_iterator fn, void *data);
QOR_API void *jwind_closeall(t_qor_int nocancel);
QOR_API void jwind_close_temporaries(void);
// The next untitled document name: "Untitled%d", counting from 1.
QOR_API t_symbol *jwind_nextuntitled(void);
QOR_API void jwind_notifyprocessactive(t_qor_int active);
// Switches every window's rendering engine to match native text rendering.
QOR_API void jwind_setrenderingengine(t_qor_int native);
QOR_API void qor_cancelwelcome(void);
QOR_API t_qor_int qor_welcomecancelled(void);
// The overdrive command: switches scheduler pre-emption.
QOR_API void qor_overdrive(t_object *receiver, t_qor_int on);
// Probing on shows the inverted label of the command "probeenable"; off, its
// label.
QOR_API void probe_enable(t_qor_int on);
// Redraws all windows.
QOR_API void *qor_refreshall(t_object *receiver);
// Toggles the magnifier window, and whether it is shown.
QOR_API void *qor_magnifier(t_object *receiver);
QOR_API t_qor_int interface_magnifiervisible(void);
// Frees the shared magnifier at quit: it is hidden afterwards.
QOR_API void magnifier_shutdown(void);
// The window with that Window-menu number (from 1, in window order), or null.
QOR_API t_object *jwind_fromwindowmenu(t_qor_int n);
// The menu-bar action of a menu number: runs the command of that id.
QOR_API void interface_menubar_process(t_qor_int n);
// Whether a key-command record (argument count, 0, selector, arguments) is
// offered in a patcher of that namespace: "keycommandmenu" and every record
// in "box"; elsewhere only "insertobj" of a class the namespace has.
QOR_API t_qor_int interface_keycommand_enabled(const t_atom *record, t_symbol *name_space);
// The keys of the context's key commands offered in the namespace, sorted
// without regard to case, and their instructions (the empty symbol for none):
// two arrays of *count symbols the caller frees; none when the count is 0.
QOR_API void interface_getkeycommands(t_symbol *name_space, t_symbol *context, t_qor_int *count, t_symbol ***keys,
                                      t_symbol ***instructions);
// An alert with up to three buttons. Without a window the answer is the
// button's place (1, 2, 3); over a window the first button gives 1, the third
// 2 and the second 3. Without a display the text is posted and the first
// button answers.
QOR_API t_qor_int cocoa_utils_advise(void *window, const char *text, const char *explanation, const char *button1,
                                       const char *button2, const char *button3);
// The same alert answering the place of the button pressed, window or not.
QOR_API t_qor_int cocoa_utils_alert_choose(void *window, const char *text, const char *explanation,
                                             const char *button1, const char *button2, const char *button3);
// Answers alerts in place of the user (tests) with the place of a button;
// null restores the default.
typedef t_qor_int (*t_qor_alertresponder)(const char *text, const char *button1, const char *button2,
                                           const char *button3);
QOR_API void cocoa_utils_setalertresponder(t_qor_alertresponder fn);
QOR_API void cocoa_utils_showmenubar(t_qor_int show);
// Posts "menu mode %d" with the toolkit's menu mode.
QOR_API void cocoa_utils_editmenustatus(void);
// The check state of a named command, set on every item showing it, and
// read back into *state: 0, or -1 for an unknown name.
QOR_API t_qor_int jmenu_command_setstate(const char *name, t_qor_int state);
QOR_API t_qor_int jmenu_command_getstate(const char *name, t_qor_int *state);
// The global snap-to-grid switch bound to "g_qor_snaptogrid". Setting a new
// value checks the command "snaptogrid" and tells every patcher window; the
// same value changes nothing. Answers whether it changed.
QOR_API t_qor_int interface_setsnaptogrid(t_qor_int on);
QOR_API t_qor_int interface_getsnaptogrid(void);
// How often the patchers were told that snapping changed.
QOR_API t_qor_int interface_snaptogrid_notifications(void);
// Shows or hides the mouse pointer.
QOR_API void cocoa_utils_showcursor(t_qor_int show);
// The first preferred language, its code and display name as new UTF-8
// texts (sysmem_freeptr).
QOR_API void cocoa_utils_getpreferredlanguage(char **code, char **name);
QOR_API char *cocoa_utils_getnameforlanguagecode(const char *code);
// Installs the menu-bar model as the application's menu bar.
QOR_API void jmenu_startup(void);
// Nonzero when the system font panel exists and is visible.
QOR_API t_qor_int cocoa_utils_fontpanel_isvisible(void);
// Input state from the toolkit's current modifier keys, each nonzero while
// down. Command is Ctrl and option is Alt; the control key answers 0.
QOR_API t_qor_int cocoa_utils_optiondown(void);
QOR_API t_qor_int cocoa_utils_shiftdown(void);
QOR_API t_qor_int cocoa_utils_cmddown(void);
QOR_API t_qor_int cocoa_utils_ctrldown(void);
QOR_API t_qor_int cocoa_utils_alphalockdown(void);
QOR_API t_qor_int cocoa_utils_keydown(t_qor_int code);
QOR_API t_qor_int cocoa_utils_cmdperioddown(void);
QOR_API t_qor_int cocoa_utils_leftmousebuttondown(void);
// Key state fed by the window layer (and by tests), added to the toolkit's:
// the modifier bits of CurrentOptionKeysDown, and these.
#define QOR_INPUT_PERIOD 0x10000
#define QOR_INPUT_LEFTBUTTON 0x20000
QOR_API void cocoa_utils_setinputstate(t_qor_int bits);
QOR_API t_qor_int cocoa_utils_getinputstate(void);

QOR_END_C
