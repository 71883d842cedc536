// Shared between the files of the dict and dictwrap classes.
#pragma once

#include "internals/dict_object.h"

namespace dict_impl {

// Key paths and indexes are copied into buffers of this size; a longer text
// is refused, never cut.
constexpr size_t kTextChars = 2048;

t_symbol *sym_modified();
bool is_dictionary(t_object *o);
bool is_dictwrap(t_object *o);
struct mclass *dictwrap_class();

// Tells the dictionary's clients that it changed.
void notify_modified(t_dictionary *d);
// Replaces the contents of dst by a deep copy of src.
void replace_contents(t_dictionary *dst, t_dictionary *src);

// Keys and names.
void dict_getsize(t_dict_object *x, t_symbol *key);
void dict_get(t_dict_object *x, t_symbol *key);
void dict_set(t_dict_object *x, t_symbol *s, long argc, t_atom *argv);
void dict_append(t_dict_object *x, t_symbol *s, long argc, t_atom *argv);
void dict_getkeys(t_dict_object *x, t_qor_int sorted);
void dict_getnames(t_dict_object *x, t_qor_int all);
// The keys (sorted when asked) and registered names as new symbol arrays
// (sysmem_freeptr); 0 when there are none.
t_qor_int keys_of(t_dictionary *d, bool sorted, t_symbol ***out);
t_qor_int names_of(bool all, t_symbol ***out);
// dictwrap's get: the values at the key path as one result atom.
t_qor_err wrap_get(t_dict_object *x, t_symbol *key, t_atom *rv);

// Files and coll storage (deferred to the main thread).
void dict_import(t_dict_object *x, t_symbol *name);
void dict_export(t_dict_object *x, t_symbol *name);
void dict_pull_from_coll(t_dict_object *x, t_symbol *name);
void dict_push_to_coll(t_dict_object *x, t_symbol *name);

// The editor.
void dict_edit(t_dict_object *x);
void dict_edclose(t_dict_object *x);
void dict_okclose(t_dict_object *x, char *prompt, short *answer);

}  // namespace dict_impl
