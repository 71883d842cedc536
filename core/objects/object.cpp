/*
 * Creates objects by class or by class name, reports their class, and retains and frees them.
 * Creation by name looks up the class and calls its constructor, which in turn can get its block
 * from object_alloc, where the obex and box data are attached. object_new passes raw words, while
 * the typed calls pass atoms, or a single dictionary for classes flagged QOR_CLASS_TAKESDICT.
 * Finding the class of an instance relies on the entry stored just before its message list.
 */
#include "core/objects/object.h"

#include <stdarg.h>
#include <string.h>

#include "core/objects/attr.h"
#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/objects/dispatch.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/object_alloc_private.h"
#include "core/objects/object_new_private.h"
#include "core/objects/object_box.h"
#include "core/objects/objects_hooks.h"

t_object g_qor_qnewobj = {};
t_object *g_qor_newest = nullptr;

// A request for the next box object, consumed by complete_box_object; it must be set before that
// box is allocated.
char g_jnewobj_fresh_poundb = 0;

namespace {

using qor_class::is_ancestor;

// Stores what is bound to #P and #B at this moment in the new object's obex. #B also needs the
// flag and a class that is not an interface class. The flag is cleared whether or not #B was
// stored, so one setting serves at most one box.
void complete_box_object(t_object *x, t_class *c) {
  static t_symbol *const ps_poundp = gensym("#P");
  static t_symbol *const ps_poundb = gensym("#B");
  if (ps_poundp->s_thing) object_obex_store(x, ps_poundp, ps_poundp->s_thing);
  if (g_jnewobj_fresh_poundb && !(c->c_flags & QOR_CLASS_INTERFACE) && ps_poundb->s_thing)
    object_obex_store(x, ps_poundb, ps_poundb->s_thing);
  g_jnewobj_fresh_poundb = 0;
}

}  // namespace

// ---- Allocation and creation -----------------------------------------------

void *object_alloc(t_class *c) {
  if (!c) return nullptr;
  bool zero = !(c->c_flags & QOR_CLASS_UNZEROED);
  t_class *stacked = qor_inheritance_stack;
  // Example: tester_new asks for obex_tester while obex_tester_subclass is being built. Switching
  // c makes the size, flags and offset used below those of the subclass, so its extra field has
  // room.
  if (__builtin_expect(stacked != nullptr, 0) && is_ancestor(c, stacked)) {
    // A superclass constructor builds an instance of the most derived class.
    c = stacked;
    // Cleared at once, so that other objects allocated by the same constructor get the class they
    // ask for.
    class_inheritance_stack_set(nullptr);
    zero = true;
  }
  t_object *x = qor_object::new_block(c, zero);
  if (!x) return nullptr;
  const size_t size = qor_object::instance_size(c);

  // Before the object system has started, the caller still gets the block, but without the obex,
  // box and parameter steps.
  if (!obex_started()) {
    cpost("trying to do this too early\n");
    return x;
  }
  // Keeps the pointer write inside the instance: with 8-byte pointers, offset 56 fits a 64-byte
  // object and offset 60 does not.
  if (c->c_obexoffset > 0 && (size_t)c->c_obexoffset + sizeof(void *) <= size) {
    *(void **)((char *)x + c->c_obexoffset) = nullptr;  // instances may not be zeroed
    object_obex_enforce(x);
  }
  if (c->c_flags & QOR_CLASS_BOX) complete_box_object(x, c);
  if (c->c_flags & QOR_CLASS_PARAMETER) objhook_object_parameter_alloc(x);
  return x;
}

void *(object_new)(t_symbol *name_space, t_symbol *classname, ...) {
  t_class *c = class_findbyname(name_space, classname);
  if (!c || !c->c_newmess || !c->c_newmess->m_fun) return nullptr;
  intptr_t w[1 + DISPATCH_DIRECT_WORDS] = {};
  va_list ap;
  va_start(ap, classname);
  // Reads a fixed number of words, however many the caller wrote; the object_new macro appends
  // padding words for this. The parentheses around the name above keep that macro from expanding
  // in the definition.
  for (int i = 0; i < DISPATCH_DIRECT_WORDS; i++) w[i] = va_arg(ap, intptr_t);
  va_end(ap);
  return dispatch_direct(c->c_newmess->m_fun, w);
}

void *object_new_typed(t_symbol *name_space, t_symbol *classname, t_qor_int ac, t_atom *av) {
  return object_new_typed_flags(name_space, classname, ac, av, 0);
}

void *object_new_typed_flags(t_symbol *name_space, t_symbol *classname, t_qor_int ac,
                             t_atom *av, t_qor_int flags) {
  return object_new_typed_ofclass(class_findbyname(name_space, classname), ac, av, flags);
}

void *object_new_typed_ofclass(t_class *c, t_qor_int ac, t_atom *av, t_qor_int flags) {
  if (!c || !c->c_newmess) return nullptr;
  t_messlist *m = c->c_newmess;
  // A constructor typed A_CANT takes no checked atoms, so the class's typed wrapper for "new" is
  // used in its place if it has one.
  if ((unsigned char)m->m_type[0] == A_CANT) {
    t_messlist *wrapper = class_typedwrapper_get(c, gensym("new"));
    if (wrapper) m = wrapper;
  }
  if (!(c->c_flags & QOR_CLASS_TAKESDICT))
    return typedmess_fun(&g_qor_qnewobj, m, c->c_sym, ac, av);

  t_qor_int made = 0;
  t_object *d = object_dictionary_fromnewargs(nullptr, c, ac, av, flags, &made);
  // A class that takes a dictionary cannot be created from plain atoms alone: without a dictionary
  // as first argument the result is null.
  if (!d || !m->m_fun) return nullptr;
  t_atom a;
  a.a_type = A_OBJ;
  a.a_w.w_obj = d;
  intptr_t w[DISPATCH_MAX_WORDS] = {(intptr_t)c->c_sym, 1, (intptr_t)&a};
  double f[DISPATCH_MAX_DOUBLES] = {};
  void *x = dispatch_typed(m->m_fun, w, f);
  g_qor_newest = (t_object *)x;
  // A dictionary passed in by the caller is not marked as made and stays the caller's to free.
  if (made && d->o_magic == QOR_OBJECT_MAGIC) object_free(d);
  return x;
}

t_object *object_dictionaryarg(t_qor_int ac, t_atom *av) {
  static t_symbol *const ps_dictionary = gensym("dictionary");
  if (ac <= 0 || !av || av[0].a_type != A_OBJ || !av[0].a_w.w_obj) return nullptr;
  t_object *d = av[0].a_w.w_obj;
  // The magic word is tested first, because object_classname reads through the object's message
  // list. The returned pointer is the one in the atom, with no reference added.
  if (d->o_magic != QOR_OBJECT_MAGIC || object_classname(d) != ps_dictionary) return nullptr;
  return d;
}

// Only a dictionary passed as the first argument is used yet (class
// prototypes and patcher defaults are not). Atoms after it go to the class's
// "stdargs" (all of them with flags bit 0 or QOR_CLASS_ALLSTDARGS, else those
// before the first "@" group), then the "@" groups into the dictionary.
t_object *object_dictionary_fromnewargs(t_object *patcher, t_class *c, t_qor_int argc,
                                        t_atom *argv, t_qor_int flags, t_qor_int *made) {
  if (made) *made = 0;
  t_object *d = object_dictionaryarg(argc, argv);
  if (!d || !c || argc < 2) return d;
  static t_symbol *const ps_stdargs_sel = gensym("stdargs");
  const t_messlist *m = class_mess(c, ps_stdargs_sel);
  if (!m || !m->m_fun) return d;
  // The count has to fit a short, so 40,000 remaining atoms are cut to 32,767.
  const short rest = (short)(argc - 1 > 0x7FFF ? 0x7FFF : argc - 1);
  t_atom *atoms = argv + 1;
  // For the atoms foo 3 @attrint 5, rest is 4 and plain is 2, unless one of the flags hands all
  // four to "stdargs".
  const long plain =
      (flags & 1) || (c->c_flags & QOR_CLASS_ALLSTDARGS) ? rest : (long)attr_args_offset(rest, atoms);
  dispatch_call<t_qor_err, struct dictionary *, t_symbol *, long, t_atom *>(m->m_fun, (struct dictionary *)d,
                                                                            c->c_sym, plain, atoms);
  attr_args_dictionary((struct dictionary *)d, rest, atoms);
  return d;
}

// ---- Freeing and references ------------------------------------------------

t_qor_err object_free(void *x) {
  t_object *o = (t_object *)x;
  if (!o || !o->o_messlist) return QOR_ERR_INVALID_PTR;
  freeobject(o);
  return QOR_ERR_NONE;
}

// freeobject: core/freeobject.cpp.

t_qor_err object_retain(t_object *x) {
  // The count lives in the obex record, so the object must be able to have one; otherwise
  // retaining fails.
  if (!x || !object_obex_enforce(x)) return QOR_ERR_GENERIC;
  t_obex_record *r = object_obex_record(x);
  if (!r) return QOR_ERR_GENERIC;
  obex_record_refcount_add(r, 1);
  return QOR_ERR_NONE;
}

t_qor_err object_release(t_object *x) {
  // The result of object_free is dropped, so null also returns QOR_ERR_NONE.
  object_free(x);
  return QOR_ERR_NONE;
}

t_qor_int object_canfree(t_object *x) {
  t_obex_record *r = object_obex_record(x);
  // An object without a record has never been counted and may be freed. With a record, a count of
  // 1 gives 0 and a count of 0 gives 1.
  return r ? __atomic_load_n(&r->refcount, __ATOMIC_SEQ_CST) <= 0 : 1;
}

// ---- Class and name of an object -------------------------------------------

t_class *object_class(void *x) {
  t_object *o = (t_object *)x;
  if (!o || !o->o_messlist) return nullptr;
  // The message list pointer points one entry past a head entry, whose m_sym field holds the class
  // instead of a symbol.
  return (t_class *)o->o_messlist[-1].m_sym;
}

t_class *object_class_internal(void *x) { return object_class(x); }

t_symbol *object_classname(void *x) {
  t_class *c = object_class(x);
  if (c && c->c_sym) return c->c_sym;
  // Gives callers a symbol even for null or classless objects, so they can compare or print the
  // result without a test.
  static t_symbol *const unknown = gensym("?");
  return unknown;
}

t_qor_int object_classname_compare(void *x, t_symbol *name) {
  // Comparing pointers is enough because gensym returns the same symbol for equal names.
  return name && object_classname(x) == name;
}

void object_zero(void *x) {}
