/*
 * Defines the class "jpatchercontroller" and the helpers its workers share. A worker turns message
 * atoms into boxes with controller_find or controller_found, and records its inverse step through
 * controller_push with monikers made by controller_moniker. Undo and redo then go through the
 * jundo object that each controller owns. The jpatchercontroller functions that take a controller
 * accept null; the controller_ helpers expect a valid one. jpatchercontroller_initclass must have
 * run before a controller is made.
 */
#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/patcher_hooks.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"

namespace {

t_class *s_controller_class = nullptr;

t_jpatchercontroller *controller_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_jpatchercontroller *)object_alloc(s_controller_class);
  if (!x) return nullptr;
  // The patcher is the first argument if that is an object, else null; further arguments are
  // ignored.
  x->c_patcher = argc > 0 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj : nullptr;
  x->c_undo = jundo_new(&x->c_ob);
  x->c_transactions = linklist_new();
  x->c_pendingbox = nullptr;
  x->c_pendingtext = nullptr;
  x->c_view = nullptr;
  x->c_cascade = {0, 0};
  x->c_offsetdisabled = 0;
  x->c_autoeditnextbox = 0;
  x->c_keepnewobjects = 0;
  x->c_protoname = nullptr;
  x->c_position = {0, 0};
  return x;
}


// Frees what the controller made or holds for undo. The patcher and the view are only referred to
// and stay alive.
void controller_free(t_jpatchercontroller *x) {
  if (x->c_transactions) object_free(x->c_transactions);
  if (x->c_undo) jundo_free(x->c_undo);
  controller_freepending(x);
}

}  // namespace

// Drops the groups prepared when text editing began. The pointers are reset so that a second call,
// such as the one from controller_free, does not free them twice.
void controller_freepending(t_jpatchercontroller *x) {
  if (x->c_pendingbox) object_free(x->c_pendingbox);
  if (x->c_pendingtext) object_free(x->c_pendingtext);
  x->c_pendingbox = x->c_pendingtext = nullptr;
}

// Wraps the message and its atoms in a command and adds it to the group. When no command can be
// made, the group stays unchanged and the error is returned.
t_qor_err controller_push(t_jundo_commandgroup *group, t_symbol *message, std::vector<t_atom> &atoms) {
  t_jundo_command *c = jundo_command_new(nullptr, message, (t_qor_int)atoms.size(), atoms.data());
  if (!c) return QOR_ERR_GENERIC;
  return jundo_commandgroup_push(group, (t_object *)c);
}

// Commands name objects by moniker because a box that is removed and brought back by undo is a new
// object; a stored pointer would be stale, while a moniker is looked up again at replay.
t_atom controller_moniker(t_jpatchercontroller *x, t_object *o) {
  t_atom a;
  atom_setobj(&a, jpatcher_monikerforobject(x->c_patcher, o));
  return a;
}

t_object *controller_find(t_jpatchercontroller *x, t_atom *a) { return jpatcher_boxfromatom(x->c_patcher, a); }

// Atoms that name no box are dropped, so the result can be shorter than n and its positions need
// not match the input: of three atoms with an unknown second one, the third box lands at index 1.
// Null atoms give an empty list.
std::vector<t_object *> controller_found(t_jpatchercontroller *x, t_qor_int n, t_atom *atoms) {
  std::vector<t_object *> out;
  for (t_qor_int i = 0; atoms && i < n; i++)
    if (t_object *b = controller_find(x, &atoms[i])) out.push_back(b);
  return out;
}

// Unlike controller_found this keeps count and order. The atoms carry plain pointers, so they
// serve for immediate calls and not for the undo record.
std::vector<t_atom> controller_objectatoms(const std::vector<t_object *> &objects) {
  std::vector<t_atom> out(objects.size());
  for (size_t i = 0; i < objects.size(); i++) atom_setobj(&out[i], objects[i]);
  return out;
}

// A null array or a count of zero or less gives an empty vector, so callers can pass such input on
// unchecked.
std::vector<t_atom> controller_atoms(t_qor_int n, t_atom *atoms) {
  return atoms && n > 0 ? std::vector<t_atom>(atoms, atoms + n) : std::vector<t_atom>();
}

// Lets the C functions share the code of the messages. The worker gets a copy of the atoms, so the
// caller's array is untouched, and a null symbol, so it must not rely on the message name.
t_qor_err controller_callworker(t_jpatchercontroller *x, t_controller_worker worker, t_qor_int n, t_atom *atoms) {
  std::vector<t_atom> a = controller_atoms(n, atoms);
  return worker(x, nullptr, (long)a.size(), a.data());
}

// A_GIMME passes the symbol, count and atoms, the same arguments controller_callworker gives, so
// one function serves direct calls and replayed messages.
void controller_addworkers(t_class *c, const t_controller_message *messages, size_t n) {
  for (size_t i = 0; i < n; i++) class_addmethod(c, QOR_METHOD(messages[i].fn), messages[i].name, A_GIMME, 0);
}

// ---- Undo ---------------------------------------------------------------------

t_qor_err jpatchercontroller_undo(t_jpatchercontroller *x) {
  if (!x) return QOR_ERR_GENERIC;
  const t_qor_err err = jundo_undo(x->c_undo);
  // Brought up to date even when the undo reported an error; that error is kept and returned
  // afterwards.
  jpatcher_updatedirty(controller_patcher(x));
  return err;
}

t_qor_err jpatchercontroller_redo(t_jpatchercontroller *x) {
  if (!x) return QOR_ERR_GENERIC;
  const t_qor_err err = jundo_redo(x->c_undo);
  jpatcher_updatedirty(controller_patcher(x));
  return err;
}

t_qor_int jpatchercontroller_canundo(t_jpatchercontroller *x) { return x ? jundo_canundo(x->c_undo) : 0; }
t_qor_int jpatchercontroller_canredo(t_jpatchercontroller *x) { return x ? jundo_canredo(x->c_undo) : 0; }
// Null without a controller, so the result has to be checked before it is used as a string.
const char *jpatchercontroller_topundoname(t_jpatchercontroller *x) {
  return x ? jundo_topname(x->c_undo, JUNDO_UNDOSTACK) : nullptr;
}
const char *jpatchercontroller_topredoname(t_jpatchercontroller *x) {
  return x ? jundo_topname(x->c_undo, JUNDO_REDOSTACK) : nullptr;
}
t_qor_int jpatchercontroller_topserialnumber(t_jpatchercontroller *x) {
  return x ? jundo_topserialnumber(x->c_undo, JUNDO_UNDOSTACK) : 0;
}

// ---- Settings -----------------------------------------------------------------

t_object *jpatchercontroller_setpatcherview(t_jpatchercontroller *x, t_object *view) {
  // The view is stored without being owned; a caller that destroys it should set another or null.
  if (x) x->c_view = view;
  return view;
}
void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller *x) {
  if (x) x->c_autoeditnextbox = 1;
}
void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller *x, t_qor_int flag) {
  if (x) x->c_keepnewobjects = flag;
}
void jpatchercontroller_setprotoname(t_jpatchercontroller *x, t_symbol *name) {
  if (x) x->c_protoname = name;
}
void jpatchercontroller_setposition(t_jpatchercontroller *x, double px, double py) {
  if (x) x->c_position = {px, py};
}
// Hands back the former flag so that uses can nest: with the flag at 0, setting 1 returns 0, and
// passing that 0 in later restores it.
t_qor_int jpatchercontroller_disableoffset(t_jpatchercontroller *x, t_qor_int flag) {
  if (!x) return 0;
  const t_qor_int old = x->c_offsetdisabled;
  x->c_offsetdisabled = flag;
  return old;
}

// ---- Objects ------------------------------------------------------------------

t_object *jpatchercontroller_boxfromatom(t_jpatchercontroller *x, t_atom *a) {
  return x ? jpatcher_boxfromatom(x->c_patcher, a) : nullptr;
}
t_dictionary *jpatchercontroller_monikerforobject(t_jpatchercontroller *x, t_object *o) {
  return x ? jpatcher_monikerforobject(x->c_patcher, o) : nullptr;
}
t_object *jpatchercontroller_objectformoniker(t_jpatchercontroller *x, t_dictionary *m) {
  return x ? jpatcher_objectformoniker(x->c_patcher, m) : nullptr;
}

namespace {


// An A_INT message delivers a long, so this adapter converts it to the t_qor_int the function
// takes.
t_qor_int disableoffset_msg(t_jpatchercontroller *x, long flag) { return jpatchercontroller_disableoffset(x, flag); }

}  // namespace

void jpatchercontroller_initclass(void) {
  // Later calls return here, so the class is registered once.
  if (s_controller_class) return;
  // controller_new calls jundo_new, so the undo classes have to be ready before the first
  // controller.
  jundo_initclass();
  patcherhook_clipboard_initclass();
  t_class *c = class_new("jpatchercontroller", QOR_METHOD(controller_new), QOR_METHOD(controller_free),
                         (t_qor_int)sizeof(t_jpatchercontroller), nullptr, A_GIMME, 0);
  // These take C arguments and some return strings or numbers, so they are added as A_CANT and not
  // with the atom lists of the workers.
  const struct {
    method fn;
    const char *name;
  } direct[] = {
      {QOR_METHOD(jpatchercontroller_begintransaction), "begintransaction"},
      {QOR_METHOD(jpatchercontroller_endtransaction), "endtransaction"},
      {QOR_METHOD(jpatchercontroller_canceltransaction), "canceltransaction"},
      {QOR_METHOD(jpatchercontroller_canundo), "canundo"},
      {QOR_METHOD(jpatchercontroller_canredo), "canredo"},
      {QOR_METHOD(jpatchercontroller_topundoname), "topundoname"},
      {QOR_METHOD(jpatchercontroller_topredoname), "topredoname"},
      {QOR_METHOD(jpatchercontroller_topserialnumber), "topserialnumber"},
      {QOR_METHOD(jpatchercontroller_undo), "undo"},
      {QOR_METHOD(jpatchercontroller_redo), "redo"},
      {QOR_METHOD(jpatchercontroller_copyjundo), "copyjundo"},
  };
  for (const auto &m : direct) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(c, QOR_METHOD(disableoffset_msg), "disableoffset", A_INT, 0);
  // Adds the workers by group. Undo and redo send recorded messages by name, so a worker whose
  // message is not added here could not be replayed.
  controller_add_box_workers(c);
  controller_add_zorder_workers(c);
  controller_add_line_workers(c);
  controller_add_object_workers(c);
  controller_add_dependency_workers(c);
  controller_add_layout_workers(c);
  controller_add_paste_workers(c);
  class_register(gensym("nobox"), c);
  // Set after registration, since it both stops a second run and gives controller_new its class.
  s_controller_class = c;
}
