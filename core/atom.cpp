// Atom setters, getters and their conversions.
#include "core/atom.h"

#include <cstdio>

#include "core/console.h"
#include "core/symbol.h"

// Stores one value in a tagged atom and reads it back, converted where needed. The setters write
// the type tag together with the matching union field and answer MAX_ERR_INVALID_PTR for a null
// atom. The getters check that tag before touching the union, and the numeric ones parse a
// symbol's name as text.
t_max_err atom_setlong(t_atom *a, t_atom_long b) {
  if (!a) return MAX_ERR_INVALID_PTR;
  a->a_type = A_LONG;
  a->a_w.w_long = b;
  return MAX_ERR_NONE;
}

t_max_err atom_setfloat(t_atom *a, double b) {
  if (!a) return MAX_ERR_INVALID_PTR;
  a->a_type = A_FLOAT;
  a->a_w.w_float = static_cast<t_atom_float>(b);
  return MAX_ERR_NONE;
}

t_max_err atom_setsym(t_atom *a, t_symbol *b) {
  if (!a) return MAX_ERR_INVALID_PTR;
  a->a_type = A_SYM;
  a->a_w.w_sym = b;
  return MAX_ERR_NONE;
}

t_max_err atom_setobj(t_atom *a, void *b) {
  if (!a) return MAX_ERR_INVALID_PTR;
  a->a_type = A_OBJ;
  a->a_w.w_obj = static_cast<t_object *>(b);
  return MAX_ERR_NONE;
}

t_atom_long atom_gettype(const t_atom *a) { return a ? a->a_type : A_NOTHING; }

t_atom_long atom_getlong(const t_atom *a) {
  if (!a) return 0;
  switch (a->a_type) {
    case A_LONG: return a->a_w.w_long;
    case A_FLOAT: return static_cast<t_atom_long>(a->a_w.w_float);
    case A_SYM: {
      const char *text = a->a_w.w_sym ? a->a_w.w_sym->s_name : "";
      long v = 0;
      // Parsing stops at the first character that does not fit, so "12abc" gives 12 and "3.7"
      // gives 3, where atom_getfloat gives 3.7. A null symbol reads as empty text, which fails
      // here and gives 0.
      if (std::sscanf(text, "%ld", &v) != 1) {
        warn("%s: bad number", text);
        return 0;
      }
      return static_cast<t_atom_long>(v);
    }
    default: return 0;
  }
}

t_atom_float atom_getfloat(const t_atom *a) {
  if (!a) return 0;
  switch (a->a_type) {
    case A_LONG: return static_cast<t_atom_float>(a->a_w.w_long);
    case A_FLOAT: return a->a_w.w_float;
    case A_SYM: {
      const char *text = a->a_w.w_sym ? a->a_w.w_sym->s_name : "";
      float v = 0;
      if (std::sscanf(text, "%f", &v) != 1) {
        warn("%s: bad number", text);
        return 0;
      }
      return v;
    }
    default: return 0;
  }
}

t_symbol *atom_getsym(const t_atom *a) {
  if (a && a->a_type == A_SYM) return a->a_w.w_sym;
  // Other types and a null atom answer the empty symbol rather than null.
  return gensym("");
}

void *atom_getobj(const t_atom *a) {
  if (a && a->a_type == A_OBJ) return a->a_w.w_obj;
  return nullptr;
}
