// Search-path, help-path and dialog-folder settings that message scripts
// send to the qor receiver, and the path diagnostics it runs.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// [slot (long)] folder (symbol) [label (symbol)]: sets a search-path slot,
// with its subfolders unless the selector is "setsearchpath_nonrecursive".
// Without a slot the first free one is taken; without a folder nothing.
QOR_API void path_setsearchpath(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void path_sethelppath(void *x, t_symbol *folder);
// No action paths in this edition.
QOR_API void path_setactionpath(void *x, t_symbol *folder);
// Sends the application folder, with a final "/", as a selector without
// arguments to the thing bound to target; nothing when unbound.
QOR_API void path_sendapppath(void *x, t_symbol *target);
// Posts "result is %d" for the potential path of the name and, on success,
// "filename is %s and vol is %d".
QOR_API void path_test(void *x, t_symbol *name, t_qor_int n);

// While set, save dialogs start in the folder of the file being saved.
QOR_API void fileutils_setdlgtofilepath(t_qor_int on);
QOR_API t_qor_int fileutils_getdlgtofilepath(void);

QOR_END_C
