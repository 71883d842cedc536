// Attribute setters that take their atoms from a text, a format, a message
// buffer, or another object's value or attribute.
#include <stdarg.h>

#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/sysmem.h"

namespace {

// Sets the atoms make(&ac, &av) produced, then frees them; a producer's error
// is answered without setting anything.
template <typename Make>
t_qor_err set_produced(void *x, t_symbol *s, Make &&make) {
  if (!x || !s) return QOR_ERR_GENERIC;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_qor_err made = make(&ac, &av);
  t_qor_err err = made == QOR_ERR_NONE ? object_attr_setvalueof(x, s, ac, av) : made;
  sysmem_freeptr(av);
  return err;
}

}  // namespace

t_qor_err object_attr_setparse(void *x, t_symbol *s, const char *parsestr) {
  return set_produced(x, s, [parsestr](t_qor_int *ac, t_atom **av) { return atom_setparse(ac, av, parsestr); });
}

t_qor_err object_attr_setobjval(void *x, t_symbol *s, t_object *source) {
  return set_produced(x, s, [source](t_qor_int *ac, t_atom **av) { return atom_setobjval(ac, av, source); });
}

t_qor_err object_attr_setattrval(void *x, t_symbol *s, t_symbol *sourcename, t_object *source) {
  return set_produced(x, s, [sourcename, source](t_qor_int *ac, t_atom **av) {
    return atom_setattrval(ac, av, sourcename, source);
  });
}

t_qor_err object_attr_setformat(void *x, t_symbol *s, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_qor_err err =
      set_produced(x, s, [fmt, &args](t_qor_int *ac, t_atom **av) { return atom_setformat_va(ac, av, fmt, args); });
  va_end(args);
  return err;
}

t_qor_err object_attr_setbinbuf(void *x, t_symbol *s, struct binbuf *b) {
  return set_produced(x, s, [b](t_qor_int *ac, t_atom **av) { return atom_setbinbuf(ac, av, b); });
}
