// Writing and reading text preference files.
#include "core/files/textpreferences.h"

#include <stdarg.h>
#include <string.h>

#include "core/files/path_replace.h"
#include "core/files/preferences_path.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/atom.h"
#include "core/files/path.h"
#include "core/runtime/console.h"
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

namespace {

// Sends one line when it is addressed to "qor" and the receiver knows it.
bool run_line(t_object *receiver, t_atom_long ac, t_atom *av) {
  if (ac < 2 || atom_gettype(av) != A_SYM || atom_getsym(av) != gensym("qor") || atom_gettype(av + 1) != A_SYM)
    return false;
  t_symbol *selector = atom_getsym(av + 1);
  if (!zgetfn(receiver, selector)) return false;
  typedmess(receiver, selector, ac - 2, av + 2);
  return true;
}

}  // namespace

short textpreferences_read(const char *name, t_object *receiver, t_atom_long) {
  short folder = 0;
  if (!name || !*name || !receiver || preferences_path("", 0, &folder) || !path_exists(folder, name)) return -1;
  t_binbuf *b = binbuf_new();
  if (!b) return -1;
  short err = binbuf_read(b, name, folder, 0);
  if (!err) {
    constexpr t_atom_long kMaxAtoms = 256;
    t_atom line[kMaxAtoms];
    t_atom_long tp = 0, vp = 0, n = 0;
    bool warned = false, end = false;
    t_atom a;
    while (!end) {
      end = binbuf_getatom(b, &tp, &vp, &a) != 0;
      if (!end && a.a_type != A_SEMI) {
        if (n < kMaxAtoms) line[n] = a;
        ++n;
        continue;
      }
      if (n && !(n <= kMaxAtoms && run_line(receiver, n, line)) && !warned) {
        warn("%s: a line that is not a known qor message is ignored", name);
        warned = true;
      }
      n = 0;
    }
  }
  object_free(b);
  return err;
}
