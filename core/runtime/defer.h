// Deferred calls: one-shot calls with copied atom arguments moved to the main
// thread through queue elements; spawn, a repeating main-thread task.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Every deferred function is called as fn(owner, selector, count, atoms).
// On the main thread at once (answers null), else as defer_low.
QOR_API void *defer(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv);
QOR_API void *defer_medium(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv);
// Queued at the tail of the low-priority queue, also on the main thread.
QOR_API void *defer_low(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv);
// Queued at the head: it runs before everything queued.
QOR_API void *defer_front(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv);
// Queued on the system queue; not purged with the owner.
QOR_API void *defer_sys_low(void *owner, method fn, t_symbol *sel, t_qor_int argc, t_atom *argv);
QOR_API void defer_exec(void *record);
QOR_API void defer_free(void *record);
QOR_API void defer_init(void);

// Spawn: fn(owner, selector, count, atoms) runs on the main thread; below 0
// it ends, 0 runs it again at once, above 0 after that many milliseconds.
// The finishing function gets (record, selector, count, atoms) at the end.
QOR_API void *spawn_new(void *owner, method fn, method finishfn, t_symbol *sel, t_qor_int argc,
                        t_atom *argv, t_qor_int front);
QOR_API void spawn_kill(void *record);

QOR_END_C
