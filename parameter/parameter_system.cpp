/*
 * Starts the parameter system in a fixed order, object class first and hub window class last, and
 * ends it by freeing the global state.
 */
#include "parameter/param_host.h"
#include "parameter/param_hub.h"
#include "parameter/param_hub_window.h"
#include "parameter/param_object.h"
#include "parameter/param_tester.h"
#include "parameter/parameter.h"

void param_global_free(void);

void parameter_init(void) {
  param_object_initclass();
  param_hub_initclass();
  param_global_get();
  param_tester_init();
  param_hub_window_initclass();
}

void parameter_free(void) { param_global_free(); }
