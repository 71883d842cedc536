// Finding boxes by class name, text or scripting name in a patcher tree.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

enum e_jpatcher_find_flags {
  JPATCHER_FIND_CLASS = 1,
  JPATCHER_FIND_TEXT = 2,
  JPATCHER_FIND_VARNAME = 4,
  JPATCHER_FIND_CASESENSITIVE = 0x10000,
  JPATCHER_FIND_WHOLE = 0x20000
};

// *ids: the id symbols of the matching boxes of x; *pairs: for each other
// patcher holding matches its patcher id and the count. Both new, the
// caller's. -1 when a pointer is null.
QOR_API t_qor_err jpatcher_find(t_jpatcher *x, const char *text, t_qor_int flags, long *count, t_atom **ids,
                                long *pcount, t_atom **pairs);

// The per-box test of a find walk (a find state as arg).
QOR_API t_qor_int jpatcher_find_cb(void *arg, t_object *box);

void jpatcher_find_initclass(void);

QOR_END_C
