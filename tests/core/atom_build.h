// One-line atom builders for tests.
#pragma once

#include "core/atom.h"
#include "core/symbol.h"

namespace atom_build {

inline t_atom L(t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}
inline t_atom F(double v) {
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}
inline t_atom S(const char *s) {
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}
// An atom of any type with a long-sized value (the whole word cleared first).
inline t_atom T(short type, t_atom_long v = 0) {
  t_atom a;
  a.a_type = type;
  a.a_w.w_obj = nullptr;
  a.a_w.w_long = v;
  return a;
}
inline t_atom DS(const char *s) {
  t_atom a;
  a.a_type = A_DOLLSYM;
  a.a_w.w_sym = gensym(s);
  return a;
}
inline t_atom O(void *o) {
  t_atom a;
  a.a_type = A_OBJ;
  a.a_w.w_obj = static_cast<t_object *>(o);
  return a;
}

}  // namespace atom_build
