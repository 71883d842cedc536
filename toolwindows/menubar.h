// The menubar object: a patcher's own menu bar while it runs, with a fixed
// Application, File, Edit and Window menu and up to 60 menus from a script.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "ui/jmenu.h"

QOR_BEGIN_C

struct linklist;
struct hashtab;
struct binbuf;

#define MENUBAR_MAXMENUS 64
#define MENUBAR_MINMENUS 4
#define MENUBAR_FIRSTSCRIPTMENU 5

typedef struct _mbitem {
  t_object ob;
  t_qor_int slot;
  t_qor_int item;  // the value sent out when chosen
  t_symbol *text;
  t_qor_int shortcut;
  char enabled;
  char appended;
  struct _jcommand *command;  // made by the first build, kept in the slot's command list
} t_mbitem;

typedef struct _mbmenu {
  struct linklist *items;     // of t_mbitem
  t_symbol *customname;
  char active;
  void *outlet;
  struct linklist *commands;  // the commands made for the items
  t_symbol *menuname;
  t_symbol *title;
} t_mbmenu;

typedef struct _menubar {
  t_object ob;
  t_symbol *about;
  t_qor_int openitem;
  t_qor_int newitem;
  t_qor_int saveasitem;
  t_qor_int closeenabled;
  t_mbmenu menus[MENUBAR_MAXMENUS];
  t_qor_int count;
  struct hashtab *itemtable;  // command id -> t_mbitem (references)
  t_qor_int flags;
  t_jmenubar *model;
  t_qor_int installed;
  char savingforeditor;
  char readingscript;
} t_menubar;

// Registers menubar, mbitem and mbreceiver and binds the receiver to "menubar".
QOR_API void menubar_initclass(void);
// The receiver bound to "menubar".
QOR_API t_object *menubar_receiver(void);
// The menu of a slot (menu number - 1), made when asked for a script menu.
QOR_API t_jm *menubar_slot_menu(t_menubar *x, t_qor_int slot);
// The script text that the script editor shows (the saved form without its
// first line); a new block for sysmem_freeptr, or null.
QOR_API char *menubar_scripttext(t_menubar *x);
// Takes an edited script as the editor's accept does: the menus are built
// again from it and installed again when they were.
QOR_API void menubar_setscript(t_menubar *x, const char *text);

QOR_END_C
