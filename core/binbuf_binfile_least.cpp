// Least binary message files: no reader or writer yet, every call answers
// BINFILE_UNSUPPORTED. Goes when the binary form's own files land.
#include "core/binfile.h"

t_atom_long binfile_read(const char *, short, t_binfile_atomfn, void *, short *fileerror) {
  if (fileerror) *fileerror = 0;
  return BINFILE_UNSUPPORTED;
}

t_atom_long binfile_readhandle(t_handle, t_atom_long, t_binfile_atomfn, void *) { return BINFILE_UNSUPPORTED; }

t_atom_long binfile_write(t_binbuf *, const char *, short, short *fileerror) {
  if (fileerror) *fileerror = 0;
  return BINFILE_UNSUPPORTED;
}

t_atom_long binfile_writehandle(t_binbuf *, t_handle) { return BINFILE_UNSUPPORTED; }
