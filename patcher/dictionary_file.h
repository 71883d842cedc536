// Dictionary files: a dictionary stored as a JSON text file.
#pragma once

#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Reads the file into a new dictionary that the caller owns. 0, with *d null
// when the text is valid JSON but not an object; -1 for a null d or when no
// reader can be made; the file error when it cannot be opened; the parser's
// error (reported on standard output) when the text is not JSON.
QOR_API t_qor_err dictionary_read(const char *name, short path, t_dictionary **d);
// Writes d as JSON text, replacing any file of that name through a temporary
// file renamed into place. 0, or the error, posted as "error %d writing %s".
QOR_API t_qor_err dictionary_write(t_dictionary *d, const char *name, short path);

// The box entries of a patcher document d that carry every required key
// (in the entry, or in its "instance_attributes"), each copied into a new
// dictionary of the required then the optional keys (both arrays end with
// null; optional may be null); *atoms is a new array of them, owned by the
// caller with the dictionaries. -1 when d has no "patcher" with "boxes".
QOR_API t_qor_err jpatcher_dictionary_query(t_dictionary *d, t_symbol *s, t_symbol **required,
                                            t_symbol **optional, t_qor_int *count, t_atom **atoms);

QOR_END_C
