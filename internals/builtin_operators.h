// Constructors of the built-in object table's rows for the operator,
// expression and number classes, and the start-up call that builds the
// operator classes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Builds the 17 integer operator classes and their 11 float twins, registers
// them in "box" and enters their names in the object-name table.
QOR_API void obj2_init(void);

// Operators: any arguments; the first decides the class (see binop_new).
QOR_API void *plus_new(t_symbol *s, long argc, t_atom *argv);    // +
QOR_API void *minus_new(t_symbol *s, long argc, t_atom *argv);   // -
QOR_API void *thymes_new(t_symbol *s, long argc, t_atom *argv);  // *
QOR_API void *div_new(t_symbol *s, long argc, t_atom *argv);     // /
QOR_API void *pc_new(t_symbol *s, long argc, t_atom *argv);      // %
QOR_API void *gt_new(t_symbol *s, long argc, t_atom *argv);      // >
QOR_API void *ge_new(t_symbol *s, long argc, t_atom *argv);      // >=
QOR_API void *lt_new(t_symbol *s, long argc, t_atom *argv);      // <
QOR_API void *le_new(t_symbol *s, long argc, t_atom *argv);      // <=
QOR_API void *ee_new(t_symbol *s, long argc, t_atom *argv);      // ==
QOR_API void *ne_new(t_symbol *s, long argc, t_atom *argv);      // !=
QOR_API void *ba_new(t_symbol *s, long argc, t_atom *argv);      // &
QOR_API void *bo_new(t_symbol *s, long argc, t_atom *argv);      // |
QOR_API void *la_new(t_symbol *s, long argc, t_atom *argv);      // &&
QOR_API void *lo_new(t_symbol *s, long argc, t_atom *argv);      // ||
QOR_API void *ls_new(t_symbol *s, long argc, t_atom *argv);      // <<
QOR_API void *rs_new(t_symbol *s, long argc, t_atom *argv);      // >>

// expr and if: the expression text as atoms.
QOR_API void *c_expr_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *ifthen_new(t_symbol *s, long argc, t_atom *argv);

// Number objects.
QOR_API void *integer_new(t_qor_int value);  // int, i (optional long)
QOR_API void *real_new(double value);          // float, f (optional float)
QOR_API void *accumulate_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *absval_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *change_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *random_new(t_qor_int range, t_qor_int seed);  // two optional longs
QOR_API void *swap_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *fswap_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *bangbang_new(t_qor_int count);  // bangbang, b (optional long)

QOR_END_C
