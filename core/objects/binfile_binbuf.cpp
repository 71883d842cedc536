// Message buffers in the binary form: reading a file or a handle atom by atom
// into a receiver, writing a buffer's atoms to a file or a handle.
#include "core/objects/binbuf.h"
#include "core/objects/binfile_private.h"
#include "core/files/path.h"

namespace {

// Reads the atoms of a stream that starts with its header; frees the stream.
t_qor_int read_stream(t_toolfile *s, t_binfile_atomfn fn, void *context) {
  bf_reader r;
  if (bf_reader_open(r, s, 1)) {
    toolfile_free(s);
    return BINFILE_BADMAGIC;
  }
  t_atom a;
  while (bf_reader_getatom(r, &a) == 0)
    if (fn && fn(context, &a)) break;
  t_qor_int result = r.failed ? BINFILE_BADDATA : BINFILE_OK;
  bf_reader_close(r);
  return result;
}

// The older form is read whole, then refused.
t_qor_int refuse_old_form(t_toolfile *s) {
  t_qor_size length = toolfile_length(s);
  char *whole = sysmem_newptr(length ? length : 1);
  if (!whole) {
    toolfile_free(s);
    return BINFILE_NOMEM;
  }
  toolfile_seek(s, 0);
  t_qor_int got = toolfile_fread(s, whole, (t_qor_int)length);
  sysmem_freeptr(whole);
  toolfile_free(s);
  return (t_qor_size)got < length ? BINFILE_OLDSHORT : BINFILE_OLDFORM;
}

t_qor_int write_atoms(bf_writer &w, t_binbuf *b) {
  t_qor_int typepos = 0, valuepos = 0;
  t_atom a;
  while (binbuf_getatom(b, &typepos, &valuepos, &a) == 0) bf_writer_putatom(w, &a);
  return bf_writer_close(w);
}

}  // namespace

t_qor_int binfile_read(const char *name, short path, t_binfile_atomfn fn, void *context, short *fileerror) {
  if (fileerror) *fileerror = 0;
  t_toolfile *s = name ? toolfile_new(name, path, 0) : nullptr;
  if (!s) {
    if (fileerror) *fileerror = name ? path_getlasterror() : -1;
    return BINFILE_CANTOPEN;
  }
  unsigned char head[4];
  if (toolfile_fread(s, head, 4) == 4 && head[3] == 1) return refuse_old_form(s);
  toolfile_seek(s, 0);
  return read_stream(s, fn, context);
}

t_qor_int binfile_readhandle(t_handle h, t_qor_int size, t_binfile_atomfn fn, void *context) {
  if (!h || size < 0) return BINFILE_CANTOPEN;
  t_toolfile *s = toolfile_fromhandle(h, (t_qor_size)size);
  if (!s) return BINFILE_NOMEM;
  return read_stream(s, fn, context);
}

t_qor_int binfile_write(t_binbuf *b, const char *name, short path, short *fileerror) {
  if (fileerror) *fileerror = 0;
  if (!b || !name) return BINFILE_CANTCREATE;
  bf_writer w;
  short err = bf_writer_openfile(w, name, path, 1);
  if (err) {
    if (fileerror) *fileerror = err;
    return BINFILE_CANTCREATE;
  }
  t_qor_int werr = write_atoms(w, b);
  if (werr && fileerror) *fileerror = (short)werr;
  return werr ? BINFILE_WRITEERROR : BINFILE_OK;
}

t_qor_int binfile_writehandle(t_binbuf *b, t_handle h) {
  if (!b || !h) return BINFILE_WRITEERROR;
  bf_writer w;
  if (bf_writer_openhandle(w, h)) return BINFILE_NOMEM;
  return write_atoms(w, b) ? BINFILE_WRITEERROR : BINFILE_OK;
}
