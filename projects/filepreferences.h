// What the path service uses of the File Preferences window.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Refreshes the window's list of search-path slots when the window exists.
QOR_API t_qor_err filepreferences_update(void);

// Shows the window of a filepreferences object, building it when needed.
QOR_API void filepreferences_doshow(t_object *object);
// Shows the application-wide window over the search-path preferences.
QOR_API void filepreferences_show(void);
// The window's fpviewer box, or null when the window is not built.
QOR_API t_object *filepreferences_viewer(t_object *object);

// Path slot messages sent to an owner (slots numbered from 1).
QOR_API t_qor_int pathslot_getprefsize(t_object *owner);
QOR_API void pathslot_getname(t_object *owner, t_qor_int slot, t_symbol **name);
QOR_API void pathslot_setname(t_object *owner, t_qor_int slot, t_symbol *name);
QOR_API void pathslot_getpath(t_object *owner, t_qor_int slot, t_symbol **path);
QOR_API void pathslot_setpath(t_object *owner, t_qor_int slot, t_symbol *path);
QOR_API void pathslot_getflags(t_object *owner, t_qor_int slot, t_qor_int *flags);
QOR_API void pathslot_setflags(t_object *owner, t_qor_int slot, t_qor_int flags);
QOR_API t_qor_int pathslot_isreadonly(t_object *owner, t_qor_int slot);
QOR_API void pathslot_addslot(t_object *owner, t_qor_int slot, t_symbol *path, t_qor_int flags, t_symbol *name,
                              t_qor_int extra);
QOR_API void pathslot_removeslot(t_object *owner, t_qor_int slot);
QOR_API t_handle pathslot_listpaths(t_object *owner);

QOR_END_C
