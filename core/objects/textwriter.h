// Atoms to message text: the symbol escaper and quoter, float trimming with
// the display correction, and a writer that builds the text of an atom list
// into a memory handle. The text reads back through the current lexer as
// the same atoms.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// The longest text requote puts between quotes.
#define REQUOTE_MAX 32765

// The largest n <= max at which text (length bytes) can be cut without
// splitting a UTF-8 sequence.
QOR_API t_qor_int text_utf8_cut(const char *text, t_qor_int length, t_qor_int max);

// Escapes a symbol's text into out (outsize bytes, always terminated, never
// cut inside an escape or a UTF-8 sequence) and answers 1; answers 0 and
// leaves out alone when the text needs no escaping. A backslash goes before
// each ';' (unless flags bit 2), ',' (unless flags bit 1), '"' and '\', and
// before a text that begins with '$' and a digit 1 to 9.
QOR_API t_qor_int slash_flags(char *out, t_qor_int outsize, const char *text, t_qor_int flags);
QOR_API t_qor_int slash(char *out, t_qor_int outsize, const char *text);

// Puts an escaped text (size bytes of room) between double quotes when it
// would not read back as the one symbol it is: empty, holding a blank, or
// reading as a number or a dollar form. Inside the quotes only the escapes of
// '"' and '\' stay; at most REQUOTE_MAX bytes go between them.
QOR_API void requote(char *text, t_qor_int size);

// The float display correction (on by default): whether the writer rounds
// "%f" texts such as 12.999999 to 13. Answers the previous setting.
QOR_API t_qor_int floatdisplaycorrection_set(t_qor_int on);
QOR_API t_qor_int floatdisplaycorrection_get(void);

// "%f" of value, trailing zeros removed down to the point, then the display
// correction, into out (size bytes, always terminated). Answers the length.
QOR_API t_qor_int textwriter_formatfloat(double value, char *out, t_qor_int size);

// A writer in progress. Between neighbouring atoms goes one blank, except
// before a semicolon or comma and after a semicolon; a semicolon is followed
// by a carriage return.
typedef struct textwriter {
  char *w_text;            // work buffer (sysmem_newptr)
  t_qor_int w_length;    // bytes written
  t_qor_int w_capacity;  // bytes in the buffer
  t_qor_int w_flags;     // escaping flags (lexer flags)
  short w_last;            // type of the previous atom, 0 before the first
  char w_failed;           // memory ran out
} t_textwriter;

QOR_API void textwriter_init(t_textwriter *w, t_qor_int flags, t_qor_int sizehint);
// Appends one atom (floats at single precision). 0, or -4 out of memory.
QOR_API t_qor_err textwriter_atom(t_textwriter *w, const t_atom *a);
// Appends a float atom whose value is given at double precision.
QOR_API t_qor_err textwriter_double(t_textwriter *w, double value);
// Moves the text into handle h, sized to its exact length (not terminated),
// keeping h's lock state; *size gets the length. Answers 0, or 1 when memory
// ran out (h is then cut to one byte and *size is 0). Frees the work buffer.
QOR_API t_qor_int textwriter_finish(t_textwriter *w, t_handle h, t_qor_int *size);
// Frees the work buffer without delivering.
QOR_API void textwriter_release(t_textwriter *w);

// The text of ac atoms into h, as above.
QOR_API t_qor_int textwriter_atoms(t_qor_int ac, const t_atom *av, t_handle h, t_qor_int *size,
                                     t_qor_int flags);

QOR_END_C
