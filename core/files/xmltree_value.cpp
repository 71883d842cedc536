// Node values: atoms or text, their typed accessors and atoms as text.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/files/xmltree_private.h"
#include "core/objects/lexer.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

using namespace qor_xmltree;

namespace {

// Stores an XML node's value as an atom array or as a text string, and converts between the two
// when a caller asks for the other form. n_valuekind says which form is held; the setters build
// their copy first, then free the old value and switch the kind. Typed setters turn their arrays
// into atoms and go through xmltree_node_nodevalue, while typed getters read through value_atoms,
// which parses a text value on each call without storing the result. Objects inside atoms are
// freed with the value unless the new value holds them too.
bool is_object_atom(const t_atom &a) {
  return a.a_type == A_OBJ && a.a_w.w_obj && a.a_w.w_obj->o_magic == QOR_OBJECT_MAGIC;
}

// Compares by pointer, so release_value can tell an object carried over into the new value from
// one that goes away.
bool holds_object(t_qor_int ac, const t_atom *av, const t_object *o) {
  for (t_qor_int i = 0; i < ac; i++)
    if (av[i].a_type == A_OBJ && av[i].a_w.w_obj == o) return true;
  return false;
}

// Frees a node's value, except objects that the new value keeps.
void release_value(t_xmltree_node *x, t_qor_int keepc, const t_atom *keepv) {
  if (x->n_valuekind == XMLTREE_VALUE_ATOMS) {
    t_atom *av = x->n_value.atoms;
    // Atoms read from a node and set on it again point to the same objects, so those must survive
    // the change.
    for (t_qor_int i = 0; av && i < x->n_valuecount; i++)
      if (is_object_atom(av[i]) && !holds_object(keepc, keepv, av[i].a_w.w_obj)) object_free(av[i].a_w.w_obj);
    sysmem_freeptr(av);
  } else if (x->n_valuekind == XMLTREE_VALUE_TEXT) {
    sysmem_freeptr(x->n_value.text);
  }
}

// The value's atoms: its own, or those read from its text.
std::vector<t_atom> value_atoms(t_xmltree_node *x) {
  std::vector<t_atom> atoms;
  if (x->n_valuekind == XMLTREE_VALUE_ATOMS && x->n_valuecount > 0) {
    atoms.assign(x->n_value.atoms, x->n_value.atoms + x->n_valuecount);
  } else if (x->n_valuekind == XMLTREE_VALUE_TEXT && x->n_value.text) {
    // strtoatoms fills storage the caller provides, so the vector is sized to the limit first and
    // then cut to the count read.
    atoms.resize(XMLTREE_MAX_ATOMS);
    t_qor_int n = 0;
    strtoatoms(x->n_value.text, &n, atoms.data(), XMLTREE_MAX_ATOMS);
    atoms.resize((size_t)n);
  }
  return atoms;
}

// The first atom, or an atom of type 0 when the value is empty.
t_atom first_atom(t_xmltree_node *x) {
  t_atom a = {};
  if (!x) return a;
  t_qor_int n = 1;
  // With n at 1 and p set to the local atom, the getter copies into it and allocates nothing, so
  // there is no block to free.
  t_atom *p = &a;
  xmltree_node_getnodevalue(x, &n, &p);
  if (n < 1) a.a_type = A_NOTHING;
  return a;
}

// Returns the value's full atom count, not the number stored: five atoms with max 3 fill three
// entries and give 5. With vals null the call only counts.
template <typename T, typename Get>
t_qor_int typed_array(t_xmltree_node *x, t_qor_int max, T *vals, Get get) {
  if (!x) return 0;
  std::vector<t_atom> atoms = value_atoms(x);
  t_qor_int n = (t_qor_int)atoms.size();
  for (t_qor_int i = 0; vals && i < n && i < max; i++) vals[i] = get(&atoms[(size_t)i]);
  return n;
}

template <typename T, typename Set>
t_qor_err set_typed_array(t_xmltree_node *x, t_qor_int count, const T *vals, Set set) {
  if (!x || !vals) return QOR_ERR_GENERIC;
  // Limits count before the vector is sized; a negative count becomes 0, which empties the node's
  // value.
  if (count > XMLTREE_MAX_ATOMS) count = XMLTREE_MAX_ATOMS;
  if (count < 0) count = 0;
  std::vector<t_atom> atoms((size_t)count);
  for (t_qor_int i = 0; i < count; i++) set(&atoms[(size_t)i], vals[i]);
  return xmltree_node_nodevalue(x, count, atoms.data());
}

}  // namespace

namespace qor_xmltree {

void value_clear(t_xmltree_node *x) {
  release_value(x, 0, nullptr);
  x->n_valuecount = 0;
  x->n_value.atoms = nullptr;
  x->n_valuekind = XMLTREE_VALUE_NONE;
}

// The length limit applies only to formatted atoms; a text value comes back whole.
std::string value_text(t_xmltree_node *x) {
  if (x->n_valuekind == XMLTREE_VALUE_TEXT && x->n_value.text) return x->n_value.text;
  if (x->n_valuekind != XMLTREE_VALUE_ATOMS) return std::string();
  std::vector<char> text(XMLTREE_MAX_VALUETEXT + 1);
  xmltree_atoms_totext(x->n_valuecount, x->n_value.atoms, text.data(), (long)text.size());
  return text.data();
}

}  // namespace qor_xmltree

t_qor_err xmltree_node_nodevalue(t_xmltree_node *x, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_INVALID_PTR;
  t_atom *copy = nullptr;
  if (ac > 0 && av) {
    // The copy is made while the old value is still in place, so a failed allocation leaves the
    // node unchanged and av may point into the node's own atoms.
    copy = (t_atom *)sysmem_newptr((t_qor_size)ac * sizeof(t_atom));
    if (!copy) return QOR_ERR_OUT_OF_MEM;
    memcpy(copy, av, (size_t)ac * sizeof(t_atom));
  } else {
    ac = 0;
  }
  release_value(x, ac, copy);
  x->n_valuecount = ac;
  x->n_value.atoms = copy;
  x->n_valuekind = ac ? XMLTREE_VALUE_ATOMS : XMLTREE_VALUE_NONE;
  return QOR_ERR_NONE;
}

// A null text is stored as an empty string, so the kind becomes text and not none.
t_qor_err xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text) {
  if (!x) return QOR_ERR_INVALID_PTR;
  size_t n = text ? strlen(text) : 0;
  char *copy = (char *)sysmem_newptr(n + 1);
  if (!copy) return QOR_ERR_OUT_OF_MEM;
  if (n) memcpy(copy, text, n);
  copy[n] = 0;
  // Clearing waits until the copy is complete, because text may be the node's own string.
  value_clear(x);
  x->n_value.text = copy;
  x->n_valuekind = XMLTREE_VALUE_TEXT;
  return QOR_ERR_NONE;
}

// With a positive *ac and a non-null *av this fills the caller's array and leaves out what does
// not fit; otherwise it allocates a block that the caller must release. Atoms are copied flat, so
// object atoms still point to the objects the node holds.
t_qor_err xmltree_node_getnodevalue(t_xmltree_node *x, t_qor_int *ac, t_atom **av) {
  if (!x || !ac || !av) return QOR_ERR_INVALID_PTR;
  std::vector<t_atom> atoms = value_atoms(x);
  t_qor_int n = (t_qor_int)atoms.size();
  if (*ac > 0 && *av) {
    if (n > *ac) n = *ac;
    if (n) memcpy(*av, atoms.data(), (size_t)n * sizeof(t_atom));
    *ac = n;
    return QOR_ERR_NONE;
  }
  *ac = 0;
  *av = nullptr;
  if (!n) return QOR_ERR_NONE;
  *av = (t_atom *)sysmem_newptr((t_qor_size)n * sizeof(t_atom));
  if (!*av) return QOR_ERR_OUT_OF_MEM;
  memcpy(*av, atoms.data(), (size_t)n * sizeof(t_atom));
  *ac = n;
  return QOR_ERR_NONE;
}

// size counts the terminator both ways. For "hello", a buffer with *size 4 receives "hel" and
// *size stays 4; without a buffer, a block of 6 bytes is allocated for the caller and *size
// becomes 6.
t_qor_err xmltree_node_getnodevalasstring(t_xmltree_node *x, long *size, char **text) {
  if (!x || !size || !text) return QOR_ERR_INVALID_PTR;
  std::string value = value_text(x);
  if (*size > 0 && *text) {
    size_t n = value.size() < (size_t)(*size - 1) ? value.size() : (size_t)(*size - 1);
    memcpy(*text, value.data(), n);
    (*text)[n] = 0;
    *size = (long)n + 1;
    return QOR_ERR_NONE;
  }
  char *block = (char *)sysmem_newptr(value.size() + 1);
  if (!block) return QOR_ERR_OUT_OF_MEM;
  memcpy(block, value.c_str(), value.size() + 1);
  *text = block;
  *size = (long)value.size() + 1;
  return QOR_ERR_NONE;
}

t_qor_int xmltree_node_getnodevalue_long(t_xmltree_node *x) {
  t_atom a = first_atom(x);
  return a.a_type ? atom_getlong(&a) : 0;
}

double xmltree_node_getnodevalue_float(t_xmltree_node *x) {
  t_atom a = first_atom(x);
  return a.a_type ? atom_getfloat(&a) : 0.0;
}

// An empty value or a null node gives the shared empty symbol instead of null.
t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x) {
  t_atom a = first_atom(x);
  return a.a_type ? atom_getsym(&a) : types().empty;
}

t_qor_int xmltree_node_getnodevalue_long_array(t_xmltree_node *x, t_qor_int max, t_qor_int *vals) {
  return typed_array(x, max, vals, atom_getlong);
}

t_qor_int xmltree_node_getnodevalue_float_array(t_xmltree_node *x, t_qor_int max, float *vals) {
  return typed_array(x, max, vals, atom_getfloat);
}

t_qor_int xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, t_qor_int max, t_symbol **vals) {
  return typed_array(x, max, vals, atom_getsym);
}

t_qor_err xmltree_node_nodevalue_long(t_xmltree_node *x, t_qor_int v) {
  return xmltree_node_nodevalue_long_array(x, 1, &v);
}

t_qor_err xmltree_node_nodevalue_float(t_xmltree_node *x, double v) {
  // The array setter takes floats, so the value is narrowed to float precision here.
  float f = (float)v;
  return xmltree_node_nodevalue_float_array(x, 1, &f);
}

t_qor_err xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *v) {
  if (!v) return QOR_ERR_GENERIC;
  return xmltree_node_nodevalue_sym_array(x, 1, &v);
}

t_qor_err xmltree_node_nodevalue_long_array(t_xmltree_node *x, t_qor_int count, const t_qor_int *vals) {
  return set_typed_array(x, count, vals, atom_setlong);
}

t_qor_err xmltree_node_nodevalue_float_array(t_xmltree_node *x, t_qor_int count, const float *vals) {
  return set_typed_array(x, count, vals, [](t_atom *a, float f) { atom_setfloat(a, f); });
}

t_qor_err xmltree_node_nodevalue_sym_array(t_xmltree_node *x, t_qor_int count, t_symbol *const *vals) {
  return set_typed_array(x, count, vals, atom_setsym);
}

// ---- Atoms as text ------------------------------------------------------------

void xmltree_appendatom(char *text, long size, const t_atom *a) {
  // text must already be a terminated string shorter than size, since the append position and the
  // room left are both computed from its length.
  if (!text || size <= 0 || !a) return;
  char piece[64];
  const char *add = piece;
  std::string long_piece;
  piece[0] = 0;
  switch (a->a_type) {
    case A_INT: snprintf(piece, sizeof piece, "%ld ", (long)a->a_w.w_long); break;
    case A_FLOAT: {
      char number[352];
      snprintf(number, sizeof number, "%f", (double)a->a_w.w_float);
      // Trailing zeros go but the point stays: 1.5 is printed as 1.500000 and ends as "1.5 ",
      // while 2 ends as "2. ", which keeps it apart from an integer.
      size_t n = strlen(number);
      while (n > 0 && number[n - 1] == '0') number[--n] = 0;
      long_piece = std::string(number) + " ";
      add = long_piece.c_str();
      break;
    }
    case A_SYM:
      long_piece = std::string(a->a_w.w_sym ? a->a_w.w_sym->s_name : "") + " ";
      add = long_piece.c_str();
      break;
    case A_OBJ:
      if (is_object_atom(*a)) {
        long_piece = std::string(object_classname(a->a_w.w_obj)->s_name) + " ";
        add = long_piece.c_str();
      } else {
        add = "pointer ";
      }
      break;
    case A_DOLLAR: snprintf(piece, sizeof piece, "$%ld ", (long)a->a_w.w_long); break;
    case A_DOLLSYM:
      long_piece = std::string("$") + (a->a_w.w_sym ? a->a_w.w_sym->s_name : "");
      add = long_piece.c_str();
      break;
    case A_COMMA: {
      // The comma takes the place of the blank that an int, float or symbol leaves behind: "1 "
      // becomes "1, ".
      size_t n = strlen(text);
      if (n) text[n - 1] = 0;
      add = ", ";
      break;
    }
    default: return;
  }
  size_t have = strlen(text);
  size_t room = (size_t)size - 1 - have;
  size_t n = strlen(add);
  // An atom that does not fit is cut in the middle: with size 6 and "12 " present, room is 2, so
  // "345 " adds only "34".
  if (n > room) n = room;
  memcpy(text + have, add, n);
  text[have + n] = 0;
}

void xmltree_atoms_totext(t_qor_int ac, const t_atom *av, char *text, long size) {
  if (!text || size <= 0) return;
  text[0] = 0;
  for (t_qor_int i = 0; av && i < ac; i++) xmltree_appendatom(text, size, av + i);
  // Drops the blank left by the last atom, so 1 and 2 give "1 2".
  size_t n = strlen(text);
  if (n && text[n - 1] == ' ') text[n - 1] = 0;
}
