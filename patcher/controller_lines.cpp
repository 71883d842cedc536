/*
 * Makes, removes, connects and reshapes patch cords and records how to undo it. The workers take
 * their arguments as atoms, and the exported functions pack those atoms and call them. For a
 * change to an existing cord, the old midpoints or the whole cord are saved into the top command
 * group first; for a new cord, the opposite command is pushed afterwards. The functions that move
 * segments or whole lines open no transaction themselves and save midpoints only when their record
 * argument is set.
 */
#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_read.h"

namespace {

// Tells the outlet a cord leaves from that its connections changed; taken
// before the cord goes, sent after.
struct outlet_notice {
  // Null when the cord has no source box; the call then does nothing.
  void *outlet;
  void operator()() const {
    if (outlet) outlet_notify(outlet);
  }
};

// Must run while the cord still exists, as it reads the source box and outlet number from it. The
// result holds only the outlet, so it can be used after the cord is freed.
outlet_notice outlet_notify_of(t_object *cord) {
  t_object *box = jpatchline_get_box1(cord);
  return {box ? jbox_getoutlet((t_jbox *)box, jpatchline_get_outletnum(cord)) : nullptr};
}

// Cords made from their dictionaries ({"patchline": entry}); removing them is
// recorded by moniker.
t_qor_err newlines_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  // No atoms at all is allowed and gives an empty transaction; a count without an array is an
  // error.
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym(argc == 1 ? "insertline" : "insertlines"));
  std::vector<t_atom> made;
  t_qor_err err = QOR_ERR_NONE;
  for (long i = 0; i < argc; i++) {
    t_atom rv;
    // Preset to a null object, so that a call which makes nothing is read below as no cord.
    atom_setobj(&rv, nullptr);
    err = jpatcher_newpatchline(controller_patcher(x), gensym("newpatchline"), 1, &argv[i], &rv);
    t_object *cord = rv.a_type == A_OBJ ? (t_object *)atom_getobj(&rv) : nullptr;
    if (cord && object_classname(cord) == gensym("jpatchline")) {
      // A moniker is kept instead of a pointer, because undo and redo free and remake cords and a
      // stored pointer would go stale.
      made.push_back(controller_moniker(x, cord));
      outlet_notify_of(cord)();
    }
  }
  if (!made.empty()) {
    if (x->c_view) {
      object_attr_setvalueof(x->c_view, gensym("selectedlines"), (t_qor_int)made.size(), made.data());
    }
    // One command covers all the new cords, so a single undo step removes them together.
    controller_push(controller_top(x), gensym("removelines"), made);
  }
  jpatchercontroller_endtransaction(x);
  return err;
}

t_qor_err removelines_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  std::vector<t_atom> objects;
  // Atoms that are not objects are dropped before counting, so the transaction name fits the cords
  // asked for.
  for (long i = 0; i < argc; i++)
    if (argv[i].a_type == A_OBJ) objects.push_back(argv[i]);
  jpatchercontroller_begintransaction_localized(x, gensym(objects.size() == 1 ? "removeline" : "removelines"));
  std::vector<t_object *> cords;
  // All lookups are finished before the first cord is freed, so none of them runs on a half
  // changed patcher.
  for (t_atom &a : objects)
    if (t_object *c = controller_find(x, &a)) cords.push_back(c);
  if (!cords.empty()) {
    std::vector<t_atom> found(cords.size());
    for (size_t i = 0; i < cords.size(); i++) atom_setobj(&found[i], cords[i]);
    // Saving has to come before the loop below, which frees the cords it reads from.
    jpatchercontroller_savelines(x, controller_top(x), (t_qor_int)found.size(), found.data());
    for (t_object *c : cords) {
      // The order matters: the outlet is looked up from the living cord, and told only once the
      // cord is gone, so that it sees the new state.
      const outlet_notice notice = outlet_notify_of(c);
      object_free(c);
      notice();
    }
  }
  return jpatchercontroller_endtransaction(x);
}

// The index is negative for a cord that is not in this patcher's own list.
bool in_patcher(t_jpatchercontroller *x, t_object *cord) {
  return linklist_objptr2index(controller_patcher(x)->p_lines, cord) >= 0;
}

// A cord being drawn, completed on an inlet: the cord decides.
t_qor_err completeconnection_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 3 || !argv || argv[0].a_type != A_OBJ || argv[1].a_type != A_OBJ || argv[2].a_type != A_INT)
    return QOR_ERR_GENERIC;
  t_object *cord = (t_object *)atom_getobj(&argv[0]);
  if (!cord || object_classname(cord) != gensym("jpatchline")) return QOR_ERR_GENERIC;  // only a cord can connect
  jpatchercontroller_begintransaction_localized(x, gensym("connect"));
  const t_qor_int result =
      jpatchline_completeconnection((t_jpatchline *)cord, (t_object *)atom_getobj(&argv[1]), atom_getlong(&argv[2]));
  // Zero means the cord was accepted. Any other result is returned without an undo record or a
  // notice to the outlet.
  if (result == 0) {
    if (t_dictionary *moniker = jpatcher_monikerforobject(x->c_patcher, cord)) {
      t_atom a;
      atom_setobj(&a, moniker);
      if (t_jundo_command *c = jundo_command_new(str_tr("Connect"), gensym("removelines"), 1, &a))
        jundo_commandgroup_push(controller_top(x), (t_object *)c);
    }
    outlet_notify_of(cord)();
  }
  jpatchercontroller_endtransaction(x);
  return (t_qor_err)result;
}

// Each cord's midpoints recorded, then the cord told to lay them out anew.
t_qor_err relayout(t_jpatchercontroller *x, const char *command, const char *cordmessage, long argc, t_atom *argv) {
  // Shared by routing and lining up, which differ only in the command name and the message sent to
  // each cord. The midpoints are saved first; saved after the message, they would bring back the
  // new layout on undo.
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym(command));
  jpatchercontroller_saveattr(x, controller_top(x), argc, argv, gensym("midpoints"));
  for (t_object *cord : controller_found(x, argc, argv)) object_method(cord, gensym(cordmessage));
  return jpatchercontroller_endtransaction(x);
}

t_qor_err route_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return relayout(x, "route", "route", argc, argv);
}

t_qor_err alignlines_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return relayout(x, "lineup", "lineup", argc, argv);
}

}  // namespace

t_qor_err jpatchercontroller_completeconnection(t_jpatchercontroller *x, t_object *cord, t_object *box,
                                                t_qor_int inlet) {
  t_atom a[3];
  atom_setobj(&a[0], cord);
  atom_setobj(&a[1], box);
  atom_setlong(&a[2], inlet);
  return completeconnection_imp(x, nullptr, 3, a);
}

t_qor_err jpatchercontroller_removesegment(t_jpatchercontroller *x, t_object *cord, t_qor_int index) {
  t_atom a;
  atom_setobj(&a, cord);
  // Checked before the transaction opens, so a cord that is unknown or lies in another patcher
  // leaves no trace in the undo history.
  if (!x || !cord || !controller_find(x, &a) || !in_patcher(x, cord)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym("removesegment"));
  jpatchercontroller_saveattr(x, controller_top(x), 1, &a, gensym("midpoints"));
  jpatchline_removesegment((t_jpatchline *)cord, index);
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_removesegments(t_jpatchercontroller *x, t_qor_int n, t_atom *cords) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym("removesegments"));
  jpatchercontroller_saveattr(x, controller_top(x), n, cords, gensym("midpoints"));
  // Setting the attribute with no values clears the midpoints, which removes all the segments at
  // once.
  for (t_object *cord : controller_found(x, n, cords)) object_attr_setvalueof(cord, gensym("midpoints"), 0, nullptr);
  return jpatchercontroller_endtransaction(x);
}

t_qor_err jpatchercontroller_movesegment(t_jpatchercontroller *x, t_object *cord, t_qor_int record,
                                         t_qor_int index, double dx, double dy) {
  if (!x || !cord) return QOR_ERR_GENERIC;
  t_atom a[3];
  atom_setobj(&a[0], cord);
  // The first atom serves twice: it holds the cord while the midpoints are saved, and is then
  // overwritten with the segment index. The save must therefore stay ahead of the lines below.
  if (record) {
    const t_qor_err err = jpatchercontroller_savelinemidpoints(x, 1, a);
    if (err) return err;
  }
  atom_setlong(&a[0], index);
  atom_setfloat(&a[1], dx);
  atom_setfloat(&a[2], dy);
  return jpatchline_movesegment((t_jpatchline *)cord, gensym("movesegment"), 3, a, nullptr);
}

t_qor_err jpatchercontroller_movelines(t_jpatchercontroller *x, t_qor_int record, t_qor_int n, t_atom *cords,
                                       double dx, double dy) {
  if (!x) return QOR_ERR_GENERIC;
  // If the midpoints cannot be saved, no cord is moved, so there is no change that undo could not
  // take back. Without the record flag the caller answers for saving them.
  const t_qor_err err = record ? jpatchercontroller_savelinemidpoints(x, n, cords) : QOR_ERR_NONE;
  if (err) return err;
  for (t_object *cord : controller_found(x, n, cords)) jpatchline_offsetmidpoints((t_jpatchline *)cord, dx, dy);
  return err;
}

t_qor_err jpatchercontroller_route(t_jpatchercontroller *x, t_qor_int n, t_atom *cords) {
  return controller_callworker(x, route_imp, n, cords);
}

t_qor_err jpatchercontroller_alignlines(t_jpatchercontroller *x, t_qor_int n, t_atom *cords) {
  return controller_callworker(x, alignlines_imp, n, cords);
}

t_qor_err jpatchercontroller_newlines(t_jpatchercontroller *x, t_qor_int n, t_atom *dictionaries) {
  return controller_callworker(x, newlines_imp, n, dictionaries);
}
t_qor_err jpatchercontroller_removelines(t_jpatchercontroller *x, t_qor_int n, t_atom *cords) {
  return controller_callworker(x, removelines_imp, n, cords);
}

t_qor_err jpatchercontroller_connectobjects(t_jpatchercontroller *x, t_object *box1, t_qor_int outlet,
                                            t_object *box2, t_qor_int inlet) {
  if (!x) return QOR_ERR_GENERIC;
  jpatcher_connectobj(controller_patcher(x), box1, outlet, box2, inlet, 0, 0, 0);
  return QOR_ERR_NONE;
}

// The names are part of the undo data: newlines_imp and completeconnection_imp push commands
// called "removelines", so that name has to stay in step with this table.
void controller_add_line_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {newlines_imp, "newlines"},
      {removelines_imp, "removelines"},
      {completeconnection_imp, "completeconnection"},
      {route_imp, "route"},
      {alignlines_imp, "alignlines"},
  };
  controller_addworkers(c, workers);
}
