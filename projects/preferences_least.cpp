// The least of the preference registry: no preference file is read or
// written yet, so a defined preference only becomes an attribute of class
// qor (no label, style or category yet); of the built-in preferences only
// "overdrive" exists, and the font names answer their built-in default.
#include "projects/preferences.h"

#include <string.h>

#include "core/atom.h"
#include "core/attr.h"
#include "core/attr_typed.h"
#include "core/class.h"
#include "core/object.h"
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

t_class *qor_class() { return class_findbyname(gensym("nobox"), gensym("qor")); }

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

t_object *preferences_define(const char *name, const char *type, const char *, const char *, const char *,
                             t_atom_long attrflags, method get, method set, t_atom_long) {
  t_class *c = qor_class();
  if (!c || !name || !type) return nullptr;
  if (t_object *a = class_attr_get(c, gensym(name))) return a;
  t_object *a = attribute_new(name, gensym(type), attrflags, get, set);
  if (a) class_addattr(c, a);
  return a;
}

t_symbol *preferences_getsym(const char *name) {
  if (!name) return nullptr;
  t_object *qor = gensym("qor")->s_thing;
  if (qor && class_attr_get(object_class(qor), gensym(name))) return object_attr_getsym(qor, gensym(name));
  if (!strcmp(name, "system_fontname") || !strcmp(name, "default_fontname")) return gensym("Arial");
  return nullptr;
}
