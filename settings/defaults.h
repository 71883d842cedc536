// Object Defaults: the application-wide defaults of attributes that classes
// mark with a "defaultname", each one an own attribute named "%s_%s" (class,
// attribute) of a `defaults` object. The global one is bound to "defs"; an
// owner (a patcher) may keep its own under the extension key "defaults".
// Changed values are kept in "defaults.qordefaults"; named skins live in the
// "default-settings" folder and factory definitions in "default-definitions".
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct mclass;

typedef struct _defaults {
  t_object d_ob;
} t_defaults;

// The data of the "defaultvaluechanged" notification.
typedef struct _defaults_change {
  t_object *defaults;       // the `defaults` object that changed
  t_qor_int oldcount;
  t_atom *oldatoms;
  t_symbol *attrname;       // the attribute of the class
  t_symbol *classname;
  t_qor_int newcount;
  t_atom *newatoms;
  t_symbol *name;           // the Object Default's own name
} t_defaults_change;

// The global instance, made (with its class) on first use.
QOR_API t_object *defaults_getinstance(void);
QOR_API struct mclass *defaults_class(void);
// Start-up: the definition files and "defaults.qordefaults"; shutdown writes
// that file when a value of the global instance changed during the run.
QOR_API void defaults_startup(void);
QOR_API void defaults_shutdown(void);
// Class registration hands over each attribute with "defaultname".
QOR_API void defaults_register(struct mclass *c, t_object *attr);
// An Object Default not yet added to any object; value: one atom (an atom
// array atom is copied). Null when it cannot be made.
QOR_API t_object *defaults_define(t_symbol *classname, t_symbol *attrname, t_symbol *label, t_symbol *style,
                                  t_symbol *category, t_qor_int enumcount, t_atom *enumatoms, t_atom *value);
// The getter and setter of every Object Default.
QOR_API t_qor_err defaults_attr_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err defaults_attr_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);

// 0 with the first atom of the Object Default of the class ("newex" reads as
// "newobj") and attribute on that defaults object; -1 when there is none or
// it holds no value.
QOR_API t_qor_err defaults_getatom(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value);
// The default in force for an object's attribute: its own named defaults,
// else its patcher's, else the global ones. 0 or -1; *allocated 1 when the
// caller frees the atoms.
QOR_API t_qor_err defaults_attr_getvalueof(t_object *x, t_symbol *attrname, t_qor_int *ac, t_atom **av,
                                           char *allocated);
// Whether the attribute exists and has the property "defaultname" (a
// "default" value alone does not count).
QOR_API t_qor_int object_attr_hasdefault(t_object *x, t_symbol *attrname);
// True when the current value equals the default in force, atom for atom.
QOR_API t_qor_int defaults_comparevalue(t_object *x, t_symbol *attrname);
// True when the default in force is exactly the four components of colour.
QOR_API t_qor_int defaults_comparecolor(t_object *x, t_symbol *attrname, const t_jrgba *colour);
// Gives the box the new default when its value still equals the old one.
QOR_API void defaults_setdefaultvalue(t_object *box, const t_defaults_change *change);

// Messages of the `defaults` class, as functions.
QOR_API void defaults_dumpclass(t_object *x, t_symbol *classname, t_symbol *name_space);
// The skin and reset messages take any atoms, so that message files reach them too.
QOR_API t_qor_err defaults_loadskin(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API t_qor_err defaults_saveskin(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API t_qor_err defaults_defaultdefaults(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void defaults_initnameddefault(t_object *x, t_symbol *attrname);
// A copy of the class's prototype with this object's values of its Object
// Defaults of that class; the caller frees it. Null without a prototype.
QOR_API struct dictionary *defaults_createoverridenprototype(t_object *x, struct mclass *c);

QOR_END_C
