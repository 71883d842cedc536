// The threads of a listener: one waits for the next connection while the
// others serve theirs, each connection on a thread of its own, at most
// QORREMOTE_CONNECTION_LIMIT at once (the next waits for one to end). The thread
// that takes a connection serves it itself and another thread takes over the
// waiting, so a request never waits for a thread to be handed to; threads
// are kept for the next connections rather than made and ended for each.
// Stopping joins them all: none outlives the listener.
#pragma once

#include "core/objects/qor_types.h"

struct qorremote_listenstate;

// take(ctx) waits for the next connection: a job, or null when none came
// (it returns at once when the listener stops). serve(job) serves one,
// drop(job) closes one unserved.
qorremote_listenstate *listenthreads_new(void *(*take)(void *ctx), void (*serve)(void *job),
                                         void (*drop)(void *job), void *ctx);
// Starts the first thread: 0 or an error.
t_qor_err listenthreads_start(qorremote_listenstate *st);
// After take has been made to return: joins every thread.
void listenthreads_stop(qorremote_listenstate *st);
void listenthreads_free(qorremote_listenstate *st);
// Connections being served.
t_qor_int listenthreads_active(qorremote_listenstate *st);
