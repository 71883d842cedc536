/*
 * Supplies the version text as a constant string, never freed.
 */
#include "core/runtime/qor_version.h"

extern "C" const char *qor_version_string(void) { return "0.1.0"; }
