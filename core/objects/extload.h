// External object bundles: loading a "NAME.qvo" bundle found on the search
// path, running its "main" inside an install so that the classes it defines
// are registered in "box" with their file name, path and aliases, and
// remembering failed loads until the low-priority queue next runs so that a
// broken external used many times is tried and reported once.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// Old code-fragment externals are refused while set (1 at start).
QOR_API extern char g_qor_nocfmload;

// Loads the external file `filename` in folder `path` for the class name.
// 0 on success, nonzero on failure.
QOR_API short external_load(const char *filename, short path, t_symbol *classname);
// Loads one bundle; code in memory is refused.
QOR_API short external_bundleload(void *code, const char *filename, t_symbol *classname, short path);
// The legacy code-fragment load: refused while g_qor_nocfmload is set; no code
// fragments exist on this system, so it fails otherwise too.
QOR_API short external_fragload(void *code, const char *filename, t_symbol *classname, short path,
                                short lookup);
QOR_API short resource_install(const char *name);

// Failure memory, keyed by the file's full path; emptied by a low-priority
// deferred call queued with each new entry.
QOR_API void external_loadfailset(short path, const char *filename);
QOR_API short external_loadfailcheck(short path, const char *filename);

// Instances of classes registered in "box" (letter case ignored).
QOR_API void *auxtable_search(short *found, t_symbol *classname, long argc, t_atom *argv);
QOR_API void *auxtable_checkname(const char *filename, long argc, t_atom *argv);
QOR_API struct mclass *auxtable_checksym(t_symbol *name);

QOR_API short external_vol(t_symbol *classname);
QOR_API t_qor_int IsExternal(t_symbol *classname);

QOR_API void Install(void);
QOR_API void newobject_reset(void);
QOR_API t_qor_int force_install(void);

QOR_END_C
