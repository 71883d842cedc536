#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/symbol.h"
#include "patcher/controller_private.h"
#include "patcher/patcher_dependencies.h"

namespace {

t_qor_err restoredependencies_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !atomisdictionary(argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym("restoredependencies"));
  jpatchercontroller_savedependencies(x, controller_top(x));
  jpatcher_restoredependencies(controller_patcher(x), (t_dictionary *)atom_getobj(argv));
  return jpatchercontroller_endtransaction(x);
}

}  // namespace

t_qor_err jpatchercontroller_adddependency(t_jpatchercontroller *x, t_symbol *name, t_atom_long type) {
  return x ? jpatcher_adddependency(controller_patcher(x), name, type) : QOR_ERR_GENERIC;
}

t_qor_err jpatchercontroller_removedependencyat(t_jpatchercontroller *x, t_atom_long n) {
  return x ? jpatcher_removedependencyat(controller_patcher(x), n) : QOR_ERR_GENERIC;
}

void jpatchercontroller_cleardependencies(t_jpatchercontroller *x) {
  if (x) jpatcher_cleardependencies(controller_patcher(x));
}

void controller_add_dependency_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {restoredependencies_imp, "restoredependencies"},
  };
  controller_addworkers(c, workers);
}
