// The message stack and the message debugger. While tracing is on, every
// outlet send records itself on its thread's stack (sender, selector, atoms,
// outlet, the object reached); the debugger stops the thread at a watchpoint
// or at each step by running a nested event loop (it sends "run" to the
// object bound to "qorapplication"; "quit" ends the loop) until the user
// steps, continues or aborts.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/systhread.h"

QOR_BEGIN_C

struct dll;
struct hashtab;
struct linklist;

// Atoms kept per node.
#define MSG_STACK_MAXATOMS 256

// One send in progress.
typedef struct msg_stack_node {
  t_object ob;
  struct msg_stack_node *below;
  struct msg_stack_node *above;
  t_symbol *messagesym;
  t_qor_int argc;      // atoms kept, at most MSG_STACK_MAXATOMS
  t_atom *argv;          // copy of the first argc atoms sent
  t_object *src;         // the sender (an inlet's owner for an inlet)
  t_object *dst;         // the object being reached (an inlet's owner for an inlet)
  t_qor_int outlet;    // the sending outlet's ordinal
  t_qor_int inlet;     // the inlet reached: 0 the object itself, else the inlet's ordinal
  t_qor_int breakpoint;  // watchpoint number of the patch cord, 0 when none
} t_msg_stack_node;

struct msg_stack_stats;

// One thread's stack. bottom, top and the node links change under mutex.
typedef struct msg_stack {
  t_object ob;
  t_systhread thread;
  t_qor_int clients;   // attached viewers ("addclient", "removeclient")
  t_msg_stack_node *bottom;
  t_msg_stack_node *top;
  struct msg_stack_stats *stats_root;
  struct msg_stack_stats *stats_current;
  struct linklist *stats_finished;
  t_systhread_mutex mutex;
} t_msg_stack;

// A timing record of the send statistics.
typedef struct msg_stack_stats {
  t_object ob;
  t_symbol *classname;   // the object's class
  t_symbol *messagesym;
  t_qor_int argc;      // atoms sent
  t_atom argv[4];        // the first four
  double start;          // ms, systimer_gettime
  double end;
  struct msg_stack_stats *parent;
  struct linklist *children;
} t_msg_stack_stats;

// Debugger state: plain bytes read by any thread (atomically).
QOR_API extern char g_qor_trace;               // tracing on
QOR_API extern char g_msg_debug_stepping;      // stop at the next target
QOR_API extern char g_msg_debug_wantabort;     // abandon the sends in progress
QOR_API extern char g_msg_debug_intraceloop;   // the nested loop runs
QOR_API extern char g_msg_debug_ignorebreaks;  // pass watchpoints until the stack empties
QOR_API extern char g_msg_debug_autostep;
QOR_API extern t_qor_int g_msg_debug_autostepinterval;  // ms
QOR_API extern t_qor_uint g_msg_debug_nextsteptime;     // systime_ms
QOR_API extern struct hashtab *g_msg_debug_stack_hash;    // thread -> stack
QOR_API extern t_qor_int g_msg_debug_stat_count;

// Registers the classes, makes the thread table and binds msg_stack_current
// as the thing of "__MSG_STACK_CURRENT__". Later calls do nothing.
QOR_API void msg_stack_init(void);
// The calling thread's stack, made on first use.
QOR_API void *msg_stack_current(void);
QOR_API void msg_stack_push(t_msg_stack *x, t_object *sender, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void msg_stack_pop(t_msg_stack *x);
QOR_API void msg_stack_obliterate(void *x);
QOR_API t_msg_stack_node *msg_stack_top(t_msg_stack *x);

// The hooks of every send (stacks and outlets as untyped pointers).
QOR_API void message_debug_push_outlet(void *x, void *outlet, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void message_debug_outlet_target(void *x, void *outlet, struct dll *link);
QOR_API void message_debug_pop_outlet(void *x, void *outlet);
QOR_API void message_debug_abort_pop_check(void *x, void *outlet);
QOR_API void msg_stack_traceloop(t_msg_stack *x);

// Commands.
QOR_API void msg_debug_step(void);
QOR_API void msg_debug_continue(void);
QOR_API void msg_debug_abort(void);
QOR_API void msg_debug_autocontinue(void);
QOR_API void msg_debug_pause(void);
QOR_API void msg_debug_setautostep(t_qor_int on);
QOR_API void msg_debug_pollautostep(void);

// Queries.
QOR_API t_qor_int msg_debug_canstep(void);
QOR_API t_qor_int msg_debug_canpause(void);
QOR_API t_qor_int msg_stack_objectcount(void);
QOR_API t_qor_int msg_stack_contains_object(t_object *o);

// Send statistics (profiling only; nothing else calls them).
QOR_API void msg_stack_stats_push(t_msg_stack *x, t_object *o, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void msg_stack_stats_pop(t_msg_stack *x);

QOR_END_C
