// Internals of the packed text codecs, shared by their source files.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "core/runtime/packedtext.h"

namespace packedtext {

constexpr char kAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr unsigned char kNotInAlphabet = 255;

// Characters that n bytes encode to.
constexpr size_t encoded_length(size_t n) { return (8 * n + 5) / 6; }
// Bytes that n characters carry in full or in part.
constexpr size_t carried_bytes(size_t n) { return (6 * n + 7) / 8; }

// Writes the encoded_length(n) characters of data to out (no NUL).
void encode(const unsigned char *data, size_t n, char *out);
// Fills out (n bytes, cleared first) from count characters; bits past n are
// dropped. False at the first character outside the alphabet.
bool decode(const char *chars, size_t count, unsigned char *out, size_t n);

// The toolkit form: the byte count in decimal, "." and the characters.
std::string encode_counted(const unsigned char *data, size_t n);

// Length bytes of text compressed in the zlib format at level 9 (15-bit window).
std::string deflate(const char *text, size_t length);
// Inflates a zlib stream into h from its start, growing h in steps of
// 32,768 bytes, then sizes h to the bytes read plus a NUL. Damaged data gives
// what could be inflated. 0; -1 when memory runs out or more than limit bytes
// come out (h then holds a NUL only).
t_qor_err inflate(const unsigned char *data, size_t n, t_handle h, size_t limit);

// Full and headless readers with an explicit inflate limit.
t_qor_err decompress(const char *text, size_t length, t_handle h, bool headless, size_t limit);

}  // namespace packedtext
