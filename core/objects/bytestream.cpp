// The buffered byte stream over files and memory handles.
#include "core/objects/bytestream.h"

#include <string.h>

#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/runtime/sysmem_errors.h"

namespace {


using qor_method::as_method;

// A null t_file is the only mark of a memory stream, so toolfile_burp turns a file stream into one
// by clearing that field.
bool is_memory(const t_toolfile *s) { return !s->t_file; }

// Writes the buffered bytes out; keeps what could not be written.
t_qor_err write_out(t_toolfile *s) {
  if (!s->t_pos) return 0;
  if (is_memory(s)) {
    if (!s->t_mem) return QOR_ERR_INVALID_PTR;
    // With 512 bytes already in the handle and 100 in the buffer, need is 612. The handle only
    // grows, so writing again after a seek backwards does not cut off what lies behind.
    t_qor_size need = s->t_memoffset + s->t_pos;
    if (sysmem_handlesize(s->t_mem) < need) {
      short err = sysmem_resizehandle(s->t_mem, need);
      if (err) return err;
    }
    memcpy(*s->t_mem + s->t_memoffset, s->t_buf, s->t_pos);
    s->t_memoffset = need;
    s->t_pos = 0;
    return 0;
  }
  t_qor_size n = s->t_pos;
  t_qor_err err = sysfile_write(s->t_file, &n, s->t_buf);
  if (n > s->t_pos) n = s->t_pos;
  if (n) {
    // After a partial write the rest moves to the front: if 300 of 512 bytes went out, 212 stay
    // for the next attempt.
    memmove(s->t_buf, s->t_buf + n, s->t_pos - n);
    s->t_pos -= n;
  }
  // A short write that reported no error must still fail, or the caller would take the buffer for
  // written.
  if (!err && s->t_pos) err = FM_ERR_IO;
  return err;
}

// Refills the buffer of a reading file stream; false at the end.
bool refill(t_toolfile *s) {
  // Called once the buffer is used up. Bytes that arrive together with a read error are still
  // handed out; the flag set then makes the next call end the stream.
  s->t_pos = s->t_validend = 0;
  if (s->t_eof) return false;
  if (s->t_readerr) {
    s->t_eof = 1;
    return false;
  }
  t_qor_size n = TOOLFILE_BUFSIZE;
  t_qor_err err = sysfile_read(s->t_file, &n, s->t_buf);
  if (err && err != FM_ERR_EOF) s->t_readerr = 1;
  // A count larger than the buffer cannot be right, so it is treated as no data.
  if (n > TOOLFILE_BUFSIZE) n = 0;
  s->t_validend = n;
  if (!n) {
    s->t_eof = 1;
    return false;
  }
  return true;
}

// The free function of the stream's class, reached through object_free. The flush comes first
// because it needs the file or handle that is let go below.
void release(t_toolfile *s) {
  if (s->t_writing) toolfile_flush(s);
  if (s->t_file && !s->t_nofile) sysfile_close(s->t_file);
  s->t_file = nullptr;
  if (s->t_mem) {
    // Memory made by toolfile_burp is freed. A borrowed reading handle only gets its earlier lock
    // state back, and a writing handle was never locked.
    if (s->t_ownsmem) sysmem_freehandle(s->t_mem);
    else if (!s->t_writing) sysmem_lockhandle(s->t_mem, s->t_memlocked);
  }
  s->t_mem = nullptr;
}

t_class *make_class() {
  t_class *c = class_new("toolfile", nullptr, as_method(release), (t_qor_int)sizeof(t_toolfile), nullptr, 0);
  return c;
}

t_toolfile *alloc_stream() {
  // The class is made once, on first use, and shared by the streams made after that.
  static t_class *const c = make_class();
  if (!c) return nullptr;
  auto *s = static_cast<t_toolfile *>(object_alloc(c));
  if (!s) return nullptr;
  // Clearing starts behind the t_object header, so what object_alloc set up there is kept.
  memset(reinterpret_cast<char *>(s) + sizeof(t_object), 0, sizeof(t_toolfile) - sizeof(t_object));
  s->t_bufend = TOOLFILE_BUFSIZE;
  return s;
}

// Reads n integers of size bytes, assembling each from its bytes.
template <class T>
t_qor_int read_ints(t_toolfile *s, T *buf, t_qor_int n, bool big) {
  if (!s || !buf) return 0;
  t_qor_int done = 0;
  for (; done < n; done++) {
    uint32_t v = 0;
    for (size_t i = 0; i < sizeof(T); i++) {
      t_qor_int c = toolfile_getc(s);
      if (c < 0) return done;
      // The bytes 01 02 give 258 read big-endian and 513 read little-endian. If the data ends
      // inside an integer, that integer is not counted, though its bytes have been consumed.
      v = big ? (v << 8) | (uint32_t)c : v | ((uint32_t)c << (8 * i));
    }
    buf[done] = (T)v;
  }
  return done;
}

}  // namespace

t_toolfile *toolfile_new(const char *name, short path, t_qor_int type) {
  t_filehandle fh = nullptr;
  short err = type ? path_createsysfile(name, path, type, &fh) : path_opensysfile(name, path, &fh, QOR_PERM_READ);
  // An open that reports success but gives no file is also a failure, recorded as -1.
  if (err || !fh) {
    if (fh) sysfile_close(fh);
    path_setlasterror(err ? err : -1);
    return nullptr;
  }
  t_toolfile *s = alloc_stream();
  if (!s) {
    sysfile_close(fh);
    path_setlasterror(SYSMEM_ERR_FULL);
    return nullptr;
  }
  path_setlasterror(0);
  s->t_file = fh;
  s->t_writing = type ? 1 : 0;
  s->t_path = path;
  return s;
}

t_toolfile *toolfile_tohandle(t_handle h) {
  // Resizing to zero empties the handle. The handle stays the caller's, since t_ownsmem is left at
  // 0.
  if (!h || sysmem_resizehandle(h, 0)) return nullptr;
  t_toolfile *s = alloc_stream();
  if (!s) return nullptr;
  s->t_writing = 1;
  s->t_mem = h;
  s->t_nofile = 1;
  return s;
}

t_toolfile *toolfile_fromhandle(t_handle h, t_qor_size length) {
  if (!h) return nullptr;
  t_toolfile *s = alloc_stream();
  if (!s) return nullptr;
  t_qor_size size = sysmem_handlesize(h);
  s->t_mem = h;
  s->t_memlength = length < size ? length : size;
  // The earlier lock state is kept for release to restore.
  s->t_memlocked = (char)sysmem_lockhandle(h, 1);
  s->t_nofile = 1;
  return s;
}

void toolfile_free(t_toolfile *s) {
  if (s) object_free(s);
}

t_qor_err toolfile_burp(t_toolfile *s) {
  if (!s || s->t_writing || is_memory(s)) return QOR_ERR_GENERIC;
  t_qor_size filepos = 0, eof = 0;
  if (sysfile_getpos(s->t_file, &filepos) || sysfile_geteof(s->t_file, &eof)) return QOR_ERR_GENERIC;
  // Bytes read ahead but not yet handed out go in front of the rest of the file. For a 2000-byte
  // file with 100 bytes consumed, the file stands at 512, so 412 buffered and 1488 remaining bytes
  // make a handle of 1900.
  t_qor_size buffered = s->t_validend > s->t_pos ? s->t_validend - s->t_pos : 0;
  t_qor_size rest = eof > filepos ? eof - filepos : 0;
  t_handle h = sysmem_newhandle(buffered + rest);
  if (!h) return QOR_ERR_OUT_OF_MEM;
  memcpy(*h, s->t_buf + s->t_pos, buffered);
  t_qor_size got = rest;
  t_qor_err err = rest ? sysfile_read(s->t_file, &got, *h + buffered) : 0;
  if ((err && err != FM_ERR_EOF) || got > rest) {
    // Putting the file position back leaves the stream usable, as its buffer and fields are still
    // unchanged.
    sysfile_setpos(s->t_file, FM_FROMSTART, (t_qor_intptr)filepos);
    sysmem_freehandle(h);
    return err ? err : QOR_ERR_GENERIC;
  }
  sysmem_resizehandle(h, buffered + got);
  if (!s->t_nofile) sysfile_close(s->t_file);
  s->t_file = nullptr;
  s->t_nofile = 1;
  s->t_mem = h;
  s->t_ownsmem = 1;
  s->t_memlength = buffered + got;
  // Position 0 is now the first byte that had not been read, not the start of the file.
  s->t_pos = s->t_validend = 0;
  s->t_eof = s->t_readerr = 0;
  return 0;
}

void toolfile_freedata(t_toolfile *s) {
  if (!s || !s->t_ownsmem || !s->t_mem) return;
  sysmem_freehandle(s->t_mem);
  s->t_mem = nullptr;
  s->t_ownsmem = 0;
  // With both at zero, later reads report the end.
  s->t_memlength = s->t_pos = 0;
}

t_qor_int toolfile_getc(t_toolfile *s) {
  if (!s || s->t_writing) return -1;
  if (is_memory(s)) {
    if (!s->t_mem || s->t_pos >= s->t_memlength) {
      s->t_eof = 1;
      return -1;
    }
    // The unsigned cast keeps the byte FF at 255, apart from the -1 that means the end.
    return (unsigned char)(*s->t_mem)[s->t_pos++];
  }
  if (s->t_pos >= s->t_validend && !refill(s)) return -1;
  return s->t_buf[s->t_pos++];
}

t_qor_int toolfile_fread(t_toolfile *s, void *buf, t_qor_int n) {
  if (!s || !buf || n <= 0 || s->t_writing) return 0;
  auto *dst = static_cast<unsigned char *>(buf);
  t_qor_int done = 0;
  while (done < n) {
    t_qor_size avail;
    const unsigned char *src;
    if (is_memory(s)) {
      if (!s->t_mem || s->t_pos >= s->t_memlength) {
        s->t_eof = 1;
        break;
      }
      avail = s->t_memlength - s->t_pos;
      src = reinterpret_cast<unsigned char *>(*s->t_mem) + s->t_pos;
    } else {
      if (s->t_pos >= s->t_validend && !refill(s)) break;
      avail = s->t_validend - s->t_pos;
      src = s->t_buf + s->t_pos;
    }
    // Copies whatever is left in the buffer or handle, up to what is still wanted; the loop then
    // refills and goes on.
    t_qor_size take = (t_qor_size)(n - done) < avail ? (t_qor_size)(n - done) : avail;
    memcpy(dst + done, src, take);
    s->t_pos += take;
    done += (t_qor_int)take;
  }
  return done;
}

t_qor_int toolfile_shortfromlittleendian(t_toolfile *s, int16_t *buf, t_qor_int n) {
  return read_ints(s, buf, n, false);
}
t_qor_int toolfile_shortfrombigendian(t_toolfile *s, int16_t *buf, t_qor_int n) {
  return read_ints(s, buf, n, true);
}
t_qor_int toolfile_longfromlittleendian(t_toolfile *s, int32_t *buf, t_qor_int n) {
  return read_ints(s, buf, n, false);
}
t_qor_int toolfile_longfrombigendian(t_toolfile *s, int32_t *buf, t_qor_int n) {
  return read_ints(s, buf, n, true);
}

t_qor_int toolfile_putc(t_toolfile *s, t_qor_int byte) {
  if (!s || !s->t_writing) return -1;
  if (s->t_pos >= s->t_bufend) {
    t_qor_err err = write_out(s);
    // Room is tested rather than the error, because a partial write can free enough space to store
    // this byte.
    if (s->t_pos >= s->t_bufend) {
      s->t_err = (short)(err ? err : FM_ERR_IO);
      return -1;
    }
  }
  s->t_buf[s->t_pos++] = (unsigned char)byte;
  return 0;
}

t_qor_int toolfile_fwrite(t_toolfile *s, const void *buf, t_qor_int n) {
  if (!s || !buf || n <= 0) return 0;
  auto *src = static_cast<const unsigned char *>(buf);
  t_qor_int done = 0;
  while (done < n && toolfile_putc(s, src[done]) == 0) done++;
  return done;
}

t_qor_err toolfile_flush(t_toolfile *s) {
  if (!s || !s->t_writing) return 0;
  t_qor_err err = write_out(s);
  if (err) s->t_err = (short)err;
  return err;
}

t_qor_err toolfile_seek(t_toolfile *s, t_qor_size pos) {
  if (!s) return QOR_ERR_INVALID_PTR;
  t_qor_err err = 0;
  if (s->t_writing) {
    // The buffered bytes belong to the old position, so they must go out before it moves.
    err = toolfile_flush(s);
    if (err) return err;
    if (is_memory(s)) {
      t_qor_size size = sysmem_handlesize(s->t_mem);
      // Positions beyond the end are cut to the size, so that no gap of unwritten bytes can arise.
      s->t_memoffset = pos < size ? pos : size;
    } else {
      err = sysfile_setpos(s->t_file, FM_FROMSTART, (t_qor_intptr)pos);
    }
  } else if (is_memory(s)) {
    s->t_pos = pos < s->t_memlength ? pos : s->t_memlength;
  } else {
    err = sysfile_setpos(s->t_file, FM_FROMSTART, (t_qor_intptr)pos);
    // Dropping the buffer makes the next read refill from the new position.
    s->t_pos = s->t_validend = 0;
  }
  s->t_eof = s->t_readerr = 0;
  return err;
}

t_qor_size toolfile_tell(t_toolfile *s) {
  if (!s) return 0;
  if (is_memory(s)) return s->t_writing ? s->t_memoffset + s->t_pos : s->t_pos;
  t_qor_size filepos = 0;
  sysfile_getpos(s->t_file, &filepos);
  if (s->t_writing) return filepos + s->t_pos;
  // The file position runs ahead of the reader by the unread part of the buffer: at 512 with 412
  // bytes unread, the answer is 100.
  t_qor_size ahead = s->t_validend - s->t_pos;
  return filepos > ahead ? filepos - ahead : 0;
}

t_qor_size toolfile_length(t_toolfile *s) {
  if (!s) return 0;
  t_qor_size length = 0;
  if (is_memory(s)) {
    if (!s->t_writing) return s->t_memlength;
    length = sysmem_handlesize(s->t_mem);
  } else {
    sysfile_geteof(s->t_file, &length);
  }
  t_qor_size end = toolfile_tell(s);
  // Bytes still in the buffer may reach past the current end, so the larger of the two counts.
  return s->t_writing && end > length ? end : length;
}

short toolfile_error(t_toolfile *s) { return s ? s->t_err : 0; }

t_qor_int toolfile_check(t_toolfile *s, t_qor_int version) {
  // The version is stored even when it is not accepted.
  if (s) s->t_version = version;
  return version == 2 ? 0 : 1;
}
