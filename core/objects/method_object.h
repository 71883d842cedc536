// Method objects: an object holding one message-list entry, kept per selector
// in a class's "methods" table; they carry the method's own attributes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct method_object {
  t_object mo_ob;
  t_messlist mo_messlist;
} t_method_object;

// Registers the class "method_object" in "nobox".
QOR_API void method_object_init(void);
// Entry {gensym(name), m, up to seven types ended by 0}; zeroed for a null
// function or name. Null when the object cannot be allocated.
QOR_API t_method_object *method_object_new(method m, const char *name, ...);
// A copy of the entry (zeroed for null).
QOR_API t_method_object *method_object_new_messlist(t_messlist *m);
QOR_API void method_object_free(t_method_object *x);
QOR_API t_symbol *method_object_getname(t_method_object *x);
QOR_API void method_object_setname(t_method_object *x, t_symbol *s);
QOR_API method method_object_getmethod(t_method_object *x);
QOR_API void method_object_setmethod(t_method_object *x, method m);
QOR_API t_messlist *method_object_getmesslist(t_method_object *x);
QOR_API void method_object_setmesslist(t_method_object *x, t_messlist *m);

QOR_END_C
