// No Object Defaults yet: no instance, nothing registered, no stored values.
#include "projects/defaults.h"

#include "core/atom.h"
#include "core/attr.h"
#include "core/attr_access.h"
#include "core/symbol.h"
#include "core/sysmem.h"

t_object *defaults_getinstance(void) { return nullptr; }

void defaults_register(struct mclass *c, t_object *attr) {}

t_qor_err defaults_getatom(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value) {
  return QOR_ERR_GENERIC;
}

// Nobody can change a default yet, so the default is the attribute's own
// "defaultname" value.
t_atom_long defaults_comparevalue(t_object *x, t_symbol *attrname) {
  static t_symbol *const ps_defaultname = gensym("defaultname");
  t_atom_long ac = 0, dc = 0;
  t_atom *av = nullptr, *dv = nullptr;
  t_atom_long same = 0;
  if (x && attrname && object_attr_attr_getvalueof(x, attrname, ps_defaultname, &dc, &dv) == QOR_ERR_NONE &&
      object_attr_getvalueof(x, attrname, &ac, &av) == QOR_ERR_NONE && ac == dc) {
    same = 1;
    for (t_atom_long i = 0; i < ac && same; i++) {
      const bool numbers = (av[i].a_type == A_LONG || av[i].a_type == A_FLOAT) &&
                           (dv[i].a_type == A_LONG || dv[i].a_type == A_FLOAT);
      same = numbers ? (float)atom_getfloat(av + i) == (float)atom_getfloat(dv + i) : atom_equal(av + i, dv + i);
    }
  }
  if (av) sysmem_freeptr(av);
  if (dv) sysmem_freeptr(dv);
  return same;
}

void defaults_startup(void) {}   // no Object Defaults are made or read yet
void defaults_shutdown(void) {}  // nothing to write yet
