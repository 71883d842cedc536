// Dictionaries as box descriptions and attribute values: descriptions from
// attribute text ("@name values ...") and from typed box text, boxes made
// from them by a patcher, attribute values moved between objects and
// dictionaries, class prototypes and defaults, and "#n" arguments replaced in
// stored values.
#pragma once

#include <stdarg.h>

#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// Bytes of a formatted or built description text, the terminator included.
#define DICTIONARY_TEXT_SIZE 4096

// ---- From text ---------------------------------------------------------------
// A new dictionary of the attribute groups of text (empty for an empty text).
QOR_API t_dictionary *dictionary_fromtext(const char *text);
QOR_API t_dictionary *dictionary_sprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
QOR_API t_dictionary *dictionary_vsprintf(const char *fmt, va_list args);
// The description of a box whose typed text is text: "@qorclass newobj
// @text \"...\"", or "@qorclass " and the text when it begins with "newobj".
QOR_API t_dictionary *dictionary_fromboxtext(const char *text);

// ---- Making boxes --------------------------------------------------------------
// Sends the patcher "newobject" with dict (a dictionary whose key "box" holds
// the description); the object it answers with, or null.
QOR_API t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *dict);
QOR_API t_object *newobject_fromboxtext(t_object *patcher, const char *text);
QOR_API t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- Attributes ------------------------------------------------------------------
// Stores the value of obj's attribute attr under key: a single atom of a
// non-array attribute by reference (entry flags 1), else as an atom array
// that does not free its objects. Nothing when obj lacks the attribute.
QOR_API t_qor_err dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attr, t_object *obj);
// The same; with frozen set, a frozen attribute gives its frozen value.
QOR_API t_qor_err dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attr,
                                                    t_qor_int frozen, t_object *obj);
// Sets obj's attribute attr from the atoms under key, or from obj's class
// prototype when d (or its key) is missing. The setter's result, or -1.
QOR_API t_qor_err dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attr, t_object *obj);
// Sets attr from the key named attr, else from the first key (hash-table
// order) whose value has the shape of the attribute's value. -1 when none fits.
QOR_API t_qor_err dictionary_applyattributes(t_dictionary *d, t_object *obj, t_symbol *attr);

// ---- Prototypes and defaults -------------------------------------------------------
// The class's prototype dictionary (made empty and read-only on first request;
// it belongs to the class). Null for a null class.
QOR_API t_dictionary *dictionary_prototypefromclass(struct mclass *c);
// Adds to the box description d every prototype entry that d lacks, the value
// taken from the defaults when they have one. 0.
QOR_API t_qor_err dictionary_copyunique_defaults(t_dictionary *d, struct mclass *c);
// Appends to the prototype the "default" (else "defaultname") value of every
// class attribute that has one, under the attribute's name; "defaultname"
// attributes are also registered with the Object Defaults.
QOR_API void class_buildprototype(struct mclass *c);
// A read-only copy of the class's prototype, or a new empty dictionary.
QOR_API t_dictionary *class_cloneprototype(struct mclass *c);

// ---- Arguments ----------------------------------------------------------------------
// Argument substitution (atom_replacearg with prefix and keep) on the atoms
// under key, in place. 1 when any value changed, else 0. With count and
// atoms given: a new array of the values as they were (strings as symbols)
// when something changed, else null and 0.
QOR_API t_qor_int dictionary_replaceargs(t_dictionary *d, t_symbol *key, t_qor_int argc, t_atom *argv,
                                           char prefix, char keep, t_qor_int *count, t_atom **atoms);

QOR_END_C
