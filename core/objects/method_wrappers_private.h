// Shared internals of the method-call wrappers.
#pragma once

#include "core/objects/qor_types.h"

// Where the built atoms go: a typed message to x (fn unused) or a direct
// call of fn.
typedef t_qor_err (*method_wrappers_sink)(method fn, void *x, t_symbol *s, t_qor_int ac, t_atom *av,
                                          t_atom *rv);
t_qor_err method_wrappers_send(method fn, void *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv);
