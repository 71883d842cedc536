// Dictionary files: a dictionary stored as a JSON text file.
#pragma once

#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/filehandle.h"

QOR_BEGIN_C

// Reads the file into a new dictionary that the caller owns. 0, with *d null
// when the text is valid JSON but not an object; -1 for a null d or when no
// reader can be made; the file error when it cannot be opened; the parser's
// error (reported on standard output) when the text is not JSON.
QOR_API t_qor_err dictionary_read(const char *name, short path, t_dictionary **d);
// Writes d as JSON text, replacing any file of that name through a temporary
// file renamed into place. 0, or the error, posted as "error %d writing %s".
QOR_API t_qor_err dictionary_write(t_dictionary *d, const char *name, short path);
// The same, with whole numbers under the named keys (null-ended) read and
// written as unsigned 32-bit numbers (jsonreader_setunsignedkeys).
QOR_API t_qor_err dictionary_read_unsignedkeys(const char *name, short path, t_symbol *const *keys,
                                               t_dictionary **d);
// The same from a file already open (closed here); the name is for messages.
QOR_API t_qor_err dictionary_read_filehandle(t_filehandle fh, const char *name, t_dictionary **d);
QOR_API t_qor_err dictionary_read_filehandle_unsignedkeys(t_filehandle fh, const char *name, t_symbol *const *keys,
                                                          t_dictionary **d);
QOR_API t_qor_err dictionary_write_unsignedkeys(t_dictionary *d, const char *name, short path,
                                                t_symbol *const *keys);

QOR_END_C
