// Menus, commands and menu-bar models kept as data; ui/qor_menumodel.h
// shows them as toolkit menus.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "ui/jmenu_shortcut.h"

QOR_BEGIN_C

struct dictionary;

// Item flags.
enum e_jm_itemflags {
  JM_ITEM_ENABLED = 1,
  JM_ITEM_CHECKED = 2,
  JM_ITEM_HEADER = 4,
  JM_ITEM_SEPARATOR = 8,
  JM_ITEM_MARKED = 16,
  JM_ITEM_TEXTCHANGED = 32,  // a command item showing other text than its label
  JM_ITEM_ENUM = 64,         // an entry its enumerated command made
  JM_ITEM_PLACEHOLDER = 128  // the "standin" entry of a command without enumerator
};

typedef struct _jm_item {
  t_symbol *text;
  t_qor_int flags;       // e_jm_itemflags
  t_qor_int cmdid;
  struct _jm *submenu;     // not owned
  t_object *command;       // the command the item shows, or null
  t_qor_int shortcut;    // character code, 0 for none
  intptr_t reference;      // an enumerator's value (a window-menu entry's window), sent last when it runs
} t_jm_item;

// A menu: its items are numbered from 1.
typedef struct _jm {
  t_object ob;
  t_symbol *name;          // registered name (jmenu_new), or null
  t_symbol *title;
  short id;
  t_qor_int reference;
  t_qor_int count;
  t_qor_int capacity;
  t_jm_item *items;
  t_symbol *defaultcommand;  // run by a toolbar item named after the menu; the first command added
  t_symbol *enabler;         // the command whose enabled state a submenu item of this menu shows, or null
  t_qor_int menuflags;     // e_jm_menuflags
  t_qor_int navkey;        // character code of "navkey", 0 for none
  t_symbol *icon, *downicon, *caption, *downcaption;  // for a toolbar item named after it, or null
} t_jm;

enum e_jm_menuflags {
  JM_MENU_ENUMERATED = 1,  // filled by an enumeration: neither enumerated into nor updated
  JM_MENU_NESTED = 2       // the menu of a nested folder of a folder enumeration
};

typedef struct _jm_shortcut {
  t_qor_int cmd;
  t_qor_int key;
  t_qor_int modifiers;
} t_jm_shortcut;

// A menu-bar model: its bar menus in order (not owned), an optional
// application menu and the key presses defined for it.
typedef struct _jmenubar {
  t_object ob;
  t_symbol *name;
  t_jm *appmenu;
  t_qor_int count;
  t_qor_int capacity;
  t_jm **menus;
  t_qor_int nshortcuts;
  t_jm_shortcut *shortcuts;
} t_jmenubar;

// A command: what a menu item does when chosen. Choosing it sends the
// message named like the command, with its id, to the thing of the target.
typedef struct _jcommand {
  t_object ob;
  t_symbol *name;
  t_symbol *label;
  t_symbol *target;
  t_qor_int id;
  t_qor_int shortcut;
  char enabled;
  char state;
  t_qor_int shown;  // how many items show it
  // Read from the interface file.
  t_qor_int flags;  // e_jcommand_flags
  t_symbol *invmsg;
  t_symbol *invlabel;
  t_symbol *enummsg;
  t_symbol *enumtarget;
  t_jmenu_shortcut keys;
  t_symbol *cluename;  // key of its clue text; empty: the message
  void *obex;          // attributes added from the interface file
  t_qor_int navkey;  // character code of "navkey", 0 for none
  t_symbol *icon, *downicon, *caption, *downcaption;  // for its toolbar items, or null
  t_symbol *enumarg;   // sent with every enumerated item when set; null when made
} t_jcommand;

enum e_jcommand_flags {
  JCOMMAND_TOGGLE = 1,
  JCOMMAND_TOGGLE_QUIET = 2,  // with JCOMMAND_TOGGLE: no "optionsdirty"
  JCOMMAND_OWN_SUBMENU = 8,
  JCOMMAND_CHECKED = 16,
  JCOMMAND_HEADER = 512
};

// ---- The native menu layer --------------------------------------------------

QOR_API t_jm *jm_new(const char *title);
QOR_API void jm_delete(t_jm *menu);
QOR_API short jm_getid(t_jm *menu);
QOR_API const char *jm_gettitle(t_jm *menu);
// Item n, or null when there is none.
QOR_API t_jm_item *jm_item(t_jm *menu, t_qor_int n);
QOR_API const char *jm_gettext(t_jm *menu, t_qor_int n);
QOR_API void jm_settext(t_jm *menu, t_qor_int n, const char *text);
// Each answers the new item's number, 0 on failure.
QOR_API t_qor_int jm_appenditem(t_jm *menu, const char *text);
QOR_API t_qor_int jm_appendseparator(t_jm *menu);
// After item n (0: at the top).
QOR_API t_qor_int jm_insertitem(t_jm *menu, t_qor_int n, const char *text);
QOR_API void jm_deleteitem(t_jm *menu, t_qor_int n);
QOR_API void jm_deleteallitems(t_jm *menu);
QOR_API t_qor_int jm_itemcount(t_jm *menu);
QOR_API t_jm *jm_getsubmenu(t_jm *menu, t_qor_int n);
QOR_API void jm_assignsubmenu(t_jm *menu, t_qor_int n, t_jm *sub);
QOR_API void jm_checkitem(t_jm *menu, t_qor_int n, t_qor_int state);
QOR_API t_qor_int jm_getcheck(t_jm *menu, t_qor_int n);
QOR_API void jm_setitem(t_jm *menu, t_qor_int n, t_qor_int enabled);
QOR_API void jm_setheader(t_jm *menu, t_qor_int n, t_qor_int state);
QOR_API void jm_setcmdid(t_jm *menu, t_qor_int n, t_qor_int id);
QOR_API void jm_setreference(t_jm *menu, t_qor_int reference);
QOR_API t_qor_int jm_getreference(t_jm *menu);
QOR_API void jm_setshortcut(t_jmenubar *bar, t_qor_int cmd, t_qor_int key, t_qor_int modifiers);
// Adds the menu to the bar; a position of -1 adds nothing.
QOR_API void jm_insertmenu(t_jmenubar *bar, t_jm *menu, t_qor_int position);
// The model installed as the system's main menu, or null.
QOR_API t_jmenubar *jm_getbar(void);
QOR_API void jm_setbar(t_jmenubar *bar);
QOR_API void jm_destroybar(t_jmenubar *bar);
// Pops the menu up at the mouse after the qor receiver's "updatemenu": the
// number of the chosen item of the menu itself, 0 when nothing was chosen. A
// pop-up responder, when set, answers in place of the user.
QOR_API t_qor_int jm_popup(t_jm *menu, void *window, t_qor_int x, t_qor_int y);
// The same answering the chosen item's command id (items of submenus too).
QOR_API t_qor_int jm_popup_command(t_jm *menu, void *window, t_qor_int x, t_qor_int y);
typedef t_qor_int (*t_jm_popupresponder)(t_jm *menu);
QOR_API void jm_setpopupresponder(t_jm_popupresponder fn);
// Pops up the names for the owner's window ("-" a separator, "(name" a
// disabled item): the index of the first name equal to the chosen text, -1
// when nothing was chosen or the owner has no window.
QOR_API t_qor_int jmenu_proxy_popup(t_qor_int count, t_symbol **names, t_object *owner, t_qor_int x,
                                      t_qor_int y);
QOR_API t_qor_int jm_gethelp(void);
QOR_API void jm_copyitems(t_jm *from, t_jm *to);
QOR_API void jm_sethelptext(t_jm *menu, t_qor_int n, const char *text);

// ---- Menu-bar models --------------------------------------------------------

QOR_API t_jmenubar *jmenubar_new(t_symbol *name);
QOR_API void jmenubar_addmenu(t_jmenubar *bar, t_jm *menu, t_qor_int unused);
QOR_API t_jm *jmenubar_getmenu(t_jmenubar *bar, t_qor_int index);
// The menu layer's current model, and setting it (not installing it).
QOR_API t_jmenubar *jmenubar_getcurrent(void);
QOR_API void jmenubar_setcurrent(t_jmenubar *bar);
// A model of the menus that the key of the dictionary names. The interface
// file is not read yet: without a dictionary the model holds the menus
// "customfilemenu" and "customeditmenu".
QOR_API t_jmenubar *jmenubar_fromdictionary(struct dictionary *d, t_symbol *name, t_symbol *key);
// ---- The interface file ------------------------------------------------------

// Sets up the menu classes once.
QOR_API void jmenu_init(void);
// Reads the interface file's commands, menus and menu bar: 0; -1 when the
// file is not there or its name does not fit; 0 without reading for a file
// of another type.
QOR_API t_qor_err jmenu_interface_fromfile(const char *name, short path);
// The file's "interface" dictionary, kept after reading; null before.
QOR_API struct dictionary *jmenu_interface_getdictionary(void);
// The menu bar the file defines, or null.
QOR_API t_jmenubar *jmenu_interface_getbar(void);
// Platform variants of a key: a scalar under K, else under "K_mac"; an array
// under the first of "K_runtime", "K_runtime_mac", K, "K_mac". 0, or -1 when
// none is there.
QOR_API t_qor_err jmenu_platform_getsym(struct dictionary *d, const char *key, t_symbol **value);
QOR_API t_qor_err jmenu_platform_getlong(struct dictionary *d, const char *key, t_qor_int *value);
QOR_API t_qor_err jmenu_platform_getatomarray(struct dictionary *d, const char *key, t_qor_int *argc,
                                              t_atom **argv);

// ---- Named menus and commands -----------------------------------------------

// The registered menu of that name; the fixed menus "customfilemenu",
// "customeditmenu" and "windowmenu" are made on first look-up.
QOR_API t_jm *jmenu_lookup(t_symbol *name);
// A new menu registered under the name (replacing an older registration).
QOR_API t_jm *jmenu_new(t_symbol *name, t_symbol *title);
// Appends an item showing the command: answers its number, 0 on failure.
QOR_API t_qor_int jmenu_add(t_jm *menu, t_jcommand *command);
QOR_API t_qor_int jmenu_addseparator(t_jm *menu);
// Appends an item carrying the submenu, under its title, linked to the
// command when one is given: answers its number, 0 on failure.
QOR_API t_qor_int jmenu_addsubmenu(t_jm *menu, t_jm *submenu, t_jcommand *command);
// Removes every item.
QOR_API void jmenu_clearitems(t_jm *menu);
// The first item of the command in the menu, or null.
QOR_API t_jm_item *jmenu_getitemforcommand(t_jm *menu, t_jcommand *command);
// Enables or disables every item whose command has that target.
QOR_API void jmenu_command_enableall_fortarget(t_symbol *target, t_qor_int flag);
QOR_API t_qor_int jmenuitem_getcheck(t_jm *menu, t_qor_int n);
QOR_API void jmenuitem_enable(t_jm *menu, t_qor_int n, t_qor_int state);
QOR_API void jmenuitem_setshortcut(t_jm *menu, t_qor_int n, t_qor_int key);
// Removes the items showing the command (null: every item with a command).
QOR_API void jmenu_clearcommands(t_jm *menu, t_jcommand *command);
QOR_API void jmenu_checkitem(t_jm *menu, t_qor_int n, t_qor_int value);
QOR_API void jmenu_markitem(t_jm *menu, t_qor_int n, t_qor_int value);
QOR_API void jmenu_enableitem(t_jm *menu, t_qor_int n, t_qor_int value);
// Every item of the command shows the text (settext) or its inverted label
// (invert with a nonzero flag, else its label) until the next update gives it
// the label again: -1 for an unknown name, else 0.
QOR_API t_qor_int jmenu_command_settext(const char *name, const char *text);
QOR_API t_qor_int jmenu_command_invert(const char *name, t_qor_int flag);
// Sets the check mark of the items showing the named command.
QOR_API void jmenu_command_checkitems(t_symbol *name, t_qor_int state);
// The front window: none without the window layer.
QOR_API t_object *jmenu_gettargetwind(void);
// A window being freed stops being the target of the running command.
QOR_API void jmenu_cleartargetwind(t_object *window);

// A new command registered under its name (replacing an older one). The
// fixed commands ("about", "close", "qorwindow", "customabout", "customnew",
// "customopen", "customclose", "customsaveas", "customsave", "backtoqor")
// are made on first look-up.
QOR_API t_jcommand *jcommand_new(t_symbol *name, t_symbol *label, t_symbol *target);
QOR_API t_jcommand *jcommand_lookup(t_symbol *name);
// The registered command of that id, or null.
QOR_API t_jcommand *jcommand_fromid(t_qor_int id);
// The named command is also found under the id when no command has it yet:
// 0, else -1. Its items keep their own ids.
QOR_API t_qor_int jmenu_command_setid(const char *name, t_qor_int id);
QOR_API void jcommand_enable(t_jcommand *command, t_qor_int state);
// The same by name: -1 for an unknown name, else 0.
QOR_API t_qor_int jmenu_command_enable(const char *name, t_qor_int flag);
QOR_API void jcommand_setshortcut(t_jcommand *command, t_qor_int key);
// Runs the command as choosing its item would; nonzero when it was sent.
QOR_API t_qor_int jcommand_choose(t_jcommand *command);
// Adds an atom attribute to the command, set to 0, whose values check the
// matching item in every menu showing the command: by its text (type
// "name"), its text read as a number ("number") or its place from 0
// ("index"). -1 for another type.
QOR_API t_qor_err jcommand_addattribute(t_jcommand *command, t_symbol *name, t_symbol *type);
// Calls fn for every item showing the command, in every menu.
typedef void (*t_jmenu_itemfn)(t_jm *menu, t_qor_int n, void *data);
QOR_API void jmenu_command_eachitem(t_jcommand *command, t_jmenu_itemfn fn, void *data);
// The receiver's "updatecommand" answer for the command (the target object
// answers for "owner" commands): -1 when there is none.
QOR_API t_qor_int jcommand_getenable(t_jcommand *command, t_object *target);
// Who a "window" command goes to: the window when it answers the command,
// else the window's owner ("getassoc"), as for an "owner" command; without a
// window, owner.
QOR_API t_object *jcommand_windowreceiver(t_jcommand *command, t_object *window, t_object *owner);
// The first item showing a command of that id (its menu in *menu), or null.
QOR_API t_jm_item *jmenuitem_fromid(t_qor_int id, t_jm **menu);
// Runs the command for the window as its item of that id was chosen: a toggle
// sends its item's new check state (then "optionsdirty" to qor unless quiet),
// an enumerated command the item's text and the id, any other the id (under
// invmsg while the item shows invlabel). -1 without a receiver, else 0.
QOR_API t_qor_int jmenu_command_process(t_jcommand *command, t_qor_int id, t_object *window);
// The same for the command of that id, inside a command event; -1 when none.
QOR_API t_qor_int jmenu_process(t_qor_int id, t_object *window);
// Before the menu shows: command items get their label back and are enabled
// as their receiver's "updatecommand" answers (the target for "owner", the
// target window for "window"; -1 or no receiver leaves an item as it is);
// submenus are updated the same way.
QOR_API void jmenu_update(t_jm *menu, t_object *target);
// The same for a window: "window" commands ask that window.
QOR_API void jmenu_update_forwindow(t_jm *menu, t_object *window, t_object *target);
// Pops the menu up for the window (its owner answering for "owner" commands
// while it shows) and runs the chosen command: answers its id, 0 for none.
QOR_API t_qor_int jmenu_popup(t_jm *menu, t_object *window, t_qor_int x, t_qor_int y, t_symbol *initial);
// Fills the menu from the enumerated command: enummsg goes to the object
// bound to enumtarget with the menu and the command; without one the menu
// gets the placeholder entry "standin".
QOR_API void jmenu_enumerate(t_jm *menu, t_jcommand *command);
// An enumerated entry of the command with a fresh command id, enabled or
// not: answers the id (0 when none was made), the entry in *item.
QOR_API t_qor_int jmenu_addenum3(t_jm *menu, t_jcommand *command, const char *text, t_jm_item **item,
                                   t_qor_int enabled);
// The same, enabled.
QOR_API t_qor_int jmenu_addenum2(t_jm *menu, t_jcommand *command, const char *text, t_jm_item **item);
// Shows the clue of the command (its cluename, else its message, among the
// clue texts of "commands"): the clue's title, else the text, else the
// label; a command without clue text clears the clue.
QOR_API void jcommand_showclue(t_jcommand *command, const char *text);
// The same for the command of a highlighted item's id.
QOR_API void jmenu_showcmdclue(t_qor_int id);
// Chooses item n of the menu: runs its command when enabled.
QOR_API t_qor_int jm_choose(t_jm *menu, t_qor_int n);

QOR_END_C
