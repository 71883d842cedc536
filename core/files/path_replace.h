// Replacing a whole file safely: the new text goes to a temporary file in the
// same folder, which is then renamed over the old one, so a crash or a full
// disk never leaves a half-written or emptied file behind.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Writes the handle's text (less a final NUL) as the file `name` in folder
// `path`, line breaks rewritten by `flags` as sysfile_writetextfile does. The
// file type is not stored on this system. 0, or a file error code with the old
// file (if any) untouched and no temporary file left.
QOR_API short path_writetextfile_replacing(const char *name, short path, t_qor_int type, char **text, long flags);
// The same for a native path name.
QOR_API short path_writenativetextfile_replacing(const char *native, char **text, long flags);

QOR_END_C
