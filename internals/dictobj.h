// Named dictionaries shared by name in the "dictionary" namespace, their flat
// atom text form ("key : values", nested "{ ... }"), JSON conversion, template
// checks and outlet helpers that never let object pointers leave an outlet.
#pragma once

#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A null or empty name gets a fresh unique one, written back through name.
// Answers the dictionary now held under the name; when another one already
// held it, d is freed and the holder's dictionary is answered.
QOR_API t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name);
QOR_API t_qor_err dictobj_unregister(t_dictionary *d);
QOR_API t_dictionary *dictobj_findregistered_retain(t_symbol *name);
// A copy the caller owns, or null.
QOR_API t_dictionary *dictobj_findregistered_clone(t_symbol *name);
QOR_API t_qor_err dictobj_release(t_dictionary *d);
QOR_API t_symbol *dictobj_namefromptr(t_dictionary *d);

// 1 when an object atom was replaced by its safe symbol, else 0.
QOR_API t_qor_int dictobj_atom_safety(t_atom *a);
QOR_API void *outlet_atoms_prefix(void *out, t_symbol *prefix, t_qor_int argc, t_atom *argv);
QOR_API void *dictobj_outlet_atoms_prefix(void *out, t_symbol *prefix, t_qor_int argc, t_atom *argv);
QOR_API void *dictobj_outlet_atoms(void *out, t_qor_int argc, t_atom *argv);

// The JSON text of a text in atom text form: a new block (sysmem_freeptr) of
// *jsonsize + 1 bytes. Answers 0.
QOR_API t_qor_err dictobj_jsonfromstring(t_qor_int *jsonsize, char **json, const char *str);
// Replaces *d (freed first) by the dictionary parsed from str. -2 without d,
// -1 when no reader can be made, else the reader's result. errorstring, when
// given, must hold JSONREADER_ERRORSTRING_SIZE bytes.
QOR_API t_qor_err dictobj_dictionaryfromstring(t_dictionary **d, const char *str, t_qor_int str_is_json,
                                               char *errorstring);
QOR_API t_qor_err dictobj_dictionaryfromatoms(t_dictionary **d, t_qor_int argc, const t_atom *argv);
// The atom text form into *argv (the caller's block of *argc atoms, or a new
// one when *argc is 0 or *argv null); the caller frees the answered block.
// -1 when no atom was written.
QOR_API t_qor_err dictobj_dictionarytoatoms(t_dictionary *d, t_qor_int *argc, t_atom **argv);
// 1 when every key of templ is in candidate with a value that begins with the
// template's values ("*" accepts any), else 0.
QOR_API t_qor_int dictobj_validate(t_object *templ, t_object *candidate);

QOR_END_C
