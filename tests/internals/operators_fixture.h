// A test bench for built-in objects: a source with one cord into each inlet
// of the object under test, and a sink on each of its outlets that logs what
// arrives as "outlet:selector args" in arrival order.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/atom_build.h"
#include "internals/operators_support.h"
#include "kernel_fixture.h"

namespace bench_fixture {

struct Arrival {
  int outlet;
  std::string text;  // "int 7", "float 3.5", "bang", "foo 1 2"
  double value;      // the number of an int or float message
};

struct sink {
  t_object ob;
  std::vector<Arrival> *log;
  int index;
};

inline std::string number_text(double f) {
  char b[64];
  snprintf(b, sizeof(b), "%.9g", f);
  return b;
}

inline std::string atoms_text(long ac, const t_atom *av) {
  std::string t;
  for (long i = 0; i < ac; i++) {
    if (!t.empty()) t += ' ';
    switch (av[i].a_type) {
      case A_INT: t += std::to_string(av[i].a_w.w_long); break;
      case A_FLOAT: t += number_text(av[i].a_w.w_float); break;
      case A_SYM: t += av[i].a_w.w_sym->s_name; break;
      default: t += "?"; break;
    }
  }
  return t;
}

// An atom as "int 7", "float 3.5" or "symbol foo".
inline std::string typed_text(const t_atom &a) {
  switch (a.a_type) {
    case A_INT: return "int " + std::to_string(a.a_w.w_long);
    case A_FLOAT: return "float " + number_text(a.a_w.w_float);
    case A_SYM: return "symbol " + std::string(a.a_w.w_sym->s_name);
    default: return "?";
  }
}

// The space-separated words of a text.
inline std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The words of a text as symbol atoms.
inline std::vector<t_atom> symbol_atoms(const std::string &text) {
  std::vector<t_atom> out;
  for (const std::string &w : words(text)) out.push_back(atom_build::S(w.c_str()));
  return out;
}

// An object from a constructor taking the class name and arguments.
template <typename Fn>
void *make(Fn fn, const char *name, std::vector<t_atom> args) {
  return fn(gensym(name), (long)args.size(), args.data());
}

// The text "assist" writes for inlet (msg 1) or outlet (msg 2) arg.
inline std::string assist(t_object *x, long msg, long arg) {
  char text[BUILTIN_ASSIST_MAX] = "";
  object_method(x, gensym("assist"), nullptr, msg, arg, text);
  return text;
}

inline void sink_int(sink *x, t_qor_int n) { x->log->push_back({x->index, "int " + std::to_string(n), (double)n}); }
inline void sink_float(sink *x, double f) { x->log->push_back({x->index, "float " + number_text(f), f}); }
inline void sink_bang(sink *x) { x->log->push_back({x->index, "bang", 0}); }
inline void sink_anything(sink *x, t_symbol *s, long ac, t_atom *av) {
  std::string t = s->s_name;
  if (ac) t += " " + atoms_text(ac, av);
  x->log->push_back({x->index, t, 0});
}

inline t_class *sink_class() {
  using qor_method::as_method;
  static t_class *c = [] {
    t_class *k = class_new("test_builtin_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
    class_addmethod(k, as_method(sink_int), "int", A_INT, 0);
    class_addmethod(k, as_method(sink_float), "float", A_FLOAT, 0);
    class_addmethod(k, as_method(sink_bang), "bang", 0);
    class_addmethod(k, as_method(sink_anything), "list", A_GIMME, 0);
    class_addmethod(k, as_method(sink_anything), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

inline t_class *source_class() {
  static t_class *c = [] {
    t_class *k = class_new("test_builtin_source", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// The object under test with its cords. Owns the object unless released.
class Wired {
 public:
  Wired() = default;
  explicit Wired(void *x) { attach(x); }
  Wired(const Wired &) = delete;
  Wired &operator=(const Wired &) = delete;
  ~Wired() { reset(); }

  void attach(void *x) {
    reset();
    x_ = (t_object *)x;
    if (!x_) return;
    const long nin = inlet_count(x_);
    const long nout = outlet_count(x_);
    for (long i = 0; i < nin; i++) {
      t_object *src = (t_object *)object_alloc(source_class());
      void *o = outlet_new(src, nullptr);
      void *dest = i == 0 ? (void *)x_ : inlet_nth(x_, i);
      EXPECT_EQ(outlet_add(o, dest), 0) << "inlet " << i;
      sources_.push_back(src);
      source_outlets_.push_back(o);
    }
    for (long i = 0; i < nout; i++) {
      sink *s = (sink *)object_alloc(sink_class());
      s->log = &log_;
      s->index = (int)i;
      EXPECT_EQ(outlet_add(outlet_nth(x_, i), s), 0) << "outlet " << i;
      sinks_.push_back(s);
    }
  }

  void reset() {
    if (x_) object_free(x_);
    for (t_object *s : sources_) object_free(s);
    for (sink *s : sinks_) object_free(s);
    x_ = nullptr;
    sources_.clear();
    source_outlets_.clear();
    sinks_.clear();
    log_.clear();
  }

  t_object *get() const { return x_; }
  explicit operator bool() const { return x_ != nullptr; }
  long inlets() const { return (long)sources_.size(); }
  long outlets() const { return (long)sinks_.size(); }

  // Into inlet n through its cord.
  void i(t_qor_int v, long n = 0) { outlet_int(source(n), v); }
  void f(double v, long n = 0) { outlet_float(source(n), v); }
  void bang(long n = 0) { outlet_bang(source(n)); }
  void list(std::vector<t_atom> av, long n = 0) { outlet_list(source(n), ps_list, (long)av.size(), av.data()); }
  void msg(const char *sel, std::vector<t_atom> av = {}, long n = 0) {
    outlet_anything(source(n), gensym(sel), (long)av.size(), av.data());
  }

  // What arrived since the last take, as "outlet:text".
  std::vector<std::string> take() {
    std::vector<std::string> out;
    for (const Arrival &a : log_) out.push_back(std::to_string(a.outlet) + ":" + a.text);
    log_.clear();
    return out;
  }
  std::vector<Arrival> take_arrivals() {
    std::vector<Arrival> out;
    out.swap(log_);
    return out;
  }

 private:
  void *source(long n) {
    if (n < 0 || n >= (long)source_outlets_.size()) {
      ADD_FAILURE() << "no inlet " << n;
      return nullptr;
    }
    return source_outlets_[(size_t)n];
  }

  t_object *x_ = nullptr;
  std::vector<t_object *> sources_;
  std::vector<void *> source_outlets_;
  std::vector<sink *> sinks_;
  std::vector<Arrival> log_;
};

}  // namespace bench_fixture
