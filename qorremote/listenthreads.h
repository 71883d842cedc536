// The threads of the connections a listener accepted: at most
// QORREMOTE_CONNECTION_LIMIT at once, joined as they end and all at once
// when listening stops, so that none outlives the listener.
#pragma once

#include "core/qor_types.h"

struct qorremote_listenstate;

qorremote_listenstate *listenthreads_new(void);
void listenthreads_free(qorremote_listenstate *st);
// Runs fn(arg) on a new thread unless the limit is reached: true when it runs.
bool listenthreads_start(qorremote_listenstate *st, void (*fn)(void *), void *arg);
// Joins the threads that ended; with `all`, waits for every thread.
void listenthreads_reap(qorremote_listenstate *st, bool all);
t_atom_long listenthreads_active(qorremote_listenstate *st);
