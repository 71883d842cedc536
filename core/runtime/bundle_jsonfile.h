// JSON dictionary files by native path: the information dictionaries of
// bundles and small preference files.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;

// The file's JSON object as a new dictionary (the caller frees it); null
// when the file cannot be read or does not hold a JSON object.
QOR_API struct dictionary *bundle_readjsonfile(const char *native);
// Writes the dictionary as JSON to a temporary file beside the named one and
// renames it over it. 0 or -1.
QOR_API t_qor_err bundle_writejsonfile(struct dictionary *d, const char *native);

QOR_END_C
