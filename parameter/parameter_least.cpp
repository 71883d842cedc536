#include "parameter/parameter.h"

// No parameter record class exists yet: nothing to register.
void parameter_init(void) {}
// Adds no parameter attributes yet; the caller still marks the class.
void class_parameter_init(struct mclass *) {}
// Installs no parameter record yet.
void object_parameter_alloc(t_object *) {}
// No colour scheme exists yet: the binding is not kept.
t_qor_err class_parameter_register_default_color(struct mclass *, t_symbol *, t_symbol *) { return QOR_ERR_NONE; }
// No parameter tables exist yet: nothing to free.
void parameter_free(void) {}
