// The kernel's menu interface over the menu layer's menus, and the older
// menu entry points kept so that old external objects still link.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "ui/jmenu.h"

QOR_BEGIN_C

// Title and item texts copied by the getters: at most this many bytes and a
// NUL, cut on a character boundary.
#define QOR_SYSMENU_TEXT_CHARS 256

QOR_API t_jm *sysmenu_new(short id, const char *title);
QOR_API void sysmenu_dispose(t_jm *menu);
// 0 for a menu made by sysmenu_new, which does not keep its id.
QOR_API short sysmenu_getid(t_jm *menu);
// text holds QOR_SYSMENU_TEXT_CHARS bytes.
QOR_API void sysmenu_gettitle(t_jm *menu, char *text);
QOR_API void sysmenu_gettext(t_jm *menu, t_qor_int n, char *text);
QOR_API void sysmenu_settext(t_jm *menu, t_qor_int n, const char *text);
QOR_API void sysmenu_setrawtext(t_jm *menu, t_qor_int n, const char *text);
QOR_API void sysmenu_appenditem(t_jm *menu, const char *text);
QOR_API void sysmenu_appendrawitem(t_jm *menu, const char *text);
QOR_API void sysmenu_insertitem(t_jm *menu, t_qor_int n, const char *text);
QOR_API void sysmenu_appendseparator(t_jm *menu);
// Sets item n's text with a leading "-" (longer than one character) shown
// as text and an empty text as one space. The caller's text is not changed.
QOR_API void sysmenu_processitemtext(t_jm *menu, t_qor_int n, const char *text);
QOR_API void sysmenu_deleteitem(t_jm *menu, t_qor_int n);
QOR_API void sysmenu_deleteallitems(t_jm *menu);
// Deletes items n to the end; answers the final count.
QOR_API t_qor_int sysmenu_deleteitemsfrom(t_jm *menu, t_qor_int n);
QOR_API t_qor_int sysmenu_itemcount(t_jm *menu);
// Leaf items: an item with a submenu counts as that submenu's leaves.
QOR_API t_qor_int sysmenu_itemsubcount(t_jm *menu);
QOR_API t_qor_int sysmenu_getsubmenu(t_jm *menu, t_qor_int n, t_jm **sub);
QOR_API void sysmenu_assignsubmenu(t_jm *menu, t_qor_int n, t_jm *sub);
QOR_API void sysmenu_checkitem(t_jm *menu, t_qor_int n, t_qor_int state);
QOR_API t_qor_int sysmenu_getcheck(t_jm *menu, t_qor_int n, t_qor_int *state);
QOR_API void sysmenu_setitem(t_jm *menu, t_qor_int n, t_qor_int state);
QOR_API void sysmenu_setheader(t_jm *menu, t_qor_int n, t_qor_int state);
QOR_API void sysmenu_cmdid_set(t_jm *menu, t_qor_int n, t_qor_int id);
QOR_API void sysmenu_setreference(t_jm *menu, t_qor_int unused, t_qor_int reference);
QOR_API t_qor_int sysmenu_getreference(t_jm *menu);
// Kinds 1 and 2 define a key press for command cmd in the current model.
QOR_API void sysmenu_setshortcut(t_jm *menu, t_qor_int cmd, t_qor_int unused, t_qor_int kind, t_qor_int key,
                                 t_qor_int modifiers, t_qor_int flags);
// Adds the menu to the current model (made on first use); "<apple>" becomes
// the application menu; a position of -1 adds nothing.
QOR_API void sysmenu_insert(t_jm *menu, t_qor_int position);
QOR_API void sysmenu_insertsubmenu(t_jm *menu);
QOR_API t_jmenubar *sysmenu_getbar(void);
QOR_API void sysmenu_setbar(t_jmenubar *bar);
QOR_API void sysmenu_clearbar(void);
QOR_API void sysmenu_destroybar(t_jmenubar *bar);
QOR_API t_qor_int sysmenu_gethelp(void);
QOR_API t_qor_int sysmenu_popup(t_jm *menu, t_qor_int a, t_qor_int b);
QOR_API t_qor_int sysmenu_cmdid_popup(t_jm *menu, t_qor_int a, t_qor_int b);
QOR_API void *sysmenu_copyitems(void *menu, ...);

// Tracking for legacy objects that follow the mouse in a menu.
QOR_API void sysmenu_track(t_jm *menu, method fn);
QOR_API void sysmenu_keeptracking(void);
QOR_API t_jm *sysmenu_trackedmenu(void);

// Entry points without effect.
QOR_API void sysmenu_init(void);
QOR_API t_qor_int sysmenu_trackeditem(void);
QOR_API void sysmenu_setcmd(void);
QOR_API void sysmenu_seticon(void);
QOR_API void sysmenu_accessory(void);
QOR_API t_qor_int sysmenu_systemedit(void);
QOR_API void sysmenu_hilite(void);
QOR_API void sysmenu_drawbar(void);
QOR_API void sysmenu_delete(void);
QOR_API void sysmenu_deletemh(void);
QOR_API void *sysmenu_getnewbar(void);
QOR_API void *sysmenu_menufromid(void);
QOR_API void sysmenu_setmark(void);
QOR_API t_qor_int sysmenu_getmark(void);
QOR_API void sysmenu_appendaccessories(void);
QOR_API t_qor_int sysmenu_getcmd(void);
QOR_API t_qor_int sysmenu_gettrackitem(void);
QOR_API void sysmenu_sethook(void);
QOR_API void sysmenu_restorehook(void);
QOR_API void sysmenu_cmdid_enable(void);
QOR_API void sysmenu_cmdid_settext(void);
QOR_API void sysmenu_cmdid_setcmd(void);
QOR_API void sysmenu_cmdid_gettext(void);
QOR_API void sysmenu_cmdid_check(void);
QOR_API t_qor_int sysmenu_cmdid_getcheck(void);
QOR_API void sysmenu_cmdid_delete(void);
QOR_API void sysmenu_cmdid_seticonindex(void);
QOR_API void sysmenu_setcmdmod(void);
QOR_API void sysmenu_installupdatehandler(void);
QOR_API void sysmenu_setfont(void);
QOR_API void sysmenu_sethelptext(void);
// Posts "sysmenu_getnew: no longer supported" and answers 0.
QOR_API void *sysmenu_getnew(void);

QOR_END_C
