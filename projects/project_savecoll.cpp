// The project window's "savecoll" command: a project is not built into a
// collective in this edition, so the command only answers that it ran.
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/method_cast_private.h"
#include "projects/project_private.h"

using qor_method::as_method;

namespace {

t_qor_err savecoll_cmd(t_project *, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (rv) atom_setlong(rv, 1);
  return QOR_ERR_NONE;
}

}  // namespace

void project_savecoll_class(t_class *c) {
  class_addcommand(c, as_method(savecoll_cmd), as_method(project_command_enabled), nullptr, "savecoll");
}
