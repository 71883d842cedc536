// Test objects for inlets, outlets, proxies and the stack guard: probes that
// log every method call, classes built from a list of selectors, stand-in
// patchers, and console lines posted during a test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "dispatch_fixture.h"

namespace wiring_test {

using dispatch_test::console_lines;
using dispatch_test::Line;
using dispatch_test::M;

// A probe: its methods append "<name> <selector> <args>" to the test's log.
struct probe {
  t_object ob;
  const char *name;
  void *out;             // an outlet the probe may send through
  t_qor_int received;  // int messages handled
};

inline std::vector<std::string> &log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

inline std::string fmt_double(double f) {
  char b[64];
  snprintf(b, sizeof(b), "%g", f);
  return b;
}

inline std::string atoms_text(t_qor_int ac, t_atom *av) {
  std::string s;
  for (t_qor_int i = 0; i < ac; i++) {
    s += " ";
    switch (av[i].a_type) {
      case A_INT:
        s += std::to_string(av[i].a_w.w_long);
        break;
      case A_FLOAT:
        s += fmt_double(av[i].a_w.w_float);
        break;
      case A_SYM:
        s += av[i].a_w.w_sym->s_name;
        break;
      default:
        s += "?";
        break;
    }
  }
  return s;
}

inline void note(probe *x, const std::string &what) {
  log_lines().push_back(std::string(x->name) + " " + what);
}

inline void probe_bang(probe *x) { note(x, "bang"); }
inline void probe_int(probe *x, t_qor_int n) {
  x->received++;
  note(x, "int " + std::to_string(n));
}
inline void probe_float(probe *x, double f) { note(x, "float " + fmt_double(f)); }
inline void probe_list(probe *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  note(x, "list" + atoms_text(ac, av));
}
inline void probe_anything(probe *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  note(x, std::string(s->s_name) + atoms_text(ac, av));
}
inline void probe_in1(probe *x, t_qor_int n) { note(x, "in1 " + std::to_string(n)); }
inline void probe_in2(probe *x, t_qor_int n) { note(x, "in2 " + std::to_string(n)); }
inline void probe_ft1(probe *x, double f) { note(x, "ft1 " + fmt_double(f)); }
inline void probe_ft2(probe *x, double f) { note(x, "ft2 " + fmt_double(f)); }
inline void probe_set(probe *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  note(x, "set" + atoms_text(ac, av));
}
inline void probe_fixfix(probe *x, t_qor_int a, t_qor_int b) {
  note(x, "fixfix " + std::to_string(a) + " " + std::to_string(b));
}

// Methods a probe class may have, by selector.
enum probe_methods : unsigned {
  P_BANG = 1,
  P_INT = 2,
  P_FLOAT = 4,
  P_LIST = 8,
  P_ANYTHING = 16,
  P_INLETS = 32,
  P_SET = 64,
  P_FIXFIX = 128
};

// A class of probes with the given methods (made once per name).
inline t_class *probe_class(const char *name, unsigned methods) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(probe), nullptr, 0);
  if (methods & P_BANG) class_addmethod(c, M(probe_bang), "bang", 0);
  if (methods & P_INT) class_addmethod(c, M(probe_int), "int", A_INT, 0);
  if (methods & P_FLOAT) class_addmethod(c, M(probe_float), "float", A_FLOAT, 0);
  if (methods & P_LIST) class_addmethod(c, M(probe_list), "list", A_GIMME, 0);
  if (methods & P_ANYTHING) class_addmethod(c, M(probe_anything), "anything", A_GIMME, 0);
  if (methods & P_SET) class_addmethod(c, M(probe_set), "set", A_GIMME, 0);
  if (methods & P_FIXFIX) class_addmethod(c, M(probe_fixfix), "fixfix", A_INT, A_INT, 0);
  if (methods & P_INLETS) {
    class_addmethod(c, M(probe_in1), "in1", A_INT, 0);
    class_addmethod(c, M(probe_in2), "in2", A_INT, 0);
    class_addmethod(c, M(probe_ft1), "ft1", A_FLOAT, 0);
    class_addmethod(c, M(probe_ft2), "ft2", A_FLOAT, 0);
  }
  return c;
}

inline t_class *full_class() {
  static t_class *c =
      probe_class("wire_full", P_BANG | P_INT | P_FLOAT | P_LIST | P_ANYTHING | P_INLETS | P_SET);
  return c;
}

inline probe *make_probe(t_class *c, const char *name) {
  probe *x = (probe *)object_alloc(c);
  x->name = name;
  return x;
}

// Frees the probe's outlets and inlets, then the probe.
inline void destroy(void *xv) {
  t_object *x = (t_object *)xv;
  while (x->o_outlet) object_free(x->o_outlet);
  while (x->o_inlet) object_free(x->o_inlet);
  object_free(x);
}

// Stand-in patchers: objects of a class named "jpatcher".
struct patcher {
  t_object ob;
};

inline t_class *patcher_class() {
  static t_class *c = class_new("jpatcher", nullptr, nullptr, sizeof(patcher), nullptr, 0);
  return c;
}

inline t_object *make_patcher(t_object *parent = nullptr) {
  t_object *p = (t_object *)object_alloc(patcher_class());
  if (parent) object_obex_store(p, gensym("#P"), parent);
  return p;
}

inline void put_in(void *x, t_object *patcher) { object_obex_store(x, gensym("#P"), patcher); }

inline std::vector<std::string> texts(const std::vector<Line> &lines) {
  std::vector<std::string> t;
  for (const Line &l : lines) t.push_back(l.text);
  return t;
}

class WiringTest : public dispatch_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    log_lines().clear();
  }
  // Every connection goes before any object: no link is left to a freed one.
  void TearDown() override {
    for (void *x : made_)
      while (((t_object *)x)->o_outlet) object_free(((t_object *)x)->o_outlet);
    for (void *x : made_) destroy(x);
    made_.clear();
  }
  // A probe freed at the end of the test.
  probe *make(const char *name, t_class *c = nullptr) {
    probe *x = make_probe(c ? c : full_class(), name);
    made_.push_back(x);
    return x;
  }
  std::vector<std::string> take_log() {
    std::vector<std::string> l;
    l.swap(log_lines());
    return l;
  }

 private:
  std::vector<void *> made_;
};

}  // namespace wiring_test
