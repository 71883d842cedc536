// The two-operand operator objects: 17 integer classes and 11 float twins.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Bytes of the buffer that "opname" fills, the terminating zero included.
#define BINOP_OPNAME_MAX 256

typedef struct binop {
  t_object b_ob;  // its first outlet is the result outlet
  t_qor_int b_left;
  t_qor_int b_right;
} t_binop;

typedef struct fbinop {
  t_object f_ob;
  double f_left;
  double f_right;  // for "/" the reciprocal of the divisor
} t_fbinop;

// The shared constructor: from the first argument only, the float twin (when
// floatclass is given and the argument is a float) or the integer class.
QOR_API void *binop_new(long argc, t_atom *argv, struct mclass *intclass, struct mclass *floatclass,
                        t_qor_int float_outlet);

// The first word of the box text (at most BINOP_OPNAME_MAX bytes with its
// zero) into the buffer: 0, or -1 without a box or text.
QOR_API t_qor_err binop_opname(t_object *x, char *buffer);

QOR_END_C
