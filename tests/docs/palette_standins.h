// Stand-ins for the picture box "fpic" and the tab strip "tab" the object
// palette makes: the attributes it sets, and the tab's messages logged.
#pragma once

#include <stddef.h>

#include <new>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jbox.h"

namespace palette_test {

// The box comes first so that a pointer to the whole can serve as a box pointer. The fields after
// it are filled by the attribute system through their offsets, with datacount telling how much of
// data is in use.
struct PictureBox {
  t_jbox box;
  t_symbol *pic;
  t_qor_int datacount;
  t_atom data[16];
  t_qor_int autofit;
};

struct TabBox {
  t_jbox box;
  t_qor_int tabcount;
  t_atom tabs[16];
  t_qor_int activetab;
  // A pointer, since the object's memory comes from object_alloc and no constructor would run for
  // a vector member; tab_new creates it and tab_free deletes it.
  std::vector<std::string> *heard;
};

// Finds the class by the name the constructor was called with, so one template serves both boxes.
// Returns null if allocation or the box setup fails, and callers must check before using it.
template <class T>
T *standin_alloc(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (T *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x || jbox_new(&x->box, 0, argc, argv) != QOR_ERR_NONE) return nullptr;
  x->box.b_firstin = &x->box.b_ob;
  return x;
}

inline void *picture_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = standin_alloc<PictureBox>(s, argc, argv);
  if (!x) return nullptr;
  // Defaults are set before the dictionary is processed, so that attributes given there overwrite
  // them; jbox_ready comes last, once the fields are filled.
  x->pic = gensym("");
  x->datacount = x->autofit = 0;
  attr_dictionary_process(x, (t_dictionary *)object_dictionaryarg(argc, argv));
  jbox_ready(&x->box);
  return x;
}

inline void tab_log(TabBox *x, const std::string &line) { x->heard->push_back(line); }

inline void *tab_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = standin_alloc<TabBox>(s, argc, argv);
  if (!x) return nullptr;
  x->tabcount = x->activetab = 0;
  x->heard = new std::vector<std::string>();
  attr_dictionary_process(x, (t_dictionary *)object_dictionaryarg(argc, argv));
  jbox_ready(&x->box);
  return x;
}

inline void tab_free(TabBox *x) {
  // The log is deleted while the object still exists, before the box part is torn down.
  delete x->heard;
  jbox_free(&x->box);
}

// Sets the attribute through object_attr_setlong instead of writing the field, so that whoever
// watches activetab hears of it as for a real tab change. The other messages just log.
inline void tab_int(TabBox *x, t_qor_int n) {
  tab_log(x, "int " + std::to_string(n));
  object_attr_setlong(x, gensym("activetab"), n);
}
inline void tab_set(TabBox *x, t_qor_int n) { tab_log(x, "set " + std::to_string(n)); }
inline void tab_next(TabBox *x) { tab_log(x, "next"); }
inline void tab_prev(TabBox *x) { tab_log(x, "prev"); }

inline void register_standins() {
  // Both classes are registered together, so finding the first is enough to make a second call do
  // nothing.
  if (class_findbyname(gensym("box"), gensym("fpic"))) return;
  t_class *c = class_new("fpic", QOR_METHOD(picture_new), QOR_METHOD(jbox_free), sizeof(PictureBox), nullptr,
                         A_GIMME, 0);
  // Lets the constructor receive the dictionary of attributes it reads with object_dictionaryarg.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addattr(c, attr_offset_new("pic", gensym("symbol"), 0, nullptr, nullptr, offsetof(PictureBox, pic)));
  // The limit of 16 has to match the size of the data array in PictureBox, as tabs below has to
  // match TabBox.
  class_addattr(c, attr_offset_array_new("data", gensym("atom"), 16, 0, nullptr, nullptr,
                                         offsetof(PictureBox, datacount), offsetof(PictureBox, data)));
  class_addattr(c, attr_offset_new("autofit", gensym("long"), 0, nullptr, nullptr, offsetof(PictureBox, autofit)));
  class_register(gensym("box"), c);

  t_class *t = class_new("tab", QOR_METHOD(tab_new), QOR_METHOD(tab_free), sizeof(TabBox), nullptr, A_GIMME, 0);
  t->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(t, 0);
  class_addattr(t, attr_offset_array_new("tabs", gensym("atom"), 16, 0, nullptr, nullptr, offsetof(TabBox, tabcount),
                                         offsetof(TabBox, tabs)));
  class_addattr(t, attr_offset_new("activetab", gensym("long"), 0, nullptr, nullptr, offsetof(TabBox, activetab)));
  class_addmethod(t, QOR_METHOD(tab_int), "int", A_INT, 0);
  class_addmethod(t, QOR_METHOD(tab_set), "set", A_INT, 0);
  class_addmethod(t, QOR_METHOD(tab_next), "next", 0);
  class_addmethod(t, QOR_METHOD(tab_prev), "prev", 0);
  class_register(gensym("box"), t);
}

}  // namespace palette_test
