// Test classes for attribute access: an object with fields of every attribute
// type, attributes of the four kinds, a getter and a setter that fail, and
// logs of the notifications and "dumpout" calls it receives.
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "console_capture.h"
#include "kernel_fixture.h"
#include "core/runtime/console_ring.h"

namespace attr_access_test {

template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

inline t_symbol *S(const char *s) { return gensym(s); }

struct thing {
  t_object ob;
  t_hashtab *obex;
  t_qor_int lval;
  double dval;
  char cval;
  t_symbol *sval;
  float fval;
  t_qor_int arr[8];
  t_qor_int arrcount;
};

struct notice {
  t_object *client;
  t_symbol *msg;
  void *sender;
  void *data;
};

struct dump {
  t_object *x;
  t_symbol *name;
  std::vector<t_atom> atoms;
};

inline std::mutex &log_mutex() {
  static std::mutex m;
  return m;
}
inline std::vector<notice> &notices() {
  static std::vector<notice> v;
  return v;
}
inline std::vector<dump> &dumps() {
  static std::vector<dump> v;
  return v;
}

inline t_qor_err thing_notify(t_object *x, t_symbol *sender_name, t_symbol *msg, void *sender, void *data) {
  std::lock_guard<std::mutex> lock(log_mutex());
  notices().push_back({x, msg, sender, data});
  return QOR_ERR_NONE;
}

inline t_qor_err thing_dumpout(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  std::lock_guard<std::mutex> lock(log_mutex());
  dumps().push_back({x, s, std::vector<t_atom>(av, av + (av ? ac : 0))});
  return QOR_ERR_NONE;
}

// A getter and a setter that fail.
inline t_qor_err broken_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  return QOR_ERR_OUT_OF_MEM;
}
inline t_qor_err broken_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  return QOR_ERR_INVALID_PTR;
}

inline void add_common(t_class *c) {
  c->c_obexoffset = offsetof(thing, obex);
  class_addmethod(c, M(thing_notify), "notify", A_CANT, 0);
  class_addattr(c, attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(thing, lval)));
}

// "attraccesstest_thing": lval, dval, cval, sval, fval at offsets; arr (8
// longs with a count field); own (a value of its own, shared by every
// instance); hidden (lval, not for users); broken (failing getter and
// setter). Answers "dumpout" and "notify".
inline t_class *thing_class() {
  static t_class *c = [] {
    attr_init();
    t_class *k = class_new("attraccesstest_thing", nullptr, nullptr, sizeof(thing), nullptr, 0);
    add_common(k);
    class_addmethod(k, M(thing_dumpout), "dumpout", A_CANT, 0);
    class_addattr(k, attr_offset_new("dval", S("float64"), 0, nullptr, nullptr, offsetof(thing, dval)));
    class_addattr(k, attr_offset_new("cval", S("char"), 0, nullptr, nullptr, offsetof(thing, cval)));
    class_addattr(k, attr_offset_new("sval", S("symbol"), 0, nullptr, nullptr, offsetof(thing, sval)));
    class_addattr(k, attr_offset_new("fval", S("float32"), 0, nullptr, nullptr, offsetof(thing, fval)));
    class_addattr(k, attr_offset_array_new("arr", S("long"), 8, 0, nullptr, nullptr, offsetof(thing, arrcount),
                                           offsetof(thing, arr)));
    class_addattr(k, attribute_new("own", S("long"), 0, nullptr, nullptr));
    class_addattr(k, attr_offset_new("hidden", S("long"), QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET, nullptr,
                                     nullptr, offsetof(thing, lval)));
    class_addattr(k, attr_offset_new("broken", S("long"), 0, M(broken_get), M(broken_set), offsetof(thing, lval)));
    return k;
  }();
  return c;
}

// "attraccesstest_mute": the same object without a "dumpout" method.
inline t_class *mute_class() {
  static t_class *c = [] {
    attr_init();
    t_class *k = class_new("attraccesstest_mute", nullptr, nullptr, sizeof(thing), nullptr, 0);
    add_common(k);
    return k;
  }();
  return c;
}

// A new object that hears its own notifications.
inline t_object *make(t_class *c) {
  t_object *x = (t_object *)object_alloc(c);
  object_attach_byptr_register(x, x, S("nobox"));
  return x;
}

using console_capture::console_texts;

class AttrFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    thing_class();
    mute_class();
    clear();
  }
  static void clear() {
    std::lock_guard<std::mutex> lock(log_mutex());
    notices().clear();
    dumps().clear();
    console_texts();
  }
  // The messages x heard about itself, in order.
  static std::vector<std::string> heard(t_object *x) {
    std::lock_guard<std::mutex> lock(log_mutex());
    std::vector<std::string> v;
    for (const notice &n : notices())
      if (n.client == x) v.push_back(n.msg->s_name);
    return v;
  }
};

}  // namespace attr_access_test
