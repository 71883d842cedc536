// A row of the inspector dropped on a patcher or a box: a message box that
// sets the row's attribute, made as one undoable step, connected to the box.
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "toolwindows/jinspector.h"

namespace {

// Whether the target's "droprole" names the role; a patcher without one
// takes the patcher role.
bool has_role(t_object *target, const char *role) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  bool found = false;
  const bool asked = !object_attr_getvalueof(target, gensym("droprole"), &ac, &av);
  for (t_qor_int i = 0; asked && i < ac && !found; i++) found = atom_getsym(av + i) == gensym(role);
  if (av) sysmem_freeptr(av);
  if (!found && !strcmp(role, "patcher") && (!asked || ac == 0))
    found = object_classname(target) == gensym("jpatcher");
  return found;
}

}  // namespace

t_object *attreditor_dropaction(t_attreditor *x, t_object *target, t_object *) {
  if (!x || !target || !x->name) return nullptr;
  if (strpbrk(x->name->s_name, "\"\\")) return nullptr;  // the name goes between quotes
  const bool onbox = has_role(target, "box");
  if (!onbox && !has_role(target, "patcher")) return nullptr;
  t_object *patcher = onbox ? jbox_get_patcher(target) : target;
  auto *controller = patcher ? (t_jpatchercontroller *)jpatcher_get_controller(patcher) : nullptr;
  if (!controller) return nullptr;
  char message[512];
  snprintf(message, sizeof message, "%s $1", x->name->s_name);
  t_dictionary *box = dictionary_sprintf("@qorclass message @text \"%s\" @fixwidth 1", message);
  t_object *made = box ? jpatchercontroller_createobject(controller, box, 0) : nullptr;
  if (made && onbox) jpatcher_connectobj((t_jpatcher *)patcher, made, 0, target, 0, 0, 0, 0);
  return made;
}
