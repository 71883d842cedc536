// Preset box tests: patchers read from JSON holding a preset box, pack
// objects and small interface boxes that report a value to a store, a stand-in
// pattrstorage box that logs what it is sent, and recorders on outlets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../patcher/objectbox_fixture.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "internals/preset.h"
#include "patcher/patcher_write.h"

namespace preset_test {

using namespace objectbox_test;

inline std::vector<std::string> &log() {
  static std::vector<std::string> l;
  return l;
}

// ---- A knob: an interface box whose "preset" reports its value ----------------
struct knob {
  // The box stays the first member, so that the t_jbox * found by id can be cast to knob *, as k()
  // does.
  t_jbox b;
  t_qor_int value;
};

// When set, called by a knob's "int": lets a test act inside a recall.
inline std::function<void(knob *, t_qor_int)> &knob_hook() {
  // The hook is static and outlives a test. A test whose hook captures locals by reference must
  // set it back to nullptr before it returns.
  static std::function<void(knob *, t_qor_int)> h;
  return h;
}
inline void knob_int(knob *x, t_qor_int n) {
  // The value is set before the hook runs, so the hook and any store it starts see the new number.
  x->value = n;
  if (knob_hook()) knob_hook()(x, n);
}
// Called on the knob while a store runs: preset_int adds an entry with this object, its class,
// "int" and the value, which a recall sends back to knob_int.
inline void knob_preset(knob *x) { preset_int(&x->b.b_ob, x->value); }
inline void knob_free(knob *x) { jbox_free(&x->b); }
inline void *knob_new(t_symbol *, long argc, t_atom *argv) {
  static t_class *c = nullptr;
  // The class is looked up once and kept, so register_test_classes() must have run before the
  // first knob is made.
  if (!c) c = class_findbyname(gensym("box"), gensym("presettest_knob"));
  knob *x = (knob *)object_alloc(c);
  if (!x) return nullptr;
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  x->value = 0;
  jbox_ready(&x->b);
  return x;
}

// ---- A pattrstorage stand-in: logs its messages, answers its used slots ---------
struct pattr {
  t_jbox b;
  std::vector<t_qor_int> *used;
};

inline std::vector<t_qor_int> &pattr_used() {
  static std::vector<t_qor_int> u;
  return u;
}

// With arguments the line is "pattr store 3"; without, the selector alone with no trailing space,
// as in "pattr delete".
inline void pattr_log(t_symbol *s, long argc, t_atom *argv) {
  log().push_back(std::string("pattr ") + s->s_name + (argc ? " " + atoms_text(argc, argv) : ""));
}
inline void pattr_gimme(pattr *, t_symbol *s, long argc, t_atom *argv) { pattr_log(s, argc, argv); }
inline void pattr_int(pattr *, t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  pattr_log(gensym("int"), 1, &a);
}
// The count is the true number of slots, while the block has room for one atom more, so an empty
// list still asks for a nonzero size. The block passes to the caller.
inline t_qor_err pattr_usedslotlist(pattr *, t_qor_int *count, t_atom **atoms) {
  const std::vector<t_qor_int> &u = pattr_used();
  *count = (t_qor_int)u.size();
  *atoms = (t_atom *)sysmem_newptr((t_qor_size)(sizeof(t_atom) * (u.size() + 1)));
  for (size_t i = 0; i < u.size(); i++) atom_setlong(*atoms + i, u[i]);
  return QOR_ERR_NONE;
}
inline t_symbol *pattr_slotname_get(pattr *, t_qor_int n) { return n == 2 ? gensym("verse") : nullptr; }
inline void pattr_free(pattr *x) { jbox_free(&x->b); }
inline void *pattr_new(t_symbol *, long argc, t_atom *argv) {
  pattr *x = (pattr *)object_alloc(class_findbyname(gensym("box"), gensym("presettest_pattr")));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}

inline void register_test_classes() {
  // Classes last as long as the process, so they are registered for the first test and later calls
  // return at once.
  static bool done = false;
  if (done) return;
  done = true;
  t_class *k = class_new("presettest_knob", M(knob_new), M(knob_free), sizeof(knob), nullptr, A_GIMME, 0);
  k->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(k, 0);
  class_addmethod(k, M(knob_int), "int", A_INT, 0);
  class_addmethod(k, M(knob_preset), "preset", 0);
  class_register(gensym("box"), k);
  t_class *p = class_new("presettest_pattr", M(pattr_new), M(pattr_free), sizeof(pattr), nullptr, A_GIMME, 0);
  p->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(p, 0);
  class_addmethod(p, M(pattr_int), "int", A_INT, 0);
  // One method serves all four selectors because A_GIMME hands it the selector, which goes into
  // the log.
  for (const char *s : {"store", "delete", "read", "write"}) class_addmethod(p, M(pattr_gimme), s, A_GIMME, 0);
  class_addmethod(p, M(pattr_usedslotlist), "usedslotlist", A_CANT, 0);
  class_addmethod(p, M(pattr_slotname_get), "slotname_get", A_CANT, 0);
  class_register(gensym("box"), p);
}

// ---- A recorder for outlets: logs "tag: message" -------------------------------
struct recorder {
  t_object ob;
  char tag[32];
};

// The selector is dropped and only the atoms are logged: a list 1 2 at tag p1 gives "p1: 1 2".
inline void recorder_list(recorder *x, t_symbol *s, long argc, t_atom *argv) {
  log().push_back(std::string(x->tag) + ": " + atoms_text(argc, argv));
}
inline void recorder_int(recorder *x, t_qor_int n) { log().push_back(std::string(x->tag) + ": " + std::to_string(n)); }

inline recorder *make_recorder(const char *tag) {
  static t_class *c = [] {
    t_class *k = class_new("presettest_recorder", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, M(recorder_list), "list", A_GIMME, 0);
    class_addmethod(k, M(recorder_int), "int", A_INT, 0);
    return k;
  }();
  recorder *r = (recorder *)object_alloc(c);
  snprintf(r->tag, sizeof r->tag, "%s", tag);
  return r;
}

// Text in extra goes straight after the rectangle, so it must begin with a comma, as in
// ,"embed":0.
inline std::string preset_box(const char *id = "pre", int w = 100, int h = 40, const std::string &extra = "") {
  return std::string("{\"box\":{\"qorclass\":\"preset\",\"id\":\"") + id +
         "\",\"patching_rect\":[200,10," + std::to_string(w) + "," + std::to_string(h) + "]" + extra + "}}";
}

inline std::string knob_box(const char *id, int x = 10, const std::string &extra = "") {
  return std::string("{\"box\":{\"qorclass\":\"presettest_knob\",\"id\":\"") + id + "\",\"patching_rect\":[" +
         std::to_string(x) + ",80,20,20]" + extra + "}}";
}

class PresetTest : public ObjectBoxTest {
 protected:
  void SetUp() override {
    ObjectBoxTest::SetUp();
    register_test_classes();
    log().clear();
  }
  void TearDown() override {
    // The recorders are freed after the base teardown, since outlets in the patcher may point at
    // them until then.
    ObjectBoxTest::TearDown();
    for (t_object *r : recorders_) object_free(r);
    recorders_.clear();
  }

  t_jpreset *pre(const char *id = "pre") { return (t_jpreset *)box(id); }
  t_object *held(const char *id) { return box(id) ? jbox_getobject(box(id)) : nullptr; }
  knob *k(const char *id) { return (knob *)box(id); }

  static void send(t_object *to, const char *sel, std::vector<t_qor_int> values = {}) {
    std::vector<t_atom> av(values.size());
    for (size_t i = 0; i < values.size(); i++) atom_setlong(&av[i], values[i]);
    typedmess(to, gensym(sel), (t_qor_int)av.size(), av.data());
  }
  void msg(const char *sel, std::vector<t_qor_int> values = {}) { send(&pre()->p_box.b_ob, sel, values); }

  // Outlet n of the object goes to a new recorder.
  void record(t_object *o, t_qor_int n, const char *tag) {
    recorder *r = make_recorder(tag);
    recorders_.push_back(&r->ob);
    outlet_add(outlet_nth(o, n), r);
  }

  // The slot's data as text, objects shown by box id.
  std::string slot_text(t_qor_int n) {
    // A slot that does not exist gives "(none)", a cleared one gives "". An entry reads like "6
    // @p1 pack list 1 2".
    t_preobj *s = jpreset_getslot(pre(), n);
    if (!s) return "(none)";
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(s->p_data, &ac, &av);
    std::string out;
    for (t_qor_int i = 0; i < ac; i++) {
      if (i) out += " ";
      if (av[i].a_type == A_OBJ) {
        // The entry's object is looked up among the patcher's boxes, so both a null pointer and an
        // object without a box show as "@null".
        t_object *b = av[i].a_w.w_obj ? jpatcher_getjboxfromobj(&p_->p_ob, av[i].a_w.w_obj) : nullptr;
        out += b ? std::string("@") + ((t_jbox *)b)->b_id->s_name : "@null";
      } else {
        out += atoms_text(1, av + i);
      }
    }
    return out;
  }
  bool stored(t_qor_int n) {
    t_preobj *s = jpreset_getslot(pre(), n);
    return s && s->p_stored;
  }

  // Writes the patcher to its dictionary, frees it and makes it again from that.
  t_dictionary *save() {
    // The caller owns the dictionary and frees it.
    t_dictionary *d = dictionary_new();
    jpatcher_appendtodictionary(p_, d);
    return d;
  }
  void reopen() {
    // The text is taken before the patcher is freed. Pointers got earlier from pre(), k() or
    // held() are dead after this, and recorders must be attached again.
    t_dictionary *d = save();
    object_free(p_);
    p_ = nullptr;
    t_atom a;
    atom_setobj(&a, d);
    p_ = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
    object_free(d);
  }

  std::vector<t_object *> recorders_;
};

}  // namespace preset_test
