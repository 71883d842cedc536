// Binary data carried as plain text, in one 6-bit text encoding.
//
// The encoding of n bytes is (8n + 5) / 6 characters of the alphabet
// ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" (value 0
// first); the bytes are read as one bit stream, least significant bit of the
// first byte first, six bits a character, missing bits 0, no padding.
//
// Compressed patcher text: JSON text compressed in the zlib format at level 9,
// written as its byte count, "." and the encoded characters, laid out in
// 60-character lines between a begin and an end line, every line ended by a
// carriage return alone. Readers find the block anywhere in a text and skip
// every character outside the alphabet.
//
// Packed binary data: a byte block kept in a dictionary as an atom array of
// the byte count, a type symbol and a string object of the characters.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

struct dictionary;
struct atomarray;

#define COMPRESSION_BEGIN_LINE "----------begin_qor5_patcher----------"
#define COMPRESSION_END_LINE "-----------end_qor5_patcher-----------"
#define COMPRESSION_MARKER_LENGTH 38
#define COMPRESSION_LINE_LENGTH 60

// Most bytes that decompressing hands out, and most bytes a packed block may
// declare, so that a short text cannot ask for unbounded memory (256 MiB).
#define COMPRESSION_MAX_BYTES ((t_qor_size)1 << 28)

// ---- Compressed patcher text -------------------------------------------------

// The full form of length bytes of text into h (resized to L + (L + 12) / 60
// + 115 bytes, L the length of the encoded data), NUL-terminated. 0; -1 for
// a null handle, a null text with a nonzero length, or a handle that cannot
// be resized (h then unchanged).
QOR_API t_qor_err compression_compressjson(const char *text, t_qor_size length, t_handle h);
// The encoded data alone, on one line, NUL-terminated (h resized to
// L + L / 60 + 11 bytes). Results as above.
QOR_API t_qor_err compression_compressjson_headless(const char *text, t_qor_size length, t_handle h);
// 1 when the begin line starts below position length - 38 (the search stops
// at a NUL), else 0; 0 for a null text.
QOR_API t_qor_int compression_istextcompressedjson(const char *text, t_qor_size length);
// The JSON text of a full form found anywhere in text, NUL-terminated, into
// h. 0; -1 for null arguments, no begin line, memory that cannot be had, or
// more than COMPRESSION_MAX_BYTES of inflated data (h then holds "" only).
// Damaged data gives whatever could be inflated, possibly nothing, and 0.
QOR_API t_qor_err compression_decompressjson(const char *text, t_qor_size length, t_handle h);
// The same for the headless form (the whole text up to its NUL or length).
QOR_API t_qor_err compression_decompressjson_headless(const char *text, t_qor_size length, t_handle h);

// ---- The 6-bit encoding ------------------------------------------------------

// count (0 to 32) bits of data starting at bit first, bit 0 the least
// significant of byte 0; bits past length bytes read as 0.
QOR_API t_qor_uint getBitRange(const void *data, t_qor_size length, t_qor_size first, t_qor_int count);
// Writes the low count bits of value there; bits past length are dropped.
QOR_API void setBitRange(void *data, t_qor_size length, t_qor_size first, t_qor_int count,
                         t_qor_uint value);
// The table from byte to 6-bit value, 255 for bytes outside the alphabet.
// Made at compile time, so every thread may call this at any time.
QOR_API const unsigned char *atomarray_initdecodingtable(void);

// ---- Packed binary data -------------------------------------------------------

// Appends under key an atom array of the count, type and a string of the
// encoded characters. 0; -1 for a null dictionary or key, null data with a
// nonzero length, a length above COMPRESSION_MAX_BYTES, or no memory.
QOR_API t_qor_err binarydata_appendtodictionary(const void *data, t_qor_size length, t_symbol *key,
                                                t_symbol *type, struct dictionary *d);
// Unpacks such an array into a new block (the caller frees it with
// sysmem_freeptr), its length and the type symbol. 0; -1 with the three
// outputs cleared for a null argument, fewer than three atoms, a count below 1
// or above COMPRESSION_MAX_BYTES, a third atom that is neither a string object
// nor a symbol, a character outside the alphabet, or no memory. A type held
// as a string (as JSON text reads back) is handed out as its symbol.
QOR_API t_qor_err atomarray_decodebinarydata(struct atomarray *a, char **data, t_qor_size *length,
                                             t_symbol **type);

QOR_END_C
