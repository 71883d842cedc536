// The least colour pop-up: it keeps its request but shows no pop-up yet; a
// new one replaces the one before.
#include "toolwindows/colorpopup.h"

#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Keeps at most one pop-up request at a time. The constructor checks its atoms, stores the view
// and its own copy of the object atoms, then frees the earlier request and takes its place in
// s_latest. The free method clears s_latest again when the request being freed is the one it
// points to.
t_class *s_class = nullptr;
t_colorpopup *s_latest = nullptr;

void *colorpopup_new(t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_OBJ) return nullptr;
  auto *x = (t_colorpopup *)object_alloc(s_class);
  if (!x) return nullptr;
  x->view = (t_object *)atom_getobj(av);
  x->count = ac > 1 ? atom_getlong(av + 1) : 0;
  // A negative or too large count falls back to the atoms really present: five atoms with a count
  // of 9 give 3.
  if (x->count < 0 || x->count > ac - 2) x->count = ac > 2 ? ac - 2 : 0;
  x->targets = x->count ? (t_atom *)sysmem_newptr(x->count * (long)sizeof(t_atom)) : nullptr;
  if (x->targets) std::memcpy(x->targets, av + 2, x->count * sizeof(t_atom));
  if (s_latest) object_free(s_latest);
  s_latest = x;
  return x;
}

void colorpopup_free(t_colorpopup *x) {
  sysmem_freeptr(x->targets);
  if (s_latest == x) s_latest = nullptr;
}

}  // namespace

void colorpopup_initclass(void) {
  if (s_class) return;
  s_class = class_new("colorpopup", QOR_METHOD(colorpopup_new), QOR_METHOD(colorpopup_free), sizeof(t_colorpopup),
                      nullptr, A_GIMME, 0);
  class_register(gensym("nobox"), s_class);
}

t_colorpopup *colorpopup_latest(void) { return s_latest; }
