// Freeing the objects a container owns without a message per object.
#pragma once

#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"

// Starts freeing x as freeobject does when x is a bare object (a class of
// its own free method alone, own_free; no small header, not a box; no
// extension): its class when the caller then calls own_free(x) and
// freeobject_bare_end(x, class). Any other object went to freeobject: null.
t_class *freeobject_bare_begin(t_object *x, method own_free);
void freeobject_bare_end(t_object *x, t_class *c);

// freeobject(x), calling own_free directly where it is the class's free method.
template <class T>
inline void freeobject_owned(T *x, void (*own_free)(T *)) {
  t_class *c = freeobject_bare_begin(&x->ob, qor_method::as_method(own_free));
  if (!c) return;
  own_free(x);
  freeobject_bare_end(&x->ob, c);
}
