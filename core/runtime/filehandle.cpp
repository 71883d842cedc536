// File handles over files, memory and windows: positions, reads, writes,
// whole-file reads, copies and closing.
#include "core/runtime/filehandle.h"

#include <string.h>

#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// The cell that stands for a pointer block: its address first, so that both
// kinds of memory are reached as *f_mem.
struct ptr_cell {
  char *address;
  t_qor_size size;
};

// The memory pointer, not the descriptor, tells the two kinds of handle apart, so f_mem must stay
// set for the whole life of a memory handle.
bool is_memory(t_filehandle fh) { return fh->f_mem != nullptr; }
bool has_window(t_filehandle fh) { return (fh->f_flags & SYSFILE_SUBFILE) != 0; }

// Bytes the memory holds.
t_qor_size mem_capacity(t_filehandle fh) {
  // The flag must match what f_mem holds: a real handle read as a ptr_cell would give a
  // meaningless size.
  if (fh->f_flags & SYSFILE_MEM_PTR) return ((ptr_cell *)fh->f_mem)->size;
  return sysmem_handlesize(fh->f_mem);
}

// Bytes readable from the window start: the length, cut to what the memory
// holds should it have shrunk under the handle.
t_qor_size mem_length(t_filehandle fh) {
  // With a capacity of 100, a start of 80 and a length of 50, only 20 bytes are readable.
  t_qor_size cap = mem_capacity(fh);
  if (fh->f_start >= cap) return 0;
  t_qor_size room = cap - fh->f_start;
  return fh->f_length < room ? fh->f_length : room;
}

// Clears the caller's variable first, so a later failure leaves null there. The opener stores the
// finished record itself as its last step; the cleared memory gives zero start, length and
// position and no attached object.
t_qor_err new_record(t_filehandle *fh, t_filestruct **out) {
  if (!fh) return QOR_ERR_GENERIC;
  *fh = nullptr;
  t_filestruct *x = (t_filestruct *)sysmem_newptrclear(sizeof(t_filestruct));
  if (!x) return QOR_ERR_GENERIC;
  x->f_refnum = -1;
  *out = x;
  return 0;
}

}  // namespace

// Only the two flags that concern files are kept, so memory or window flags cannot slip in. On
// failure the descriptor is not closed and remains the caller's.
t_qor_err sysfile_openref(int refnum, long flags, t_filehandle *fh) {
  t_filestruct *x;
  if (refnum < 0 || new_record(fh, &x)) return QOR_ERR_GENERIC;
  x->f_refnum = refnum;
  x->f_flags = (t_qor_uint)flags & (SYSFILE_KEEP_OPEN | SYSFILE_RESOURCE_FILE);
  *fh = x;
  return 0;
}

t_qor_err sysfile_openhandle(char **h, long flags, t_filehandle *fh) {
  t_filestruct *x;
  if (!h || new_record(fh, &x)) return QOR_ERR_GENERIC;
  // SYSFILE_MEM_PTR is removed because it would make mem_capacity read the handle as a ptr_cell; a
  // window can only be set through sysfile_subfile, which also fills in its bounds.
  x->f_flags = ((t_qor_uint)flags | SYSFILE_CALLER_MEM) & ~(t_qor_uint)(SYSFILE_SUBFILE | SYSFILE_MEM_PTR);
  x->f_mem = h;
  x->f_length = sysmem_handlesize(h);
  *fh = x;
  return 0;
}

t_qor_err sysfile_openptrsize(char *p, t_qor_size size, long flags, t_filehandle *fh) {
  if (fh) *fh = nullptr;
  // Growing works by resizing a handle, which a pointer block is not, so it is refused. A null
  // pointer is accepted only with size 0.
  if ((flags & SYSFILE_GROWABLE) || (!p && size)) return QOR_ERR_GENERIC;
  t_filestruct *x;
  if (new_record(fh, &x)) return QOR_ERR_GENERIC;
  ptr_cell *cell = (ptr_cell *)sysmem_newptr(sizeof(ptr_cell));
  if (!cell) {
    sysmem_freeptr(x);
    return QOR_ERR_GENERIC;
  }
  cell->address = p;
  cell->size = size;
  x->f_flags = ((t_qor_uint)flags | SYSFILE_MEM_PTR) & ~(t_qor_uint)SYSFILE_SUBFILE;
  x->f_mem = (char **)cell;
  x->f_length = size;
  *fh = x;
  return 0;
}

// The start counts from the beginning of the file or memory, not from an earlier window, so a
// second call replaces the first window. For files the length is not compared with the file's
// size.
t_qor_err sysfile_subfile(t_filehandle fh, t_qor_size start, t_qor_size length) {
  if (!fh) return QOR_ERR_GENERIC;
  if (is_memory(fh)) {
    t_qor_size cap = mem_capacity(fh);
    // Comparing with cap - start, once start is known to fit, avoids the overflow that start +
    // length could have.
    if (start > cap || length > cap - start) return QOR_ERR_GENERIC;
    fh->f_pos = 0;
  } else {
    t_qor_err err = fm_setfpos(fh->f_refnum, FM_FROMSTART, (t_qor_intptr)start);
    // FM_ERR_EOF means fm_setfpos moved to the end of a file shorter than the start; that is
    // accepted. Other errors return before the window fields change.
    if (err && err != FM_ERR_EOF) return err;
  }
  fh->f_flags |= SYSFILE_SUBFILE;
  fh->f_start = start;
  fh->f_length = length;
  return 0;
}

t_qor_err sysfile_setobject(t_filehandle fh, t_object *o) {
  if (!fh) return QOR_ERR_GENERIC;
  fh->f_obj = o;
  return 0;
}

t_qor_err sysfile_getrawpos(t_filehandle fh, t_qor_size *pos) {
  if (!fh || !pos) return QOR_ERR_GENERIC;
  if (is_memory(fh)) {
    *pos = fh->f_start + fh->f_pos;
    return 0;
  }
  return fm_getfpos(fh->f_refnum, pos);
}

// In memory the position is held inside the window: with start 10 and length 5, a position of 30
// becomes 15 and 3 becomes 10. For files only fm_setfpos limits it, to the file's end and not the
// window's.
t_qor_err sysfile_setrawpos(t_filehandle fh, t_qor_size pos) {
  if (!fh) return QOR_ERR_GENERIC;
  if (is_memory(fh)) {
    t_qor_size end = fh->f_start + fh->f_length;
    if (pos < fh->f_start) pos = fh->f_start;
    if (pos > end) pos = end;
    fh->f_pos = pos - fh->f_start;
    return 0;
  }
  return fm_setfpos(fh->f_refnum, FM_FROMSTART, (t_qor_intptr)pos);
}

t_qor_err sysfile_getpos(t_filehandle fh, t_qor_size *pos) {
  if (!fh || !pos) return QOR_ERR_GENERIC;
  if (is_memory(fh)) {
    *pos = fh->f_pos;
    return 0;
  }
  t_qor_size raw = 0;
  t_qor_err err = fm_getfpos(fh->f_refnum, &raw);
  if (err) return err;
  *pos = (has_window(fh) && raw > fh->f_start) ? raw - fh->f_start : (has_window(fh) ? 0 : raw);
  return 0;
}

t_qor_err sysfile_setpos(t_filehandle fh, int mode, t_qor_intptr offset) {
  if (!fh) return QOR_ERR_GENERIC;
  // A plain file takes the system's own rules, including FM_ERR_EOF when the target lies past the
  // end. Below, targets outside the window are silently pulled to its edges.
  if (!is_memory(fh) && !has_window(fh)) return fm_setfpos(fh->f_refnum, mode, offset);
  // Signed 64-bit sums let a negative offset fall below the start and be caught by comparison. For
  // a window with start 100 and length 50, FM_FROMSTART with 80 lands at 150 and FM_FROMEOF with
  // -10 at 140, both as raw positions.
  int64_t start = (int64_t)fh->f_start;
  int64_t end = start + (int64_t)fh->f_length;
  t_qor_size cur = 0;
  t_qor_err err = sysfile_getrawpos(fh, &cur);
  if (err) return err;
  int64_t raw;
  switch (mode) {
    case FM_FROMSTART: {
      int64_t off = offset < 0 ? 0 : offset;
      if (off > (int64_t)fh->f_length) off = (int64_t)fh->f_length;
      raw = start + off;
      break;
    }
    case FM_FROMEOF:
      raw = end + (offset > 0 ? 0 : offset);
      if (raw < start) raw = start;
      break;
    case FM_FROMMARK:
      if ((int64_t)cur >= end) return 0;
      raw = (int64_t)cur + offset;
      if (raw < start) raw = start;
      if (raw > end) raw = end;
      break;
    default: return 0;
  }
  return sysfile_setrawpos(fh, (t_qor_size)raw);
}

t_qor_err sysfile_geteof(t_filehandle fh, t_qor_size *length) {
  if (!fh || !length) return QOR_ERR_GENERIC;
  if (is_memory(fh) || has_window(fh)) {
    *length = fh->f_length;
    return 0;
  }
  return fm_geteof(fh->f_refnum, length);
}

// Memory is never resized here: the length can only move within what is already held, and the
// position is pulled back if it would lie beyond. For a window on a file only the window changes;
// the file is cut or extended only when the handle has no window.
t_qor_err sysfile_seteof(t_filehandle fh, t_qor_size length) {
  if (!fh) return QOR_ERR_GENERIC;
  if (is_memory(fh)) {
    t_qor_size cap = mem_capacity(fh);
    if (fh->f_start > cap || length > cap - fh->f_start) return QOR_ERR_GENERIC;
    fh->f_length = length;
    if (fh->f_pos > length) fh->f_pos = length;
    return 0;
  }
  if (has_window(fh)) {
    t_qor_size eof = 0;
    t_qor_err err = fm_geteof(fh->f_refnum, &eof);
    if (err) return err;
    if (fh->f_start > eof || length > eof - fh->f_start) return QOR_ERR_GENERIC;
    fh->f_length = length;
    return 0;
  }
  return fm_seteof(fh->f_refnum, length);
}

// The end is reported differently by kind: memory gives a smaller count, possibly 0, with result
// 0, while files add FM_ERR_EOF. Callers that serve both must look at the count as well as the
// result.
t_qor_err sysfile_read(t_filehandle fh, t_qor_size *count, void *buffer) {
  if (!fh || !count || (!buffer && *count)) return QOR_ERR_GENERIC;
  if (is_memory(fh)) {
    t_qor_size length = mem_length(fh);
    t_qor_size avail = fh->f_pos < length ? length - fh->f_pos : 0;
    if (*count > avail) *count = avail;
    // Skipped for a count of 0, where the buffer is allowed to be null.
    if (*count) memcpy(buffer, *fh->f_mem + fh->f_start + fh->f_pos, *count);
    fh->f_pos += *count;
    return 0;
  }
  if (has_window(fh)) {
    t_qor_size raw = 0;
    t_qor_err err = fm_getfpos(fh->f_refnum, &raw);
    if (err) {
      *count = 0;
      return err;
    }
    t_qor_size end = fh->f_start + fh->f_length;
    if (raw >= end) {
      *count = 0;
      return FM_ERR_EOF;
    }
    // With a window ending at 150 and the position at 140, a request for 20 is cut to 10. fm_read
    // then sees a request it can fill and answers 0; FM_ERR_EOF comes with the next read.
    if (*count > end - raw) *count = end - raw;
  }
  return fm_read(fh->f_refnum, count, buffer);
}

t_qor_err sysfile_write(t_filehandle fh, t_qor_size *count, const void *buffer) {
  if (!fh || !count || (!buffer && *count)) return QOR_ERR_GENERIC;
  if (!is_memory(fh)) {
    // Windows over files are read-only through this layer.
    if (has_window(fh)) {
      *count = 0;
      return QOR_ERR_GENERIC;
    }
    return fm_write(fh->f_refnum, count, buffer);
  }
  if (!(fh->f_flags & SYSFILE_WRITABLE)) {
    *count = 0;
    return QOR_ERR_GENERIC;
  }
  t_qor_size length = mem_length(fh);
  t_qor_size room = fh->f_pos < length ? length - fh->f_pos : 0;
  if (*count > room) {
    if (fh->f_flags & SYSFILE_GROWABLE) {
      // Writing 20 bytes at position 90 of a 100-byte handle needs 110, so the handle is resized
      // to 220. The doubling spares a resize on every small write; the length becomes just 110 and
      // sysfile_close cuts off the spare.
      t_qor_size newlength = fh->f_pos + *count;
      t_qor_size need = fh->f_start + newlength;
      if (sysmem_handlesize(fh->f_mem) < need && sysmem_resizehandle(fh->f_mem, 2 * need) != 0) {
        *count = 0;
        return QOR_ERR_GENERIC;
      }
      fh->f_length = newlength;
    } else {
      *count = room;
    }
  }
  // The address is fetched again through f_mem, because resizing may have moved the bytes. Memory
  // that cannot grow takes what fits and still answers 0, so callers must compare the count.
  if (*count) memcpy(*fh->f_mem + fh->f_start + fh->f_pos, buffer, *count);
  fh->f_pos += *count;
  return 0;
}

t_qor_err sysfile_readnocache(t_filehandle fh, t_qor_size *count, void *buffer) {
  if (!fh || !count) return QOR_ERR_GENERIC;
  // The uncached call knows nothing of windows or memory, so both go through sysfile_read, which
  // keeps their limits.
  if (is_memory(fh) || has_window(fh)) return sysfile_read(fh, count, buffer);
  return FSReadNoCache(fh->f_refnum, count, buffer);
}

t_qor_err sysfile_writenocache(t_filehandle fh, t_qor_size *count, const void *buffer) {
  if (!fh || !count) return QOR_ERR_GENERIC;
  if (is_memory(fh) || has_window(fh)) {
    *count = 0;
    return QOR_ERR_GENERIC;
  }
  return FSWriteNoCache(fh->f_refnum, count, buffer);
}

// Reads the rest from the position into dst, which holds room bytes.
static t_qor_err read_rest(t_filehandle fh, char *dst, t_qor_size room, t_qor_size *got) {
  *got = 0;
  while (*got < room) {
    t_qor_size n = room - *got;
    t_qor_err err = sysfile_read(fh, &n, dst + *got);
    *got += n;
    if (err == FM_ERR_EOF || n == 0) break;
    if (err) return err;
  }
  return 0;
}

// Length and position are both relative to the window, so the difference is right with or without
// one; a position past the end gives 0 rather than wrapping.
static t_qor_err rest_length(t_filehandle fh, t_qor_size *rest) {
  t_qor_size eof = 0, pos = 0;
  t_qor_err err = sysfile_geteof(fh, &eof);
  if (!err) err = sysfile_getpos(fh, &pos);
  if (err) return err;
  *rest = pos < eof ? eof - pos : 0;
  return 0;
}

t_qor_err sysfile_readtoptr(t_filehandle fh, char **p) {
  if (!fh || !p) return QOR_ERR_GENERIC;
  *p = nullptr;
  t_qor_size rest = 0, got = 0;
  t_qor_err err = rest_length(fh, &rest);
  if (err) return err;
  // At least one byte is asked for, so an empty rest still gives a block and null can mean
  // failure. The block is otherwise exactly the rest, with no terminating zero added; if fewer
  // bytes arrive, the tail stays zero.
  char *block = sysmem_newptrclear(rest ? rest : 1);
  if (!block) return QOR_ERR_GENERIC;
  err = read_rest(fh, block, rest, &got);
  if (err) {
    sysmem_freeptr(block);
    return err;
  }
  *p = block;
  return 0;
}

t_qor_err sysfile_readtohandle(t_filehandle fh, char ***h) {
  if (!fh || !h) return QOR_ERR_GENERIC;
  *h = nullptr;
  t_qor_size rest = 0, got = 0;
  t_qor_err err = rest_length(fh, &rest);
  if (err) return err;
  t_handle block = sysmem_newhandle(rest);
  if (!block) return QOR_ERR_GENERIC;
  err = read_rest(fh, *block, rest, &got);
  // The handle is cut to the bytes that arrived, so its size tells the caller how much was read.
  if (!err && got < rest) err = sysmem_resizehandle(block, got) ? QOR_ERR_GENERIC : 0;
  if (err) {
    sysmem_freehandle(block);
    return err;
  }
  *h = block;
  return 0;
}

t_qor_err sysfile_spoolcopy(t_filehandle src, t_filehandle dst, t_qor_size count) {
  if (!src || !dst) return QOR_ERR_GENERIC;
  t_qor_err err;
  // The whole length is taken even if the source stands further on; copying then stops when the
  // source runs out.
  if (count == 0 && (err = sysfile_geteof(src, &count))) return err;
  char buffer[1024];
  t_qor_size left = count;
  // For 2500 bytes the pieces are 1024, 1024 and 452. A last piece that comes with FM_ERR_EOF is
  // still written before the loop ends.
  while (left > 0) {
    t_qor_size n = left < sizeof buffer ? left : sizeof buffer;
    err = sysfile_read(src, &n, buffer);
    if (n == 0) break;
    if (err && err != FM_ERR_EOF) return err;
    t_qor_size written = n;
    if ((err = sysfile_write(dst, &written, buffer))) return err;
    if (written < n) return QOR_ERR_GENERIC;  // the destination took no more
    left -= n;
  }
  // Whatever the destination held beyond the copied bytes is cut off here, so this is not suited
  // to patching the middle of a file.
  t_qor_size pos = 0;
  if ((err = sysfile_getpos(dst, &pos))) return err;
  return sysfile_seteof(dst, pos);
}

t_qor_err sysfile_close(t_filehandle fh) {
  if (!fh) return QOR_ERR_GENERIC;
  t_qor_err result = 0;
  if (is_memory(fh)) {
    bool ptr = (fh->f_flags & SYSFILE_MEM_PTR) != 0;
    if (!(fh->f_flags & SYSFILE_LEAVE_MEM) && !ptr) {
      // Drops the spare room left by doubling, also for memory the caller keeps, so the handle's
      // size then equals the data written.
      if (fh->f_flags & SYSFILE_GROWABLE) sysmem_resizehandle(fh->f_mem, fh->f_start + fh->f_length);
      // sysfile_openhandle always adds SYSFILE_CALLER_MEM, so its handles are freed only with
      // SYSFILE_FREE_MEM, and not even then if the memory belongs to a resource.
      if (!(fh->f_flags & SYSFILE_RESOURCE_MEM) &&
          ((fh->f_flags & SYSFILE_FREE_MEM) || !(fh->f_flags & SYSFILE_CALLER_MEM)))
        sysmem_freehandle(fh->f_mem);
    }
    // The bytes of a pointer block stay with the caller; the cell is ours.
    if (ptr) sysmem_freeptr(fh->f_mem);
  } else if (!(fh->f_flags & SYSFILE_KEEP_OPEN)) {
    result = fm_close(fh->f_refnum);
  }
  // Sent once the file or memory has been released but before the record is freed. The record goes
  // even if closing the file failed, so the handle must not be used again whatever the result.
  if (fh->f_obj) object_method(fh->f_obj, gensym("fclose"));
  sysmem_freeptr(fh);
  return result;
}
