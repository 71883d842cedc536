/*
 * Groups undoable edits into nested transactions, kept as a stack in c_transactions with the
 * innermost group at index 0. Each begin pushes a new command group and each end or cancel pops
 * one, so the calls must balance. On an end, a nested group with commands becomes one command of
 * its parent, while the outermost group goes to c_undo as a single undo step. The begin notice to
 * the patcher goes out for the outermost level alone.
 */
#include "patcher/controller.h"

#include <string>

#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "patcher/controller_private.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_hooks.h"
#include "core/objects/symbol.h"

t_qor_err jpatchercontroller_begintransaction(t_jpatchercontroller *x, const char *name) {
  if (!x) return QOR_ERR_GENERIC;
  // Read before the insert: afterwards the stack is never empty, and a nested begin could not be
  // told from an outermost one.
  const bool was_open = linklist_getsize(x->c_transactions) > 0;
  t_jundo_commandgroup *g = jundo_commandgroup_new(name ? name : "");
  if (!g) return QOR_ERR_GENERIC;
  linklist_insertindex(x->c_transactions, g, 0);
  if (!was_open) jpatcher_notifybegintransaction(controller_patcher(x), x->c_view);
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_begintransaction_localized(t_jpatchercontroller *x, t_symbol *key) {
  const char *label = nullptr;
  patcherhook_localize_lookupstring(gensym("transactions"), key, &label);
  return jpatchercontroller_begintransaction(x, label ? label : "");
}

namespace {

const char *command_label(t_symbol *command) { return command ? patcherhook_command_label(command) : nullptr; }

}  // namespace

t_qor_err jpatchercontroller_begintransaction_command(t_jpatchercontroller *x, t_symbol *command) {
  const char *label = command_label(command);
  return jpatchercontroller_begintransaction(x, label ? label : "");
}

t_qor_err jpatchercontroller_begintransaction_submenu_command(t_jpatchercontroller *x, t_symbol *menu,
                                                              t_symbol *command) {
  std::string name;
  if (const char *title = menu ? patcherhook_menu_title(menu) : nullptr) name = title;
  if (const char *label = command_label(command)) name += std::string(" ") + label;
  // The limit counts bytes, so a name of 2048 bytes loses its last one.
  if (name.size() > 2047) name.resize(2047);
  return jpatchercontroller_begintransaction(x, name.c_str());
}

t_qor_err jpatchercontroller_endtransaction(t_jpatchercontroller *x) {
  t_jundo_commandgroup *g = jpatchercontroller_poptransaction(x);
  if (!g) return QOR_ERR_GENERIC;
  // Read after the pop, so a size of 0 means g was the outermost group.
  const bool outermost = linklist_getsize(x->c_transactions) == 0;
  if (jundo_commandgroup_getsize(g) == 0) {
    object_free(g);
    // The begin notice went out with the outermost transaction: always pair it.
    if (outermost) jpatcher_notifyendtransaction(controller_patcher(x), x->c_view);
    return QOR_ERR_NONE;
  }
  // The pop has made the parent the top group, so g lands inside it and is undone together with
  // the parent's other commands.
  if (!outermost) return jundo_commandgroup_push(controller_top(x), (t_object *)g);
  // The error is kept until the end, so that the dirty state and the end notice are seen to even
  // when the push fails.
  const t_qor_err err = jundo_pushcommand(x->c_undo, jundo_getcurrentcontext(x->c_undo), g);
  jpatcher_updatedirty(controller_patcher(x));
  jpatcher_notifyendtransaction(controller_patcher(x), x->c_view);
  return err;
}

t_qor_err jpatchercontroller_canceltransaction(t_jpatchercontroller *x) {
  t_jundo_commandgroup *g = jpatchercontroller_poptransaction(x);
  if (!g) return QOR_ERR_GENERIC;
  // What the replay records lands in a scratch group, never in g while g runs.
  t_jundo_commandgroup *scratch = jundo_commandgroup_new("cancel");
  // The scratch group must be on top before g runs, because edits are recorded into the top group.
  jpatchercontroller_pushtransaction(x, scratch);
  jundo_commandgroup_execute(g, &x->c_ob);
  jpatchercontroller_poptransaction(x);
  object_free(scratch);
  object_free(g);
  return QOR_ERR_NONE;
}

t_jundo_commandgroup *jpatchercontroller_toptransaction(t_jpatchercontroller *x) {
  if (!x || linklist_getsize(x->c_transactions) == 0) return nullptr;
  return (t_jundo_commandgroup *)linklist_getindex(x->c_transactions, 0);
}

t_qor_int jpatchercontroller_toptransactioncount(t_jpatchercontroller *x) {
  return jundo_commandgroup_getsize(controller_top(x));
}

void jpatchercontroller_pushtransaction(t_jpatchercontroller *x, t_jundo_commandgroup *group) {
  if (x && group) linklist_insertindex(x->c_transactions, group, 0);
}

// Only unlinks the group from the stack. The caller then has to push it elsewhere or free it.
t_jundo_commandgroup *jpatchercontroller_poptransaction(t_jpatchercontroller *x) {
  t_jundo_commandgroup *g = controller_top(x);
  if (g) linklist_chuckindex(x->c_transactions, 0);
  return g;
}
