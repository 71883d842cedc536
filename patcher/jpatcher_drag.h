// Drops into a patcher: which drags it accepts, the actions it offers for
// each role, and the handlers that make the boxes at the drop point.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Labels are formatted into this many bytes.
#define JPATCHER_DRAG_LABEL_BYTES 2048
// Rows of the longest drop action table.
#define JPATCHER_DRAG_MAXACTIONS 5

// A drop action: the patcher message it sends, its label format (every "%s"
// takes the item text) and its argument symbol or null.
typedef struct _jpatcher_dragaction {
  const char *message;
  const char *label;
  const char *argument;
} t_jpatcher_dragaction;

// The actions offered for one kind of drag, in order; the rows after the
// last have a null message.
typedef struct _jpatcher_dragtable {
  t_jpatcher_dragaction rows[JPATCHER_DRAG_MAXACTIONS];
} t_jpatcher_dragtable;

// Adds "acceptsdrag", "dragenter", "dragmove", "dragexit", "dragdrop" and the
// drop handlers to the patcher class.
void jpatcher_drag_initclass(void);

QOR_API t_qor_int jpatcher_acceptsdrag(t_object *x, t_object *drag, t_object *view);
QOR_API t_qor_int jpatcher_acceptsdrag_locked(t_object *x, t_object *drag, t_object *view);
// Adds the table's actions to the drag, each label translated and formatted
// with itemtext, in table order (the first is the default).
QOR_API void jpatcher_dragadd(t_object *x, t_object *drag, const t_jpatcher_dragtable *table,
                              const char *itemtext);
QOR_API void jpatcher_dragenter(t_object *x, t_object *drag, t_object *view);
QOR_API void jpatcher_dragexit(t_object *x, t_object *drag, t_object *view);
QOR_API void jpatcher_dragmove(t_object *x, t_object *drag, t_object *view);
QOR_API void jpatcher_dragdrop(t_object *x, t_object *drag, t_object *view, void *source, t_qor_int px, t_qor_int py);
QOR_API void jpatcher_setdragcolor(t_object *x, t_object *drag, t_symbol *attrname);
QOR_API void jpatcher_clearifunlocked(t_object *view, t_qor_int *flag);

QOR_END_C
