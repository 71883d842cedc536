// Writing text preference files.
#include "core/files/textpreferences.h"

#include <stdarg.h>
#include <string.h>

#include "core/files/path_replace.h"
#include "core/files/preferences_path.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/atom.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/sysmem.h"

t_binbuf *textpreferences_open(void) { return binbuf_new(); }

void textpreferences_add(t_binbuf *b, const char *types, ...) {
  if (!b || !types) return;
  va_list ap;
  va_start(ap, types);
  t_atom atoms[33];
  t_atom_long n = 0;
  atom_setsym(&atoms[n++], gensym("qor"));
  for (const char *t = types; *t && n < 33; ++t) {
    switch (*t) {
      case 'l': atom_setlong(&atoms[n++], va_arg(ap, t_atom_long)); break;
      case 'f': atom_setfloat(&atoms[n++], va_arg(ap, double)); break;
      case 's': atom_setsym(&atoms[n++], va_arg(ap, t_symbol *)); break;
      default: break;
    }
  }
  va_end(ap);
  binbuf_insert(b, nullptr, n, atoms);
}

short textpreferences_close(t_binbuf *b, const char *name, short path) {
  if (!b) return -1;
  short err = -1;
  if (name && *name && (path || !preferences_path("", 1, &path))) {
    t_handle h = sysmem_newhandle(0);
    t_atom_long size = 0;
    if (h && !binbuf_totext(b, h, &size))
      err = path_writetextfile_replacing(name, path, 'TEXT', h, TEXT_LB_NATIVE);
    if (h) sysmem_freehandle(h);
  }
  object_free(b);
  return err;
}
