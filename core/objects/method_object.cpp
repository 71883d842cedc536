/*
 * Wraps a selector, its function and its argument types in an object, so that a method can be
 * handled like other objects. method_object_init must run first, because both constructors
 * allocate from the class pointer it sets. The entry is stored inside the object itself: the
 * accessors read and change it in place, and the pointer from method_object_getmesslist is good
 * only while the object lives.
 */
#include "core/objects/method_object.h"

#include <stdarg.h>
#include <string.h>

#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

t_class *s_method_object_class = nullptr;

void *method_object_getmesslist_method(t_method_object *x) { return method_object_getmesslist(x); }

}  // namespace

void method_object_init(void) {
  // Makes repeated calls harmless; after a failed class_new the pointer is still null and a later
  // call tries again.
  if (s_method_object_class) return;
  t_class *c = class_new("method_object", nullptr, QOR_METHOD(method_object_free),
                         sizeof(t_method_object), nullptr, 0);
  if (!c) return;
  // Methods go in before the class is published: its own method objects would
  // otherwise point into a message list that is still growing.
  class_addmethod(c, QOR_METHOD(object_clone_generic), "object_clone", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(method_object_getname), "getname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(method_object_setname), "setname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(method_object_getmesslist_method), "getmesslist", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(method_object_setmesslist), "setmesslist", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_method_object_class = c;
}

t_method_object *method_object_new(method m, const char *name, ...) {
  t_method_object *x = (t_method_object *)object_alloc(s_method_object_class);
  if (!x) return nullptr;
  // Clears the whole entry, which also ends the type list however many types follow.
  memset(&x->mo_messlist, 0, sizeof(x->mo_messlist));
  if (m && name) {
    x->mo_messlist.m_sym = gensym(name);
    x->mo_messlist.m_fun = m;
    va_list ap;
    va_start(ap, name);
    int t = va_arg(ap, int);
    // Types arrive as ints and stop at the first 0 or after seven. With two types and a 0, m_type
    // holds those two and zeros. With seven, no eighth argument is read, so the closing 0 may be
    // left out; with fewer it is required.
    for (int i = 0; i < 7 && t; i++) {
      x->mo_messlist.m_type[i] = (char)t;
      if (i < 6) t = va_arg(ap, int);
    }
    va_end(ap);
  }
  return x;
}

t_method_object *method_object_new_messlist(t_messlist *m) {
  t_method_object *x = (t_method_object *)object_alloc(s_method_object_class);
  if (!x) return nullptr;
  method_object_setmesslist(x, m);
  return x;
}

// The entry is part of the object, so there is nothing more to release.
void method_object_free(t_method_object *x) {}

t_symbol *method_object_getname(t_method_object *x) { return x ? x->mo_messlist.m_sym : nullptr; }

void method_object_setname(t_method_object *x, t_symbol *s) {
  if (x) x->mo_messlist.m_sym = s;
}

method method_object_getmethod(t_method_object *x) { return x ? x->mo_messlist.m_fun : nullptr; }

void method_object_setmethod(t_method_object *x, method m) {
  if (x) x->mo_messlist.m_fun = m;
}

t_messlist *method_object_getmesslist(t_method_object *x) { return x ? &x->mo_messlist : nullptr; }

void method_object_setmesslist(t_method_object *x, t_messlist *m) {
  if (!x) return;
  if (m)
    x->mo_messlist = *m;
  else
    memset(&x->mo_messlist, 0, sizeof(x->mo_messlist));
  // Ends the type list even if the copied entry had all eight places filled.
  x->mo_messlist.m_type[7] = 0;
}
