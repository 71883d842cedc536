// One-shot timed calls with copied arguments, on clocks of the owner's
// scheduler: fn(owner, selector, count, atoms) after a delay or at a time.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void *schedule_delay(void *owner, method fn, t_qor_int delay, t_symbol *sel, t_qor_int argc,
                             t_atom *argv);
QOR_API void *schedule_fdelay(void *owner, method fn, double delay, t_symbol *sel, t_qor_int argc,
                              t_atom *argv);
// At an absolute time of the calling thread's scheduler; a past time fires
// at the next run.
QOR_API void *schedule(void *owner, method fn, t_qor_int time, t_symbol *sel, t_qor_int argc,
                       t_atom *argv);
QOR_API void *schedulef(void *owner, method fn, double time, t_symbol *sel, t_qor_int argc, t_atom *argv);
// After the delay, the call is handed to defer (the main thread).
QOR_API void *schedule_defer(void *owner, method fn, t_qor_int delay, t_symbol *sel, t_qor_int argc,
                             t_atom *argv);
QOR_API void *schedule_fdefer(void *owner, method fn, double delay, t_symbol *sel, t_qor_int argc,
                              t_atom *argv);
QOR_API void schedule_free(void *record);
// Frees a record whose clock a purge has already taken out of its list.
QOR_API void schedule_purgefree(void *record);

QOR_END_C
