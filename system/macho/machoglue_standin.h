// Stand-ins for exported names that no built part of the kernel defines yet.
#pragma once

#include <stdint.h>

#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Returned in both the integer and the floating-point result register, so a
// stand-in gives 0 whatever its caller expects.
typedef struct machoglue_zero {
  intptr_t integer;
  double real;
} t_machoglue_zero;

// Posts once per stand-in (flag `posted`) that `name` is not built; gives 0.
t_machoglue_zero machoglue_standin(const char *name, int *posted);

#define MACHOGLUE_STANDIN(name)                                               \
  t_machoglue_zero machoglue_standin_##name(void) __asm__(#name);             \
  t_machoglue_zero machoglue_standin_##name(void) {                           \
    static int posted;                                                        \
    return machoglue_standin(#name, &posted);                                 \
  }

QOR_END_C
