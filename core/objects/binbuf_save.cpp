// The saved line of a box in the older patcher text, from a message buffer.
#include "core/objects/binbuf.h"
#include "core/objects/binbuf_private.h"
#include "core/runtime/console.h"

void binbuf_savebox(t_binbuf *src, t_binbuf *dst, t_symbol *kind, t_qor_int x, t_qor_int y, t_qor_int width,
                    t_qor_int extra, t_qor_int hidden, t_qor_int user) {
  if (!dst) return;
  // One atom past the limit is enough to report the truncation.
  t_qor_int n = binbuf_countatoms(src);
  if (n > BINBUF_MAXMESSAGE + 1) n = BINBUF_MAXMESSAGE + 1;
  t_atom *atoms = nullptr;
  if (n > 0) {
    atoms = reinterpret_cast<t_atom *>(sysmem_newptr((size_t)n * sizeof(t_atom)));
    if (!atoms) {
      error("binbuf_savebox: out of memory");
      return;
    }
    t_qor_int tp = 0, vp = 0, i = 0;
    while (i < n && !binbuf_getatom(src, &tp, &vp, atoms + i)) i++;
    n = i;
  }
  savebox_insert(n, atoms, dst, kind, x, y, width, extra, hidden, user, "binbuf_savebox");
  sysmem_freeptr(atoms);
}
