// The attribute type table: element sizes and the conversions between atoms
// and stored elements.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_private.h"
#include "core/runtime/console.h"
#include "core/objects/symbol.h"

// Turns attribute type symbols into a compact kind, and uses that kind to size an element and to
// copy it between raw memory and an atom. attr_kind_of matches a symbol against the table attr_sym
// builds on its first call. The size, store and load switches work from the kind alone, so they
// have to agree on how many bytes each one occupies.
const attr_symbols &attr_sym() {
  // Filled by position: the order here must match the member order of attr_symbols.
  static const attr_symbols s = {
      gensym("char"),   gensym("long"),      gensym("float32"),    gensym("float64"),  gensym("symbol"),
      gensym("object"), gensym("pointer"),   gensym("atom"),       gensym(""),         gensym("get"),
      gensym("set"),    gensym("filter"),    gensym("nobox"),      gensym("attributes"),
      gensym("frozen"), gensym("freezevalue"), gensym("invisible"), gensym("disabled"), gensym("atomarray")};
  return s;
}

// Compares symbol pointers, not text, so type must come from gensym.
attr_kind attr_kind_of(t_symbol *type) {
  const attr_symbols &s = attr_sym();
  if (type == s.s_long) return attr_kind::lng;
  if (type == s.s_float64) return attr_kind::f64;
  if (type == s.s_symbol) return attr_kind::sym;
  if (type == s.s_float32) return attr_kind::f32;
  if (type == s.s_char) return attr_kind::chr;
  if (type == s.s_atom) return attr_kind::atm;
  // Both names share one kind, so the kind alone cannot tell which was declared.
  if (type == s.s_object || type == s.s_pointer) return attr_kind::obj;
  return attr_kind::none;
}

// Each size must equal what attr_store and attr_load copy for that kind. The kind none gives 0, so
// check before dividing by it.
size_t attr_kind_size(attr_kind k) {
  switch (k) {
    case attr_kind::chr: return 1;
    case attr_kind::lng: return sizeof(t_qor_int);
    case attr_kind::f32: return sizeof(float);
    case attr_kind::f64: return sizeof(double);
    case attr_kind::sym: return sizeof(t_symbol *);
    case attr_kind::obj: return sizeof(void *);
    case attr_kind::atm: return sizeof(t_atom);
    case attr_kind::none: break;
  }
  return 0;
}

// An unknown type is posted to the console and still answers 0; a null type is shown as NULL.
size_t attr_element_size(t_symbol *type) {
  attr_kind k = attr_kind_of(type);
  if (k == attr_kind::none) post("attribute: unknown type '%s'", type ? type->s_name : "NULL");
  return attr_kind_size(k);
}

t_qor_int attr_type_size(t_symbol *type) { return (t_qor_int)attr_element_size(type); }

// The element needs attr_kind_size(k) writable bytes. Copying through a typed local with memcpy
// means it need not be aligned.
void attr_store(attr_kind k, void *element, const t_atom *a) {
  switch (k) {
    case attr_kind::chr: {
      // Keeps the low eight bits: 300 is stored as 44 and -1 as 255.
      unsigned char v = (unsigned char)(atom_getlong(a) & 0xff);
      memcpy(element, &v, sizeof(v));
      break;
    }
    case attr_kind::lng: {
      t_qor_int v = atom_getlong(a);
      memcpy(element, &v, sizeof(v));
      break;
    }
    case attr_kind::f32: {
      float v = atom_getfloat(a);
      memcpy(element, &v, sizeof(v));
      break;
    }
    case attr_kind::f64: {
      // Atoms hold single precision; the field holds the widened double.
      double v = (double)atom_getfloat(a);
      memcpy(element, &v, sizeof(v));
      break;
    }
    case attr_kind::sym: {
      t_symbol *v = atom_getsym(a);
      memcpy(element, &v, sizeof(v));
      break;
    }
    case attr_kind::obj: {
      void *v = atom_getobj(a);
      memcpy(element, &v, sizeof(v));
      break;
    }
    case attr_kind::atm:
      // Copies the atom whole, type included, with no conversion; a symbol or object inside is
      // copied as a pointer.
      memcpy(element, a, sizeof(t_atom));
      break;
    case attr_kind::none:
      break;
  }
}

void attr_load(attr_kind k, const void *element, t_atom *a) {
  switch (k) {
    case attr_kind::chr: {
      unsigned char v;
      memcpy(&v, element, sizeof(v));
      // Read back unsigned, so the result lies in 0 to 255; a stored -1 returns as 255.
      atom_setlong(a, v);
      break;
    }
    case attr_kind::lng: {
      t_qor_int v;
      memcpy(&v, element, sizeof(v));
      atom_setlong(a, v);
      break;
    }
    case attr_kind::f32: {
      float v;
      memcpy(&v, element, sizeof(v));
      atom_setfloat(a, v);
      break;
    }
    case attr_kind::f64: {
      double v;
      memcpy(&v, element, sizeof(v));
      atom_setfloat(a, v);
      break;
    }
    case attr_kind::sym: {
      t_symbol *v;
      memcpy(&v, element, sizeof(v));
      atom_setsym(a, v);
      break;
    }
    case attr_kind::obj: {
      void *v;
      memcpy(&v, element, sizeof(v));
      atom_setobj(a, v);
      break;
    }
    case attr_kind::atm:
      memcpy(a, element, sizeof(t_atom));
      break;
    case attr_kind::none:
      // Gives the caller a defined atom even though there is no element to read.
      atom_setlong(a, 0);
      break;
  }
}
