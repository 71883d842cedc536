// What the patcher view asks of the parameter layer above it: whether a box's
// object is a parameter, and the start and end of a gesture on one. The
// application fills the table at start-up; unfilled, no object is a parameter.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qor_viewhooks {
  t_qor_int (*is_parameter)(t_object *object);
  void (*gesture_begin)(t_object *object);
  void (*gesture_end)(t_object *object);
} t_qor_viewhooks;

// Copies the table; null empties it.
QOR_API void patcherview_setviewhooks(const t_qor_viewhooks *hooks);
QOR_API const t_qor_viewhooks *patcherview_getviewhooks(void);

QOR_END_C
