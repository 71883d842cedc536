// pvar: reaches the box of its patcher that has its name, and shows the
// outlets of that box's object as its own.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _pvar {
  t_object p_ob;             // its outlets are the pvar's own
  t_symbol *p_name;          // the empty symbol when none
  void **p_targetouts;       // per own outlet: the target outlet connected to it, or null
  t_object *p_target;        // the object connected now, or null
  t_qor_int p_outcount;
  void **p_outs;             // own outlets, 0 leftmost
  char p_pending;            // the named box was missing at creation
  t_object *p_patcher;       // the patcher being read when it was made
} t_pvar;

// The patcher's calls for a box that takes, loses, or frees with, the name
// the pvar watches; boxes of other names are ignored.
QOR_API void pvar_connectsym(t_pvar *x, t_object *box);
QOR_API void pvar_disconnectsym(t_pvar *x, t_object *box);
// The target object is being freed: forget its outlets without touching them.
QOR_API void pvar_clearsym(t_pvar *x, t_object *box);

QOR_END_C
