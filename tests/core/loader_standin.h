// A small stand-in patcher class for loader tests and benchmarks. The
// stand-in "jpatcher" (nobox) makes each box of the "boxes" entries from its
// "text" through the built-in object table with itself bound to "#P" (the box
// text's "#0".."#9" become its arguments), and records what happens to it.
// It takes the place of any other "jpatcher" class while installed.
#pragma once

#include <stddef.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/loadbang.h"
#include "patcher/jpatcher.h"

namespace loader_test {


// The patcher record comes first (zeroed: no boxes, views or cords), so that
// code reading it finds an empty patcher.
struct stand_patcher {
  t_jpatcher jp;
  std::vector<t_object *> *objects;
  std::vector<t_atom> *args;
  t_symbol *file;
  t_object *nextloadbang;
};

// What the stand-in patchers did, in order ("new <file>", "loadbang <file>",
// "filename <name> <kind>", "setclass <file>"), and the arguments of each.
struct record {
  std::vector<std::string> events;
  std::vector<std::vector<t_atom>> args;   // per patcher made, in order
  std::map<std::string, int> parses;       // per file name: new dictionaries seen
  std::vector<stand_patcher *> made;
};
inline record g_record;

inline std::string file_of(t_symbol *s) { return s && s->s_name[0] ? s->s_name : "(buffer)"; }

inline void make_boxes(stand_patcher *x, t_dictionary *d) {
  t_object *boxes = nullptr;
  if (dictionary_getatomarray(d, gensym("boxes"), &boxes) != QOR_ERR_NONE || !boxes) return;
  t_qor_int n = 0;
  t_atom *entries = nullptr;
  atomarray_getatoms((t_atomarray *)boxes, &n, &entries);
  t_symbol *poundp = gensym("#P");
  for (t_qor_int i = 0; i < n; i++) {
    t_object *entry = (t_object *)atom_getobj(entries + i);
    t_object *box = nullptr;
    const char *text = nullptr;
    if (!entry || dictionary_getdictionary((t_dictionary *)entry, gensym("box"), &box) || !box ||
        dictionary_getstring((t_dictionary *)box, gensym("text"), &text) || !text)
      continue;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text) != QOR_ERR_NONE || ac < 1) continue;
    for (t_qor_int k = 0; k < ac; k++) {
      t_symbol *s = av[k].a_type == A_SYM ? av[k].a_w.w_sym : nullptr;
      if (s && s->s_name[0] == '#' && s->s_name[1] >= '0' && s->s_name[1] <= '9' && !s->s_name[2]) {
        size_t slot = (size_t)(s->s_name[1] - '0');
        if (slot < x->args->size()) av[k] = (*x->args)[slot];
      }
    }
    t_object *saved = poundp->s_thing;
    poundp->s_thing = &x->jp.p_ob;
    t_object *made = av[0].a_type == A_SYM
                         ? (t_object *)typedmess(&g_qor_qnewobj, av[0].a_w.w_sym, ac - 1, av + 1)
                         : nullptr;
    poundp->s_thing = saved;
    if (made) x->objects->push_back(made);
    sysmem_freeptr(av);
  }
}

inline void *stand_new(t_symbol *, long argc, t_atom *argv) {
  t_class *c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
  stand_patcher *x = (stand_patcher *)object_alloc(c);
  if (!x) return nullptr;
  x->objects = new std::vector<t_object *>;
  x->args = new std::vector<t_atom>;
  x->file = gensym("");
  x->nextloadbang = nullptr;
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d && argc > 0 && argv) x->args->assign(argv, argv + argc);
  if (d) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, gensym("arguments"), &ac, &av) == QOR_ERR_NONE)
      x->args->assign(av, av + ac);
    t_symbol *f = nullptr;
    if (dictionary_getsym(d, gensym("filename"), &f) == QOR_ERR_NONE && f) x->file = f;
    if (!dictionary_hasentry(d, gensym("__seen"))) {
      g_record.parses[file_of(x->file)]++;
      dictionary_appendlong(d, gensym("__seen"), 1);
    }
  }
  g_record.events.push_back("new " + file_of(x->file));
  g_record.args.push_back(*x->args);
  g_record.made.push_back(x);
  if (d) make_boxes(x, d);
  loadbang_queueobject(&x->jp.p_ob);
  return x;
}

inline void stand_free(stand_patcher *x) {
  loadbang_deleteobject(&x->jp.p_ob);
  for (auto it = x->objects->rbegin(); it != x->objects->rend(); ++it) object_free(*it);
  delete x->objects;
  delete x->args;
  for (auto &p : g_record.made)
    if (p == x) p = nullptr;
}

inline void *stand_loadbang(stand_patcher *x) {
  g_record.events.push_back("loadbang " + file_of(x->file));
  return nullptr;
}
inline void *stand_nothing(stand_patcher *) { return nullptr; }
inline void *stand_setclass(stand_patcher *x) {
  g_record.events.push_back("setclass " + file_of(x->file));
  return nullptr;
}
inline void *stand_filename(stand_patcher *x, t_symbol *name, intptr_t, intptr_t kind) {
  g_record.events.push_back("filename " + file_of(name) + " " + std::to_string((long)kind));
  return nullptr;
}
inline void *stand_vis(stand_patcher *x) {
  g_record.events.push_back("vis " + file_of(x->file));
  return nullptr;
}
inline void *stand_front(stand_patcher *x) {
  g_record.events.push_back("front " + file_of(x->file));
  return nullptr;
}
inline void *stand_setnext(stand_patcher *x, t_object *next) {
  x->nextloadbang = next;
  return nullptr;
}
inline void *stand_getnext(stand_patcher *x, t_object **next) {
  if (next) *next = x->nextloadbang;
  return nullptr;
}

template <typename F>
method M(F *fn) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(fn));
}

// Puts a test class in place of whatever class of its name nobox holds, and
// the old one back afterwards. The class is made once, by make().
class SwappedClass {
 public:
  SwappedClass(const char *name, t_class *(*make)()) : name_(gensym(name)), make_(make) {}
  void install() {
    t_hashtab *nobox = class_namespace_fromsym(gensym("nobox"));
    t_object *current = nullptr;
    hashtab_lookup(nobox, name_, &current);
    if (current && current == (t_object *)mine_) return;
    if (current) {
      foreign_ = current;
      hashtab_chuckkey(nobox, name_);
    }
    if (!mine_) {
      mine_ = make_();
      class_register(gensym("nobox"), mine_);
    } else {
      hashtab_store(nobox, name_, (t_object *)mine_);
    }
  }
  void uninstall() {
    t_hashtab *nobox = class_namespace_fromsym(gensym("nobox"));
    if (!foreign_) return;
    hashtab_chuckkey(nobox, name_);
    hashtab_store(nobox, name_, foreign_);
    foreign_ = nullptr;
  }

 private:
  t_symbol *name_;
  t_class *(*make_)();
  t_class *mine_ = nullptr;  // kept for the next install
  t_object *foreign_ = nullptr;
};

inline t_class *make_stand_patcher_class() {
  t_class *c = class_new("jpatcher", M(stand_new), M(stand_free), sizeof(stand_patcher), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(stand_patcher, jp.p_obex));
  class_addmethod(c, M(stand_loadbang), "loadbang", 0);
  class_addmethod(c, M(stand_nothing), "clean", 0);
  class_addmethod(c, M(stand_setclass), "setclass", 0);
  class_addmethod(c, M(stand_filename), "filename", A_CANT, 0);
  class_addmethod(c, M(stand_setnext), "setnextloadbang", A_CANT, 0);
  class_addmethod(c, M(stand_getnext), "getnextloadbang", A_CANT, 0);
  class_addmethod(c, M(stand_vis), "vis", 0);
  class_addmethod(c, M(stand_front), "front", 0);
  class_addattr(c, attr_offset_new("ishelpfile", gensym("char"), 0, nullptr, nullptr,
                                   offsetof(stand_patcher, jp.p_ishelpfile)));
  return c;
}

// The stand-in patcher class, one for the whole test program.
inline SwappedClass &stand_patcher_class() {
  static SwappedClass c("jpatcher", make_stand_patcher_class);
  return c;
}

}  // namespace loader_test
