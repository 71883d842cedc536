// File calls over POSIX descriptors.
#include "core/runtime/filehandle_fm.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps POSIX descriptor calls so that callers see FM_ERR codes instead of errno. The code is
// translated right after a failing call, before another can overwrite errno, and unlisted values
// become FM_ERR_IO. Reads and writes share the descriptor's own file position with the position
// calls, so their order matters. Interrupted opens, reads, writes and truncations are repeated,
// and short transfers are continued until the request is met, the file ends or an error occurs.
t_qor_err fm_error(int errnum) {
  switch (errnum) {
    case 0: return 0;
    case ENOENT: return FM_ERR_NOTFOUND;
    case ENOTDIR: return FM_ERR_NOFOLDER;
    case EACCES:
    case EPERM:
    case EROFS: return FM_ERR_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FM_ERR_DISKFULL;
    case EMFILE:
    case ENFILE: return FM_ERR_TOOMANYFILES;
    case EBADF: return FM_ERR_BADREFNUM;
    case EINVAL:
    case EISDIR: return FM_ERR_PARAM;
    case ENAMETOOLONG: return FM_ERR_BADNAME;
    case EEXIST: return FM_ERR_DUPLICATE;
    default: return FM_ERR_IO;
  }
}

// Opening a directory for reading succeeds on POSIX, so the type is checked afterwards and the
// descriptor closed again. The caller's refnum is written only on success. O_CLOEXEC keeps the
// descriptor from passing to programs started with exec.
static int open_checked(const char *path, int oflags, int *refnum) {
  int fd;
  do {
    fd = open(path, oflags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fm_error(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return FM_ERR_PARAM;
  }
  *refnum = fd;
  return 0;
}

// Never creates a file: a missing one gives FM_ERR_NOTFOUND. Permissions other than 1, 2 and 3 are
// refused.
t_qor_err fm_open(const char *path, int permission, int *refnum) {
  if (!path || !refnum) return FM_ERR_PARAM;
  int oflags;
  switch (permission) {
    case 1: oflags = O_RDONLY; break;
    case 2: oflags = O_WRONLY; break;
    case 3: oflags = O_RDWR; break;
    default: return FM_ERR_PARAM;
  }
  return open_checked(path, oflags, refnum);
}

// An existing file is emptied by the open itself, so its old contents are gone even if nothing is
// written later.
t_qor_err fm_create(const char *path, int *refnum) {
  if (!path || !refnum) return FM_ERR_PARAM;
  return open_checked(path, O_RDWR | O_CREAT | O_TRUNC, refnum);
}

// Not repeated after EINTR, unlike the other calls: on Linux the descriptor is already released by
// then, and its number may have been reused by another thread.
t_qor_err fm_close(int refnum) { return close(refnum) == 0 ? 0 : fm_error(errno); }

t_qor_err fm_read(int refnum, t_qor_size *count, void *buffer) {
  if (!count || (!buffer && *count)) return FM_ERR_PARAM;
  t_qor_size want = *count, got = 0;
  while (got < want) {
    ssize_t n = read(refnum, (char *)buffer + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = got;
      return fm_error(errno);
    }
    if (n == 0) break;
    got += (t_qor_size)n;
  }
  *count = got;
  // With 100 bytes asked and 40 left, the count is 40 and the result FM_ERR_EOF, so data can
  // accompany this code. A request for 0 bytes answers 0 even at the end.
  return got < want ? FM_ERR_EOF : 0;
}

t_qor_err fm_write(int refnum, t_qor_size *count, const void *buffer) {
  if (!count || (!buffer && *count)) return FM_ERR_PARAM;
  t_qor_size want = *count, done = 0;
  while (done < want) {
    ssize_t n = write(refnum, (const char *)buffer + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = done;
      return fm_error(errno);
    }
    done += (t_qor_size)n;
  }
  *count = done;
  return 0;
}

t_qor_err fm_getfpos(int refnum, t_qor_size *position) {
  off_t p = lseek(refnum, 0, SEEK_CUR);
  if (p < 0) return fm_error(errno);
  if (position) *position = (t_qor_size)p;
  return 0;
}

// Asks fstat rather than seeking to the end, which leaves the shared position alone.
t_qor_err fm_geteof(int refnum, t_qor_size *length) {
  struct stat st;
  if (fstat(refnum, &st) != 0) return fm_error(errno);
  if (length) *length = (t_qor_size)st.st_size;
  return 0;
}

// A target past the end moves to the end and answers FM_ERR_EOF: in a 100-byte file, FM_FROMEOF
// with 10 lands at 100. That code therefore means the position did move, whereas FM_ERR_POSITION,
// for a target before 0, leaves it where it was.
t_qor_err fm_setfpos(int refnum, int mode, t_qor_intptr offset) {
  t_qor_size eof = 0, cur = 0;
  t_qor_err err = fm_geteof(refnum, &eof);
  if (!err) err = fm_getfpos(refnum, &cur);
  if (err) return err;
  int64_t base;
  switch (mode) {
    case FM_FROMSTART: base = 0; break;
    case FM_FROMEOF: base = (int64_t)eof; break;
    case FM_FROMMARK: base = (int64_t)cur; break;
    default: return FM_ERR_PARAM;
  }
  int64_t target = base + (int64_t)offset;
  if (target < 0) return FM_ERR_POSITION;
  err = 0;
  if (target > (int64_t)eof) {
    target = (int64_t)eof;
    err = FM_ERR_EOF;
  }
  if (lseek(refnum, (off_t)target, SEEK_SET) < 0) return fm_error(errno);
  return err;
}

t_qor_err fm_seteof(int refnum, t_qor_size length) {
  int r;
  do {
    r = ftruncate(refnum, (off_t)length);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : fm_error(errno);
}

t_qor_err FSReadNoCache(int refnum, t_qor_size *count, void *buffer) {
  t_qor_size start = 0;
  // Taken before the read, which moves the position; the advice to drop cached pages must cover
  // just the bytes transferred. A short read at the end of the file is included, and the advice
  // does not affect the result.
  fm_getfpos(refnum, &start);
  t_qor_err err = fm_read(refnum, count, buffer);
  if (count && *count) posix_fadvise(refnum, (off_t)start, (off_t)*count, POSIX_FADV_DONTNEED);
  return err;
}

t_qor_err FSWriteNoCache(int refnum, t_qor_size *count, const void *buffer) {
  t_qor_size start = 0;
  fm_getfpos(refnum, &start);
  t_qor_err err = fm_write(refnum, count, buffer);
  // Unlike the read, a write that failed partway gives no advice.
  if (!err && count && *count) posix_fadvise(refnum, (off_t)start, (off_t)*count, POSIX_FADV_DONTNEED);
  return err;
}
