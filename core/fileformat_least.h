// What the kernel uses of the file-format registry: stripping a registered
// file suffix from a name.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// Four-character file types of external objects.
#define FILETYPE_EXTERNAL_BUNDLE 0x694C6158u    // 'iLaX'
#define FILETYPE_EXTERNAL_FRAGMENT 0x694C6146u  // 'iLaF'
#define FILETYPE_EXTERNAL_ANY 0x3F3F3F3Fu       // '????'

// Removes in place, from the end of name, a suffix registered for one of the
// count types.
QOR_API void fileformat_stripsuffix(char *name, const t_atom_ulong *types, t_atom_long count);

QOR_END_C
