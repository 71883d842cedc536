// Command tables: per class, named commands (typed-method functions, see
// core/method_wrappers.h) and their enablers, kept in the class's extra table
// under "commandtab" and "enablertab". Menus and editors run commands and ask
// whether they are enabled. Built at class set-up, read-only afterwards.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// An enabler answers nonzero when the command is enabled for x.
typedef t_qor_int (*command_enabler_fn)(void *x, t_symbol *command);

// Registers cmd under name (replacing an earlier one), its enabler when given,
// and the message name ({gimmeback}) calling handler, or cmd when handler is
// null. 0; -2 for a null class, command or name; -1 when a table cannot be
// made.
QOR_API t_qor_err class_addcommand(struct mclass *c, method cmd, method enabler, method handler, const char *name);
// -1 when x's class has no command table, else the table look-up's result.
QOR_API t_qor_err object_getcommand(t_object *x, t_symbol *name, method *cmd);
// The command's answer for (x, name, argc, argv, rv); 0 without such a command.
QOR_API t_qor_err object_handlecommand(t_object *x, t_symbol *name, t_qor_int argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err object_getenabler(t_object *x, t_symbol *name, method *enabler);
// The enabler's answer; 0 without enabler.
QOR_API t_qor_int object_commandenabled(t_object *x, t_symbol *name);

QOR_END_C
