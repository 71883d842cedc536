// Kernel-internal helpers shared by the message stack, the debugger and the
// send statistics.
#pragma once

#include "core/objects/class.h"
#include "core/objects/msgstack.h"

namespace qor_msgstack {

inline char get(const char &flag) { return __atomic_load_n(&flag, __ATOMIC_RELAXED); }
inline void set(char &flag, char value) { __atomic_store_n(&flag, value, __ATOMIC_RELAXED); }

// The calling thread's stack when it has one; never makes one.
t_msg_stack *find_current();

t_qor_int clients(t_msg_stack *x);
// "modified" to the stack's viewers, when it has any.
void notify_modified(t_msg_stack *x);

// The top node's fields, read under the stack's mutex.
struct top_view {
  t_msg_stack_node *node;
  t_object *src;
  t_object *dst;
  t_qor_int outlet;
  t_qor_int inlet;
};
top_view read_top(t_msg_stack *x);

// The patcher of an object: "#P" in its extension, else its "patcher" attribute.
t_object *patcher_of(t_object *o);

// Tracing applies on the calling thread: on, and without pre-emption or on
// the main thread.
bool tracing_here();

t_class *stats_class();

}  // namespace qor_msgstack
