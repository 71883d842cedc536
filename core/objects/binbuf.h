// Message buffers: a growable sequence of atoms standing for messages
// (symbols, numbers, objects, semicolons, commas and dollar arguments), kept
// in one compact block that the message interpreter reads directly; filled
// from atoms, text or binary files, written back, iterated and evaluated.
#pragma once

#include <stdarg.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Storage layout, from the start of b_storage:
//   1. one type byte per atom (A_INT, A_FLOAT, A_SYM, A_OBJ, A_SEMI,
//      A_COMMA, A_DOLLAR, A_DOLLSYM), then a zero byte;
//   2. padding up to b_valueoffset (a multiple of 4, at least count + 1);
//   3. the values in atom order: 4 bytes for a long and for a dollar's
//      argument number, 8 bytes for a float (a double), a pointer-sized slot
//      for a symbol, an object and a dollar symbol's symbol (8 bytes here:
//      the pointer slots of the 32-bit layout are widened), nothing for
//      semicolons and commas. Values are unaligned: read them with memcpy.
// An empty buffer has a 4-byte block whose first byte is 0, count 0,
// values offset 4 and used size 4.
typedef struct binbuf {
  t_messlist *b_messlist;   // small object header: message list ...
  t_qor_uint b_magic;     // ... and validity word
  t_handle b_storage;       // the block above
  t_qor_int b_valueoffset;  // byte offset of the first value
  t_qor_int b_count;      // atoms
  t_qor_int b_used;       // bytes in use in the block
} t_binbuf;

// Bytes of one stored value of the type (0 for separators and unknown types).
#define BINBUF_PTR_SIZE ((t_qor_int)sizeof(void *))
QOR_API t_qor_int binbuf_valuesize(t_qor_int type);

// Most atoms of one message (binbuf_insert) and of the evaluation stack.
#define BINBUF_MAXMESSAGE 4096

// ---- Creation and contents ------------------------------------------------

// An empty buffer; null when memory runs out. Free with object_free.
QOR_API t_binbuf *binbuf_new(void);
QOR_API void binbuf_free(t_binbuf *b);

// Converts the symbols of argv in place (binbuf_convertsymbols), empties the
// buffer and stores the atoms. The selector is ignored.
QOR_API void *binbuf_set(t_binbuf *b, t_symbol *s, t_qor_int argc, t_atom *argv);
// The same conversion, then appends (with growth reserve).
QOR_API void *binbuf_append(t_binbuf *b, t_symbol *s, t_qor_int argc, t_atom *argv);
// Appends one symbol through binbuf_append.
QOR_API void binbuf_addsym(t_binbuf *b, t_symbol *s);
// Appends one message and a semicolon. At most 4096 atoms are taken ("message
// too long" beyond); argc of 0 or less appends nothing. The symbols "#0" to
// "#9" of argv become dollar atoms and "#<digit><non-digit>..." dollar
// symbols named by the text after "#" (in argv itself). 0, or -1 when the
// buffer cannot grow.
QOR_API t_qor_err binbuf_insert(t_binbuf *b, t_symbol *s, t_qor_int argc, t_atom *argv);
// Appends one message of atoms built from a format, one atom per letter:
// 'l' long, 'f' float (a double argument), 's' symbol, 'o' object; other
// letters are skipped; at most 32 atoms. Goes through binbuf_insert.
QOR_API t_qor_err binbuf_vinsert(t_binbuf *b, const char *fmt, ...);
QOR_API t_qor_err binbuf_valistinsert(t_binbuf *b, const char *fmt, va_list args);
// Appends n longs (32-bit) held in a handle, in runs of at most 128 atoms;
// the last run's result.
QOR_API t_qor_err binbuf_inshandle(t_binbuf *b, t_handle h, t_qor_int n);
// Appends the message "qor v2".
QOR_API void binbuf_version(t_binbuf *b);
// Empties the buffer and shrinks its block to 4 bytes / without resizing.
QOR_API void binbuf_clear(t_binbuf *b);
QOR_API void binbuf_zero(t_binbuf *b);
// Removes the atoms between two iteration positions (type positions and value
// byte positions as binbuf_getatom reports them). 0; -2 when the positions do
// not belong together or lie outside the buffer (nothing changes then).
QOR_API t_qor_err binbuf_delete(t_binbuf *b, t_qor_int fromtype, t_qor_int totype,
                                t_qor_int fromvalue, t_qor_int tovalue);
// A new buffer of the atoms from an iteration position to the end; skipped
// is the number of atoms before that position. Null for bad positions.
QOR_API t_binbuf *binbuf_copyfrom(t_binbuf *b, t_qor_int typepos, t_qor_int valuepos,
                                  t_qor_int skipped);
// Appends to dst the saved line of a box in the older patcher text: "#P",
// "hidden" and "user" when set, the kind, x, y, width (16-bit values), extra,
// then the atoms of src in their saved form (atombuf_save).
QOR_API void binbuf_savebox(t_binbuf *src, t_binbuf *dst, t_symbol *kind, t_qor_int x, t_qor_int y,
                            t_qor_int width, t_qor_int extra, t_qor_int hidden, t_qor_int user);

// The symbol conversion of atoms that enter a buffer: "$1" to "$9" become
// dollar atoms, "$<1-9><not 1-9>..." dollar symbols (backslashes removed),
// texts beginning with "," or ";" comma and semicolon atoms, and every other
// symbol loses its backslashes (each backslash dropped, the next character
// taken literally).
QOR_API void binbuf_convertsymbols(t_qor_int argc, t_atom *argv);

// ---- Reading the contents -----------------------------------------------

// Iteration: both positions start at 0. 0 with the next atom, typepos
// advanced by one and valuepos by the value's size; 1 and an atom of type 0
// at the end (positions unchanged).
QOR_API t_qor_int binbuf_getatom(t_binbuf *b, t_qor_int *typepos, t_qor_int *valuepos, t_atom *a);
// 0 with the value when the next atom is a long, else 1 (positions advance).
QOR_API t_qor_int binbuf_getlong(t_binbuf *b, t_qor_int *typepos, t_qor_int *valuepos,
                                   t_qor_int *value);
// 0 when the next atom is a semicolon, else 1.
QOR_API t_qor_int binbuf_getsemi(t_binbuf *b, t_qor_int *typepos, t_qor_int *valuepos);
// 0 and the first atom; 1 (type 0) when empty.
QOR_API t_qor_int binbuf_firstatom(t_binbuf *b, t_atom *a);
QOR_API t_qor_int binbuf_countatoms(t_binbuf *b);
// 1 when the first atom is that symbol.
QOR_API t_qor_int binbuf_issym(t_binbuf *b, t_symbol *s);
// Bit 1: the first atom is the symbol "patcher" or "p"; bit 2: some atom is
// a semicolon or a comma.
QOR_API t_qor_int binbuf_misc(t_binbuf *b);
// 1 when the atoms of pattern occur as a contiguous run in b.
QOR_API t_qor_int binbuf_subset(t_binbuf *b, t_binbuf *pattern);
// 1 when the first atom is "qor", "#N", "new" or "table".
QOR_API t_qor_int binbuf_chkload(t_binbuf *b);
// When the first atom is the symbol header: the longs after it in a new
// handle of *count longs (t_qor_int) and 0; -1 when the handle cannot be
// made; 1 when the first atom is not header.
QOR_API t_qor_int binbuf_gethandle(t_binbuf *b, t_handle *h, t_qor_int *count, t_symbol *header);
// Posts every atom, for debugging.
QOR_API void binbuf_print(t_binbuf *b);

// ---- Text and files -------------------------------------------------------

// The text of the buffer in the caller's handle (resized to the text, not
// terminated), its length in *size. 0; 1 when the handle cannot grow (it is
// then cut to one byte and *size is 0); -1 for a missing argument.
QOR_API t_qor_err binbuf_totext(t_binbuf *b, t_handle h, t_qor_int *size);
// Replaces / appends the atoms read from size bytes of text. When appending,
// semicolons and commas become the symbols ";" and ",". 0; 1 when the buffer
// cannot grow (it is emptied).
QOR_API t_qor_err binbuf_dotext(t_binbuf *b, t_handle h, t_qor_int size, t_qor_int replace);
QOR_API t_qor_err binbuf_text(t_binbuf *b, t_handle h, t_qor_int size);
QOR_API t_qor_err binbuf_addtext(t_binbuf *b, t_handle h, t_qor_int size);

// Reads a text (binary 0) or binary message file by name and path id into
// the buffer. 0; otherwise a file error, 1 or -1 (see the console).
QOR_API t_qor_err binbuf_read(t_binbuf *b, const char *name, short path, short binary);
// The binary form held in size bytes of a handle; on failure the buffer is
// emptied and "%s: error reading file" posted. 0 or 1.
QOR_API t_qor_err binbuf_newread(t_binbuf *b, const char *name, t_handle h, t_qor_int size);
// Reports that the old binary form cannot be read; 1.
QOR_API t_qor_err binbuf_binread(t_binbuf *b, const char *name);
// Writes the buffer as text (file type 'TEXT') or in the binary form. 0 or 1.
QOR_API t_qor_err binbuf_write(t_binbuf *b, const char *name, short path, short binary);
QOR_API t_qor_err binbuf_writefiletype(t_binbuf *b, const char *name, short path, short binary);
// The binary form into a handle. 0 or 1.
QOR_API t_qor_err binbuf_writetohandle(t_binbuf *b, t_handle h);
// Reads a text file whole, converted to UTF-8 with native line breaks, into
// a new handle (*h, *size). 0 or 1. read_dispose frees the handle.
QOR_API t_qor_err readtohandle(const char *name, short path, t_handle *h, t_qor_int *size);
QOR_API void read_dispose(t_handle h);

// Set (per thread) when an insertion failed while a buffer was being filled
// from text or a binary file; the reading loops stop on it.
QOR_API t_qor_int binbuf_readerror_get(void);
QOR_API void binbuf_readerror_set(t_qor_int value);

// ---- Evaluation -----------------------------------------------------------

// Pads the arguments to ten atoms (a new unique number for $0, the first nine
// arguments, long 0 for the rest) and sends the buffer's messages, starting
// with receiver (null: the first message names its receiver). The result of
// the last message sent, or null.
QOR_API void *binbuf_eval(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver);
// The same with a message stack of stacksize atoms (0: the used size plus 20);
// stacks above 256 atoms are allocated for the call.
QOR_API void *binbuf_eval_dynamic(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver,
                                  t_qor_int stacksize);
// Unpadded: argv holds argc atoms, atom 0 standing for $0 and atoms 1 to
// argc - 1 for $1 on. binbuf_loadeval answers null for a table ("table" and
// longs).
QOR_API void *binbuf_make(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver);
QOR_API void *binbuf_loadeval(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver);
// Loads the patcher held in the buffer (binbuf_loadeval with the load state
// around it) and frees the buffer. The object made, or null.
QOR_API void *binbuf_binload(t_binbuf *b, const char *name, t_qor_int argc, t_atom *argv);
// Evaluate with no argument, one long, one float, or two longs.
QOR_API void *binbuf_bang(t_binbuf *b);
QOR_API void *binbuf_int(t_binbuf *b, t_qor_int n);
QOR_API void *binbuf_float(t_binbuf *b, double f);
QOR_API void *binbuf_fixfix(t_binbuf *b, t_qor_int n1, t_qor_int n2);

// The next unique instance number for $0 (from 1000 up). The loader's
// argument padding draws from the same counter.
QOR_API t_qor_int binbuf_dollzero_next(void);

QOR_END_C
