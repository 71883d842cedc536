// Device files (".pqdv"): a 20-byte little-endian header ("ampf", 4, the
// device kind, "ptch", the data length) followed by a patcher file's bytes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define DEVICEFILE_HEADER_SIZE 20
#define DEVICEFILE_TYPE 0x70716476u  // 'pqdv'

// The kind of a "makepqdv" kind argument: "audio"/"a" 'aaaa', "midi"/"m"
// 'mmmm', "instrument"/"i" 'iiii'. Answers 1 with the kind (0 for a number or
// the empty symbol: a kind argument without a kind), 0 when the atom is no
// kind argument.
QOR_API t_qor_int devicefile_kindarg(const t_atom *a, t_qor_uint *kind);
// Fills the 20 header bytes for data of `length` bytes.
QOR_API void devicefile_header(t_qor_uint kind, t_qor_uint length, unsigned char *out);
// The output name: the input cut at its last "." with ".pqdv" appended.
QOR_API void devicefile_outputname(const char *input, char *out, size_t size);
// Wraps the file into a device file beside it. 0 when written or when the
// input is empty (nothing written); otherwise the error, reported on the
// console when the output cannot be opened.
QOR_API t_qor_err devicefile_write(const char *name, short path, t_qor_uint kind);

QOR_END_C
