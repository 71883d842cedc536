// Dictionary files: a JSON dictionary read from and written to a file by name
// and path id.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

struct dictionary;

// The file's JSON object as a new dictionary (the caller's): 0 and *d set; 0
// and *d null when the top level is no object; -1 for a null d or when the
// reader cannot be made; the file or parse error otherwise (a parse error is
// also written to standard output).
QOR_API t_qor_err dictionary_read(const char *name, short path, struct dictionary **d);
// Writes the dictionary as JSON, replacing any file of the name: 0 or an error
// (posted as "error %d writing %s").
QOR_API t_qor_err dictionary_write(struct dictionary *d, const char *name, short path);

QOR_END_C
