// Entry points of old external code that do nothing.
#include "core/runtime/legacy_mac.h"

void sysexception_set(void *) {}

t_qor_int sysexception_save(void *) { return 0; }

void sysexception_restore(void *) {}

void *sysexception_currentthreadbuf(void) { return nullptr; }

void *vstplug_load(const char *, short) { return nullptr; }
