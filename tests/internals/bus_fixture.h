// Objects for bus tests: a sink that records every message it receives
// (with the thread it ran on), a stand-in patcher that can carry its own
// scheduler, and creation inside such a patcher.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"

namespace bus_test {

inline t_atom sym(const char *s) { return atom_build::S(s); }
inline t_atom num(t_qor_int n) { return atom_build::L(n); }
inline t_atom flt(double f) { return atom_build::F(f); }

using qor_method::as_method;

// One received message, with the thread id taken where the sink's method ran, so a test can tell
// an immediate delivery from one handed over to another thread.
struct Heard {
  std::string text;  // selector and atoms
  std::thread::id thread;
};

// The log and its mutex are held by pointer because object_alloc runs no C++ constructors on this
// struct: sink_new creates both and sink_free deletes both. The t_object must stay the first
// member, since a t_sink pointer is passed on as an object pointer.
struct t_sink {
  t_object ob;
  struct hashtab *obex;
  std::mutex *lock;
  std::vector<Heard> *heard;
};

// Floats print with %g, so 2.5 reads "2.5" and 1.0 reads "1". Inside a list a whole float
// therefore looks the same as an int; only the "int" or "float" selector tells them apart.
inline std::string atom_text(const t_atom &a) {
  switch (a.a_type) {
    case A_INT: return std::to_string(a.a_w.w_long);
    case A_FLOAT: {
      char b[32];
      snprintf(b, sizeof b, "%g", a.a_w.w_float);
      return b;
    }
    case A_SYM: return a.a_w.w_sym->s_name;
    case A_OBJ: return "<obj>";
    default: return "?";
  }
}

// A null selector counts as empty text, and each atom adds a space before itself: selector list
// with 1, 2 and 3 gives "list 1 2 3".
inline std::string message_text(t_symbol *s, long ac, const t_atom *av) {
  std::string t = s ? s->s_name : "";
  for (long i = 0; i < ac; i++) t += " " + atom_text(av[i]);
  return t;
}

inline void sink_record(t_sink *x, std::string text) {
  std::lock_guard<std::mutex> g(*x->lock);
  x->heard->push_back({std::move(text), std::this_thread::get_id()});
}

inline void sink_bang(t_sink *x) { sink_record(x, "bang"); }
inline void sink_int(t_sink *x, t_qor_int n) { sink_record(x, "int " + std::to_string(n)); }
inline void sink_float(t_sink *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  sink_record(x, "float " + atom_text(a));
}
inline void sink_anything(t_sink *x, t_symbol *s, long ac, t_atom *av) { sink_record(x, message_text(s, ac, av)); }
inline void sink_free(t_sink *x) {
  delete x->heard;
  delete x->lock;
}

// Built on first use and kept in a static, so the class is registered once per program. Selectors
// without a method of their own, such as "symbol" or "go", arrive through "anything", which shares
// its handler with "list" because both pass the selector along.
inline t_class *sink_class() {
  static t_class *c = [] {
    t_class *k = class_new("bustest_sink", nullptr, as_method(sink_free), sizeof(t_sink), nullptr, A_CANT, 0);
    class_obexoffset_set(k, offsetof(t_sink, obex));
    class_addmethod(k, as_method(sink_bang), "bang", 0);
    class_addmethod(k, as_method(sink_int), "int", A_INT, 0);
    class_addmethod(k, as_method(sink_float), "float", A_FLOAT, 0);
    class_addmethod(k, as_method(sink_anything), "list", A_GIMME, 0);
    class_addmethod(k, as_method(sink_anything), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

inline t_sink *sink_new() {
  t_sink *x = static_cast<t_sink *>(object_alloc(sink_class()));
  x->lock = new std::mutex;
  x->heard = new std::vector<Heard>;
  return x;
}

// Returns a copy made under the lock, so a test can compare it while other threads go on
// delivering.
inline std::vector<std::string> heard(t_sink *x) {
  std::lock_guard<std::mutex> g(*x->lock);
  std::vector<std::string> v;
  for (const Heard &h : *x->heard) v.push_back(h.text);
  return v;
}

inline std::vector<std::thread::id> heard_threads(t_sink *x) {
  std::lock_guard<std::mutex> g(*x->lock);
  std::vector<std::thread::id> v;
  for (const Heard &h : *x->heard) v.push_back(h.thread);
  return v;
}

// A stand-in patcher: an object with an extension, optionally carrying a
// scheduler under "#S" as a patcher with its own time line does.
struct t_fakepatcher {
  t_object ob;
  struct hashtab *obex;
};

inline t_class *fakepatcher_class() {
  static t_class *c = [] {
    t_class *k = class_new("bustest_patcher", nullptr, nullptr, sizeof(t_fakepatcher), nullptr, A_CANT, 0);
    class_obexoffset_set(k, offsetof(t_fakepatcher, obex));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

inline t_object *fakepatcher_new(t_scheduler *sched = nullptr) {
  t_object *p = static_cast<t_object *>(object_alloc(fakepatcher_class()));
  // QOR_HOLD_DATA keeps the scheduler out of the patcher's ownership: whoever made the scheduler
  // frees it, and does so after the patcher.
  if (sched) object_obex_storeflags(p, gensym("#S"), &sched->s_ob, QOR_HOLD_DATA);
  return p;
}

// Makes objects while "#P" names the patcher.
class InPatcher {
 public:
  // Saves the earlier binding and puts it back at the end of the scope, so scopes can nest. Only
  // objects created while the scope is open see p as their patcher.
  explicit InPatcher(t_object *p) : previous_(gensym("#P")->s_thing) { gensym("#P")->s_thing = p; }
  ~InPatcher() { gensym("#P")->s_thing = previous_; }

 private:
  t_object *previous_;
};

}  // namespace bus_test
