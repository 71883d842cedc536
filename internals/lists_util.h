// Helpers shared by the list and routing objects: the assistance buffer and
// message numbers, the inlet information answer, sending a run of atoms as
// the message it spells, and the "send" message's receiver check.
#pragma once

#include "core/objects/qor_types.h"
#include "internals/operators_support.h"

// Assistance texts (written with builtin_assist) go into a caller's buffer
// of this many bytes.
#define LISTS_ASSIST_MAX BUILTIN_ASSIST_MAX
enum { LISTS_ASSIST_INLET = 1, LISTS_ASSIST_OUTLET = 2 };

// Cast of a handler to the kernel's method type.
template <typename F>
inline method lists_m(F f) {
  return QOR_METHOD(f);
}

// inletinfo: every inlet but the first is cold.
void lists_inletinfo_cold(t_object *x, void *b, t_qor_int a, char *t);

// Sends atoms out of an outlet as the message they spell: none as bang, one
// number as an int or a float, several beginning with a number as a list,
// a symbol first as a message with that selector and the rest.
void *lists_outlet_atoms(void *outlet, t_qor_int ac, t_atom *av);

// The object that a "send" message's first atom names, or null. A missing or
// non-symbol name reports "missing or incorrect arguments to send"; a name
// bound to nothing answers null silently.
t_object *lists_send_target(t_object *x, t_qor_int ac, t_atom *av);

// A copy of atoms that outlives re-entrant changes of the original while a
// message is sent (small runs stay on the stack).
struct lists_atom_copy {
  t_atom local[16];
  t_atom *atoms;
  t_qor_int count;
  lists_atom_copy(t_qor_int ac, const t_atom *av);
  ~lists_atom_copy();
  lists_atom_copy(const lists_atom_copy &) = delete;
  lists_atom_copy &operator=(const lists_atom_copy &) = delete;
};

// An outlet with no owner and no connections: forwarding inlets that point
// at it drop what they receive.
void *lists_nowhere(void);
