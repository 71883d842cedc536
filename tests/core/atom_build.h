// One-line atom builders for tests.
#pragma once

#include "core/objects/atom.h"
#include "core/objects/symbol.h"

namespace atom_build {

inline t_atom L(t_qor_int v) {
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
inline t_atom T(short type, t_qor_int v = 0) {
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

// Same type and same value (the separators carry none).
inline bool same(const t_atom &a, const t_atom &b) {
  if (a.a_type != b.a_type) return false;
  switch (a.a_type) {
    case A_FLOAT: return a.a_w.w_float == b.a_w.w_float;
    case A_SYM:
    case A_DOLLSYM: return a.a_w.w_sym == b.a_w.w_sym;
    case A_SEMI:
    case A_COMMA: return true;
    default: return a.a_w.w_long == b.a_w.w_long;
  }
}

}  // namespace atom_build
