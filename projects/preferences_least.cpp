// The least of the preference registry: no preference file is read or
// written yet, and of the preferences on class qor only "overdrive" exists.
#include "projects/preferences.h"

#include "core/atom.h"
#include "core/attr.h"
#include "core/class.h"
#include "core/symbol.h"
#include "core/sysmem.h"
#include "ui/ui_services.h"

namespace {

char s_overdrive = 0;

t_qor_err overdrive_get(t_object *x, t_object *attr, t_atom_long *ac, t_atom **av) {
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  if (!*ac || !*av) {
    *av = (t_atom *)sysmem_newptr(sizeof(t_atom));
    if (!*av) return QOR_ERR_OUT_OF_MEM;
  }
  *ac = 1;
  atom_setlong(*av, s_overdrive);
  return QOR_ERR_NONE;
}

t_qor_err overdrive_set(t_object *x, t_object *attr, t_atom_long ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_NONE;
  char value = (char)atom_getlong(av);
  qor_overdrive(x, value);
  s_overdrive = value;
  return QOR_ERR_NONE;
}

}  // namespace

void filepreferences_initclass(void) {}  // no file preferences window yet
void preferences_startup(void) {}        // does not read the preference file yet
void preferences_shutdown(void) {}       // does not write the preference file yet
void preferences_defaults(void) {}       // no font preferences yet
t_atom_long preferences_getlong(const char *) { return 0; }  // no preference holds a value yet

void preferences_qorclass(struct mclass *c) {
  if (!c) return;
  t_object *a = attribute_new("overdrive", gensym("char"), 0, (method)(void (*)(void))overdrive_get,
                                 (method)(void (*)(void))overdrive_set);
  if (a) class_addattr(c, a);
}
