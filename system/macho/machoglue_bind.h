// Inside the binding: loading a framework handle's executable, and the step
// that binds one family.
#pragma once

#include <stddef.h>

#include "system/macho/machoglue.h"

QOR_BEGIN_C

// Loads the executable with every symbol resolved now: nonzero on success. A
// framework whose folders or executable others may change is refused, with a
// line on standard error.
int machoglue_load(t_machoglue_bundle *b);
// The loaded executable, or null.
void *machoglue_handle(const t_machoglue_bundle *b);
// For each name in order: looks up "fset_" followed by it in the held
// framework's executable and, when found, calls it with the function.
void machoglue_bind(const char *const *names, void (*const *functions)(void), size_t count);

QOR_END_C
