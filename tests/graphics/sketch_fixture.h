// Sketch objects driven by messages, and the console lines they post.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/console_ring.h"

namespace sketch_test {

// Empties the console ring, so tests also call it just to discard older lines before a check. The
// ring returns nonzero once it has nothing left.
inline std::vector<std::string> console_lines() {
  std::vector<std::string> lines;
  void *x;
  t_symbol *name;
  char kind, flags;
  char *text;
  while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
    lines.push_back(text ? text : "");
    // Each dequeued text belongs to the caller and has to be freed here, after the copy.
    sysmem_freeptr(text);
  }
  return lines;
}

struct Args {
  std::vector<t_atom> atoms;
  Args() = default;
  Args(std::initializer_list<double> numbers) {
    for (double d : numbers) add(d);
  }
  Args &add(double d) {
    t_atom a;
    // Whole numbers become integer atoms and the rest floats, so {1, 0.5} sends a long and a
    // float.
    if (d == (double)(t_qor_int)d)
      atom_setlong(&a, (t_qor_int)d);
    else
      atom_setfloat(&a, d);
    atoms.push_back(a);
    return *this;
  }
  Args &sym(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    atoms.push_back(a);
    return *this;
  }
  Args &obj(void *o) {
    t_atom a;
    atom_setobj(&a, o);
    atoms.push_back(a);
    return *this;
  }
  t_qor_int count() const { return (t_qor_int)atoms.size(); }
  // The pointer is valid only while this Args lives and nothing more is added to it.
  t_atom *data() { return atoms.empty() ? nullptr : atoms.data(); }
};

inline t_object *make(const char *cls, Args args = {}) {
  return (t_object *)object_new_typed(gensym("nobox"), gensym(cls), args.count(), args.data());
}

inline t_qor_err send(t_object *x, const char *sel, Args args = {}) {
  return object_method_typed(x, gensym(sel), args.count(), args.data(), nullptr);
}

// The floats of an answer given as an atom array; empty when none came.
inline std::vector<double> ask(t_object *x, const char *sel, Args args = {}, t_qor_err *err = nullptr) {
  t_atom rv;
  // The result starts as an integer, so a method that sets no answer yields an empty vector.
  atom_setlong(&rv, 0);
  t_qor_err e = object_method_typed(x, gensym(sel), args.count(), args.data(), &rv);
  if (err) *err = e;
  std::vector<double> out;
  // A single float is returned as a vector of one.
  if (atom_gettype(&rv) == A_FLOAT) out.push_back(atom_getfloat(&rv));
  if (atom_gettype(&rv) != A_OBJ || !atom_getobj(&rv)) return out;
  t_atomarray *array = (t_atomarray *)atom_getobj(&rv);
  t_qor_int n = 0;
  t_atom *items = nullptr;
  atomarray_getatoms(array, &n, &items);
  for (t_qor_int i = 0; i < n; ++i) out.push_back(atom_getfloat(items + i));
  // The answer array is the caller's to free, so the values are copied out first.
  object_free(array);
  return out;
}

}  // namespace sketch_test
