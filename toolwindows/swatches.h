// The 56 colour swatches shared by every colour picker, kept in
// "swatches.qorswatches" in the preferences folder.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

#define QOR_SWATCH_COUNT 56

// Loads the palette once: the preferences folder's swatch file, else the
// older "swatches.qorpref"; swatches a file does not give keep their defaults.
QOR_API void swatches_init(void);
// -1 when the file is unreadable or holds no "swatches" array; else each
// element with a "color" of four or more numbers sets its swatch.
QOR_API t_qor_err swatches_read(const char *name, short path);
QOR_API t_qor_err swatches_write(const char *name, short path);
// At quit: writes the palette to the preferences folder when it changed.
QOR_API void swatches_shutdown(void);
QOR_API t_jrgba swatches_get(t_qor_int index);
// Sets a swatch and marks the palette changed.
QOR_API void swatches_set(t_qor_int index, const t_jrgba *colour);
QOR_API void swatches_setdirty(void);
// Back to the defaults, unloaded and unchanged (for tests).
QOR_API void swatches_reset(void);
// The pickers' shared display mode: 1 (0 to 255), 2 (0 to 1) or 3 (hex).
QOR_API t_qor_int swatches_getdisplaymode(void);
QOR_API void swatches_setdisplaymode(t_qor_int mode);

QOR_END_C
