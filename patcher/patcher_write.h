// Writing a patcher to its document dictionary: the patcher's attributes,
// dependencies, boxes, cords, parameter values and dependency cache; also
// selections of boxes and cords. No patcher document is written to disk.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

struct dictionary;

// The application version word written as "appversion": bits 8-11 major,
// 4-7 minor, 0-3 revision.
#define JPATCHER_APPVERSION_WORD 0x601

// Writes x into d under "patcher". -1 when d is null, else 0.
QOR_API t_qor_err jpatcher_appendtodictionary(t_jpatcher *x, struct dictionary *d);
// Only the boxes given as object atoms, under "boxes".
QOR_API t_qor_err jpatcher_appendboxestodictionary(t_jpatcher *x, struct dictionary *d, long argc, t_atom *argv);
// Only the cords named by moniker atoms, under "lines".
QOR_API t_qor_err jpatcher_appendlinestodictionary(t_jpatcher *x, struct dictionary *d, long argc, t_atom *argv);
// For cords named by monikers (or given as cord objects): a new array of
// argc atoms, each a new dictionary {"patchline": entry}, that the caller
// frees. -1 when the atoms or out are missing or memory runs out.
QOR_API t_qor_err jpatcher_linestodictionaries(t_jpatcher *x, long argc, t_atom *argv, t_atom **out);
// The explicit dependency entries under "dependencies", when there are any. 0.
QOR_API t_qor_err jpatcher_savedependencies(t_jpatcher *x, struct dictionary *d);
// "dependency_cache": the dependency list's entries (filtered: explicit ones
// and files that are not external bundles), then one "%s.qvo" entry per
// external class of the tree. 0.
QOR_API t_qor_err jpatcher_doappenddependencycachetodictionary(t_jpatcher *x, struct dictionary *d,
                                                               t_qor_int filter);
// 1 when Save is unavailable (see the source), else 0.
QOR_API t_qor_int jpatcher_save_disabled(t_jpatcher *x);
QOR_API t_qor_int jpatcher_saveas_disabled(t_jpatcher *x);
// The file save entry of projects: no patcher document is written here, so
// it answers an error.
QOR_API t_qor_err jpatcher_saveto(t_jpatcher *x, t_object *view, t_symbol *name, short path, t_qor_int flags);

// Adds "appendtodictionary" and the save messages to the patcher class.
QOR_API void jpatcher_write_initclass(void);

QOR_END_C
