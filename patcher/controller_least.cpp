#include "patcher/controller_least.h"

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/patcher_dependencies.h"

namespace {

t_class *s_controller_class = nullptr;

t_jpatchercontroller *controller_new(t_symbol *, long argc, t_atom *argv) {
  t_jpatchercontroller *x = (t_jpatchercontroller *)object_alloc(s_controller_class);
  if (!x) return nullptr;
  x->c_patcher = argc > 0 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj : nullptr;
  x->c_topserial = 0;
  return x;
}

void controller_free(t_jpatchercontroller *) {}

}  // namespace

t_atom_long jpatchercontroller_topserialnumber(t_jpatchercontroller *x) { return x ? x->c_topserial : 0; }

t_qor_err jpatchercontroller_adddependency(t_jpatchercontroller *x, t_symbol *name, t_atom_long type) {
  return x ? jpatcher_adddependency((t_jpatcher *)x->c_patcher, name, type) : QOR_ERR_GENERIC;
}

t_qor_err jpatchercontroller_removedependencyat(t_jpatchercontroller *x, t_atom_long n) {
  return x ? jpatcher_removedependencyat((t_jpatcher *)x->c_patcher, n) : QOR_ERR_GENERIC;
}

void jpatchercontroller_cleardependencies(t_jpatchercontroller *x) {
  if (x) jpatcher_cleardependencies((t_jpatcher *)x->c_patcher);
}

void jpatchercontroller_initclass(void) {
  if (s_controller_class) return;
  t_class *c = class_new("jpatchercontroller", (method)controller_new, (method)controller_free,
                         (t_atom_long)sizeof(t_jpatchercontroller), nullptr, A_GIMME, 0);
  class_addmethod(c, (method)jpatchercontroller_topserialnumber, "topserialnumber", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_controller_class = c;
}
