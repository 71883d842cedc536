// The drawing API's hook table.
#include "graphics/graphics_hooks.h"

#include "core/objects/hookcall.h"

namespace {
// Keeps one table by value: setting it replaces every entry at once, and the pointer handed out
// keeps its address, so whoever holds it sees the new entries.
t_qor_graphicshooks s_hooks = {};
}  // namespace

void qor_setgraphicshooks(const t_qor_graphicshooks *hooks) { s_hooks = hooks ? *hooks : t_qor_graphicshooks{}; }

const t_qor_graphicshooks *qor_graphicshooks(void) { return &s_hooks; }

QOR_HOOKCALL_VOID(s_hooks, graphicshook_, box_redraw, (t_object * box), (box))
QOR_HOOKCALL(s_hooks, graphicshook_, t_qor_err, box_rect_for_view, (t_object * box, t_object *view, t_rect *r),
             (box, view, r), QOR_ERR_GENERIC)
