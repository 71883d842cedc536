// The bubble that shows a text over a box in a patcher view. Least form:
// there is no view layer yet, so a bubble holder keeps its last text and
// shows nothing.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _popup_holder t_popup_holder;

QOR_API t_popup_holder *popup_new(void);
QOR_API void popup_free(t_popup_holder *holder);
// Shows the text over the box in the view (nothing for a missing view).
QOR_API void popup_show(t_popup_holder *holder, t_object *box, t_object *view, const char *text);
// Bubble holders alive now.
QOR_API t_qor_int popup_livecount(void);

QOR_END_C
