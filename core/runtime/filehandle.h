// File handles: the one object through which bytes are read and written, over
// an open file, over a block of memory, or over a window of either; with the
// text reader and writer that every text file of the system goes through.
#pragma once

#include "core/runtime/filehandle_fm.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Handle flags.
enum e_sysfile_flags {
  SYSFILE_SUBFILE = 0x1,         // a window is set
  SYSFILE_RESOURCE_MEM = 0x4,    // the memory belongs to a resource: left to it on close
  SYSFILE_RESOURCE_FILE = 0x8,   // the handle is a resource file
  SYSFILE_KEEP_OPEN = 0x10,      // the file stays open when the handle closes
  SYSFILE_CALLER_MEM = 0x20,     // the memory handle belongs to the caller
  SYSFILE_MEM_PTR = 0x40,        // the memory is a pointer block
  SYSFILE_WRITABLE = 0x80,       // the memory may be written
  SYSFILE_GROWABLE = 0x100,      // writing past the end grows the memory; cut to the length on close
  SYSFILE_FREE_MEM = 0x200,      // the memory is freed on close even when it is the caller's
  SYSFILE_LEAVE_MEM = 0x400      // the memory is left untouched on close
};

// Text flags of sysfile_readtextfile and sysfile_writetextfile. Of several
// break flags the first of 0x1, 0x2, 0x4, 0x8 wins.
enum e_sysfile_textflags {
  TEXT_LB_NATIVE = 0x1,        // line breaks become the native break, a line feed
  TEXT_LB_CR = 0x2,            // ... a carriage return
  TEXT_LB_CRLF = 0x4,          // ... carriage return and line feed
  TEXT_LB_LF = 0x8,            // ... a line feed
  TEXT_KEEP_BYTES = 0x100,     // reading: no encoding detection, conversion or BOM removal
  TEXT_NULL_TERMINATE = 0x200  // reading: a NUL follows the text (counted in the handle's size)
};
#define TEXT_LB_MASK 0xF

// The handle record. Positions and lengths are bytes; the memory slot holds a
// handle, or for a pointer block a cell of the handle's own whose first word
// is the block's address.
typedef struct _filestruct {
  int f_refnum;           // descriptor of an open file; -1 for memory
  t_qor_uint f_flags;   // e_sysfile_flags
  t_qor_size f_start;     // window start in the file or memory (0 without a window)
  t_qor_size f_length;    // length of the memory or of the window
  t_qor_size f_pos;       // memory only: position from the window start
  char **f_mem;           // memory, or null for a file
  t_object *f_obj;        // receives "fclose" as the handle closes
} t_filestruct;
typedef t_filestruct *t_filehandle;

// Opening. Results: 0, -1 for refusals of this layer, else a file error code.
// A handle over an open file descriptor (used by the path layer); the handle
// closes it unless SYSFILE_KEEP_OPEN is given.
QOR_API t_qor_err sysfile_openref(int refnum, long flags, t_filehandle *fh);
// Over a memory handle of the caller (SYSFILE_CALLER_MEM added); the length is
// the handle's size.
QOR_API t_qor_err sysfile_openhandle(char **h, long flags, t_filehandle *fh);
// Over a pointer block of size bytes, which stays the caller's; growing is refused.
QOR_API t_qor_err sysfile_openptrsize(char *p, t_qor_size size, long flags, t_filehandle *fh);

// Confines the handle to length bytes from start (counted from the start of
// the file or memory) and moves to the window's start. A window beyond the
// memory is refused with -1.
QOR_API t_qor_err sysfile_subfile(t_filehandle fh, t_qor_size start, t_qor_size length);
QOR_API t_qor_err sysfile_setobject(t_filehandle fh, t_object *o);

// Positions relative to the window start; modes FM_FROMSTART, FM_FROMEOF, FM_FROMMARK.
QOR_API t_qor_err sysfile_getpos(t_filehandle fh, t_qor_size *pos);
QOR_API t_qor_err sysfile_setpos(t_filehandle fh, int mode, t_qor_intptr offset);
// Positions from the start of the file or memory.
QOR_API t_qor_err sysfile_getrawpos(t_filehandle fh, t_qor_size *pos);
QOR_API t_qor_err sysfile_setrawpos(t_filehandle fh, t_qor_size pos);
QOR_API t_qor_err sysfile_geteof(t_filehandle fh, t_qor_size *length);
QOR_API t_qor_err sysfile_seteof(t_filehandle fh, t_qor_size length);

// Read or write at the position; *count comes back as the bytes moved.
QOR_API t_qor_err sysfile_read(t_filehandle fh, t_qor_size *count, void *buffer);
QOR_API t_qor_err sysfile_write(t_filehandle fh, t_qor_size *count, const void *buffer);
QOR_API t_qor_err sysfile_readnocache(t_filehandle fh, t_qor_size *count, void *buffer);
QOR_API t_qor_err sysfile_writenocache(t_filehandle fh, t_qor_size *count, const void *buffer);

// Reads text from the position into the caller's handle, which is resized to
// it. A maximum above 0 limits the bytes read, never cutting a UTF-8 sequence
// or UTF-16 character in half (the position stays after the last whole one).
// Without TEXT_KEEP_BYTES the text is converted to UTF-8 and a byte-order mark
// dropped first; the break flags then rewrite its line breaks. 0; -1 when the
// text cannot be converted (the handle is left as it was) or memory runs out;
// a file error code when reading fails. A null handle does nothing.
QOR_API t_qor_err sysfile_readtextfile(t_filehandle fh, char **htext, t_qor_size maxlen, long flags);
// Writes the handle's text (less a final NUL), with the break flags rewriting
// its line breaks, then cuts the file at the position. 0; -1 when a write fails.
QOR_API t_qor_err sysfile_writetextfile(t_filehandle fh, char **htext, long flags);

// The rest from the position in a new pointer block / handle, which the caller
// frees. An empty rest gives a block of one zero byte / an empty handle.
QOR_API t_qor_err sysfile_readtoptr(t_filehandle fh, char **p);
QOR_API t_qor_err sysfile_readtohandle(t_filehandle fh, char ***h);

// Copies count bytes (0: the source's whole length) from position to position
// in pieces of 1,024 bytes, then sets the destination's length to its position.
QOR_API t_qor_err sysfile_spoolcopy(t_filehandle src, t_filehandle dst, t_qor_size count);

// Closes (releasing the memory as its flags say), tells the attached object
// "fclose", frees the record; answers the file's close result.
QOR_API t_qor_err sysfile_close(t_filehandle fh);

QOR_END_C
