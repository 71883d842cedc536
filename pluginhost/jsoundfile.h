// jsoundfile: outside code reads a sound file as interleaved floats and
// writes interleaved floats as a 24-bit FLAC file. Made by class name in the
// "nobox" namespace and driven by direct calls:
//   "open" (const char *path), "close",
//   "readfloats" / "writefloats" (float *samples, frames, channels),
//   "sr" (double *rate for writing), "getsr", "getchannelcount", "getlength".
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void jsoundfile_initclass(void);

QOR_END_C
