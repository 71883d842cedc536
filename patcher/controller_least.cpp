/*
 * Ties a controller object to one patcher and forwards dependency edits and pastes to it.
 * jpatchercontroller_initclass has to run before any controller is made, because controller_new
 * allocates from the class pointer it stores. A paste hands its offset to the patcher, runs with
 * the logging of new objects switched on, and then clears the offset again. The exported calls
 * that take a controller accept a null one.
 */
#include "patcher/controller_least.h"

#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_read.h"

namespace {

// Null until the class is registered, so it also tells jpatchercontroller_initclass whether its
// work is done.
t_class *s_controller_class = nullptr;

t_jpatchercontroller *controller_new(t_symbol *, long argc, t_atom *argv) {
  t_jpatchercontroller *x = (t_jpatchercontroller *)object_alloc(s_controller_class);
  if (!x) return nullptr;
  // The pointer is kept as given, without taking ownership. An argument that is not an object
  // leaves it null, and pasting then fails with an error.
  x->c_patcher = argc > 0 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj : nullptr;
  x->c_topserial = 0;
  x->c_pasteoffset = {0, 0};
  return x;
}

// Has nothing to release, since the patcher is only borrowed.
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

t_qor_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller *x, t_dictionary *d, t_atom_long flag) {
  t_jpatcher *p = x ? (t_jpatcher *)x->c_patcher : nullptr;
  if (!p || !d) return QOR_ERR_GENERIC;
  if (flag) {
    // The offset adds up over the life of the controller: the third clipboard paste lands at 45,
    // 45.
    x->c_pasteoffset.x += 15;
    x->c_pasteoffset.y += 15;
    p->p_pasteoffset = x->c_pasteoffset;
  }
  jpatcher_beginlognewobjects(&p->p_ob);
  const t_qor_err err = jpatcher_pastefromdictionary(p, d);
  // Ends the log whether or not the paste worked, so keep any early return out of this stretch.
  jpatcher_endlognewobjects(&p->p_ob);
  // Without this reset, a later paste with flag 0 would still land at the old offset.
  p->p_pasteoffset = {0, 0};
  return err;
}

namespace {

t_qor_err pastefromdictionary_msg(t_jpatchercontroller *x, t_dictionary *d, t_atom_long flag) {
  return jpatchercontroller_pastefromdictionary(x, d, flag);
}

}  // namespace

void jpatchercontroller_initclass(void) {
  if (s_controller_class) return;
  t_class *c = class_new("jpatchercontroller", (method)controller_new, (method)controller_free,
                         (t_atom_long)sizeof(t_jpatchercontroller), nullptr, A_GIMME, 0);
  class_addmethod(c, (method)jpatchercontroller_topserialnumber, "topserialnumber", A_CANT, 0);
  class_addmethod(c, (method)(void *)pastefromdictionary_msg, "pastefromdictionary", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_controller_class = c;
}
