// Shared pieces of the dictionary, atom array and string tests: a probe
// object whose frees and clones are counted, capture of standard-output and
// console lines, and atom helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "atom_build.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "console_capture.h"
#include "kernel_fixture.h"
#include "core/runtime/console_ring.h"

namespace dicttest {

inline t_symbol *S(const char *s) { return gensym(s); }

using atom_build::F;
using atom_build::L;
using atom_build::O;

inline t_atom Y(const char *s) { return atom_build::S(s); }

template <class F>
inline method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// An object that counts its frees and clones in counters the test owns.
struct probe {
  t_object ob;
  int *freed;
  int *cloned;
  int id;
};

inline void probe_free(probe *p) {
  if (p->freed) ++*p->freed;
}

inline probe *probe_clone(probe *p);

// "dicttest_probe" answers "object_clone"; "dicttest_plain" does not.
inline t_class *probe_class(bool clonable) {
  static t_class *const with = [] {
    t_class *c = class_new("dicttest_probe", nullptr, M(probe_free), sizeof(probe), nullptr, 0);
    class_addmethod(c, M(probe_clone), "object_clone", A_CANT, 0);
    class_register(gensym("nobox"), c);
    return c;
  }();
  static t_class *const without = [] {
    t_class *c = class_new("dicttest_plain", nullptr, M(probe_free), sizeof(probe), nullptr, 0);
    class_register(gensym("nobox"), c);
    return c;
  }();
  return clonable ? with : without;
}

inline probe *probe_new(int *freed, int *cloned = nullptr, int id = 0, bool clonable = true) {
  auto *p = static_cast<probe *>(object_alloc(probe_class(clonable)));
  p->freed = freed;
  p->cloned = cloned;
  p->id = id;
  return p;
}

inline probe *probe_clone(probe *p) {
  if (p->cloned) ++*p->cloned;
  return probe_new(p->freed, p->cloned, p->id + 1000, true);
}

// The keys of d in key order, "a b c".
inline std::string ordered_keys(t_dictionary *d) {
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  EXPECT_EQ(dictionary_getkeys_ordered(d, &n, &keys), QOR_ERR_NONE);
  std::string out;
  for (t_qor_int i = 0; i < n; i++) {
    if (i) out += ' ';
    out += keys[i]->s_name;
  }
  dictionary_freekeys(d, n, keys);
  return out;
}

// Captures what cpost writes to standard output while it lives.
class StdoutCapture {
 public:
  StdoutCapture() : saved_(cpost_write) {
    text() = "";
    cpost_write = &StdoutCapture::write;
  }
  ~StdoutCapture() { cpost_write = saved_; }
  StdoutCapture(const StdoutCapture &) = delete;
  StdoutCapture &operator=(const StdoutCapture &) = delete;
  static std::string &text() {
    static std::string s;
    return s;
  }

 private:
  static long write(int, const void *buf, size_t count) {
    text().append(static_cast<const char *>(buf), count);
    return static_cast<long>(count);
  }
  t_cpost_write saved_;
};

// Console lines posted since the last call.
inline std::vector<std::string> take_lines() { return console_capture::console_texts(); }

class DictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_echo_ = console_ring_getecho();
    console_ring_setecho(0);
    take_lines();
    instances_ = dictionary_instancecount();
  }
  void TearDown() override {
    take_lines();
    console_ring_setecho(saved_echo_);
    // Every test frees the dictionaries it makes.
    EXPECT_EQ(dictionary_instancecount(), instances_);
  }

 private:
  t_qor_int saved_echo_ = 0;
  t_qor_int instances_ = 0;
};

}  // namespace dicttest
