// The bubble that shows a print object's text over its box in a patcher view,
// through hooks the view layer fills at start-up; unfilled, nothing is shown.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _popup_holder t_popup_holder;

typedef struct _popup_hooks {
  void *(*bubble_new)(void);
  void (*bubble_show)(void *bubble, t_object *box, t_object *view, const char *text);
  void (*bubble_free)(void *bubble);
} t_popup_hooks;

// Copies the table (null: unfilled again).
QOR_API void popup_sethooks(const t_popup_hooks *hooks);

QOR_API t_popup_holder *popup_new(void);
QOR_API void popup_free(t_popup_holder *holder);
// Shows the text over the box in the view (nothing for a missing view).
QOR_API void popup_show(t_popup_holder *holder, t_object *box, t_object *view, const char *text);
// Bubble holders alive now.
QOR_API t_qor_int popup_livecount(void);

QOR_END_C
