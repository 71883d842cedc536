// The file calls under file handles, over POSIX descriptors, with the error
// codes the file layer reports (0, or a negative code such as -39 at the end
// of a file).
#pragma once

#include "core/runtime/sysmem.h"

QOR_BEGIN_C

enum e_fm_errors {
  FM_ERR_DISKFULL = -34,
  FM_ERR_IO = -36,
  FM_ERR_BADNAME = -37,
  FM_ERR_EOF = -39,
  FM_ERR_POSITION = -40,
  FM_ERR_TOOMANYFILES = -42,
  FM_ERR_NOTFOUND = -43,
  FM_ERR_DUPLICATE = -48,
  FM_ERR_PARAM = -50,
  FM_ERR_BADREFNUM = -51,
  FM_ERR_NOFOLDER = -120,
  FM_ERR_ACCESSDENIED = -5000
};

// Position modes of fm_setfpos (and sysfile_setpos).
enum e_fm_posmodes { FM_FROMSTART = 1, FM_FROMEOF = 2, FM_FROMMARK = 3 };

// The code for a C library errno value.
QOR_API t_qor_err fm_error(int errnum);

// Opens an existing file: permission 1 reads, 2 writes, 3 reads and writes.
QOR_API t_qor_err fm_open(const char *path, int permission, int *refnum);
// Creates the file (emptying one that exists) and opens it for reading and writing.
QOR_API t_qor_err fm_create(const char *path, int *refnum);
QOR_API t_qor_err fm_close(int refnum);

// Reads up to *count bytes; a read that meets the end gives -39 with the
// bytes it got in *count.
QOR_API t_qor_err fm_read(int refnum, t_qor_size *count, void *buffer);
QOR_API t_qor_err fm_write(int refnum, t_qor_size *count, const void *buffer);
QOR_API t_qor_err fm_getfpos(int refnum, t_qor_size *position);
// A position before the start gives -40 and stays; one past the end moves to
// the end and gives -39; an unknown mode gives -50.
QOR_API t_qor_err fm_setfpos(int refnum, int mode, t_qor_intptr offset);
QOR_API t_qor_err fm_geteof(int refnum, t_qor_size *length);
QOR_API t_qor_err fm_seteof(int refnum, t_qor_size length);

// The same reads and writes, asking the system not to keep the bytes cached.
QOR_API t_qor_err FSReadNoCache(int refnum, t_qor_size *count, void *buffer);
QOR_API t_qor_err FSWriteNoCache(int refnum, t_qor_size *count, const void *buffer);

QOR_END_C
