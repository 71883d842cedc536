// Typed attribute access: attribute values read and written as plain numbers,
// symbols, objects and arrays, converted with the atom getters and setters,
// so the attribute's stored type need not match the wrapper's. All of them go
// through object_attr_getvalueof and object_attr_setvalueof once.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;

// Largest number of values the array setters pass on.
#define ATTR_TYPED_MAX_ARRAY 256

// Single values: 0 (or null) when an argument is null, the read fails or the
// attribute holds no atom. Nothing is allocated.
QOR_API t_qor_int object_attr_getlong(void *x, t_symbol *s);
QOR_API t_qor_float object_attr_getfloat(void *x, t_symbol *s);
QOR_API char object_attr_getchar(void *x, t_symbol *s);  // low 8 bits, signed
QOR_API t_symbol *object_attr_getsym(void *x, t_symbol *s);
QOR_API void *object_attr_getobj(void *x, t_symbol *s);

// One atom each; -1 when x or s is null, else the setter's result.
QOR_API t_qor_err object_attr_setlong(void *x, t_symbol *s, t_qor_int c);
QOR_API t_qor_err object_attr_setfloat(void *x, t_symbol *s, t_qor_float c);
QOR_API t_qor_err object_attr_setchar(void *x, t_symbol *s, char c);  // the long -128..127
QOR_API t_qor_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c);
QOR_API t_qor_err object_attr_setobj(void *x, t_symbol *s, void *o);

// At most ATTR_TYPED_MAX_ARRAY values; -1 when x, s or the array is null.
QOR_API t_qor_err object_attr_setlong_array(void *x, t_symbol *s, t_qor_int count, const t_qor_int *vals);
QOR_API t_qor_err object_attr_setchar_array(void *x, t_symbol *s, t_qor_int count, const unsigned char *vals);
QOR_API t_qor_err object_attr_setfloat_array(void *x, t_symbol *s, t_qor_int count, const float *vals);
QOR_API t_qor_err object_attr_setdouble_array(void *x, t_symbol *s, t_qor_int count, const double *vals);
QOR_API t_qor_err object_attr_setsym_array(void *x, t_symbol *s, t_qor_int count, t_symbol *const *vals);

// Fill at most max values and answer how many the attribute holds (which may
// exceed max); 0 when an argument is null or the read fails.
QOR_API t_qor_int object_attr_getlong_array(void *x, t_symbol *s, t_qor_int max, t_qor_int *vals);
QOR_API t_qor_int object_attr_getchar_array(void *x, t_symbol *s, t_qor_int max, unsigned char *vals);
QOR_API t_qor_int object_attr_getfloat_array(void *x, t_symbol *s, t_qor_int max, float *vals);
QOR_API t_qor_int object_attr_getdouble_array(void *x, t_symbol *s, t_qor_int max, double *vals);
QOR_API t_qor_int object_attr_getsym_array(void *x, t_symbol *s, t_qor_int max, t_symbol **vals);

// Values from other sources: the atoms of a text, of a format (see
// core/method_wrappers.h), of a message buffer, of another object's value or
// of another object's attribute.
QOR_API t_qor_err object_attr_setparse(void *x, t_symbol *s, const char *parsestr);
QOR_API t_qor_err object_attr_setformat(void *x, t_symbol *s, const char *fmt, ...);
QOR_API t_qor_err object_attr_setbinbuf(void *x, t_symbol *s, struct binbuf *b);
QOR_API t_qor_err object_attr_setobjval(void *x, t_symbol *s, t_object *source);
QOR_API t_qor_err object_attr_setattrval(void *x, t_symbol *s, t_symbol *sourcename, t_object *source);

QOR_END_C
