// `param_tester`: a small box object holding a list of atoms as its value,
// in parameter mode like an interface object, with access to its hub.
#include "parameter/param_tester.h"

#include <stddef.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "parameter/parameter.h"
#include "parameter/parameter_mode.h"
#include "patcher/jpatcher.h"

using qor_method::as_method;

namespace {

// Backs a test box whose value is an owned array of atoms, empty until something is set. The array
// is read and replaced through the "getvalueof" and "setvalueof" methods, while the handlers for
// incoming numbers and lists do nothing themselves. Double-click, print, blobtest and gather are
// passed to the parameter hub through one helper. This class pointer is null until
// param_tester_init has run, and tester_new allocates from it.
t_class *s_class = nullptr;

void *tester_new(t_symbol *, t_qor_int, t_atom *) {
  auto *x = (t_param_tester *)object_alloc(s_class);
  if (!x) return nullptr;
  x->count = 0;
  x->atoms = nullptr;
  object_parameter_init(&x->ob, 0);
  return x;
}

void tester_free(t_param_tester *x) {
  if (x->atoms) sysmem_freeptr(x->atoms);
  x->atoms = nullptr;
}

// The parameter handling alone applies: the tester's own handlers do nothing.
void tester_int(t_param_tester *, t_qor_int) {}
void tester_float(t_param_tester *, double) {}
void tester_list(t_param_tester *, t_symbol *, t_qor_int, t_atom *) {}

t_qor_err tester_getvalueof(t_param_tester *x, t_qor_int *ac, t_atom **av) {
  // An empty tester succeeds without touching ac or av, so a caller must set them beforehand to
  // recognise "no value".
  if (!ac || !av || x->count <= 0 || !x->atoms) return QOR_ERR_NONE;
  char alloc = 0;
  if (atom_alloc_array(x->count, ac, av, &alloc)) return QOR_ERR_GENERIC;
  memcpy(*av, x->atoms, sizeof(t_atom) * (size_t)x->count);
  *ac = x->count;
  return QOR_ERR_NONE;
}

t_qor_err tester_setvalueof(t_param_tester *x, t_qor_int ac, t_atom *av) {
  // An empty list is ignored rather than stored, so the value cannot be cleared this way once it
  // has been set.
  if (ac <= 0 || !av) return QOR_ERR_NONE;
  // The new block is allocated and filled before the old one is freed. A failed allocation
  // therefore keeps the previous value, and av may even point into the stored array.
  auto *copy = (t_atom *)sysmem_newptr(sizeof(t_atom) * (size_t)ac);
  if (!copy) return QOR_ERR_OUT_OF_MEM;
  memcpy(copy, av, sizeof(t_atom) * (size_t)ac);
  if (x->atoms) sysmem_freeptr(x->atoms);
  x->atoms = copy;
  x->count = ac;
  return QOR_ERR_NONE;
}

// Sends the top-level patcher's hub a message; posts when there is none.
void to_hub(t_param_tester *x, const char *message, t_qor_int flag, bool with_flag) {
  t_object *patcher = nullptr;
  // A nonzero lookup result means failure, so a tester without a patcher drops the message
  // silently.
  if (object_obex_lookup(&x->ob, gensym("#P"), &patcher) || !patcher) return;
  t_object *top = jpatcher_get_toppatcher(patcher);
  t_object *hub = parameter_get_hub_for_patcher(top ? top : patcher, 0);
  if (!hub) {
    object_error(&x->ob, "parameter: missing parameter hub.");
    return;
  }
  if (with_flag) object_method(hub, gensym(message), flag);
  else object_method(hub, gensym(message));
}

void tester_dblclick(t_param_tester *x) { to_hub(x, "show_window", 0, false); }
void tester_print(t_param_tester *x) { to_hub(x, "print", 0, false); }
void tester_blobtest(t_param_tester *x) { to_hub(x, "blobtest", 0, false); }
void tester_gather(t_param_tester *x) {
  // The flag 0 travels as an argument of "gather". The "swap" that follows takes none and is sent
  // after "gather" has returned.
  to_hub(x, "gather", 0, true);
  to_hub(x, "swap", 0, false);
}

}  // namespace

void param_tester_init(void) {
  // A second call would register the class again, so a set pointer ends it here.
  if (s_class) return;
  t_class *c = class_new("param_tester", as_method(tester_new), as_method(tester_free), sizeof(t_param_tester),
                         nullptr, A_GIMME, 0);
  class_parameter_addmethod(c, as_method(tester_int), "int", 0, (long)A_INT, 0L);
  class_parameter_addmethod(c, as_method(tester_float), "float", 0, (long)A_FLOAT, 0L);
  class_parameter_addmethod(c, as_method(tester_list), "list", 0, (long)A_GIMME, 0L);
  class_parameter_addmethod(c, as_method(tester_list), "anything", 0, (long)A_GIMME, 0L);
  class_addmethod(c, as_method(tester_getvalueof), "getvalueof", A_CANT, 0);
  class_addmethod(c, as_method(tester_setvalueof), "setvalueof", A_CANT, 0);
  class_addmethod(c, as_method(tester_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, as_method(tester_blobtest), "blobtest", 0);
  class_addmethod(c, as_method(tester_print), "print", 0);
  class_addmethod(c, as_method(tester_gather), "gather", 0);
  class_obexoffset_set(c, offsetof(t_param_tester, obex));
  class_register(gensym("box"), c);
  // Stored last, so the pointer is set once the class has its methods and is registered.
  s_class = c;
}
