// Parameter mode of classes and objects, and the value-method wrappers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "parameter/param_object.h"

QOR_BEGIN_C

struct mclass;
struct dictionary;

// Registers a message whose wrapper passes the value on as the parameter
// value. Flags: 0x8000 the function itself; 4 a wrapper of the caller's own
// (next argument); else the wrapper by name, with 1 a pre method and 2 a post
// method following. Then up to 7 argument types, ended by 0. -2 for no class.
QOR_API t_qor_err class_parameter_addmethod(struct mclass *c, method m, const char *name, t_qor_int flags, ...);
QOR_API method class_parameter_get_override_method_for_name(t_symbol *name);
// The real method always; pre and post only when mode is set.
QOR_API void parameter_get_methods(t_object *x, t_symbol *name, t_qor_int mode, method *real, method *pre,
                                   method *post);
QOR_API t_qor_err parameter_default_bang(t_object *x);
QOR_API t_qor_err parameter_default_int(t_object *x, t_qor_int n);
QOR_API t_qor_err parameter_default_float(t_object *x, double f);
QOR_API t_qor_err parameter_default_anything(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void parameter_default_anything_post(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);

// Keeps the saved parameter settings of a new object until its record exists.
QOR_API t_qor_err object_parameter_init(t_object *x, t_qor_int type);
// A copy of the box dictionary's saved "valueof" sub-attributes, or null.
QOR_API struct dictionary *object_parameter_do_dictionary_process(t_object *x, struct dictionary *box);
QOR_API t_qor_err object_parameter_dictionary_process(t_object *x, struct dictionary *d);
// The owner's record; made from the kept settings when create is set.
QOR_API t_param_object *object_parameter_lookup(t_object *owner, t_qor_int create);
QOR_API t_qor_err object_parameter_enable_get(t_object *owner, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err object_parameter_enable_set(t_object *owner, t_object *attr, t_qor_int ac, t_atom *av);
// Parameter mode off: the value attribute goes, the record stays.
QOR_API t_qor_err object_parameter_free(t_object *owner);

QOR_END_C
