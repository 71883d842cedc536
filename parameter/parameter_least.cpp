#include "parameter/param_object.h"
#include "parameter/param_tester.h"
#include "parameter/parameter.h"

void parameter_init(void) {
  param_object_initclass();
  param_tester_init();
}
// No colour scheme exists yet: the binding is not kept.
t_qor_err class_parameter_register_default_color(struct mclass *, t_symbol *, t_symbol *) { return QOR_ERR_NONE; }
// No parameter tables exist yet: nothing to free.
void parameter_free(void) {}
