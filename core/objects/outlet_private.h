// Kernel-internal helpers of the inlet, outlet and send code: the two
// classes, and the native calls of methods whose argument types are fixed by
// their selector (bang, int, float, list and anything, fixfix).
#pragma once

#include "core/objects/dispatch.h"
#include "core/objects/inlet.h"
#include "core/objects/object_live_private.h"
#include "core/objects/outlet.h"
#include "core/objects/rendezvous.h"

namespace qor_outlet {

t_class *inlet_class();
t_class *outlet_class();

inline bool valid(const void *x) { return qor_object::is_object(x); }
inline bool is_class(const void *x, const t_class *c) {
  return valid(x) && c && (const t_class *)((const t_object *)x)->o_messlist[-1].m_sym == c;
}
inline bool is_inlet(const void *x) { return is_class(x, inlet_class()); }
inline bool is_outlet(const void *x) { return is_class(x, outlet_class()); }

// The method's native types are those of its selector: longs arrive as
// pointer-sized words (so "long" and "t_qor_int" declarations both read
// them), floats as doubles. The pointers come from message lists or links,
// never from a function the compiler can see.
inline void *call_bang(method m, void *x) { return dispatch_call(m, x); }
inline void *call_long(method m, void *x, t_qor_int n) { return dispatch_call(m, x, (intptr_t)n); }
inline void *call_double(method m, void *x, double f) { return dispatch_call(m, x, f); }
inline void *call_gimme(method m, void *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  return dispatch_call(m, x, s, (intptr_t)ac, av);
}
inline void *call_longlong(method m, void *x, t_qor_int a, t_qor_int b) {
  return dispatch_call(m, x, (intptr_t)a, (intptr_t)b);
}

}  // namespace qor_outlet
