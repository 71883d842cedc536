// Cord tests: the patcher library started once, a box class whose inlets and
// outlets come from its box dictionary ("test_inlets", "test_outlets",
// "test_outlettype"), a view that records cord notices, and cord helpers.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/console_capture.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "kernel_fixture.h"
#include "patcher_test_support.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"

namespace cord_test {

struct cordbox {
  t_jbox b;
  t_qor_int updates;  // patchlineupdate calls: +1 connecting, +100 disconnecting
  t_qor_int userconnects;
  t_qor_int probes;  // +1 start, +100 end
  t_atom probevalue[2];
};

inline void cordbox_free(cordbox *x) { jbox_free(&x->b); }

inline void cordbox_patchlineupdate(cordbox *x, t_object *, t_qor_int connecting, t_object *, t_qor_int,
                                    t_object *, t_qor_int) {
  x->updates += connecting ? 1 : 100;
}

inline void cordbox_userconnect(cordbox *x, void *) { x->userconnects++; }
inline void cordbox_startprobe(cordbox *x) { x->probes += 1; }
inline void cordbox_endprobe(cordbox *x) { x->probes += 100; }
// Answers its two values for outlet 0 only.
inline void cordbox_probevalue(cordbox *x, t_qor_int, t_qor_int outlet, t_qor_err *err, long *count,
                               t_atom **values) {
  if (outlet != 0) return;
  *err = QOR_ERR_NONE;
  *count = 2;
  *values = x->probevalue;
}
inline void cordbox_anything(cordbox *, t_symbol *, long, t_atom *) {}

inline cordbox *cordbox_new(t_symbol *s, long argc, t_atom *argv) {
  cordbox *x = (cordbox *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  t_qor_int ins = 1, outs = 1;
  t_symbol *type = nullptr;
  if (d) {
    dictionary_getlong(d, gensym("test_inlets"), &ins);
    dictionary_getlong(d, gensym("test_outlets"), &outs);
    dictionary_getsym(d, gensym("test_outlettype"), &type);
  }
  for (t_qor_int i = 0; i < outs; i++) outlet_new(x, type ? type->s_name : nullptr);
  for (t_qor_int i = 1; i < ins; i++) inlet_new(x, nullptr);
  jbox_ready(&x->b);
  return x;
}

// A box class of another name built like the cord tests' box, with further
// direct-call methods (function, name), registered in "box" on first use.
inline t_class *cordbox_class_named(const char *name, std::initializer_list<std::pair<method, const char *>> methods) {
  if (t_class *known = class_findbyname(gensym("box"), gensym(name))) return known;
  t_class *k = class_new(name, M(cordbox_new), M(cordbox_free), sizeof(cordbox), nullptr, A_GIMME, 0);
  jbox_initclass(k, 0);
  for (const auto &m : methods) class_addmethod(k, m.first, m.second, A_CANT, 0);
  class_register(gensym("box"), k);
  return k;
}

inline void cordbox_class() {
  static t_class *c = [] {
    t_class *k = class_new("cordtest_box", M(cordbox_new), M(cordbox_free), sizeof(cordbox), nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, M(cordbox_patchlineupdate), "patchlineupdate", A_CANT, 0);
    class_addmethod(k, M(cordbox_userconnect), "userconnect", A_CANT, 0);
    class_addmethod(k, M(cordbox_startprobe), "int_startprobe", A_CANT, 0);
    class_addmethod(k, M(cordbox_endprobe), "int_endprobe", A_CANT, 0);
    class_addmethod(k, M(cordbox_probevalue), "int_probevalue", A_CANT, 0);
    class_addmethod(k, M(cordbox_anything), "anything", A_GIMME, 0);
    class_addmethod(k, M(cordbox_anything), "int", A_GIMME, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
}

// ---- Recording view ---------------------------------------------------------------

// A view that records the message word of each cord notice.
inline notice_view *make_view(t_jpatcher *p, std::vector<std::string> *seen) {
  return make_notice_view(p, "linenotify", seen);
}

// ---- Values ------------------------------------------------------------------------

inline std::vector<double> doubles_of(t_object *o, const char *attr) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::vector<double> out;
  if (object_attr_getvalueof(o, gensym(attr), &ac, &av) == QOR_ERR_NONE)
    for (t_qor_int i = 0; i < ac; i++) out.push_back(atom_getfloat(av + i));
  sysmem_freeptr(av);
  return out;
}

inline std::vector<t_atom> atoms_of(const std::vector<double> &v) {
  std::vector<t_atom> out(v.size());
  for (size_t i = 0; i < v.size(); i++) atom_setfloat(&out[i], v[i]);
  return out;
}

inline void set_midpoints(t_jpatchline *x, const std::vector<double> &v) {
  std::vector<t_atom> av = atoms_of(v);
  object_attr_setvalueof(x, gensym("midpoints"), (t_qor_int)av.size(), av.data());
}

inline std::vector<double> midpoints(t_jpatchline *x) { return doubles_of(&x->l_ob, "midpoints"); }

inline t_pt start_of(t_jpatchline *x) {
  t_pt p = {0, 0};
  jpatchline_getstartpoint(x, &p.x, &p.y);
  return p;
}

inline t_pt end_of(t_jpatchline *x) {
  t_pt p = {0, 0};
  jpatchline_getendpoint(x, &p.x, &p.y);
  return p;
}

// Answer of a message that returns through an atom: its long, or the error.
inline t_qor_int ask(t_jpatchline *x, const char *msg, std::vector<double> args) {
  std::vector<t_atom> av = atoms_of(args);
  t_atom rv;
  atom_setlong(&rv, 99);
  t_qor_err err = object_method_typed(x, gensym(msg), (t_qor_int)av.size(), av.data(), &rv);
  if (err != QOR_ERR_NONE) return err;
  return rv.a_type == A_INT ? rv.a_w.w_long : 99;
}

// ---- The curve setting ---------------------------------------------------------------

// Sets the curve setting as start-up does: at once, without easing.
inline void set_curved_at_startup(t_qor_int v) {
  eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, EVENTCONTEXT_VARIANT_NONE, 0, nullptr);
  t_atom a;
  atom_setlong(&a, v);
  jpatchline_attrset_patchline_curved(nullptr, nullptr, 1, &a);
  eventcontext_end();
}

// ---- The fixture -------------------------------------------------------------------

class CordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jpatchline_initclass();
    cordbox_class();
  }
  void SetUp() override {
    tick();
    console_capture::console_lines();
    set_curved_at_startup(0);  // straight cords unless a test curves them
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_NE(p_, nullptr);
  }
  void TearDown() override {
    object_free(p_);
    tick();
    console_capture::console_lines();
  }

  static void tick() {
    t_qor_int old = 0;
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
  }

  // A box from attribute text, e.g. "@id a @patching_rect 10 20 60 22 @test_outlets 2".
  t_jbox *box(const char *attrs, const char *classname = "cordtest_box") {
    t_dictionary *d = dictionary_fromtext(attrs);
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    t_jbox *b = (t_jbox *)object_new_typed(gensym("box"), gensym(classname), 2, a);
    object_free(d);
    return b;
  }

  // A cord in the argument form; a null box ends the list there.
  t_jpatchline *cord(t_jbox *from, t_qor_int outlet, t_jbox *to = nullptr, t_qor_int inlet = 0) {
    t_atom av[5];
    long ac = 1;
    atom_setobj(&av[0], p_);
    if (from) {
      atom_setobj(&av[ac++], from);
      atom_setlong(&av[ac++], outlet);
    }
    if (to) {
      if (!from) {  // an empty source pair is a box that is not there
        atom_setsym(&av[ac++], gensym("no-such-box"));
        atom_setlong(&av[ac++], 0);
      }
      atom_setobj(&av[ac++], to);
      atom_setlong(&av[ac++], inlet);
    }
    return (t_jpatchline *)object_new_typed(gensym("nobox"), gensym("jpatchline"), ac, av);
  }

  t_jpatchline *cord_from(t_dictionary *d) {
    t_atom av[2];
    atom_setobj(&av[0], p_);
    atom_setobj(&av[1], d);
    return (t_jpatchline *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 2, av);
  }

  // Two boxes, the second well below and to the right of the first, and a
  // cord between them.
  t_jpatchline *connected(t_qor_int ins = 1) {
    src_ = box("@id src @patching_rect 100 100 60 22");
    char text[128];
    snprintf(text, sizeof text, "@id dst @patching_rect 280 200 60 22 @test_inlets %d", (int)ins);
    dst_ = box(text);
    return cord(src_, 0, dst_, 0);
  }

  t_jpatcher *p_ = nullptr;
  t_jbox *src_ = nullptr, *dst_ = nullptr;
};

}  // namespace cord_test
