// Atoms as display text and text as atoms: atom_gettext with its flag word,
// atom_setparse, and the short single-atom forms.
#pragma once

#include <stdarg.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Flags of atom_gettext (other bits change nothing).
#define ATOMTEXT_SYM_RAW 0x2          // symbols never quoted nor escaped
#define ATOMTEXT_SYM_QUOTED 0x4       // symbols always quoted (wins over 0x2)
#define ATOMTEXT_COMMA_SEPARATED 0x8  // atoms separated by ", "
#define ATOMTEXT_KEEP_ZEROS 0x10      // trailing zeros of floats stay
#define ATOMTEXT_FLOAT_TWELVE 0x20    // twelve decimals
#define ATOMTEXT_FLOAT_TWO 0x40       // two decimals (0x20 wins)

// Size of the per-thread buffers of atom_string and attostr.
#define ATOM_STRING_SIZE 32768

// The display text of ac atoms. With a caller buffer (*text not null and
// *textsize above 0) the text is cut to *textsize - 1 bytes, never inside a
// UTF-8 sequence, and terminated; otherwise a new block (sysmem_freeptr) goes
// to *text and *textsize gets its size with the terminator (0 for no atoms).
// Answers 0; -1 for a null av (ac > 0), a negative ac or null pointers; -4
// when memory runs out.
QOR_API t_qor_err atom_gettext(t_qor_int ac, const t_atom *av, t_qor_int *textsize, char **text,
                               t_qor_int flags);

// The atoms of a text read by the message lexer: into the caller's array of
// *count atoms, or, when *count is 0 or *array null, into a new array of as
// many atoms as the text holds (at most 1,048,576). *count gets the number
// read. Answers 0 (nothing done for null count or array).
QOR_API t_qor_err atom_setparse(t_qor_int *count, t_atom **array, const char *text);

// The short text of one atom in a per-thread buffer of ATOM_STRING_SIZE bytes
// that the next call on the same thread overwrites: "(end)", "%ld", "%.2f",
// the symbol's text, the class name (or "NULL"), ";", ",", "$%ld", "$" and
// the name, "?" for other types.
QOR_API const char *atom_string(const t_atom *a);
// The same for a type code (its low 8 bits) and a value word, in a buffer of
// its own; floats give "?".
QOR_API const char *attostr(t_qor_int type, const union word *value);
// Appends the atom's text and a blank to the text in dst (size bytes in all,
// always terminated, never cut inside a UTF-8 sequence): "%ld ", "%f ", the
// symbol, the class name, "$%ld ", "$" and the name; nothing for other types.
QOR_API void appendatom(const t_atom *a, char *dst, t_qor_int size);
// Every atom with appendatom into dst (size bytes), the last blank removed.
// Answers the length before that removal.
QOR_API t_qor_int atoms_totext(char *dst, t_qor_int size, short ac, const t_atom *av);
// "None", "%ld", "%f" or the symbol's text into dst (size bytes); nothing
// for other types. atomintprint writes floats truncated toward zero.
QOR_API void atomprint(const t_atom *a, char *dst, t_qor_int size);
QOR_API void atomintprint(const t_atom *a, char *dst, t_qor_int size);

// ---- Variables to atoms and back -----------------------------------------

struct binbuf;

// Builds atoms from variables by format letters (l c: a long; d f: a double;
// s: a symbol; o: an object; z: a text, "<NULL>" for null; a: an atom
// pointer, long 0 for null; p: a text parsed; b: a message buffer's atoms; v:
// an object's value; @: an attribute name then an object, the attribute's
// value; A C D F L O S Z: a count and an array of atoms, unsigned bytes,
// doubles, floats, longs, objects, symbols or texts). Other characters are
// skipped. Into the caller's array of *count atoms, or, when *count is 0 or
// *array null, into a new array of exactly the atoms made (at most 2,048).
// *count gets the number made. Answers 0, or -4 when the array cannot be made.
QOR_API t_qor_err atom_setformat(t_qor_int *count, t_atom **array, const char *fmt, ...);
// The same with the variables in a va_list, for wrappers that pass theirs on.
QOR_API t_qor_err atom_setformat_va(t_qor_int *count, t_atom **array, const char *fmt, va_list args);
// Stores atoms into the variables that the pointers name (a null pointer
// skips the store but uses the atom): l long *, c char *, f float *, d
// double *, s symbol **, z const char ** (the symbol's text), o object **, a
// atom *; upper-case letters take a count and an array and use as many atoms
// as are left. Stops at the end of the format or of the atoms. Answers 0.
QOR_API t_qor_err atom_getformat(t_qor_int ac, const t_atom *av, const char *fmt, ...);

// Atom producers: a message buffer's atoms (separators and dollars
// included), an object's value, an object's attribute value; the array
// convention of atom_setparse.
QOR_API t_qor_err atom_setbinbuf(t_qor_int *count, t_atom **array, struct binbuf *b);
QOR_API t_qor_err atom_setobjval(t_qor_int *count, t_atom **array, t_object *o);
QOR_API t_qor_err atom_setattrval(t_qor_int *count, t_atom **array, t_symbol *attrname, t_object *o);

QOR_END_C
