// Objects: allocation, creation by class name, freeing, message dispatch
// (typed and direct) and the class and name of an object.
#pragma once

#include "core/class.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// The receiver of the built-in object table "#N": a static object whose
// message list is set up by the global receiver. Constructors called through
// it get no receiver word.
extern t_object g_qor_qnewobj;
// The object made by the most recent constructor called through g_qor_qnewobj
// or object_new_typed.
extern t_object *g_qor_newest;
// Nonzero once the object system has started: object_alloc then completes
// objects (extension, box entries, parameter). Set by the start-up.
extern char g_obex_started;

// Allocation and creation.
void *object_alloc(t_class *c);
void *object_new(t_symbol *name_space, t_symbol *classname, ...);
void *object_new_typed(t_symbol *name_space, t_symbol *classname, long ac, t_atom *av);
void *object_new_typed_flags(t_symbol *name_space, t_symbol *classname, long ac, t_atom *av,
                             long flags);
t_object *object_dictionary_fromnewargs(t_object *patcher, t_class *c, long argc, t_atom *argv,
                                        long flags, long *made);
t_object *object_dictionaryarg(long ac, t_atom *av);

// Freeing and references.
t_max_err object_free(void *x);
void freeobject(t_object *x);
t_max_err object_retain(t_object *x);
t_max_err object_release(t_object *x);
long object_canfree(t_object *x);

// Class and name of an object.
t_class *object_class(void *x);
t_class *object_class_internal(void *x);
t_symbol *object_classname(void *x);
long object_classname_compare(void *x, t_symbol *name);
void object_zero(void *x);

// Dispatch by message: atoms checked and converted against the method's
// argument types.
void *typedmess(t_object *x, t_symbol *s, short ac, t_atom *av);
t_messlist *typedmess_lookup(t_object *x, t_symbol *s, long flag);
void *typedmess_fun(t_object *x, t_messlist *m, t_symbol *s, short ac, t_atom *av);
method getfn(t_object *x, t_symbol *s);
method egetfn(t_object *x, t_symbol *s);
method zgetfn(t_object *x, t_symbol *s);
t_messlist *getml(t_object *x, t_symbol *s);

// Direct calls: up to sixteen pointer-sized words, passed unchecked. A method
// that needs a double takes it by pointer.
void *object_method(void *x, t_symbol *s, ...);
method object_getmethod(void *x, t_symbol *s);
t_max_err object_getvalueof_default(t_object *x, long *ac, t_atom **av);

// Typed calls with a result atom.
t_max_err object_method_typed(void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
t_max_err object_method_typedfun(void *x, t_messlist *m, t_symbol *s, long ac, t_atom *av,
                                 t_atom *rv);
t_max_err object_sendbox(t_object *x, t_symbol *s, long ac, t_atom *av);

// Marshalled calls of one to three long, float and symbol atoms, at least one
// of them a float.
void *funcall(method fun, t_symbol *s, short ac, t_atom *av);
void *ob_funcall(method fun, t_object *x, t_symbol *s, short ac, t_atom *av);

QOR_END_C
