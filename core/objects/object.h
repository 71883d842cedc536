// Objects: allocation, creation by class name, freeing, message dispatch
// (typed and direct) and the class and name of an object.
#pragma once

#include "core/objects/class.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The receiver of the built-in object table "#N": a static object whose
// message list and validity word are set up by the global receiver.
// Constructors called through it get no receiver word.
QOR_API extern t_object g_qor_qnewobj;
// The object made by the most recent constructor called through g_qor_qnewobj
// or object_new_typed.
QOR_API extern t_object *g_qor_newest;

// Allocation and creation.
QOR_API void *object_alloc(t_class *c);
QOR_API void *object_new(t_symbol *name_space, t_symbol *classname, ...);
#define object_new(...) object_new(__VA_ARGS__, QOR_PAD_WORDS)
QOR_API void *object_new_typed(t_symbol *name_space, t_symbol *classname, t_qor_int ac, t_atom *av);
QOR_API void *object_new_typed_flags(t_symbol *name_space, t_symbol *classname, t_qor_int ac, t_atom *av,
                             t_qor_int flags);
QOR_API t_object *object_dictionary_fromnewargs(t_object *patcher, t_class *c, t_qor_int argc, t_atom *argv,
                                        t_qor_int flags, t_qor_int *made);
QOR_API t_object *object_dictionaryarg(t_qor_int ac, t_atom *av);

// Freeing and references.
QOR_API t_qor_err object_free(void *x);
QOR_API void freeobject(t_object *x);
QOR_API t_qor_err object_retain(t_object *x);
QOR_API t_qor_err object_release(t_object *x);
QOR_API t_qor_int object_canfree(t_object *x);

// Class and name of an object.
QOR_API t_class *object_class(void *x);
QOR_API t_class *object_class_internal(void *x);
QOR_API t_symbol *object_classname(void *x);
QOR_API t_qor_int object_classname_compare(void *x, t_symbol *name);
QOR_API void object_zero(void *x);

// Dispatch by message: atoms checked and converted against the method's
// argument types.
QOR_API void *typedmess(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API t_messlist *typedmess_lookup(t_object *x, t_symbol *s, t_qor_int flag);
QOR_API void *typedmess_fun(t_object *x, t_messlist *m, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API method getfn(t_object *x, t_symbol *s);
QOR_API method egetfn(t_object *x, t_symbol *s);
QOR_API method zgetfn(t_object *x, t_symbol *s);
QOR_API t_messlist *getml(t_object *x, t_symbol *s);

// Direct calls: up to sixteen pointer-sized words, passed unchecked. A method
// that needs a double takes it by pointer.
QOR_API void *object_method(void *x, t_symbol *s, ...);
#if defined(__cplusplus) && !(defined(QOR_BUNDLE) && QOR_BUNDLE)
// (Through the macro, a call always reaches the kernel's object_method, never
// a variable or member of that name.)
#define object_method(...) object_method_call(__VA_ARGS__, QOR_PAD_WORDS)
#else
#define object_method(...) object_method(__VA_ARGS__, QOR_PAD_WORDS)
#endif
QOR_API method object_getmethod(void *x, t_symbol *s);
// The object x answers to the direct-call message s. A method registered with
// the codes A_CANT, A_OBJ writes it to the out place it is given; any other
// returns it. Names that have both kinds of method are called through here.
QOR_API t_object *object_method_answer(void *x, t_symbol *s);
QOR_API t_qor_err object_getvalueof_default(t_object *x, t_qor_int *ac, t_atom **av);

// Typed calls with a result atom.
QOR_API t_qor_err object_method_typed(void *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv);
QOR_API t_qor_err object_method_typedfun(void *x, t_messlist *m, t_symbol *s, t_qor_int ac, t_atom *av,
                                 t_atom *rv);
QOR_API t_qor_err object_sendbox(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);

// Marshalled calls of one to three long, float and symbol atoms, at least one
// of them a float.
QOR_API void *funcall(method fun, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void *ob_funcall(method fun, t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);

QOR_END_C

#if defined(__cplusplus) && !(defined(QOR_BUNDLE) && QOR_BUNDLE)
extern "C++" {
#include <type_traits>

#include "core/objects/dispatch.h"
#include "core/objects/method_table_private.h"

// The class method object_method calls for x and s when the method table
// holds it; null otherwise (the call then takes object_method's whole path).
// The table holds no null list or selector, so a receiver without a list
// misses.
__attribute__((always_inline)) inline method object_method_cached(void *x, t_symbol *s) {
  return x ? qor_dispatch_table::method_table_find(((t_object *)x)->o_messlist, s) : nullptr;
}

// object_method as C++ inside the application calls it. When every word is
// pointer-sized (pointers, 64-bit integers and enumerations), a method the
// table holds is called right here with the first sixteen words, as the
// variadic entry would pass them; any other call goes to the entry as it came.
// Bundles call the entry.
template <class... Words>
__attribute__((always_inline)) inline void *object_method_call(void *x, t_symbol *s, Words... words) {
  constexpr bool all_words = ((sizeof(Words) == sizeof(intptr_t) &&
                               (std::is_pointer_v<Words> || std::is_integral_v<Words> || std::is_enum_v<Words> ||
                                std::is_null_pointer_v<Words>)) &&
                              ...);
  if constexpr (all_words && sizeof...(Words) >= DISPATCH_DIRECT_WORDS) {
    if (method fn = object_method_cached(x, s)) {
      const intptr_t w[] = {(intptr_t)words...};
      return dispatch_call_direct(fn, x, w);
    }
  }
  return (object_method)(x, s, words...);
}
}
#endif
