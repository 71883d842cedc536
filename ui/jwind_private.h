// Messages of the window object defined beside its class.
#pragma once

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "ui/jwind.h"

struct binbuf;

t_class *jwind_class(void);
// The close road: -1 when the window stays, 0 otherwise.
t_qor_int jwind_close(t_jwind *x, t_symbol *s, long argc, t_atom *argv);
t_qor_int jwind_save(t_jwind *x);
t_qor_int jwind_saveas(t_jwind *x);
void jwind_savewindow(t_jwind *x, struct binbuf *b, t_symbol *prefix);
void jwind_scrollto(t_jwind *x, double sx, double sy);
// The patcher window script: "window" and the jw_ messages.
void jwind_window(t_jwind *x, t_symbol *s, long argc, t_atom *argv);
void jwind_script_addmethods(t_class *c);
// Calls the none-showing hook when no window object's window shows.
void jwind_tell_if_none_showing(void);
// The owner's view rectangle, else the window's bounds; false when neither.
bool jwind_viewrect(t_jwind *x, t_rect *r);
