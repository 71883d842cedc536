// The buffered byte stream: reads and writes bytes through a 512-byte buffer,
// over a file (by name and path id) or over a memory handle. Binary message
// files and MIDI files are read through it. A stream belongs to the code that
// made it and takes no lock.
#pragma once

#include "core/runtime/filehandle.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

#define TOOLFILE_BUFSIZE 512

typedef struct toolfile {
  t_object t_ob;
  t_filehandle t_file;        // the open file; null for memory streams
  short t_writing;            // 1 for a writing stream
  short t_path;               // path id of the file
  char t_eof;                 // a read found no more data
  t_qor_size t_pos;           // position in the buffer; in the handle for memory reading
  t_qor_size t_validend;      // reading a file: end of the valid bytes in the buffer
  t_qor_size t_bufend;        // writing: end of the buffer
  unsigned char t_buf[TOOLFILE_BUFSIZE];
  short t_err;                // the last write error
  char t_readerr;             // a read failed; the next refill ends the stream
  t_handle t_mem;             // memory of a memory stream, or of a file read whole
  char t_memlocked;           // the lock state of t_mem before the stream locked it
  char t_nofile;              // no file to close
  t_qor_int t_version;      // the version found by toolfile_check
  t_qor_size t_memlength;     // memory reading: the bytes that may be read
  t_qor_size t_memoffset;     // memory writing: where the buffered bytes go in the handle
  char t_ownsmem;             // t_mem is the stream's own (a file read whole)
} t_toolfile;

// A stream over the named file in the folder of the path id. type nonzero
// creates (or truncates) the file with that four-character type for writing;
// type 0 opens it for reading. Null when it cannot be created or opened: the
// path layer's last file error (path_getlasterror) says why.
QOR_API t_toolfile *toolfile_new(const char *name, short path, t_qor_int type);
// A writing stream into a memory handle, which is emptied first.
QOR_API t_toolfile *toolfile_tohandle(t_handle h);
// A reading stream over the first length bytes of a handle (at most its
// size), locked while the stream lives; the handle stays its owner's.
QOR_API t_toolfile *toolfile_fromhandle(t_handle h, t_qor_size length);
// Flushes a writing stream and closes its file, or restores the lock state of
// a reading stream's handle; then frees the stream (and memory it read whole).
QOR_API void toolfile_free(t_toolfile *s);

// Reads the rest of a reading file stream into a new handle, closes the file
// and goes on as a memory stream over that handle, from its start. 0; -1 when
// the stream is not a reading file stream, memory runs out or the read fails
// (the stream is then as it was).
QOR_API t_qor_err toolfile_burp(t_toolfile *s);
// Frees the handle toolfile_burp made (the stream then reads nothing more).
QOR_API void toolfile_freedata(t_toolfile *s);

// The next byte (0 to 255), or -1 at the end.
QOR_API t_qor_int toolfile_getc(t_toolfile *s);
// Up to n bytes; the number read.
QOR_API t_qor_int toolfile_fread(t_toolfile *s, void *buf, t_qor_int n);
// n 16- or 32-bit integers of the given byte order, in host order; the number
// of whole integers read.
QOR_API t_qor_int toolfile_shortfromlittleendian(t_toolfile *s, int16_t *buf, t_qor_int n);
QOR_API t_qor_int toolfile_shortfrombigendian(t_toolfile *s, int16_t *buf, t_qor_int n);
QOR_API t_qor_int toolfile_longfromlittleendian(t_toolfile *s, int32_t *buf, t_qor_int n);
QOR_API t_qor_int toolfile_longfrombigendian(t_toolfile *s, int32_t *buf, t_qor_int n);

// Stores one byte. A full buffer is written out first; when that fails the
// error becomes the stream's and -1 comes back without the byte stored; else 0.
QOR_API t_qor_int toolfile_putc(t_toolfile *s, t_qor_int byte);
// toolfile_putc for each byte; the number written before the first failure.
QOR_API t_qor_int toolfile_fwrite(t_toolfile *s, const void *buf, t_qor_int n);
// Writes out the buffered bytes of a writing stream; 0 or the write error.
QOR_API t_qor_err toolfile_flush(t_toolfile *s);

// Moves to pos from the start (a writing stream is flushed first) and clears
// the end and read-error flags. 0, or the file's error.
QOR_API t_qor_err toolfile_seek(t_toolfile *s, t_qor_size pos);
// The position of the next byte read or written, from the start.
QOR_API t_qor_size toolfile_tell(t_toolfile *s);
// The length of the file or memory, bytes still in the buffer included.
QOR_API t_qor_size toolfile_length(t_toolfile *s);
// The last write error.
QOR_API short toolfile_error(t_toolfile *s);
// Stores the version; 0 when it is 2, else 1 (a bad header).
QOR_API t_qor_int toolfile_check(t_toolfile *s, t_qor_int version);

QOR_END_C
