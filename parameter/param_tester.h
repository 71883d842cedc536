// The parameter test object `param_tester`.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct param_tester {
  t_object ob;
  t_qor_int count;    // stored atoms
  t_atom *atoms;        // owned, null when empty
  struct hashtab *obex; // the object's extension
} t_param_tester;

// Makes and registers the class in "box"; once.
QOR_API void param_tester_init(void);

QOR_END_C
