// Internals shared by the dictionary's source files.
#pragma once

#include "core/dictionary.h"

namespace qor_dictionary {

// Symbols made when the class is set up.
struct symbols {
  t_symbol *atomarray;
  t_symbol *dictionary;
  t_symbol *string;
  t_symbol *getptr;
  t_symbol *question;  // "?"
};
const symbols &syms();

// The entry of a key, or null.
t_dictionary_entry *find(t_dictionary *d, t_symbol *key);

// Whether the entry owns its object value.
inline bool owns_value(const t_dictionary_entry *e) { return !(e->flags & (OBJ_FLAG_REF | OBJ_FLAG_DATA)); }

// The object of an object atom when it is a live object of that class.
t_object *object_of_class(const t_atom *a, t_symbol *classname);

// A string value of the entry (or of its atom array) becomes a symbol.
void convert_strings(t_dictionary_entry *e);

// Copies one value into dst under key as the copying functions do: objects
// held by reference stay references, other objects are cloned (on failure
// the line "<who>: non-clonable entity for key %s; class is %s" goes to
// standard output and a null object is stored).
t_max_err copy_value(t_dictionary *dst, t_symbol *key, const t_atom *value, t_atom_long flags, const char *who);

}  // namespace qor_dictionary
