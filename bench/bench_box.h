// A bare box class for benchmarks: the box is its own first inlet and has one
// outlet. Registered once per program under the name given first.
#pragma once

#include <stdio.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/jbox.h"

namespace bench_box {

struct box {
  t_jbox b;
  void *out;
};

inline t_class *&slot() {
  static t_class *c = nullptr;
  return c;
}

inline box *box_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (box *)object_alloc(slot());
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  x->out = outlet_new(x, nullptr);
  jbox_ready(&x->b);
  return x;
}

inline void box_free(box *x) { jbox_free(&x->b); }

template <typename F>
method as_method(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// The class, registered in the "box" name space with the given box flags.
inline t_class *register_class(const char *name, long jbox_flags) {
  if (!slot()) {
    t_class *c = class_new(name, as_method(box_new), as_method(box_free), sizeof(box), nullptr, A_GIMME, 0);
    jbox_initclass(c, jbox_flags);
    class_register(gensym("box"), c);
    slot() = c;
  }
  return slot();
}

// Adds count boxes of the registered class to the patcher, 40 by 20 each,
// in rows of columns at 60 by 30 steps.
inline void add_grid(t_object *patcher, const char *classname, int count, int columns) {
  for (int i = 0; i < count; i++) {
    char text[96];
    snprintf(text, sizeof text, "@patching_rect %d %d 40 20", 10 + (i % columns) * 60, 10 + (i / columns) * 30);
    t_dictionary *dict = dictionary_fromtext(text);
    t_atom a[2];
    atom_setobj(&a[0], patcher);
    atom_setobj(&a[1], dict);
    object_new_typed(gensym("box"), gensym(classname), 2, a);
    object_free(dict);
  }
}

}  // namespace bench_box
