// Test helpers for message buffers, evaluation and atom buffers: receivers
// bound to names that log every message they get, atom builders, and the
// console lines posted meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "atom_build.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/lexer.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "dispatch_fixture.h"

namespace binbuf_test {

using dispatch_test::console_lines;
using dispatch_test::Line;

using atom_build::F;
using atom_build::L;
using atom_build::O;
using atom_build::S;
using atom_build::T;

// One atom as short text: longs "%d", floats "%g", symbols by name.
inline std::string atom_text(const t_atom &a) {
  char buf[64];
  switch (a.a_type) {
    case A_INT: std::snprintf(buf, sizeof buf, "%d", (int)a.a_w.w_long); return buf;
    case A_FLOAT: std::snprintf(buf, sizeof buf, "%g", (double)a.a_w.w_float); return buf;
    case A_SYM: return a.a_w.w_sym ? a.a_w.w_sym->s_name : "<null>";
    case A_OBJ: return "<obj>";
    case A_SEMI: return ";";
    case A_COMMA: return ",";
    case A_DOLLAR: std::snprintf(buf, sizeof buf, "$%d", (int)a.a_w.w_long); return buf;
    case A_DOLLSYM: return std::string("$sym:") + (a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    default: std::snprintf(buf, sizeof buf, "<type %d>", (int)a.a_type); return buf;
  }
}

inline std::string atoms_text(t_qor_int n, const t_atom *atoms) {
  std::string s;
  for (t_qor_int i = 0; i < n; i++) {
    if (i) s += ' ';
    s += atom_text(atoms[i]);
  }
  return s;
}

// The atoms with their type codes: "3:a 10:;".
inline std::string typed_text(t_qor_int n, const t_atom *atoms) {
  std::string s;
  for (t_qor_int i = 0; i < n; i++) {
    if (i) s += ' ';
    s += std::to_string(atoms[i].a_type) + ":" + atom_text(atoms[i]);
  }
  return s;
}

// Every atom of a buffer, in order.
inline std::vector<t_atom> contents(t_binbuf *b) {
  std::vector<t_atom> out;
  t_qor_int tp = 0, vp = 0;
  t_atom a;
  while (!binbuf_getatom(b, &tp, &vp, &a)) out.push_back(a);
  return out;
}

inline std::string contents_text(t_binbuf *b) {
  auto v = contents(b);
  return atoms_text((t_qor_int)v.size(), v.data());
}

// A buffer filled from message text.
inline t_binbuf *from_text(const std::string &text) {
  // Reads as message boxes and files do, with the current lexer.
  t_binbuf *b = binbuf_new();
  t_handle h = sysmem_newhandle(text.size());
  if (!text.empty()) memcpy(*h, text.data(), text.size());
  EXPECT_EQ(binbuf_text(b, h, (t_qor_int)text.size()), 0);
  sysmem_freehandle(h);
  return b;
}

inline std::string to_text(t_binbuf *b) {
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = -1;
  EXPECT_EQ(binbuf_totext(b, h, &size), 0);
  std::string s(*h, (size_t)size);
  sysmem_freehandle(h);
  return s;
}

// A receiver that logs "selector atoms..." for each message and answers
// itself; an optional hook runs on each message.
struct recorder {
  t_object ob;
  std::vector<std::string> *log;
  std::vector<t_atom> *last;  // the atoms of the last message, when set
  std::function<void(recorder *, t_symbol *, t_qor_int, t_atom *)> *hook;
};

inline void *recorder_anything(recorder *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  std::string line = s ? s->s_name : "<null>";
  if (ac) line += " " + atoms_text(ac, av);
  x->log->push_back(line);
  if (x->last) x->last->assign(av, av + ac);
  if (x->hook && *x->hook) (*x->hook)(x, s, ac, av);
  return x;
}

inline t_class *recorder_class() {
  static t_class *c = [] {
    t_class *k = class_new("binbuf_test_recorder", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, dispatch_test::M(recorder_anything), "anything", A_GIMME, 0);
    return k;
  }();
  return c;
}

// Receivers bound to names for one test, unbound and freed after it.
class Receivers {
 public:
  ~Receivers() {
    for (auto &e : bound_) {
      e.first->s_thing = nullptr;
      object_free(e.second);
    }
  }
  recorder *bind(const char *name, std::vector<std::string> *log) {
    auto *x = static_cast<recorder *>(object_alloc(recorder_class()));
    x->log = log;
    x->last = nullptr;
    x->hook = nullptr;
    t_symbol *s = gensym(name);
    s->s_thing = &x->ob;
    bound_.push_back({s, x});
    return x;
  }
  recorder *make(std::vector<std::string> *log) {
    auto *x = static_cast<recorder *>(object_alloc(recorder_class()));
    x->log = log;
    x->last = nullptr;
    x->hook = nullptr;
    bound_.push_back({gensym("__binbuf_test_unbound__"), x});
    return x;
  }

 private:
  std::vector<std::pair<t_symbol *, recorder *>> bound_;
};

// The console lines posted since the last call, by kind.
struct Posted {
  std::vector<std::string> posts, errors, warnings;
};

inline Posted posted() {
  Posted p;
  for (auto &l : console_lines()) {
    if (l.kind == POST_KIND_ERROR) p.errors.push_back(l.text);
    else if (l.kind == POST_KIND_WARNING) p.warnings.push_back(l.text);
    else p.posts.push_back(l.text);
  }
  return p;
}

class BinbufTest : public ::testing::Test {
 protected:
  void SetUp() override { console_lines(); }
};

}  // namespace binbuf_test
