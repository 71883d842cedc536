// The least help pop-over: it keeps what it would show and whether it was
// asked to show it, with no window yet; a new one replaces the one before.
#include "docs/helpover.h"

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

t_class *s_class = nullptr;
t_helpover *s_latest = nullptr;

t_symbol *sym_at(t_qor_int ac, t_atom *av, t_qor_int i) {
  return i < ac && atom_gettype(av + i) == A_SYM ? atom_getsym(av + i) : gensym("");
}

void *helpover_new(t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 3 || !av || atom_gettype(av) != A_OBJ) return nullptr;
  auto *x = (t_helpover *)object_alloc(s_class);
  if (!x) return nullptr;
  x->view = (t_object *)atom_getobj(av);
  x->name_space = sym_at(ac, av, 1);
  x->box = atom_gettype(av + 2) == A_OBJ ? (t_object *)atom_getobj(av + 2) : nullptr;
  x->helpname = sym_at(ac, av, 3);
  x->description = sym_at(ac, av, 4);
  if (s_latest) object_free(s_latest);
  s_latest = x;
  return x;
}

void helpover_free(t_helpover *x) {
  if (s_latest == x) s_latest = nullptr;
}

void helpover_vis(t_helpover *x) { x->visible = 1; }

}  // namespace

void helpover_initclass(void) {
  if (s_class) return;
  s_class = class_new("helpover", QOR_METHOD(helpover_new), QOR_METHOD(helpover_free), sizeof(t_helpover), nullptr,
                      A_GIMME, 0);
  class_addmethod(s_class, QOR_METHOD(helpover_vis), "vis", 0);
  class_register(gensym("nobox"), s_class);
}

t_helpover *helpover_latest(void) { return s_latest; }
