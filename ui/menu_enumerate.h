// Menus filled from the files of a folder, and the files behind their items.
#pragma once

#include "core/objects/hashtab.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Flags of jmenu_enumerate_path.
enum e_jmenu_enumerate_flags {
  JMENU_ENUMERATE_SUBMENUS = 1,  // nested folders become submenus
  JMENU_ENUMERATE_NOSUFFIX = 2,  // the item text drops the file's suffix
  JMENU_ENUMERATE_ELLIPSIS = 4   // the item text ends with "..."
};

// The file behind an enumerated item, kept in an item table under the item's
// id, with the item's text.
typedef struct _jenum {
  t_qor_uint type;
  t_symbol *name;
  short path;
  t_symbol *text;
} t_jenum;

// Nonzero skips the file.
typedef t_qor_int (*t_jmenu_enumerate_filter)(const char *name);

// Adds one item per file of the folder in the folder's order (names
// beginning with "." left out, only the types of typelist_make(typekinds)
// when typekinds is nonzero, the filter's rejects left out), and stores each
// item's t_jenum in the table (when given) under its id: the command's fresh
// ids, else ids counted from 1. With JMENU_ENUMERATE_SUBMENUS and type kinds,
// a nested folder fills the menu "enumeratepath_<folder>" (emptied or made)
// shown as a submenu item of the command.
QOR_API void jmenu_enumerate_path(t_object *menu, t_object *command, short path, long flags,
                                  t_jmenu_enumerate_filter filter, long typekinds, t_hashtab *table);
// 0 with the file of the item (name: QOR_FILENAME_CHARS bytes), -1 when the
// table has no such item.
QOR_API short jmenu_enumerate_getfile(t_hashtab *table, t_qor_int id, t_qor_uint *type, char *name, short *path,
                                      void *extra);
// The same looked up by the item's text or the file's name.
QOR_API short jmenu_enumerate_getfilebyname(t_hashtab *table, const char *name, t_qor_uint *type, char *filename,
                                            short *path, void *extra);
// Gives the text of entry index (from 0) and may set *reference: 0 ends.
typedef t_qor_int (*t_jmenu_enumerate_datafn)(t_qor_int index, void *data, char *text, void **reference);
// Bytes of the text an entry function may write.
enum { JMENU_ENUMERATE_TEXT_CHARS = 256 };
// Clears the command's entries, then adds one enabled entry per text the
// function gives; a reference it sets is stored in the table (when given)
// under the entry's id.
QOR_API void jmenu_enumerate_data(t_object *menu, t_object *command, t_qor_int unused, t_jmenu_enumerate_datafn fn,
                                  void *data, t_hashtab *table);
// Fills the enumerated command's items again (in the given menu, or in every
// menu that shows it).
QOR_API void jmenu_command_invalidate(t_symbol *command, t_object *menu, t_object *owner);
// Removes the menu's enumerated entries of the command (all of them without
// one) and the items with a number and no command; a folder's submenu item
// goes with the command's entries of its submenu; an item carrying the
// command's own submenu stays, with that submenu emptied of the command.
// Without a menu, every menu showing the command.
QOR_API void jmenu_clearenums(t_object *menu, t_object *item);
// Appends an enumerated entry: its command number, 0 when none was made.
QOR_API t_qor_int jmenu_addenum(t_object *menu, t_object *item, const char *label);
// Watches the folder and fills the item's menus again when it changes.
QOR_API void jcommand_watchpath(t_object *item, short path, long flag);
// A table whose t_jenum entries are freed with it.
QOR_API t_hashtab *jmenu_enumerate_newtable(void);

QOR_END_C
