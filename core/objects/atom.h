// Atoms: setters, getters with their conversions, argument getters, type
// tests, equality, copying and allocation helpers, bulk conversion and
// argument-reference substitution.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Setters: -2 for a null atom, else 0. Floats are rounded to single precision.
QOR_API t_qor_err atom_setlong(t_atom *a, t_qor_int b);
QOR_API t_qor_err atom_setfloat(t_atom *a, double b);
QOR_API t_qor_err atom_setsym(t_atom *a, t_symbol *b);
QOR_API t_qor_err atom_setobj(t_atom *a, void *b);

// Getters. Wrong types give 0, the empty symbol or null; a symbol that does
// not read as a number gives 0 and the warning "<text>: bad number".
QOR_API t_qor_int atom_gettype(const t_atom *a);
QOR_API t_qor_int atom_getlong(const t_atom *a);
QOR_API t_qor_float atom_getfloat(const t_atom *a);
QOR_API t_symbol *atom_getsym(const t_atom *a);
QOR_API void *atom_getobj(const t_atom *a);
QOR_API t_qor_int atom_getcharfix(const t_atom *a);  // 0..255
// Plain numeric conversions without text parsing.
QOR_API t_qor_int atom_toint(const t_atom *a);
QOR_API double atom_tofloat(const t_atom *a);

// One argument of a list: -1 (out untouched) when index is not below ac or a
// pointer is missing, else 0.
QOR_API t_qor_err atom_arg_getlong(t_qor_int *c, t_qor_int idx, t_qor_int ac, const t_atom *av);
QOR_API t_qor_err atom_arg_getfloat(float *c, t_qor_int idx, t_qor_int ac, const t_atom *av);
QOR_API t_qor_err atom_arg_getdouble(double *c, t_qor_int idx, t_qor_int ac, const t_atom *av);
QOR_API t_qor_err atom_arg_getsym(t_symbol **c, t_qor_int idx, t_qor_int ac, const t_atom *av);

// Whether the atom holds a container object of that class.
QOR_API t_qor_int atomisdictionary(const t_atom *a);
QOR_API t_qor_int atomisatomarray(const t_atom *a);
QOR_API t_qor_int atomisstring(const t_atom *a);

// 1 when equal. A long and a float are equal when the float truncates to the
// long with a fractional part below 0.001.
QOR_API t_qor_int atom_equal(const t_atom *a, const t_atom *b);

// A (count, array) pair names a caller array of *count atoms, or, when *count
// is 0 or *array null, asks the callee to allocate (freed with sysmem_freeptr).
QOR_API t_qor_err copyatoms(t_qor_int n, const t_atom *src, t_qor_int *count, t_atom **array);
QOR_API t_qor_err atom_alloc(t_qor_int *count, t_atom **array, char *allocated);
QOR_API t_qor_err atom_alloc_array(t_qor_int n, t_qor_int *count, t_atom **array, char *allocated);
// A local array unless more than count atoms are needed; then a heap array
// that atom_dynamic_end frees.
QOR_API t_atom *atom_dynamic_start(const t_atom *local, t_qor_int count, t_qor_int needed);
QOR_API void atom_dynamic_end(const t_atom *local, t_atom *array);

// Bulk conversion of min(ac, count) elements; -1 when the destination is
// shorter than the source, else 0.
QOR_API t_qor_err atom_setlong_array(t_qor_int ac, t_atom *av, t_qor_int count, const t_qor_int *vals);
QOR_API t_qor_err atom_setchar_array(t_qor_int ac, t_atom *av, t_qor_int count, const unsigned char *vals);
QOR_API t_qor_err atom_setfloat_array(t_qor_int ac, t_atom *av, t_qor_int count, const float *vals);
QOR_API t_qor_err atom_setdouble_array(t_qor_int ac, t_atom *av, t_qor_int count, const double *vals);
QOR_API t_qor_err atom_setsym_array(t_qor_int ac, t_atom *av, t_qor_int count, t_symbol *const *vals);
QOR_API t_qor_err atom_setobj_array(t_qor_int ac, t_atom *av, t_qor_int count, t_object *const *vals);
QOR_API t_qor_err atom_setatom_array(t_qor_int ac, t_atom *av, t_qor_int count, const t_atom *vals);
QOR_API t_qor_err atom_getlong_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_qor_int *vals);
QOR_API t_qor_err atom_getchar_array(t_qor_int ac, const t_atom *av, t_qor_int count, unsigned char *vals);
QOR_API t_qor_err atom_getfloat_array(t_qor_int ac, const t_atom *av, t_qor_int count, float *vals);
QOR_API t_qor_err atom_getdouble_array(t_qor_int ac, const t_atom *av, t_qor_int count, double *vals);
QOR_API t_qor_err atom_getsym_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_symbol **vals);
QOR_API t_qor_err atom_getobj_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_object **vals);
QOR_API t_qor_err atom_getatom_array(t_qor_int ac, const t_atom *av, t_qor_int count, t_atom *vals);

// Argument references: a '#' or '$' marker followed by a digit k is replaced
// by argv[k]. Returns 1 when the atom changed.
QOR_API t_qor_int atom_replacearg(t_atom *a, t_qor_int argc, const t_atom *argv, char marker,
                                    char keepmissing, char keepstring);
// A dollar atom n becomes the symbol "#n"; a dollsym atom "#" and its text.
QOR_API void atom_dedollar(t_atom *a);
// atom_replacearg on each of the atoms with the "arguments" of the patcher
// that encloses x; -1 when x has none.
QOR_API t_qor_err object_replaceargs(t_object *x, t_qor_int count, t_atom *atoms, char marker, char keepmissing);

// Reads every atom of a terminated text into av, counting them in *count;
// the caller gives room for all of them. Reading stops at 32,767 atoms, the
// most the count holds.
QOR_API void text_toatoms(char *text, short *count, t_atom *av);
QOR_API void textToAtoms(char *text, short *count, t_atom *av);

// Clamps v to the bounds present (an atom whose type is not 0).
QOR_API t_qor_int aconstrain(t_qor_int v, const t_atom *lo, const t_atom *hi);
QOR_API double fconstrain(double v, const t_atom *lo, const t_atom *hi);

QOR_END_C
