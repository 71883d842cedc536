// Box tests: the patcher library started once, box classes of the tests' own
// (plain, with a text field, with a size limit), a view that records box
// notices, and dictionary helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/inlet.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "kernel_fixture.h"
#include "patcher_test_support.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

namespace jbox_test {

// One test box class: the flags it gives jbox_initclass and jbox_new; its
// instances read "test_inlets" and "test_outlets" from the box dictionary.
struct box_kind {
  const char *name;
  t_qor_int classflags;
  t_qor_int newflags;
  bool noinlet;
};

struct testbox {
  t_jbox b;
};

inline t_qor_int &new_flags_of(t_class *c) {
  static std::vector<std::pair<t_class *, t_qor_int>> table;
  for (auto &e : table)
    if (e.first == c) return e.second;
  table.push_back({c, 0});
  return table.back().second;
}

inline testbox *testbox_new(t_symbol *s, long argc, t_atom *argv) {
  t_class *c = class_findbyname(gensym("box"), s);
  testbox *x = (testbox *)object_alloc(c);
  if (!x) return nullptr;
  jbox_new(&x->b, new_flags_of(c), argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  t_qor_int ins = 0, outs = 0;
  if (d) {
    // An entry written by a box of this class gives its outlets back.
    dictionary_getlong(d, gensym("numoutlets"), &outs);
    dictionary_getlong(d, gensym("test_inlets"), &ins);
    dictionary_getlong(d, gensym("test_outlets"), &outs);
  }
  for (t_qor_int i = 0; i < outs; i++) outlet_new(x, nullptr);
  for (t_qor_int i = 0; i < ins; i++) inlet_new(x, nullptr);
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->b);
  return x;
}

inline void testbox_free(testbox *x) { jbox_free(&x->b); }

inline t_class *box_class(const box_kind &k) {
  if (t_class *c = class_findbyname(gensym("box"), gensym(k.name))) return c;
  t_class *c = class_new(k.name, M(testbox_new), M(testbox_free), sizeof(testbox), nullptr, A_GIMME, 0);
  jbox_initclass(c, k.classflags);
  if (k.noinlet) c->c_noinlet = 1;
  new_flags_of(c) = k.newflags;
  class_register(gensym("box"), c);
  return c;
}

const box_kind k_plain = {"jbtest_plain", QOR_BOX_COLORATTR, QOR_BOX_FIRSTINLET, false};
const box_kind k_text = {"jbtest_text", QOR_BOX_TEXTFIELD | QOR_BOX_COLORATTR | QOR_BOX_FIXWIDTH,
                         QOR_BOX_TEXTFIELD | QOR_BOX_TEXTATOMS | QOR_BOX_FIRSTINLET, false};
const box_kind k_noinlet = {"jbtest_noinlet", 0, 0, true};
const box_kind k_small = {"jbtest_small", 0, QOR_BOX_FIRSTINLET, false};  // minimum size lowered by its test

inline t_jbox *make_box(t_jpatcher *p, const box_kind &k, t_dictionary *d = nullptr) {
  box_class(k);
  t_atom a[2];
  atom_setobj(&a[0], p);
  atom_setobj(&a[1], d);
  return (t_jbox *)object_new_typed(gensym("box"), gensym(k.name), d ? 2 : 1, a);
}

// A box from attribute text, e.g. "@patching_rect 10 20 60 22 @test_outlets 1".
inline t_jbox *make_box(t_jpatcher *p, const box_kind &k, const char *attrs) {
  t_dictionary *d = dictionary_fromtext(attrs);
  t_jbox *b = make_box(p, k, d);
  object_free(d);
  return b;
}

// ---- Recording view ---------------------------------------------------------------

// A view that records the message word of each box notice.
inline notice_view *make_view(t_jpatcher *p, std::vector<std::string> *seen) {
  return make_notice_view(p, "boxnotify", seen);
}

// ---- Dictionaries ---------------------------------------------------------------------

inline std::vector<std::string> keys_of(t_dictionary *d) {
  std::vector<std::string> out;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys_ordered(d, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) out.push_back(keys[i]->s_name);
  if (keys) dictionary_freekeys(d, n, keys);
  return out;
}

inline std::string atoms_text(t_qor_int ac, const t_atom *av) {
  std::string t;
  char buf[64];
  for (t_qor_int i = 0; i < ac; i++) {
    if (i) t += " ";
    switch (av[i].a_type) {
      case A_INT: t += std::to_string(av[i].a_w.w_long); break;
      case A_FLOAT: snprintf(buf, sizeof buf, "%g", av[i].a_w.w_float); t += buf; break;
      case A_SYM: t += av[i].a_w.w_sym->s_name; break;
      default: t += "<obj>"; break;
    }
  }
  return t;
}

// The value of a key as text (dictionaries nested as "{k=v ...}").
inline std::string value_text(t_dictionary *d, t_symbol *key);

inline std::string dict_text(t_dictionary *d) {
  std::string t = "{";
  for (const std::string &k : keys_of(d)) t += k + "=" + value_text(d, gensym(k.c_str())) + ";";
  return t + "}";
}

inline std::string value_text(t_dictionary *d, t_symbol *key) {
  if (dictionary_entryisdictionary(d, key)) {
    t_object *sub = nullptr;
    dictionary_getdictionary(d, key, &sub);
    return dict_text((t_dictionary *)sub);
  }
  if (dictionary_entryisstring(d, key)) {
    const char *s = nullptr;
    dictionary_getstring(d, key, &s);
    return std::string("\"") + (s ? s : "") + "\"";
  }
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  dictionary_getatoms(d, key, &ac, &av);
  return atoms_text(ac, av);
}

// The box entry of a box in a new dictionary.
inline t_dictionary *entry_of(t_jbox *b) {
  t_dictionary *d = dictionary_new();
  jbox_appendtodictionary(b, d);
  return d;
}

inline std::vector<double> rect_of(t_rect r) { return {r.x, r.y, r.width, r.height}; }

// ---- The fixture -----------------------------------------------------------------------

class BoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { jpatcher_api_init(); }
  void TearDown() override {
    for (t_jpatcher *p : patchers_) object_free(p);
    patchers_.clear();
    for (t_object *o : objects_) object_free(o);
    objects_.clear();
    for (int i = 0; i < 3; i++) qor_tick();
  }

  t_jpatcher *patcher() {
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    if (p) patchers_.push_back(p);
    return p;
  }

  // An object freed at the end of the test, after the patchers.
  template <class T>
  T *keep(T *o) {
    objects_.push_back((t_object *)o);
    return o;
  }

  std::vector<t_jpatcher *> patchers_;
  std::vector<t_object *> objects_;
};

}  // namespace jbox_test
