// Byte-level UTF-8 and UTF-16 rules shared by the character-set functions and
// the text reader: validity, the encoding guess, sequence lengths, and
// transcoding between UTF-8 and UTF-16 code units. No object layer involved.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// The encodings the guess can answer.
enum charset_kind { CHARSET_KIND_UTF8, CHARSET_KIND_UTF16BE, CHARSET_KIND_UTF16LE, CHARSET_KIND_MACROMAN };

// 1 when the text is valid UTF-8; a length of 0 or less means up to the NUL.
// *ascii (when given) is 1 while no byte of 0x80 or above was met.
int charset_utf8_valid(const char *text, long length, int *ascii);

// The encoding guess over length bytes (the same length rule as above).
charset_kind charset_utf8_guess(const char *text, long length, int *ascii);

// Bytes covered by a character that starts with this byte: 2 for 0xC2-0xDF,
// 3 for 0xE0-0xEF, 4 for 0xF0-0xF4, else 1.
int charset_utf8_seqlen(unsigned char lead);

// The number of bytes at the end of the text that begin a UTF-8 sequence
// running past the end (0 when the text ends on a character boundary).
size_t charset_utf8_cut_tail(const unsigned char *text, size_t length);

// Strict UTF-8 to UTF-16: false at the first ill-formed sequence (overlong
// forms, surrogates and code points above 0x10FFFF are ill-formed).
bool charset_utf8_to_utf16(const unsigned char *text, size_t length, std::u16string &out);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
void charset_utf16_to_utf8(const uint16_t *units, size_t count, std::string &out);
