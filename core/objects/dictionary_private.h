// Internals shared by the dictionary's source files.
#pragma once

#include "core/objects/dictionary.h"

namespace qor_dictionary {

// Symbols made when the class is set up.
struct symbols {
  t_symbol *atomarray;
  t_symbol *dictionary;
  t_symbol *string;
  t_symbol *getptr;
  t_symbol *question;  // "?"
  t_symbol *attr_offset_array;
  t_symbol *style;
  t_symbol *onoff;
  t_symbol *rgba;
};
const symbols &syms();

// ---- The entry table (dictionary_table.cpp) ----

// The live entry of a key, or null.
t_dictionary_entry *find(t_dictionary *d, t_symbol *key);
// Appends e at the end of the key order; an entry of the same key leaves the
// order first and is freed (its value kept when it is the object being
// stored).
void store_entry(t_dictionary *d, t_dictionary_entry *e);
// Removes the key's entry and frees it (keeping its value with keep_value).
t_qor_err remove_key(t_dictionary *d, t_symbol *key, bool keep_value);
// Frees every entry (in key order) and forgets the index.
void clear_entries(t_dictionary *d);
// Calls fn for each live entry in key order, without the lock held; entries
// removed meanwhile are skipped and freed when the last walk ends.
void walk(t_dictionary *d, t_llfn fn, void *arg);
// The keys in key order, or in the order of a 59-slot hash table (slot by
// slot, key order within a slot); a new block of *n keys, null when empty.
t_symbol **keys(t_dictionary *d, bool table_order, t_qor_int *n);
// Exchanges the contents (entries and index) of two dictionaries.
void swap_entries(t_dictionary *a, t_dictionary *b);

// The entry class's free method: frees the value the entry owns.
void entry_free(t_dictionary_entry *e);

// Whether the entry owns its object value.
inline bool owns_value(const t_dictionary_entry *e) { return !(e->flags & (QOR_HOLD_REF | QOR_HOLD_DATA)); }

// The object of an object atom when it is a live object of that class.
t_object *object_of_class(const t_atom *a, t_symbol *classname);

// A string value of the entry (or of its atom array) becomes a symbol.
void convert_strings(t_dictionary_entry *e);

// Copies one value into dst under key as the copying functions do: objects
// held by reference stay references, other objects are cloned (on failure
// the line "<who>: non-clonable entity for key %s; class is %s" goes to
// standard output and a null object is stored).
t_qor_err copy_value(t_dictionary *dst, t_symbol *key, const t_atom *value, t_qor_int flags, const char *who);

}  // namespace qor_dictionary
