// The older dictionary interface kept for external objects: a linked list of
// (key, atom) entries searched linearly for the first entry of a key. Nested
// dictionaries are lists held in object atoms; arrays are small array objects
// held in object atoms and reached through such an atom.
#pragma once

#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Small-header objects (no inlet or outlet words).
typedef struct dictentry {
  struct messlist *o_messlist;
  t_qor_uint o_magic;
  t_symbol *key;
  t_atom value;  // an object value is freed with the entry
} t_dictentry;

typedef struct dictarray {
  struct messlist *o_messlist;
  t_qor_uint o_magic;
  t_atom *atoms;  // block of count atoms, null when empty
  t_qor_int count;
} t_dictarray;

// ---- Dictionary ----------------------------------------------------------------
// A new empty list; with atom given, atom becomes an object atom holding it.
QOR_API t_linklist *dict_new(t_atom *atom);
// Appends an entry (a present key is not replaced); the new number of entries.
QOR_API t_qor_int dict_appendatom2(t_linklist *dict, t_symbol *key, t_atom *value);
QOR_API t_qor_int dict_appendatom(t_linklist *dict, const char *name, t_atom *value);
QOR_API t_qor_int dict_appendsym(t_linklist *dict, const char *name, t_symbol *value);
QOR_API t_qor_int dict_appendlong(t_linklist *dict, const char *name, t_qor_int value);
QOR_API t_qor_int dict_appendfloat(t_linklist *dict, const char *name, double value);
// The value of the first entry of the key: 0, or -1 when absent.
QOR_API t_qor_err dict_getatom2(t_linklist *dict, t_symbol *key, t_atom *value);
QOR_API t_qor_err dict_getatom(t_linklist *dict, const char *name, t_atom *value);
// -1 when absent, -2 when the value is not of the kind asked (a long also
// takes a float truncated, a float a long).
QOR_API t_qor_err dict_getsym(t_linklist *dict, const char *name, t_symbol **value);
QOR_API t_qor_err dict_getlong(t_linklist *dict, const char *name, t_qor_int *value);
QOR_API t_qor_err dict_getfloat(t_linklist *dict, const char *name, double *value);
QOR_API t_qor_int dict_getentrycount(t_linklist *dict);
QOR_API t_qor_int dict_entryisarray(t_linklist *dict, t_symbol *key);
QOR_API t_qor_int dict_entryisdict(t_linklist *dict, t_symbol *key);

// ---- Array (through an atom holding it) ------------------------------------------
// A new array of n atoms (a copy of atoms when given); atom holds it.
QOR_API t_dictarray *dictarray_new(t_qor_int n, t_atom *atoms, t_atom *atom);
// -1 when the atom does not hold an array or i is not below the count.
QOR_API t_qor_err dictarray_getlength(t_atom *array, t_qor_int *n);
QOR_API t_qor_err dictarray_getatom(t_atom *array, t_qor_int i, t_atom *value);
QOR_API t_qor_err dictarray_getsym(t_atom *array, t_qor_int i, t_symbol **value);     // -2: not a symbol
QOR_API t_qor_err dictarray_getlong(t_atom *array, t_qor_int i, t_qor_int *value);  // -2: not a number
QOR_API t_qor_err dictarray_getfloat(t_atom *array, t_qor_int i, double *value);      // -2: not a number
QOR_API t_qor_int dictarray_gettype(t_atom *array, t_qor_int i);                     // 0 when none
// Store at i, first growing the array to i + 1 atoms (the new ones empty)
// when i is at or past the count. Nothing when the atom holds no array.
QOR_API void dictarray_setatom(t_atom *array, t_qor_int i, t_atom *value);
QOR_API void dictarray_setlong(t_atom *array, t_qor_int i, t_qor_int value);
QOR_API void dictarray_setsym(t_atom *array, t_qor_int i, t_symbol *value);

QOR_END_C
