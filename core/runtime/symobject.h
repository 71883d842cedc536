// Symbol objects: small objects that wrap one symbol for linked lists.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct symobject {
  t_object obj;
  t_symbol *sym;        // the empty symbol when none was given
  t_qor_int flags;    // two words for the caller, both 0 at first
  t_qor_int flags2;
} t_symobject;

QOR_API void symobject_initclass(void);
QOR_API t_symobject *symobject_new(t_symbol *sym);
// 1 when the object holds the symbol: a match function for linklist_findfirst.
QOR_API t_qor_int symobject_linklist_match(void *x, void *sym);

QOR_END_C
