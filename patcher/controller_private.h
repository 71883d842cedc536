// Shared by the controller's source files: atom and recording helpers and
// the registration of each file's workers.
#pragma once

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"

// Every worker is registered as a controller message taking any atoms.
using t_controller_worker = t_qor_err (*)(t_jpatchercontroller *, t_symbol *, long, t_atom *);
struct t_controller_message {
  t_controller_worker fn;
  const char *name;
};
void controller_addworkers(t_class *c, const t_controller_message *messages, size_t n);
template <size_t N>
void controller_addworkers(t_class *c, const t_controller_message (&messages)[N]) {
  controller_addworkers(c, messages, N);
}

// Each file adds its own workers.
void controller_add_box_workers(t_class *c);
void controller_add_zorder_workers(t_class *c);
void controller_add_line_workers(t_class *c);
void controller_add_object_workers(t_class *c);
void controller_add_dependency_workers(t_class *c);
void controller_add_layout_workers(t_class *c);
void controller_add_paste_workers(t_class *c);

inline t_jpatcher *controller_patcher(t_jpatchercontroller *x) { return x ? (t_jpatcher *)x->c_patcher : nullptr; }
// Pushes a new command (owning the atoms' monikers and strings) at index 0.
t_qor_err controller_push(t_jundo_commandgroup *group, t_symbol *message, std::vector<t_atom> &atoms);
// A new moniker of the box or cord, as an object atom.
t_atom controller_moniker(t_jpatchercontroller *x, t_object *o);
// The box or cord an atom names (object, moniker or box id), or null.
t_object *controller_find(t_jpatchercontroller *x, t_atom *a);
// The boxes or cords the atoms name, skipping those that name nothing.
std::vector<t_object *> controller_found(t_jpatchercontroller *x, t_qor_int n, t_atom *atoms);
std::vector<t_atom> controller_objectatoms(const std::vector<t_object *> &objects);
std::vector<t_atom> controller_atoms(t_qor_int n, t_atom *atoms);
t_qor_err controller_callworker(t_jpatchercontroller *x, t_controller_worker worker, t_qor_int n, t_atom *atoms);
inline t_symbol *controller_sym(const t_atom &a) { return a.a_type == A_SYM ? a.a_w.w_sym : nullptr; }
inline t_jundo_commandgroup *controller_top(t_jpatchercontroller *x) { return jpatchercontroller_toptransaction(x); }
void controller_freepending(t_jpatchercontroller *x);
