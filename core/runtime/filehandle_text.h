// Byte-level rules of the text reader and writer, free of file handles: the
// break the flags choose, line-break rewriting in 8- or 16-bit units, and
// turning a text's bytes into UTF-8 without its byte-order mark.
#pragma once

#include <stddef.h>

#include <string>

// "\n", "\r" or "\r\n" for the first break flag set, or null for none.
const char *textbreak_choice(long flags);

// Receives the rewritten text piece by piece; false stops the rewrite.
typedef bool (*textbreak_emit)(void *context, const char *bytes, size_t count);

// Rewrites every line break (LF, CR, or CR directly followed by LF, taken as
// one) into brk. unit is 1 for 8-bit text, 2 for UTF-16 in the given byte
// order (the break is then written in 16-bit units too; a final odd byte is
// passed on as it is). False when emit stopped.
bool textbreak_convert(const unsigned char *text, size_t count, const char *brk, int unit, bool bigendian,
                       textbreak_emit emit, void *context);

// The same into a string.
std::string textbreak_convert_string(const std::string &text, const char *brk, int unit, bool bigendian);

// How many of the leading count bytes make whole characters when a limit cut
// the text there: a UTF-8 sequence or UTF-16 character running past the end
// is left out.
size_t textcut_whole(const unsigned char *text, size_t count);

// Makes the text UTF-8 without a leading byte-order mark, in place: UTF-8
// stays, other texts are converted from the encoding the guess finds. False
// (text untouched) when the conversion fails.
bool text_to_utf8(std::string &text);
