#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/controller_private.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_read.h"

namespace {

// Cords made from their dictionaries ({"patchline": entry}); removing them is
// recorded by moniker.
t_qor_err newlines_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym(argc == 1 ? "insertline" : "insertlines"));
  std::vector<t_atom> made;
  t_qor_err err = QOR_ERR_NONE;
  for (long i = 0; i < argc; i++) {
    t_atom rv;
    atom_setobj(&rv, nullptr);
    err = jpatcher_newpatchline(controller_patcher(x), gensym("newpatchline"), 1, &argv[i], &rv);
    t_object *cord = rv.a_type == A_OBJ ? (t_object *)atom_getobj(&rv) : nullptr;
    if (cord && object_classname(cord) == gensym("jpatchline")) made.push_back(controller_moniker(x, cord));
  }
  if (!made.empty()) {
    if (x->c_view) {
      object_attr_setvalueof(x->c_view, gensym("selectedlines"), (t_atom_long)made.size(), made.data());
    }
    controller_push(controller_top(x), gensym("removelines"), made);
  }
  jpatchercontroller_endtransaction(x);
  return err;
}

t_qor_err removelines_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  std::vector<t_atom> objects;
  for (long i = 0; i < argc; i++)
    if (argv[i].a_type == A_OBJ) objects.push_back(argv[i]);
  jpatchercontroller_begintransaction_localized(x, gensym(objects.size() == 1 ? "removeline" : "removelines"));
  std::vector<t_object *> cords;
  for (t_atom &a : objects)
    if (t_object *c = controller_find(x, &a)) cords.push_back(c);
  if (!cords.empty()) {
    std::vector<t_atom> found(cords.size());
    for (size_t i = 0; i < cords.size(); i++) atom_setobj(&found[i], cords[i]);
    jpatchercontroller_savelines(x, controller_top(x), (t_atom_long)found.size(), found.data());
    for (t_object *c : cords) object_free(c);
  }
  return jpatchercontroller_endtransaction(x);
}

}  // namespace

t_qor_err jpatchercontroller_newlines(t_jpatchercontroller *x, t_atom_long n, t_atom *dictionaries) {
  return controller_callworker(x, newlines_imp, n, dictionaries);
}
t_qor_err jpatchercontroller_removelines(t_jpatchercontroller *x, t_atom_long n, t_atom *cords) {
  return controller_callworker(x, removelines_imp, n, cords);
}

t_qor_err jpatchercontroller_connectobjects(t_jpatchercontroller *x, t_object *box1, t_atom_long outlet,
                                            t_object *box2, t_atom_long inlet) {
  if (!x) return QOR_ERR_GENERIC;
  jpatcher_connectobj(controller_patcher(x), box1, outlet, box2, inlet, 0, 0, 0);
  return QOR_ERR_NONE;
}

void controller_add_line_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {newlines_imp, "newlines"},
      {removelines_imp, "removelines"},
  };
  controller_addworkers(c, workers);
}
