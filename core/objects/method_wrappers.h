// Typed method-call wrappers: build the atoms of one value, an array, a text,
// a message buffer, another object's value or attribute, or a format, then
// send a typed message (object_method_typed), call a typed-method function
// directly, or make an object with those arguments (object_new_typed).
//
// A typed-method function has the form
//   t_qor_err f(void *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv).
//
// Format strings use the letters of atom_setformat. Callers keep to at most
// 16 words of variable arguments (a long, symbol, object or pointer is one
// word, a double two, each count-and-array letter and the letter @ two); the
// wrappers hand their variable arguments on whole, as a va_list.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;

// Arrays of up to this many values are built on the stack; longer ones in a
// heap array of exactly count atoms, freed after the call.
#define METHOD_WRAPPERS_LOCAL_ATOMS 2048

typedef t_qor_err (*method_typed_fn)(void *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv);

// ---- Typed messages: the result of object_method_typed ----------------------
QOR_API t_qor_err object_method_long(void *x, t_symbol *s, t_qor_int v, t_atom *rv);
QOR_API t_qor_err object_method_char(void *x, t_symbol *s, unsigned char v, t_atom *rv);
QOR_API t_qor_err object_method_float(void *x, t_symbol *s, float v, t_atom *rv);
QOR_API t_qor_err object_method_double(void *x, t_symbol *s, double v, t_atom *rv);
QOR_API t_qor_err object_method_sym(void *x, t_symbol *s, t_symbol *v, t_atom *rv);
QOR_API t_qor_err object_method_obj(void *x, t_symbol *s, t_object *v, t_atom *rv);
QOR_API t_qor_err object_method_long_array(void *x, t_symbol *s, t_qor_int ac, const t_qor_int *av, t_atom *rv);
QOR_API t_qor_err object_method_char_array(void *x, t_symbol *s, t_qor_int ac, const unsigned char *av,
                                           t_atom *rv);
QOR_API t_qor_err object_method_float_array(void *x, t_symbol *s, t_qor_int ac, const float *av, t_atom *rv);
QOR_API t_qor_err object_method_double_array(void *x, t_symbol *s, t_qor_int ac, const double *av, t_atom *rv);
QOR_API t_qor_err object_method_sym_array(void *x, t_symbol *s, t_qor_int ac, t_symbol *const *av, t_atom *rv);
QOR_API t_qor_err object_method_obj_array(void *x, t_symbol *s, t_qor_int ac, t_object *const *av, t_atom *rv);
QOR_API t_qor_err object_method_parse(void *x, t_symbol *s, const char *parsestr, t_atom *rv);
QOR_API t_qor_err object_method_binbuf(void *x, t_symbol *s, struct binbuf *b, t_atom *rv);
QOR_API t_qor_err object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, t_object *o, t_atom *rv);
QOR_API t_qor_err object_method_objval(void *x, t_symbol *s, t_object *o, t_atom *rv);
QOR_API t_qor_err object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...);

// ---- Direct calls: fn(x, s, count, atoms, rv), or -2 for a null fn ----------
QOR_API t_qor_err call_method_typed(method fn, void *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv);
QOR_API t_qor_err call_method_long(method fn, void *x, t_symbol *s, t_qor_int v, t_atom *rv);
QOR_API t_qor_err call_method_char(method fn, void *x, t_symbol *s, unsigned char v, t_atom *rv);
QOR_API t_qor_err call_method_float(method fn, void *x, t_symbol *s, float v, t_atom *rv);
QOR_API t_qor_err call_method_double(method fn, void *x, t_symbol *s, double v, t_atom *rv);
QOR_API t_qor_err call_method_sym(method fn, void *x, t_symbol *s, t_symbol *v, t_atom *rv);
QOR_API t_qor_err call_method_obj(method fn, void *x, t_symbol *s, t_object *v, t_atom *rv);
QOR_API t_qor_err call_method_long_array(method fn, void *x, t_symbol *s, t_qor_int ac, const t_qor_int *av,
                                         t_atom *rv);
QOR_API t_qor_err call_method_char_array(method fn, void *x, t_symbol *s, t_qor_int ac, const unsigned char *av,
                                         t_atom *rv);
QOR_API t_qor_err call_method_float_array(method fn, void *x, t_symbol *s, t_qor_int ac, const float *av,
                                          t_atom *rv);
QOR_API t_qor_err call_method_double_array(method fn, void *x, t_symbol *s, t_qor_int ac, const double *av,
                                           t_atom *rv);
QOR_API t_qor_err call_method_sym_array(method fn, void *x, t_symbol *s, t_qor_int ac, t_symbol *const *av,
                                        t_atom *rv);
QOR_API t_qor_err call_method_obj_array(method fn, void *x, t_symbol *s, t_qor_int ac, t_object *const *av,
                                        t_atom *rv);
QOR_API t_qor_err call_method_parse(method fn, void *x, t_symbol *s, const char *parsestr, t_atom *rv);
QOR_API t_qor_err call_method_binbuf(method fn, void *x, t_symbol *s, struct binbuf *b, t_atom *rv);
QOR_API t_qor_err call_method_attrval(method fn, void *x, t_symbol *s, t_symbol *attrname, t_object *o,
                                      t_atom *rv);
QOR_API t_qor_err call_method_objval(method fn, void *x, t_symbol *s, t_object *o, t_atom *rv);
QOR_API t_qor_err call_method_format(method fn, void *x, t_symbol *s, t_atom *rv, const char *fmt, ...);

// ---- Objects made with typed arguments: object_new_typed's answer ----------
QOR_API void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *parsestr);
QOR_API void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...);
QOR_API void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, struct binbuf *b);
QOR_API void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *attrname, t_object *o);
QOR_API void *object_new_objval(t_symbol *name_space, t_symbol *classname, t_object *o);

QOR_END_C
