// Binding of the matrix family's library: its entry points are taken from the
// object bound to the symbol "glimra" once it answers all twelve of them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The library's method call: the object, the selector and the sixteen words
// of object_method; and its method look-up.
typedef void *(*t_vyx_object_method)(void *object, t_symbol *selector, intptr_t, intptr_t, intptr_t, intptr_t,
                                     intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                     intptr_t, intptr_t, intptr_t, intptr_t);
typedef method (*t_vyx_object_getmethod)(void *object, t_symbol *selector);
// The matrix object a box object wraps, and the class extension of a wrapper
// (null when it is none).
typedef void *(*t_vyx_obex_vyxob_get)(t_object *object);
typedef void *(*t_vyx_classex_get)(t_object *object);
// Tests of a wrapper's selector: attribute accessor, undocumented.
typedef t_qor_int (*t_vyx_method_test)(t_object *object, t_symbol *selector);

QOR_API extern method ptr_vyx_object_method;
QOR_API extern method ptr_vyx_object_getmethod;
QOR_API extern method ptr_vyx_object_findregistered;
QOR_API extern method ptr_qor_vyx_obex_vyxob_get;
QOR_API extern method ptr_qor_vyx_method_is_attr;
QOR_API extern method ptr_qor_vyx_method_is_undocumented;
QOR_API extern method ptr_qor_vyx_method_is_groupreference;
QOR_API extern method ptr_qor_vyx_obex_attrlist_get;
QOR_API extern method ptr_vyx_mop_ioproc_tosym;
QOR_API extern method ptr_qor_vyx_classex_get;
QOR_API extern method ptr_qor_defer_method;
QOR_API extern method ptr_qor_vyx_usurp_method;

// 1 once bound. Looks again on every call until bound; the pointers are set
// together, and only when all twelve were found.
QOR_API t_qor_int obex_vyx_init(void);
QOR_API t_qor_int obex_vyx_bound(void);
// 1 when the library is bound and gives a class extension for the object, or
// a wrapped object with a class: the object belongs to the matrix family.
QOR_API t_qor_int obex_vyx_isfamilyobject(t_object *object);

QOR_END_C
