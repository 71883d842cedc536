// Calls to the methods of a superclass and the per-thread "class_stack" of
// an object during such calls.
#include <stdarg.h>

#include <unordered_map>

#include "core/objects/class.h"
#include "core/objects/class_stack_private.h"
#include "core/runtime/console.h"
#include "core/objects/dispatch.h"
#include "core/objects/hashtab.h"
#include "core/objects/method_object.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// The class stack of each object on this thread. Kept here until objects
// carry per-thread attributes.
thread_local std::unordered_map<t_object *, t_class *> t_class_stacks;

// Asks the class look-up first and turns to the class's own "methods" table only when that gives
// nothing.
t_method_object *find_method_object(t_class *c, t_symbol *s) {
  t_object *mo = class_getmethod_object(c, s);
  if (!mo && c) {
    // A class not registered yet still keeps its method objects in "methods".
    t_hashtab *t = (t_hashtab *)class_extra_lookup(c, gensym("methods"));
    if (t) hashtab_lookup(t, s, &mo);
  }
  return (t_method_object *)mo;
}

// Reads DISPATCH_DIRECT_WORDS words whatever the method takes, so the caller must have passed that
// many intptr_t-sized arguments after the selector.
void *call_words(method fn, t_object *x, va_list ap) {
  intptr_t w[1 + DISPATCH_DIRECT_WORDS];
  w[0] = (intptr_t)x;
  for (int i = 1; i <= DISPATCH_DIRECT_WORDS; i++) w[i] = va_arg(ap, intptr_t);
  return dispatch_direct(fn, w);
}

}  // namespace

// True while this thread's map has an entry, so that object_class_stack_get can skip the hash
// look-up outside super calls.
__thread bool qor_any_class_stack = false;

void object_class_stack_set(t_object *x, t_class *c) {
  if (!x) return;
  if (c) {
    t_class_stacks[x] = c;
    qor_any_class_stack = true;
  } else if (qor_any_class_stack) {
    t_class_stacks.erase(x);
    // Other objects may still be inside super calls, so the flag drops only with the last entry.
    qor_any_class_stack = !t_class_stacks.empty();
  }
}

t_class *object_class_stack_get(t_object *x) {
  if (!qor_any_class_stack) return nullptr;
  auto it = t_class_stacks.find(x);
  return it == t_class_stacks.end() ? nullptr : it->second;
}

void *(object_super_method)(t_object *x, t_symbol *selector, ...) {
  t_class *from = object_class_stack_get(x);
  // Inside a super call the climb goes on from the level reached. With C under B under A, C's
  // method calls B's with B on the stack; a super call there starts from B and reaches A, where
  // object_class would lead to B again without end.
  if (!from) from = object_class(x);
  t_class *super = from ? from->c_superclass : nullptr;
  t_method_object *mo = super ? find_method_object(super, selector) : nullptr;
  if (!mo || !mo->mo_messlist.m_fun) {
    error("object_super_method: no super class or method for %s", selector ? selector->s_name : "?");
    return nullptr;
  }
  // Null for the outermost super call, so that the restore below erases the entry.
  t_class *saved = object_class_stack_get(x);
  object_class_stack_set(x, super);
  va_list ap;
  va_start(ap, selector);
  void *r = call_words(mo->mo_messlist.m_fun, x, ap);
  va_end(ap);
  object_class_stack_set(x, saved);
  return r;
}

// Looks up from the current level itself and leaves the class stack as it is.
void *(object_this_method)(t_object *x, t_symbol *selector, ...) {
  t_class *c = object_class_stack_get(x);
  if (!c) c = object_class(x);
  t_method_object *mo = find_method_object(c, selector);
  if (!mo || !mo->mo_messlist.m_fun) {
    error("object_this_method: no method for %s", selector ? selector->s_name : "?");
    return nullptr;
  }
  va_list ap;
  va_start(ap, selector);
  void *r = call_words(mo->mo_messlist.m_fun, x, ap);
  va_end(ap);
  return r;
}
