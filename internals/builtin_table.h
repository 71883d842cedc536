// The built-in object table "#N": a class made by the legacy installer whose
// message list maps object names to constructors. Text addressed to "#N"
// reaches it through the static receiver g_qor_qnewobj; its "anything" row is
// newload, so a name it does not know is loaded.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The message list of class "#N", built on first use.
QOR_API t_messlist *builtin_table_messlist(void);
// A throw-away instance of class "#N" (freed with freeobject).
QOR_API void *builtin_table_newobject(void);
// Copies the header of a "#N" instance into g_qor_qnewobj and binds the
// symbol "#N" to it. Idempotent.
QOR_API void builtin_table_bind(void);
// The number of entries, the "anything" row included.
QOR_API t_qor_int builtin_table_rowcount(void);

// The legacy class finder of "#N": always null, so the installer makes the
// class anew.
QOR_API void *qnew_getclass(void);
// The "vtable" row: loads an object named "table".
QOR_API void *vtable_new(t_symbol *s, long argc, t_atom *argv);

QOR_END_C
