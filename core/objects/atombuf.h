// Atom buffers: the atoms of one box's text in a plain memory block (a count
// and the atoms), not an object. Operations that change the number of atoms
// make a new block and free the old one, replacing the caller's pointer.
#pragma once

#include "core/objects/binbuf.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

typedef struct atombuf {
  t_qor_int a_argc;  // atoms
  t_atom a_argv[1];    // a_argc of them
} t_atombuf;

// Most atoms atombuf_savebox writes.
#define ATOMBUF_SAVEBOX_MAX 4096
// Most arguments atombuf_eval passes.
#define ATOMBUF_EVAL_MAXARGS 19

// ---- Making and freeing ----------------------------------------------------

// A block for n atoms (negative counts as 0), a copy of atoms when given,
// else unset atoms. Null when out of memory.
QOR_API t_atombuf *atombuf_new(t_qor_int n, const t_atom *atoms);
QOR_API void atombuf_free(t_atombuf *ab);
// Frees *ab and reads length bytes of text (*text: a pointer or a handle)
// into a new buffer with the lexer flags; an empty text gives 0 atoms.
// Every atom of the text is kept. 0; -4 (and *ab null) when out of memory.
QOR_API t_qor_err atombuf_text_flags(t_atombuf **ab, const char *const *text, t_qor_int length,
                                     t_qor_int flags);
QOR_API t_qor_err atombuf_text(t_atombuf **ab, const char *const *text, t_qor_int length);
// A buffer of the atoms of b from an iteration position to the end (skipped:
// the atoms before it).
QOR_API t_atombuf *atombuf_frombinbuf(t_binbuf *b, t_qor_int typepos, t_qor_int valuepos,
                                      t_qor_int skipped);
// Reads a C string and copies at most limit atoms into atoms; *count gets the
// number of atoms the text holds, which may exceed limit. 0, or -4.
QOR_API t_qor_err text_converttoatoms(const char *text, t_qor_int *count, t_atom *atoms, t_qor_int limit);

// ---- Changing ---------------------------------------------------------------
// Added atoms go through the symbol conversion of binbuf_convertsymbols.

// The buffer becomes a copy of atoms / the old atoms and then the new / the
// new atoms and then the old. 0; -4 (buffer unchanged) when out of memory.
QOR_API t_qor_err atombuf_replace(t_atombuf **ab, t_symbol *s, t_qor_int n, const t_atom *atoms);
QOR_API t_qor_err atombuf_append(t_atombuf **ab, t_symbol *s, t_qor_int n, const t_atom *atoms);
QOR_API t_qor_err atombuf_prepend(t_atombuf **ab, t_symbol *s, t_qor_int n, const t_atom *atoms);
// Converts n atoms from index from in place; from 0 and n 0: all of them.
QOR_API void atombuf_set(t_atombuf *ab, t_qor_int from, t_qor_int n);
// Puts the atom at index (nothing at or past the count).
QOR_API void atombuf_subst(t_atombuf *ab, const t_atom *a, t_qor_int index);
// Replaces prefix-digit arguments (atom_replacearg) in every atom; 1 when
// any atom changed. The pound form: prefix '#', missing arguments long 0.
QOR_API t_qor_int atombuf_replaceargs(t_atombuf *ab, t_qor_int argc, const t_atom *argv, char prefix,
                                        char keep);
QOR_API t_qor_int atombuf_replacepoundargs(t_atombuf *ab, t_qor_int argc, const t_atom *argv);

// ---- Reading ------------------------------------------------------------------

QOR_API t_qor_int atombuf_count(const t_atombuf *ab);
// 1 when empty; else 0 and the first atom.
QOR_API t_qor_int atombuf_firstatom(const t_atombuf *ab, t_atom *a);
// 1 at the end; else 0, the atom at *index, and *index advanced. The symbol
// and long forms answer 1 (index still advanced) for other atoms.
QOR_API t_qor_int atombuf_next(const t_atombuf *ab, t_qor_int *index, t_atom *a);
QOR_API t_qor_int atombuf_nextsymbol(const t_atombuf *ab, t_qor_int *index, t_symbol **s);
QOR_API t_qor_int atombuf_nextint(const t_atombuf *ab, t_qor_int *index, t_qor_int *value);
// Atoms from index to the end (0 past it) / the atom at index (null past it).
QOR_API t_qor_int atombuf_nextargc(const t_atombuf *ab, t_qor_int index);
QOR_API t_atom *atombuf_nextargv(t_atombuf *ab, t_qor_int index);
// Atoms from *index up to the next semicolon, *index moved past it; with no
// semicolon left, the atoms to the end (*index unchanged); 0 past the end.
QOR_API t_qor_int atombuf_moveargc(const t_atombuf *ab, t_qor_int *index);
QOR_API t_qor_int atombuf_issym(const t_atombuf *ab, t_symbol *s);
// Bit 1: the first atom is "patcher" or "p"; bit 2: an atom other than the
// last is a semicolon or comma.
QOR_API t_qor_int atombuf_misc(const t_atombuf *ab);
// 1 when the buffer has exactly argc atoms, each of the type and value of
// the corresponding argument.
QOR_API t_qor_int atombuf_match(const t_atombuf *ab, t_qor_int argc, const t_atom *argv);
// 1 when the atoms of pattern occur in ab in order (atoms of other types in
// between are passed over; a differing value restarts the pattern).
QOR_API t_qor_int atombuf_subset(const t_atombuf *ab, const t_atombuf *pattern);
// The table test on plain atoms, as binbuf_gethandle.
QOR_API t_qor_int atombuf_gethandle(t_qor_int n, const t_atom *atoms, t_handle *h, t_qor_int *count,
                                      t_symbol *header);

// ---- Text and saving ------------------------------------------------------------

// The text of the atoms in the caller's handle (exact length, not terminated).
// 0; 1 when memory ran out (*size 0); -1 for a missing argument.
QOR_API t_qor_int atombuf_totext(const t_atombuf *ab, t_handle h, t_qor_int *size);
QOR_API t_qor_int atombuf_totext_flags(const t_atombuf *ab, t_handle h, t_qor_int *size, t_qor_int flags);
// The text of argc atoms in a caller's buffer of size bytes, cut to size - 1
// bytes (never inside a UTF-8 sequence) and terminated. Answers the length.
QOR_API t_qor_int atoms_converttotext(char *buffer, t_qor_int argc, const t_atom *argv, t_qor_int size);
// Writes up to limit atoms of ab into out in their saved form: symbols
// escaped, separators as the symbols ";" and ",", dollars as "$<n>", dollar
// symbols as "$" and the escaped name. Answers the number written.
QOR_API t_qor_int atombuf_save(const t_atombuf *ab, t_atom *out, t_qor_int limit);
// The same on plain atoms.
QOR_API t_qor_int atoms_save(t_qor_int n, const t_atom *atoms, t_atom *out, t_qor_int limit);
// As binbuf_savebox, from an atom buffer.
QOR_API void atombuf_savebox(const t_atombuf *ab, t_binbuf *dst, t_symbol *kind, t_qor_int x, t_qor_int y,
                             t_qor_int width, t_qor_int extra, t_qor_int hidden, t_qor_int user);
QOR_API void atombuf_print(const t_atombuf *ab);

// ---- Evaluation ---------------------------------------------------------------

// Sends the atoms as messages (aeval). Arguments follow a long 0 standing for
// $0; at most 19 are passed. The result of the last message.
QOR_API void *atombuf_eval(const t_atombuf *ab, t_qor_int argc, const t_atom *argv, void *receiver);

QOR_END_C
