// Message text to atoms: the current and the older lexer, one atom per call,
// the switch between them, and readers of whole texts.
//
// Both lexers read bytes text[pos .. length-1]; a NUL byte ends the text as
// well. They never read past either end. A token holds at most
// READATOM_TOKEN_MAX bytes and is never cut inside a UTF-8 sequence.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define READATOM_TOKEN_MAX 32767
// Atoms handed to a reader's sink at a time.
#define READATOM_CHUNK 4096

// Lexer flags of the current lexer.
#define READATOM_COMMA_PLAIN 1  // a comma is an ordinary character
#define READATOM_SEMI_PLAIN 2   // a semicolon is an ordinary character

// Reads the next atom of text (*text, a pointer or a handle) at *pos, which
// advances past what was read. Answers 1 with an atom, 0 when only blanks
// remain (atom then has type 0). token, when not null, receives the token's
// text cut to tokensize - 1 bytes and terminated. The lexer switch decides
// which lexer runs; the older one ignores flags.
QOR_API t_qor_int readatom_flags(char *token, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                                   t_qor_int length, t_atom *atom, t_qor_int flags);
QOR_API t_qor_int readatom(char *token, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                             t_qor_int length, t_atom *atom);
// The two lexers behind it.
QOR_API t_qor_int readatom_new_flags(char *token, t_qor_int tokensize, const char *const *text,
                                       t_qor_int *pos, t_qor_int length, t_atom *atom, t_qor_int flags);
QOR_API t_qor_int readatom_old(char *token, t_qor_int tokensize, const char *const *text, t_qor_int *pos,
                                 t_qor_int length, t_atom *atom);

// Nonzero selects the older lexer for readatom_flags (one switch for every
// thread). Answers the previous setting.
QOR_API t_qor_int cmdlex_setoldreadatom(t_qor_int onoff);
QOR_API t_qor_int cmdlex_getoldreadatom(void);

// The atom type of a token: dollar (with dollar set: the token began with an
// unescaped '$'), long, float or symbol, of a terminated token of length
// bytes. When atom is not null it receives the atom; symbols are interned
// only then.
QOR_API t_qor_int readatom_classify(const char *token, t_qor_int length, t_qor_int dollar, t_atom *atom);

// Reads a whole C string with flags 0 into atoms (at most capacity of them);
// *count gets the number stored.
QOR_API void strtoatoms(const char *text, t_qor_int *count, t_atom *atoms, t_qor_int capacity);

// Receives the atoms of a text, at most READATOM_CHUNK at a time; a nonzero
// answer stops the reading.
typedef t_qor_int (*t_readatom_sink)(void *context, t_qor_int count, t_atom *atoms);

// Reads length bytes of text with readatom_flags and hands every atom to sink
// in order. Answers 0 at the end of the text, 1 when the sink stopped it.
QOR_API t_qor_int readatom_text(const char *text, t_qor_int length, t_qor_int flags, t_readatom_sink sink,
                                  void *context);
// The number of atoms readatom_text would deliver, counting no further than
// limit (no limit when limit <= 0). Symbols are not interned.
QOR_API t_qor_int readatom_count(const char *text, t_qor_int length, t_qor_int flags, t_qor_int limit);

// Text that is not valid UTF-8 is taken as Mac Roman: answers 1 with a new
// UTF-8 block in *converted (freed with sysmem_freeptr) and its length, the
// left and right single quotation marks replaced by plain double quotes.
// Answers 0 (nothing made) for valid UTF-8, -4 when the conversion fails.
QOR_API t_qor_int readatom_legacytext(const char *text, t_qor_int length, char **converted,
                                        t_qor_int *convertedlength);

QOR_END_C
