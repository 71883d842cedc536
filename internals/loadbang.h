// The load-bang queue: patchers that finished loading wait here for their
// load-time bang, which is sent once the whole load is over.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Puts a patcher at the head of the pending chain.
QOR_API void loadbang_queueobject(t_object *patcher);
// Removes a patcher from the pending chain (when it is freed).
QOR_API void loadbang_deleteobject(t_object *patcher);
// Sends the pending load-bangs, the patcher queued first first.
QOR_API void loadbang_dequeue(void);
// Forgets the pending chain, unless a load-bang pass is running.
QOR_API void loadbang_clearqueue(void);
// Sends "loadbang" and "clean" to a patcher and its subpatchers, children
// before their parent.
QOR_API void loadbang_patcher(t_object *patcher);

QOR_END_C
