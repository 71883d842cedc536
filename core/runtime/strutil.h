// Text helpers on NUL-terminated byte strings: bounded copy, append and
// format that always terminate, case conversion and comparison, quoting and
// editing in place. Only newstr and enquote_text allocate.
#pragma once

#include <stdarg.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// ---- Bounded copy, append and format -------------------------------------

// Copies at most size - 1 bytes of src and always terminates. Null (nothing
// written) when dst or src is null or size < 1; else dst.
QOR_API char *strncpy_zero(char *dst, const char *src, t_qor_int size);
// Appends src to the text in dst, size being the whole size of dst; the
// result is cut to size - 1 bytes and always terminated. Null (nothing
// written) when size < 1, src or dst is null, or dst already holds size - 1
// characters or more (or no NUL within size); else dst.
QOR_API char *strncat_zero(char *dst, const char *src, t_qor_int size);
// vsnprintf into buf, always terminated. Answers the formatter's result
// (the untruncated length, or negative on a format error); 0 and nothing
// written for size < 1 or a null buf or format.
QOR_API int snprintf_zero(char *buf, t_qor_int size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
QOR_API int vsnprintf_zero(char *buf, t_qor_int size, const char *fmt, va_list args)
    __attribute__((format(printf, 3, 0)));

// A copy in a block of sysmem_newptr (null for null text or no memory);
// freestring frees it.
QOR_API char *newstr(const char *text);
QOR_API void freestring(char *text);

// Fills length bytes with the low byte of value.
QOR_API void setmem(void *block, t_qor_int length, t_qor_int value);

// ---- Case and comparison ---------------------------------------------------

// In place, with the C library's tolower / toupper.
QOR_API void lower_string(char *text);
QOR_API void upper_string(char *text);
// Case-insensitive: 0 when equal; -1 when a sorts first (or ends first), 1
// otherwise. Null reads as the empty text.
QOR_API t_qor_int stringcasecmp(const char *a, const char *b);
// Copies src with only 'A'-'Z' lowered, at most size - 1 bytes, always
// terminated (nothing for size < 1).
QOR_API void lowstrcpy(char *dst, const char *src, t_qor_int size);
// strcmp with 'A'-'Z' read as lower case, over the whole texts.
QOR_API int lowstrcmp(const char *a, const char *b);

// ---- Quoting ---------------------------------------------------------------

// Size of quotestring's per-thread result buffer.
#define QUOTESTRING_SIZE 2048
// When the text holds white space, the text in double quotes in a per-thread
// buffer that the next call on the same thread overwrites (a text of more
// than 2,045 characters is cut inside the quotes); otherwise the text itself.
QOR_API const char *quotestring(const char *text);
// Writes src into dst (size bytes, always terminated): unchanged when it
// holds no white space, else in double quotes; with escaped set, the quotes
// are written as "\" before and \"" after. A text too long for dst is cut
// inside the quotes.
QOR_API void quotestring_copy(const char *src, char *dst, t_qor_int size, t_qor_int escaped);
// A new block (sysmem_newptr) holding text with a backslash before each
// double quote; *length gets its size with the NUL (may be null). -1 for a
// null text or result, -4 out of memory, else 0.
QOR_API t_qor_err enquote_text(const char *text, char **result, t_qor_int *length);

// ---- Editing in place ------------------------------------------------------

// While the text begins with '[', removes that first and the last character.
QOR_API char *debracket(char *text);
// Removes trailing spaces, never the first character.
QOR_API void eattrailingspaces(char *text);
// Removes every space.
QOR_API void despace(char *text);
// Copies the first n bytes of src into dst (size bytes); when src is longer,
// appends the byte 0x89; always terminated, cut to size - 1. Answers the
// length of src.
QOR_API t_qor_int firstNChars(char *dst, t_qor_int size, t_qor_int n, const char *src);
// Reads one "first<TAB>second<LF or CR>" line of buffer (size bytes) from
// *offset: first gets the text up to the first tab, tabs and spaces are
// skipped, second gets the text up to the line end (each cut to its size - 1
// and terminated), the line end in buffer becomes a carriage return and
// *offset moves past it; answers 1. Answers 0 (offset unchanged) when the
// buffer ends (size or NUL) first.
QOR_API t_qor_int gettextline(char *buffer, t_qor_int size, t_qor_int *offset,
                                char *first, t_qor_int firstsize,
                                char *second, t_qor_int secondsize);

// ---- Diagnostics -----------------------------------------------------------

// Formats and hands the first 255 characters to the debugger stand-in (a
// line on standard error).
QOR_API void debug_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
QOR_API void LineCount(void);  // does nothing
// Checks strncpy_zero, strncat_zero and snprintf_zero against fixed cases
// and prints a "bad!" line to standard output for each failure.
QOR_API void test_string_functions(void);

QOR_END_C
