// Message buffers and files: text files through the file handles, binary
// message files through the binary reader and writer.
#include "core/objects/binbuf.h"
#include "core/objects/binbuf_private.h"
#include "core/objects/binfile.h"
#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/ouch.h"
#include "core/files/path.h"

namespace {

// Moves message buffers to and from files in two forms. Text passes whole through a temporary
// handle, while binary reading hands atoms one by one to insert_read_atom, which appends them to
// the buffer. The public functions choose the form and turn failures into console messages and
// result codes. Binary reads depend on the thread's read-error flag, which must be cleared before
// the reader starts.
constexpr t_qor_int kTextType = 0x54455854;  // 'TEXT'
// Lets small files load without a resize for every atom, since read mode keeps a block that is
// already large enough.
constexpr t_qor_size kBinaryPresize = 4096;

const char *name_or_empty(const char *name) { return name ? name : ""; }

// Nonzero tells the reader that storing failed, either for this atom or for an earlier one that
// left the flag set.
t_qor_int insert_read_atom(void *context, const t_atom *a) {
  auto *b = static_cast<t_binbuf *>(context);
  return binbuf_insq(b, 1, a, BINBUF_INSQ_READ, false) || binbuf_readerror_get();
}

// Reports a binary read that did not succeed; the result of binbuf_read.
t_qor_err report_binary_read(t_binbuf *b, const char *name, t_qor_int result, short fileerror) {
  switch (result) {
    case BINFILE_OK:
    case BINFILE_BADDATA:  // the atoms before the malformed record stay
      // A failed insertion means atoms are missing, so the partial contents are dropped. No
      // message is needed here because binbuf_insq has already warned.
      if (binbuf_readerror_get()) {
        binbuf_zero(b);
        return 1;
      }
      return QOR_ERR_NONE;
    case BINFILE_CANTOPEN: error("%s: error %d opening file", name, (int)fileerror); break;
    case BINFILE_BADMAGIC:
      error("%s: bad magic number", name);
      binbuf_zero(b);
      // Differs from the 1 of the other failures, so a caller can tell a wrong file kind apart.
      return QOR_ERR_GENERIC;
    case BINFILE_OLDFORM: error("%s: can't read old format files", name); break;
    case BINFILE_OLDSHORT: error("%s: error reading file", name); break;
    case BINFILE_NOMEM: error("%s: can't load, out of memory", name); break;
    case BINFILE_UNSUPPORTED: error("%s: binary message files can't be read yet", name); break;
    default: error("%s: error reading file", name); break;
  }
  // Reached by the cases that break: whatever was read before the failure is discarded.
  binbuf_zero(b);
  return 1;
}

t_qor_err read_text_file(t_binbuf *b, const char *name, short path) {
  t_filehandle fh = nullptr;
  short err = path_opensysfile(name, path, &fh, QOR_PERM_READ);
  if (err || !fh) {
    error("%s: can't load, error %d", name, (int)err);
    // A missing file handle without an error code still has to count as failure, hence the 1.
    return err ? err : 1;
  }
  char **h = nullptr;
  t_qor_err rerr = sysfile_readtohandle(fh, &h);
  // The text is in memory by now, so the file can be closed before the result is examined.
  sysfile_close(fh);
  if (rerr || !h) {
    sysmem_freehandle(h);
    // Success without a handle is treated as running out of memory.
    if (rerr == QOR_ERR_OUT_OF_MEM || !rerr) {
      error("%s: can't load, out of memory", name);
      return 1;
    }
    error("%s: can't load, error %d", name, (int)rerr);
    return rerr;
  }
  // The buffer is first touched here, so a file that cannot be opened or read leaves the old
  // contents in place.
  t_qor_err result = binbuf_text(b, h, (t_qor_int)sysmem_handlesize(h));
  sysmem_freehandle(h);
  return result ? 1 : QOR_ERR_NONE;
}

t_qor_err write_text_file(t_binbuf *b, const char *name, short path) {
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  // The text is complete before the file is created, so running out of memory at this point
  // creates no file.
  if (!h || binbuf_totext(b, h, &size)) {
    sysmem_freehandle(h);
    error("%s: out of memory before writing file", name);
    return 1;
  }
  t_filehandle fh = nullptr;
  short err = path_createsysfile(name, path, kTextType, &fh);
  if (err || !fh) {
    sysmem_freehandle(h);
    error("%s: error %d creating file", name, (int)err);
    return 1;
  }
  t_qor_err werr = sysfile_writetextfile(fh, h, TEXT_LB_NATIVE);
  // Closing can fail too, so its result counts; the write error is the one reported when both
  // fail.
  t_qor_err cerr = sysfile_close(fh);
  sysmem_freehandle(h);
  if (werr || cerr) {
    error("%s: error %d writing file", name, (int)(werr ? werr : cerr));
    return 1;
  }
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err binbuf_read(t_binbuf *b, const char *name, short path, short binary) {
  if (!b || !b->b_storage || !name) return QOR_ERR_INVALID_PTR;
  if (!binary) return read_text_file(b, name, path);

  // Unlike the text path, the old contents are gone even if the file cannot be opened.
  binbuf_zero(b);
  binbuf_readerror_set(0);
  // The result is not needed: if this fails, binbuf_insq grows the block as atoms arrive.
  if (sysmem_handlesize(b->b_storage) < kBinaryPresize) sysmem_resizehandle(b->b_storage, kBinaryPresize);
  short fileerror = 0;
  t_qor_int result = binfile_read(name, path, insert_read_atom, b, &fileerror);
  return report_binary_read(b, name, result, fileerror);
}

t_qor_err binbuf_newread(t_binbuf *b, const char *name, t_handle h, t_qor_int size) {
  if (!b || !b->b_storage) return QOR_ERR_INVALID_PTR;
  binbuf_zero(b);
  binbuf_readerror_set(0);
  // The starting value sends a missing handle or a bad size down the same failure path as a failed
  // read.
  t_qor_int result = BINFILE_CANTOPEN;
  if (h && size >= 0 && (t_qor_size)size <= sysmem_handlesize(h))
    result = binfile_readhandle(h, size, insert_read_atom, b);
  // Malformed data still counts as success, keeping the atoms read before it, as in binbuf_read.
  if ((result == BINFILE_OK || result == BINFILE_BADDATA) && !binbuf_readerror_get()) return QOR_ERR_NONE;
  binbuf_zero(b);
  error("%s: error reading file", name_or_empty(name));
  return 1;
}

t_qor_err binbuf_binread(t_binbuf *b, const char *name) {
  error("%s: can't read old format files", name_or_empty(name));
  return 1;
}

t_qor_err binbuf_write(t_binbuf *b, const char *name, short path, short binary) {
  // Bad arguments give 1 without a message, where binbuf_read answers QOR_ERR_INVALID_PTR.
  if (!b || !b->b_storage || !name) return 1;
  if (!binary) return write_text_file(b, name, path);
  short fileerror = 0;
  switch (binfile_write(b, name, path, &fileerror)) {
    case BINFILE_OK: return QOR_ERR_NONE;
    case BINFILE_CANTCREATE: error("%s: error %d creating file", name, (int)fileerror); break;
    case BINFILE_WRITEERROR: error("%s: error %d writing file", name, (int)fileerror); break;
    case BINFILE_UNSUPPORTED: error("%s: binary message files can't be written yet", name); break;
    default: error("%s: error %d writing file", name, (int)fileerror); break;
  }
  return 1;
}

t_qor_err binbuf_writefiletype(t_binbuf *b, const char *name, short path, short binary) {
  return binbuf_write(b, name, path, binary);
}

t_qor_err binbuf_writetohandle(t_binbuf *b, t_handle h) {
  if (!b || !b->b_storage || !h) return 1;
  t_qor_int result = binfile_writehandle(b, h);
  if (result == BINFILE_OK) return QOR_ERR_NONE;
  // Other failures answer 1 silently, so the caller has to report them.
  if (result == BINFILE_UNSUPPORTED) error("binbuf_writetohandle: binary message form can't be written yet");
  return 1;
}

// On success the caller owns the handle and frees it with read_dispose; on failure *h and *size
// are left unset. The size pointer may be null.
t_qor_err readtohandle(const char *name, short path, t_handle *h, t_qor_int *size) {
  if (!name || !h) return 1;
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, path, &fh, QOR_PERM_READ) || !fh) {
    error("%s: can't open", name);
    return 1;
  }
  t_handle text = sysmem_newhandle(0);
  if (!text) {
    sysfile_close(fh);
    ouchstring("Not enough memory to open %s", name);
    return 1;
  }
  t_qor_err err = sysfile_readtextfile(fh, text, 0, TEXT_LB_NATIVE);
  sysfile_close(fh);
  if (err) {
    // The handle has not been passed to the caller yet, so it is freed here.
    sysmem_freehandle(text);
    readerror(name);
    return 1;
  }
  *h = text;
  if (size) *size = (t_qor_int)sysmem_handlesize(text);
  return QOR_ERR_NONE;
}

void read_dispose(t_handle h) { sysmem_freehandle(h); }
