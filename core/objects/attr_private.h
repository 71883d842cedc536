// Internals shared by the attribute classes: the type table, the classes and
// the symbols they use.
#pragma once

#include <stddef.h>
#include "core/objects/dispatch.h"

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/object.h"

// Element kinds of the type names.
enum class attr_kind { none, chr, lng, f32, f64, sym, obj, atm };

struct attr_symbols {
  t_symbol *s_char, *s_long, *s_float32, *s_float64, *s_symbol, *s_object, *s_pointer, *s_atom;
  t_symbol *empty, *get, *set, *filter, *nobox, *attributes;
  t_symbol *frozen, *freezevalue, *invisible, *disabled, *atomarray;
};
const attr_symbols &attr_sym();

attr_kind attr_kind_of(t_symbol *type);
// Bytes of one element; 0 for none.
size_t attr_kind_size(attr_kind k);
// Element size of a type, posting the unknown-type line for others.
size_t attr_element_size(t_symbol *type);
// One element from an atom, and an atom from one element. Elements may be
// unaligned.
void attr_store(attr_kind k, void *element, const t_atom *a);
void attr_load(attr_kind k, const void *element, t_atom *a);

// Fills the shared fields of a freshly allocated attribute.
void attr_setup(t_attr *a, const char *name, t_symbol *type, t_qor_int flags, method get, method set,
                method default_get, method default_set);
// A new attribute class of instances of size bytes, with the obex place and
// the messages shared by the four classes; null when it could not be made.
t_class *attr_class_new(const char *name, method mnew, method mfree, t_qor_int size);
// Clones the filters of a copied record in place (the copy still points at
// the source's filters).
void attr_clone_filters(t_attr *copy);
// Frees the filters; for the free methods of the four classes.
void attr_free_filters(t_attr *a);

// Class makers, each run once by attr_init.
t_class *attr_make_attribute_class();
t_class *attr_make_threadspecific_class();
t_class *attr_make_offset_class();
t_class *attr_make_offset_array_class();
t_class *attr_make_filter_clip_class();
t_class *attr_make_filter_proc_class();

// Where attr keeps its value in its owner when it is an attr_offset read by
// its own getter with no get filter (the value is then the field itself):
// the field's byte offset and type; false for any other attribute.
bool attr_offset_plainfield(t_object *attr, t_qor_int *offset, t_symbol **type);

// Calls the getter or setter held in a method word.
inline t_qor_err attr_call_get(method m, t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  return dispatch_call<t_qor_err>(m, x, attr, ac, av);
}
inline t_qor_err attr_call_set(method m, t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  return dispatch_call<t_qor_err>(m, x, attr, ac, av);
}
// Adds a freshly made attribute with add(attr); -1 when making failed. An
// attribute that cannot be added is freed.
template <typename Add>
inline t_qor_err attr_add_made(t_object *attr, Add add) {
  if (!attr) return QOR_ERR_GENERIC;
  t_qor_err err = add(attr);
  if (err != QOR_ERR_NONE) object_free(attr);
  return err;
}
// A function pointer as a method word.
template <typename F>
inline method attr_as_method(F *f) {
  return QOR_METHOD(f);
}
