// Shared pieces of the attribute tests: a probe class whose fields back
// offset attributes, console capture, and atom helpers.
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "atom_build.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "console_capture.h"
#include "kernel_fixture.h"
#include "core/runtime/console_ring.h"

namespace attrtest {

// An instance whose fields the offset attributes read and write. The guard
// words around the arrays show writes past their ends.
struct probe {
  t_object ob;
  t_qor_int lval;
  char cval;
  double dval;
  float fval;
  t_symbol *sval;
  t_object *oval;
  t_atom aval;
  t_qor_int guard_before;
  double darr[4];
  t_qor_int guard_after;
  t_qor_int count;
  t_qor_int larr[4];
  t_qor_int clears;  // calls of the "clear" setter
  t_qor_int last_clear_count;
};

inline t_symbol *S(const char *s) { return gensym(s); }

using atom_build::F;
using atom_build::L;

inline t_atom Y(const char *s) { return atom_build::S(s); }

// Atoms as text, "l:3 f:0.5 s:abc o:ptr".
inline std::string describe(t_qor_int ac, const t_atom *av) {
  std::string out;
  for (t_qor_int i = 0; i < ac; i++) {
    if (i) out += ' ';
    switch (av[i].a_type) {
      case A_INT: out += "l:" + std::to_string(av[i].a_w.w_long); break;
      case A_FLOAT: {
        char b[64];
        snprintf(b, sizeof(b), "f:%g", (double)av[i].a_w.w_float);
        out += b;
        break;
      }
      case A_SYM: out += std::string("s:") + av[i].a_w.w_sym->s_name; break;
      case A_OBJ: out += "o"; break;
      case A_DOLLAR: out += "$" + std::to_string(av[i].a_w.w_long); break;
      default: out += "?" + std::to_string(av[i].a_type); break;
    }
  }
  return out;
}

// Reads an object's attribute through the attribute ("get" path), allocated.
inline std::string read(t_object *attr, t_object *x) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  attr_get(attr, x, &ac, &av);
  std::string s = describe(ac, av);
  sysmem_freeptr(av);
  return s;
}

inline t_qor_err clear_setter(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  probe *p = (probe *)x;
  p->clears++;
  p->last_clear_count = ac;
  return QOR_ERR_NONE;
}

inline method M(void *f) { return QOR_METHOD(f); }

// The probe class "attrtest_probe" with class attributes over its fields.
inline t_class *probe_class() {
  static t_class *const c = [] {
    EXPECT_EQ(attr_init(), QOR_ERR_NONE);
    t_class *k = class_new("attrtest_probe", nullptr, nullptr, sizeof(probe), nullptr, 0);
    class_addattr(k, attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval)));
    class_addattr(k, attr_offset_new("cval", S("char"), 0, nullptr, nullptr, offsetof(probe, cval)));
    class_addattr(k, attr_offset_new("dval", S("float64"), 0, nullptr, nullptr, offsetof(probe, dval)));
    class_addattr(k, attr_offset_new("fval", S("float32"), 0, nullptr, nullptr, offsetof(probe, fval)));
    class_addattr(k, attr_offset_new("sval", S("symbol"), 0, nullptr, nullptr, offsetof(probe, sval)));
    class_addattr(k, attr_offset_array_new("size", S("long"), 2, 0, nullptr, nullptr, 0, offsetof(probe, larr)));
    class_addattr(k, attr_offset_array_new("color", S("float64"), 4, 0, nullptr, nullptr, offsetof(probe, count),
                                           offsetof(probe, darr)));
    class_addattr(k, attr_offset_new("locked", S("long"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                     offsetof(probe, lval)));
    class_addattr(k, attribute_new("clear", S("long"), 0, nullptr, M((void *)clear_setter)));
    class_addattr(k, attribute_new("own", S("long"), 0, nullptr, nullptr));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

inline probe *new_probe() { return (probe *)object_alloc(probe_class()); }

// Console lines posted since the last call, as "kind:text".
inline std::vector<std::string> take_lines() { return console_capture::console_kind_texts(); }

class AttrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(attr_init(), QOR_ERR_NONE);
    probe_class();
    saved_echo_ = console_ring_getecho();
    console_ring_setecho(0);
    take_lines();
  }
  void TearDown() override {
    take_lines();
    console_ring_setecho(saved_echo_);
  }

 private:
  t_qor_int saved_echo_ = 0;
};

}  // namespace attrtest
