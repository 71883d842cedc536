// File usage declarations: an object asked for "fileusage" appends, to the
// message list it is given, one message to "#CX" per file or folder it
// needs; the dependency scanner evaluates the list with "#CX" bound to it.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// "#CX addfile flags name path": the name's last component with a nonzero
// path id; with path id 0 the file is looked for on the search path and the
// folder it is found in becomes the path id.
QOR_API void fileusage_addfile(void *list, t_qor_int flags, const char *name, short path);
// The same with the file type as a symbol after it, trailing blanks dropped.
QOR_API void fileusage_addfiletype(void *list, t_qor_int flags, const char *name, short path,
                                   t_qor_uint type);
// "#CX addfilename flags name": the name as given, not looked for.
QOR_API void fileusage_addfilename(void *list, t_qor_int flags, const char *name);
// "#CX addpathname flags name": a full path name as given.
QOR_API void fileusage_addpathname(void *list, t_qor_int flags, const char *name);
// "#CX copyfolder name flag": a whole folder to copy into the build.
QOR_API void fileusage_copyfolder(void *list, const char *name, t_qor_int flag);
// "#CX makefolder name": an empty folder to make in the build.
QOR_API void fileusage_makefolder(void *list, const char *name);

QOR_END_C
