// Conversion between named character sets over iconv, without the object
// layer: the system's names mapped to the C library's, and one conversion
// step with the console messages of the character-set layer.
#pragma once

#include <stddef.h>

#include "core/objects/qor_types.h"

// The C library's name for one of the system's character-set names (the
// system's "MACROMAN" is glibc's "MACINTOSH"); other names pass unchanged.
const char *charset_iconv_libname(const char *name);

// An open conversion from one system name to another; null when the C
// library cannot convert between them.
void *charset_iconv_open(const char *source, const char *destination);
void charset_iconv_close(void *cd);

// Converts length bytes in one pass into a new block of sysmem_newptr holding
// the converted bytes and a NUL after them that the count leaves out (so an
// empty text gives a non-null block and a count of 0). 0; -1 after the message
// "charset: error %d converting character encodings" for invalid or
// incomplete input or a lossy conversion; -4 when memory runs out. The handle
// is not safe for use from two threads at once.
t_qor_err charset_iconv_run(void *cd, const char *text, long length, char **result, long *resultlength);
