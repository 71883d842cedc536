// Built-in objects under test: made through their constructors, every outlet
// connected to a recorder that logs what leaves it ("<outlet> <message>"),
// and a source outlet for each inlet so messages arrive as through cords.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/console_capture.h"
#include "kernel_fixture.h"
#include "core/runtime/console_ring.h"

namespace lists_test {

inline std::vector<std::string> &log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

inline std::string atom_text(const t_atom &a) {
  char b[64];
  switch (a.a_type) {
    case A_INT:
      return std::to_string(a.a_w.w_long);
    case A_FLOAT:
      snprintf(b, sizeof b, "%g", (double)a.a_w.w_float);
      return std::string(b) + (std::string(b).find_first_of(".e") == std::string::npos ? ".0" : "");
    case A_SYM:
      return a.a_w.w_sym->s_name;
    case A_OBJ:
      return "<obj>";
    default:
      return "?";
  }
}

inline std::string atoms_text(t_qor_int ac, const t_atom *av) {
  std::string s;
  for (t_qor_int i = 0; i < ac; i++) s += " " + atom_text(av[i]);
  return s;
}

// Floats are written with a point ("3.0") so that they differ from ints.
inline std::string float_text(double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return atom_text(a);
}

struct recorder {
  t_object ob;
  t_qor_int index;
  const char *tag;  // written before the outlet number when not empty
};

inline void note(recorder *x, const std::string &what) {
  log_lines().push_back(std::string(x->tag) + std::to_string(x->index) + " " + what);
}
inline void rec_bang(recorder *x) { note(x, "bang"); }
inline void rec_int(recorder *x, t_qor_int n) { note(x, "int " + std::to_string(n)); }
inline void rec_float(recorder *x, double f) { note(x, "float " + float_text(f)); }
inline void rec_list(recorder *x, t_symbol *, t_qor_int ac, t_atom *av) { note(x, "list" + atoms_text(ac, av)); }
inline void rec_anything(recorder *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  note(x, std::string(s->s_name[0] ? s->s_name : "''") + atoms_text(ac, av));
}

template <typename F>
inline method M(F f) {
  return QOR_METHOD(f);
}

inline t_class *recorder_class() {
  static t_class *c = [] {
    t_class *k = class_new("lists_recorder", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, M(rec_bang), "bang", 0);
    class_addmethod(k, M(rec_int), "int", A_INT, 0);
    class_addmethod(k, M(rec_float), "float", A_FLOAT, 0);
    class_addmethod(k, M(rec_list), "list", A_GIMME, 0);
    class_addmethod(k, M(rec_anything), "anything", A_GIMME, 0);
    return k;
  }();
  return c;
}

// A source of messages: an object with one outlet per inlet of the tested
// object, each connected to that inlet.
struct source {
  t_object ob;
};

inline t_class *source_class() {
  static t_class *c = class_new("lists_source", nullptr, nullptr, sizeof(source), nullptr, 0);
  return c;
}

inline std::vector<std::string> take_log() {
  std::vector<std::string> l;
  l.swap(log_lines());
  return l;
}

using console_capture::console_texts;

// An object under test with its recorders and sources.
class Wired {
 public:
  explicit Wired(void *obj, const char *tag = "") : obj_((t_object *)obj) {
    if (!obj_) return;
    for (t_qor_int i = 0; i < outlet_count(obj_); i++) {
      recorder *r = (recorder *)object_alloc(recorder_class());
      r->index = i;
      r->tag = tag;
      outlet_add(outlet_nth(obj_, i), r);
      recorders_.push_back(r);
    }
    src_ = (source *)object_alloc(source_class());
    const t_qor_int inlets = inlet_count(obj_);
    for (t_qor_int i = 0; i < inlets; i++) {
      void *o = outlet_append(src_, nullptr, nullptr);
      outlet_add(o, inlet_nth(obj_, i));
      sources_.push_back(o);
    }
    log_lines().clear();
  }
  ~Wired() {
    if (src_) {
      while (src_->ob.o_outlet) object_free(src_->ob.o_outlet);
      object_free(src_);
    }
    if (obj_) object_free(obj_);
    for (recorder *r : recorders_) object_free(r);
  }
  Wired(const Wired &) = delete;
  Wired &operator=(const Wired &) = delete;

  t_object *obj() const { return obj_; }
  void *in(t_qor_int i) const { return sources_.at(i); }
  t_qor_int inlets() const { return (t_qor_int)sources_.size(); }

  void bang(t_qor_int i = 0) { outlet_bang(in(i)); }
  void num(t_qor_int n, t_qor_int i = 0) { outlet_int(in(i), n); }
  void flt(double f, t_qor_int i = 0) { outlet_float(in(i), f); }
  void list(std::vector<t_atom> av, t_qor_int i = 0) {
    outlet_list(in(i), gensym("list"), (t_qor_int)av.size(), av.data());
  }
  void msg(const char *sel, std::vector<t_atom> av = {}, t_qor_int i = 0) {
    outlet_anything(in(i), gensym(sel), (t_qor_int)av.size(), av.data());
  }
  // The text "assist" writes for inlet (1) or outlet (2) n.
  std::string assist(t_qor_int m, t_qor_int n) {
    char buf[512] = "";
    object_method(obj_, gensym("assist"), nullptr, (void *)(intptr_t)m, (void *)(intptr_t)n, buf);
    return buf;
  }

 private:
  t_object *obj_ = nullptr;
  source *src_ = nullptr;
  std::vector<recorder *> recorders_;
  std::vector<void *> sources_;
};

using atom_build::F;
using atom_build::L;
using atom_build::S;

using Log = std::vector<std::string>;

// Fresh log and console before each test.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_lines().clear();
    console_texts();
  }
};

}  // namespace lists_test
