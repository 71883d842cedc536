// Numbers and codes as text: decimal parsing, trailing zeros, four-character
// codes, binary and octal digits, and MIDI note names.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Decimal digits from the start, stopping at the first other byte (modulo
// 2^32); atosl takes an optional leading '-'. Null reads as 0.
QOR_API t_qor_uint atoul(const char *text);
QOR_API t_qor_int atosl(const char *text);
// Removes trailing '0' characters in place, never the first character.
QOR_API void truncate_zeros(char *text);
// The code's four bytes, most significant first, in a per-thread 5-byte
// buffer that the next call on the same thread overwrites.
QOR_API const char *OSTypeString(t_qor_uint code);
// Binary digits of value without leading zeros ("0" for 0) into buffer (size
// bytes, always terminated; 33 hold any value). Answers the index of the
// highest set bit (0 for 0).
QOR_API t_qor_int NumToCBinary(t_qor_uint value, char *buffer, t_qor_int size);
// "%d%d" of value / 8 + 1 and value % 8 + 1 into buffer (size bytes).
QOR_API void NumToCOctal(t_qor_uint value, char *buffer, t_qor_int size);
// The note's name as a length-prefixed string: pitch class of note mod 12,
// then the octave note / 12 - 2 (60 is "C3", 0 is "C-2"). result holds at
// least 8 bytes.
QOR_API void NumToNote(t_qor_int note, unsigned char *result);
// "-" for a negative note, "+" for 128 or more, else the name of the note
// (of note + 12 with shift set) into dst (size bytes, always terminated).
// Answers the length written.
QOR_API t_qor_int cnote2str(t_qor_int note, char *dst, t_qor_int size, t_qor_int shift);

QOR_END_C
