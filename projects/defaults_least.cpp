// No Object Defaults yet: no instance, nothing registered, no stored values.
#include "projects/defaults.h"

t_object *defaults_getinstance(void) { return nullptr; }

void defaults_register(struct mclass *c, t_object *attr) {}

t_max_err defaults_getatom(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value) {
  return MAX_ERR_GENERIC;
}

void defaults_startup(void) {}   // no Object Defaults are made or read yet
void defaults_shutdown(void) {}  // nothing to write yet
