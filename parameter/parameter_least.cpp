#include "parameter/parameter.h"

// No parameter record class exists yet: nothing to register.
void parameter_init(void) {}
// Adds no parameter attributes yet; the caller still marks the class.
void class_parameter_init(struct mclass *) {}
// Installs no parameter record yet.
void object_parameter_alloc(t_object *) {}
// No parameter tables exist yet: nothing to free.
void parameter_free(void) {}
