// Binary message files: the version word 2 (little-endian), then one tagged
// record per atom. A tag byte holds the kind in its high nibble and a small
// value or the size of what follows in its low nibble; numbers follow in 1,
// 2 or 4 little-endian bytes, floats as their 4 IEEE bytes. Symbols and
// dollar symbols are numbered from 0 by first appearance, and the record of
// a first appearance carries the name and a zero byte.
//
// The reader and the writer keep their state per thread: one read and one
// write at a time on each thread.
#pragma once

#include "core/objects/bytestream.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

typedef struct binbuf t_binbuf;

#define BINFILE_VERSION 2
#define BINFILE_TYPE 0x716F7262u  // 'qorb'
#define TEXTFILE_TYPE 0x54455854u // 'TEXT'
// Longest symbol name the reader takes (the symbol table's own limit).
#define BINFILE_MAXNAME 32767

// Kinds of the tag's high nibble.
enum e_binfile_kind {
  BINFILE_KIND_LONG = 1,      // a long of 1, 2 or 4 bytes
  BINFILE_KIND_FLOAT = 2,     // 4 bytes
  BINFILE_KIND_SYM = 3,       // symbol number of 1, 2 or 4 bytes
  BINFILE_KIND_SMALLLONG = 5, // the long 0 to 15
  BINFILE_KIND_SMALLSYM = 7,  // symbol number 0 to 15
  BINFILE_KIND_SMALLDSYM = 9, // dollar symbol number 0 to 15
  BINFILE_KIND_SEMI = 10,
  BINFILE_KIND_COMMA = 11,
  BINFILE_KIND_DOLLAR = 12,   // dollar argument 0 to 15
  BINFILE_KIND_DSYM = 13      // dollar symbol number of 1, 2 or 4 bytes
};

// ---- Reading -------------------------------------------------------------

// Opens a reading stream, reads 4 bytes and rewinds; *isnew is 1 unless the
// fourth byte is 1 (the older form). Posts "%s: error %d opening file" or
// "%s: error %d reading file" and answers null on failure.
QOR_API t_toolfile *bf_chktype(const char *name, short path, short *isnew);
// The same test on a file (1 after "%s: error %d opening file", else 0) and
// on the first 4 bytes of a handle (0, or 1 for a handle of fewer bytes).
QOR_API short bf_newformat(const char *name, short path, short *isnew);
QOR_API short bin_chktype(t_handle h, short *isnew);
// Reads and checks the version word; on success s becomes the current read
// stream with binary mode as given and an empty symbol array. 0, or 1 for a
// bad header (s stays the caller's then).
QOR_API short bf_openfromtoolfile(t_toolfile *s, short binary);
// Opens the file and does the same; the stream is freed on failure.
QOR_API short bf_opentoread(const char *name, short path, short binary);
// The next atom: 0, or -1 with an atom of type 0 at the end or after a
// malformed record (which is posted).
QOR_API short bf_getatom(t_atom *a);
// Frees the current read stream and the symbol array.
QOR_API void bf_closeread(void);
// Reads the longs of the current read stream into a new handle of *count
// longs (t_qor_int); other atoms are posted as "%s: bad item in file %s"
// and skipped. 0; 1 after "%s: not enough space for file".
QOR_API short bf_makehandle(t_handle *h, t_qor_int *count, const char *name);

// Loads a binary file and evaluates its atoms as messages in one pass, with
// argc atoms of arguments (atom 0 standing for $0). Symbol names that are
// not UTF-8 are taken as Mac Roman. Null for a table ("table" and longs) or
// on failure; else the result of the evaluation.
QOR_API void *bf_fastload(const char *name, short path, short binary, t_qor_int argc, t_atom *argv);
// The same over length bytes of a handle, names taken as they stand.
QOR_API void *bf_singlefast(t_handle h, t_qor_int length, t_qor_int argc, t_atom *argv);

// ---- Writing -------------------------------------------------------------

// Creates the file ('qorb' when binary, else 'TEXT') under a temporary name
// beside it that replaces the file when the write ends well; writes the
// header (binary mode only) and starts the symbol index. 0; 1 after
// "%s: error %d creating file".
QOR_API short bf_opentowrite(const char *name, short path, short binary);
// A writing stream into a handle (emptied first), binary mode, header written.
QOR_API short bf_writetohandle(t_handle h);
// Writes one atom's record; objects and other atoms are refused ("bf_putatom").
QOR_API void bf_putatom(const t_atom *a);
// Writes a number in its shortest form: smallkind * 16 + value for 0 to 15,
// else bigkind * 16 + size and the 1, 2 or 4 bytes.
QOR_API void bf_putlong(short bigkind, short smallkind, t_qor_int value);
// Ends the write: frees the stream (flushing it) and answers bs_quit of its
// write error.
QOR_API t_qor_err bf_closewrite(void);

// The write-side symbol index: bs_start empties it (0, or -1 when memory runs
// out); bs_index answers a symbol's number, numbering it when new; bs_quit
// frees it and, when error is 0 and a file was written under a temporary
// name, replaces the file by it. Answers error, or the replacement's error.
QOR_API t_qor_err bs_start(void);
QOR_API t_qor_int bs_index(t_symbol *s);
QOR_API t_qor_err bs_quit(t_qor_err error);

// ---- Message buffers -----------------------------------------------------

// Results of the functions below.
enum e_binfile_result {
  BINFILE_OK = 0,
  BINFILE_CANTOPEN = 1,     // the file cannot be opened or read (*fileerror says why)
  BINFILE_BADMAGIC = 2,     // the header is not the version word 2
  BINFILE_OLDFORM = 3,      // the older form (fourth byte 1), read whole and refused
  BINFILE_OLDSHORT = 4,     // the older form, and its read came up short
  BINFILE_NOMEM = 5,        // memory ran out
  BINFILE_CANTCREATE = 6,   // the file cannot be created (*fileerror)
  BINFILE_WRITEERROR = 7,   // writing failed (*fileerror)
  BINFILE_BADDATA = 8,      // a malformed record ended the read
  BINFILE_UNSUPPORTED = 9   // no binary reader or writer in this build
};

// Receives each atom read, in order; a nonzero answer stops the read.
typedef t_qor_int (*t_binfile_atomfn)(void *context, const t_atom *a);

// Reads the binary file by name and path id and hands its atoms to fn. These
// post only the reader's own complaints about records; the caller reports
// the result.
QOR_API t_qor_int binfile_read(const char *name, short path, t_binfile_atomfn fn, void *context,
                                 short *fileerror);
// The same over size bytes of a memory handle.
QOR_API t_qor_int binfile_readhandle(t_handle h, t_qor_int size, t_binfile_atomfn fn, void *context);
// Writes the atoms of b in the binary form to a file ('qorb') / into a handle.
QOR_API t_qor_int binfile_write(t_binbuf *b, const char *name, short path, short *fileerror);
QOR_API t_qor_int binfile_writehandle(t_binbuf *b, t_handle h);

QOR_END_C
