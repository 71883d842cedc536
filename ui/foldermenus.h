// The Extras and Templates menus: files of the installation's "extras" and
// "templates" folders, and the files behind their items.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Fill the menu from the folder (files of the patcher types, subfolders as
// submenus); without the folder the menu is left alone. The first Templates
// fill also has the menu layer watch the folder.
QOR_API void extras_enumerate(t_object *menu, t_object *item);
QOR_API void templates_enumerate(t_object *menu, t_object *item);
// Load the item's file once (an open copy is only shown); a patcher gets its
// first view's "listwindow" off. The patcher, or null.
QOR_API void *extras_fromname(t_symbol *name);
QOR_API void *extras_fromcmd(t_qor_int command);
// 0 with the item's file (name: QOR_FILENAME_CHARS); nothing is opened.
QOR_API short templates_fromname(t_symbol *name, char *file, short *path, t_qor_uint *type);
QOR_API short templates_fromcmd(t_qor_int command, char *file, short *path, t_qor_uint *type);
QOR_API short templates_load(void);
// The folders, looked up once (0 when none).
QOR_API short extras_folder(void);
QOR_API short templates_folder(void);
// Tests: forget the folders, the maps and the watch.
QOR_API void foldermenus_reset(void);

QOR_END_C
