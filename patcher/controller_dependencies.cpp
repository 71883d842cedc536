/*
 * Edits the patcher's dependency list and makes each edit undoable. Adding, removing and replacing
 * an entry record the opposite message with the atoms it needs, so undo can run through the same
 * workers. Restoring and clearing affect the whole list, so they save it beforehand instead.
 * Functions that take an index first turn it into a name and type, because that pair is how the
 * workers identify an entry.
 */
#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "patcher/controller_private.h"
#include "patcher/patcher_dependencies.h"

// The patcher changes first; the inverse is recorded only once the change
// succeeded.

namespace {

// Pushes one undo command that will send message with atoms. The key names the transaction, while
// label is the translated text given to the command. If no command could be created, nothing is
// pushed but the transaction is still closed.
t_qor_err record(t_jpatchercontroller *x, const char *key, const char *label, const char *message,
                 std::vector<t_atom> atoms) {
  jpatchercontroller_begintransaction_localized(x, gensym(key));
  if (t_jundo_command *c = jundo_command_new(str_tr(label), gensym(message), (t_qor_int)atoms.size(), atoms.data()))
    jundo_commandgroup_push(controller_top(x), (t_object *)c);
  return jpatchercontroller_endtransaction(x);
}

std::vector<t_atom> entry_atoms(t_symbol *name, t_qor_int type) {
  std::vector<t_atom> a(2);
  atom_setsym(&a[0], name);
  atom_setlong(&a[1], type);
  return a;
}

// The type is optional in the message and falls back to 0. The inverse still carries both atoms,
// since removedependency_imp refuses fewer than two: adding a name with type 2 records a removal
// of that name with type 2.
t_qor_err adddependency_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  t_symbol *name = x && argc >= 1 && argv ? controller_sym(argv[0]) : nullptr;
  if (!name || name == gensym("")) return QOR_ERR_GENERIC;
  const t_qor_int type = argc >= 2 ? atom_getlong(&argv[1]) : 0;
  const t_qor_err err = jpatcher_adddependency(controller_patcher(x), name, type);
  if (err) return err;
  return record(x, "adddependency", "Add Dependency", "removedependency", entry_atoms(name, type));
}

t_qor_err removedependency_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 2 || !argv) return QOR_ERR_GENERIC;
  t_jpatcher *p = controller_patcher(x);
  const t_qor_int index = jpatcher_getdependencyindex(p, controller_sym(argv[0]), atom_getlong(&argv[1]));
  t_symbol *name = nullptr;
  t_qor_int type = 0;
  // The entry is read back before it is removed, as the index no longer refers to it afterwards
  // and the inverse needs its name and type.
  if (index < 0 || jpatcher_getdependencyat(p, index, &name, &type)) return QOR_ERR_GENERIC;
  const t_qor_err err = jpatcher_removedependencyat(p, index);
  if (err) return err;
  return record(x, "removedependency", "Add Dependency", "adddependency", entry_atoms(name, type));
}

// Atoms are old name, old type, new name, new type. The entry is located by the old pair, and a
// pair that is not in the list is an error.
t_qor_err setdependency_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 4 || !argv) return QOR_ERR_GENERIC;
  t_jpatcher *p = controller_patcher(x);
  t_symbol *oldname = controller_sym(argv[0]), *newname = controller_sym(argv[2]);
  const t_qor_int oldtype = atom_getlong(&argv[1]), newtype = atom_getlong(&argv[3]);
  const t_qor_int index = jpatcher_getdependencyindex(p, oldname, oldtype);
  if (index < 0) return QOR_ERR_GENERIC;
  const t_qor_err err = jpatcher_setdependencyat(p, index, newname, newtype);
  if (err) return err;
  // The inverse swaps the two pairs: replacing (A, 0) with (B, 1) records (B, 1, A, 0), which
  // finds B and puts A back in the same slot.
  std::vector<t_atom> inverse = entry_atoms(newname, newtype);
  for (const t_atom &a : entry_atoms(oldname, oldtype)) inverse.push_back(a);
  return record(x, "setdependency", "Set Dependency", "setdependency", inverse);
}

// The current list is recorded in a transaction of its own before restoring.
t_qor_err restoredependencies_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  // The first atom has to hold a dictionary; this check is what permits the cast further down.
  if (!x || argc < 1 || !atomisdictionary(argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym("restoredependencies"));
  jpatchercontroller_savedependencies(x, controller_top(x));
  jpatchercontroller_endtransaction(x);
  jpatcher_restoredependencies(controller_patcher(x), (t_dictionary *)atom_getobj(argv));
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err jpatchercontroller_adddependency(t_jpatchercontroller *x, t_symbol *name, t_qor_int type) {
  std::vector<t_atom> a = entry_atoms(name, type);
  return adddependency_imp(x, nullptr, 2, a.data());
}

// An index that cannot be read, or an entry without a name, fails here. Otherwise the worker looks
// the index up again from the name and type.
t_qor_err jpatchercontroller_removedependencyat(t_jpatchercontroller *x, t_qor_int index) {
  t_symbol *name = nullptr;
  t_qor_int type = 0;
  if (!x || jpatcher_getdependencyat(controller_patcher(x), index, &name, &type) || !name) return QOR_ERR_GENERIC;
  std::vector<t_atom> a = entry_atoms(name, type);
  return removedependency_imp(x, nullptr, 2, a.data());
}

t_qor_err jpatchercontroller_setdependencyat(t_jpatchercontroller *x, t_qor_int index, t_symbol *name,
                                             t_qor_int type) {
  t_symbol *oldname = nullptr;
  t_qor_int oldtype = 0;
  // The old pair has to be fetched because setdependency_imp expects it ahead of the new one,
  // giving the four atoms passed below.
  if (!x || jpatcher_getdependencyat(controller_patcher(x), index, &oldname, &oldtype) || !oldname)
    return QOR_ERR_GENERIC;
  std::vector<t_atom> a = entry_atoms(oldname, oldtype);
  for (const t_atom &e : entry_atoms(name, type)) a.push_back(e);
  return setdependency_imp(x, nullptr, 4, a.data());
}

// Clearing depends on the save: if the list could not be recorded it is left untouched and the
// error is returned. The transaction is closed in both cases.
t_qor_err jpatchercontroller_cleardependencies(t_jpatchercontroller *x) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym("cleardependencies"));
  const t_qor_err err = jpatchercontroller_savedependencies(x, controller_top(x));
  if (!err) jpatcher_cleardependencies(controller_patcher(x));
  jpatchercontroller_endtransaction(x);
  return err;
}

// These names have to match the message strings passed to record, because undo finds the workers
// by them.
void controller_add_dependency_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {adddependency_imp, "adddependency"},
      {removedependency_imp, "removedependency"},
      {setdependency_imp, "setdependency"},
      {restoredependencies_imp, "restoredependencies"},
  };
  controller_addworkers(c, workers);
}
