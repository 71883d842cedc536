// Comparing two atoms by type and by the word their type holds (a 32-bit
// long, a float compared bit for bit, a symbol or an object pointer): the
// union's other bytes are not part of the value.
#pragma once

#include <string.h>

#include "core/objects/atom.h"

namespace qor_atoms {

inline bool same_word(const t_atom &a, const t_atom &b) {
  if (a.a_type != b.a_type) return false;
  switch (a.a_type) {
    case A_SYM:
    case A_DOLLSYM: return a.a_w.w_sym == b.a_w.w_sym;
    case A_OBJ: return a.a_w.w_obj == b.a_w.w_obj;
    case A_FLOAT: return memcmp(&a.a_w.w_float, &b.a_w.w_float, sizeof(float)) == 0;
    default: return a.a_w.w_long == b.a_w.w_long;
  }
}

}  // namespace qor_atoms
