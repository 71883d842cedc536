// Start-up of the object system: the class and registered-object namespaces,
// the container classes (bootstrapped before any class can be registered) and
// the kernel's own classes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct hashtab;

// Runs once; later calls answer 0 at once. -1 when a registry cannot be made.
QOR_API t_qor_err obex_init(void);
// Nonzero once obex_init has begun (object_alloc then completes objects).
QOR_API t_qor_int obex_started(void);
// First step of the kernel shutdown.
QOR_API t_qor_err obex_shutdown(void);

// The ordered start-up of the kernel up to and including obex_init (thread
// services, symbols, memory heaps, object system). Idempotent and safe to call
// from several threads: every caller returns after the one start-up finished.
// Answers obex_init's result.
QOR_API t_qor_err obex_kernel_startup(void);

// The names of the steps obex_kernel_startup ran, in order, null-terminated
// (null before it ran).
QOR_API const char *const *obex_kernel_startup_steps(void);
// The same for the steps inside obex_init.
QOR_API const char *const *obex_init_steps(void);

// Registries made by obex_init (null before).
QOR_API struct hashtab *obex_class_namespace(void);       // namespace -> class table
QOR_API struct hashtab *obex_reg_namespace(void);         // namespace -> name table
QOR_API struct hashtab *obex_reg_pointermap(void);        // object -> pmap record

// Static message-list entries handed out by dispatch.
QOR_API extern t_messlist g_mess_nonmethod;        // {"nonmethod", method_false}
QOR_API extern t_messlist g_mess_free;             // {"free", object_free}
QOR_API extern t_messlist g_mess_attr_getdump;     // {"g_mess_attr_getdump", ..., gimme}
QOR_API extern t_messlist g_mess_attr_setvalueof;  // {"g_mess_attr_setvalueof", ..., gimme}

// Kernel symbol globals set by obex_init.
QOR_API extern t_symbol *ps_default;
QOR_API extern t_symbol *ps_object_clone;
QOR_API extern t_symbol *ps_methods;
QOR_API extern t_symbol *ps_stdargs;
QOR_API extern t_symbol *ps_all;
QOR_API extern t_symbol *ps_time;

QOR_END_C
