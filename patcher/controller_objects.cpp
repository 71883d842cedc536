#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_read.h"

namespace {

enum { NEWOBJ_BRINGTOFRONT = 1 };

// What every creation does with the boxes it made: brought to front (not
// while replaying), and their removal recorded into the group by moniker.
t_qor_err processnewobjects(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long flags) {
  const bool replaying = jundo_insideundo(x->c_undo) || jundo_insideredo(x->c_undo);
  t_atom_long n = 0;
  t_atom *made = nullptr;
  if (jpatcher_getnewobjects(x->c_patcher, &n, &made) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  std::vector<t_object *> boxes;
  for (t_atom_long i = 0; i < n; i++)
    if (made[i].a_type == A_OBJ && made[i].a_w.w_obj) boxes.push_back(made[i].a_w.w_obj);
  if (made) sysmem_freeptr(made);
  if (!replaying && (flags & NEWOBJ_BRINGTOFRONT))
    for (t_object *b : boxes) object_method(b, gensym("bringtofront"));
  if (!group) return QOR_ERR_GENERIC;
  std::vector<t_atom> monikers;
  for (t_object *b : boxes) monikers.push_back(controller_moniker(x, b));
  t_qor_err err = controller_push(group, gensym("removeobjects"), monikers);
  x->c_autoeditnextbox = 0;
  return err;
}

t_qor_err newobjects_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return QOR_ERR_GENERIC;
  const t_atom_long flags = atom_getlong(&argv[0]);
  jpatchercontroller_begintransaction_localized(x, gensym(argc <= 2 ? "insertobject" : "insertobjects"));
  jpatcher_beginlognewobjects(x->c_patcher);
  for (long i = 1; i < argc; i++) {
    if (!atomisdictionary(&argv[i])) continue;
    t_object *entry = nullptr;
    if (dictionary_getdictionary((t_dictionary *)atom_getobj(&argv[i]), gensym("box"), &entry) != QOR_ERR_NONE)
      continue;
    t_atom a, rv;
    atom_setobj(&a, argv[i].a_w.w_obj);
    atom_setobj(&rv, nullptr);
    jpatcher_newobject(controller_patcher(x), gensym("newobject"), 1, &a, &rv);
  }
  processnewobjects(x, controller_top(x), flags);
  if (!x->c_keepnewobjects) jpatcher_endlognewobjects(x->c_patcher);
  return jpatchercontroller_endtransaction(x);
}

t_qor_err removeobjects_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  const char *key = argc < 2 ? "removeobject" : "removeobjects";
  if (jpatchercontroller_checkdebugstack(x, argc, argv, key)) return QOR_ERR_GENERIC;
  const std::vector<t_object *> boxes = controller_found(x, argc, argv);
  jpatchercontroller_begintransaction_localized(x, gensym(key));
  std::vector<t_atom> found(boxes.size());
  for (size_t i = 0; i < boxes.size(); i++) atom_setobj(&found[i], boxes[i]);
  t_qor_err err = found.empty() ? QOR_ERR_NONE
                                : jpatchercontroller_saveboxes(x, controller_top(x),
                                                               (t_atom_long)found.size(), found.data());
  if (!err)
    for (t_object *b : boxes) object_free(b);  // a box takes its cords with it
  const t_qor_err closed = jpatchercontroller_endtransaction(x);
  return err ? err : closed;
}
}  // namespace

t_qor_err jpatchercontroller_newobjects(t_jpatchercontroller *x, t_atom_long flags, t_atom_long n,
                                        t_atom *dictionaries) {
  std::vector<t_atom> a(1);
  atom_setlong(&a[0], flags);
  for (const t_atom &d : controller_atoms(n, dictionaries)) a.push_back(d);
  return newobjects_imp(x, nullptr, (long)a.size(), a.data());
}
t_qor_err jpatchercontroller_removeobjects(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes) {
  return controller_callworker(x, removeobjects_imp, n, boxes);
}

t_qor_err jpatchercontroller_checkdebugstack(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes,
                                             const char *name) {
  if (!x) return QOR_ERR_GENERIC;
  for (t_object *b : controller_found(x, n, boxes)) {
    t_object *o = jbox_get_object(b);
    if (o && msg_stack_contains_object(o)) {
      object_error(o, "%s: object in use by debugger", name ? name : "");
      return QOR_ERR_GENERIC;
    }
  }
  return QOR_ERR_NONE;
}

void controller_add_object_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {newobjects_imp, "newobjects"},
      {removeobjects_imp, "removeobjects"},
  };
  controller_addworkers(c, workers);
}
