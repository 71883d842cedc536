// Least editing controller: class "jpatchercontroller" (in "nobox"), made by
// the patcher with the patcher as its argument. It answers "topserialnumber"
// with the serial of its topmost transaction; it keeps no transactions yet,
// so the serial stays 0.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _jpatchercontroller {
  t_object c_ob;
  t_object *c_patcher;
  t_atom_long c_topserial;
} t_jpatchercontroller;

QOR_API void jpatchercontroller_initclass(void);
QOR_API t_atom_long jpatchercontroller_topserialnumber(t_jpatchercontroller *x);

QOR_END_C
