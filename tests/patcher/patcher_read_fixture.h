// Document tests: box classes of the tests' own that read a document entry
// (a node that counts and posts, a node that bangs on load, a box holding a
// subpatcher read from its entry), documents from JSON text, console lines.
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "../core/console_capture.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/files/path.h"
#include "core/objects/inlet.h"
#include "core/runtime/jsonreader.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_text.h"
#include "internals/loadbang.h"
#include "parameter/parameter.h"
#include "kernel_fixture.h"
#include "patcher_test_support.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_read.h"
#include "patcher/patcher_traverse.h"

namespace doc_test {

// "doc_node": a box holding a "doc_core" object with inlets and outlets
// from "test_inlets" / "test_outlets"; an int posts "<text>: <n>" (text from
// "test_text", else the box id) and leaves outlet 0 as n + "test_add".
// "doc_bang" also sends 0 from outlet 0 on load-bang.
struct core {
  t_object ob;
  struct hashtab *obex;  // "#B": the box, for the box code's look-ups
  t_jbox *box;
  t_qor_int add;
  t_symbol *text;
  void *out[8];
  long nout;
};

struct node {
  t_jbox b;
  core *held;
};

inline std::vector<std::string> &received() {
  static std::vector<std::string> r;
  return r;
}

// The default path each doc_node box saw while it was made, in making order.
inline std::vector<short> &paths_seen() {
  static std::vector<short> r;
  return r;
}

inline void core_int(core *x, t_qor_int n) {
  const char *name = x->text ? x->text->s_name : x->box->b_id->s_name;
  post("%s: %ld", name, (long)n);
  received().push_back(name);
  if (x->nout > 0) outlet_int(x->out[0], n + x->add);
}

inline void core_loadbang(core *x) {
  if (x->nout > 0) outlet_int(x->out[0], 0);
}

inline t_object *held(t_object *box) { return &((node *)box)->held->ob; }

// Sends an int to the object a doc_node box holds.
inline void node_int(node *x, t_qor_int n) { core_int(x->held, n); }

inline node *node_new(t_symbol *s, long argc, t_atom *argv) {
  t_class *c = class_findbyname(gensym("box"), s);
  node *x = (node *)object_alloc(c);
  if (!x) return nullptr;
  paths_seen().push_back(path_getdefault());
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  const bool bangs = s == gensym("doc_bang");
  core *o = (core *)object_alloc(class_findbyname(gensym("nobox"), gensym(bangs ? "doc_bangcore" : "doc_core")));
  x->held = o;
  x->b.b_firstin = &o->ob;
  o->box = &x->b;
  object_obex_storeflags(&o->ob, gensym("#B"), &x->b.b_ob, QOR_HOLD_REF);
  t_qor_int ins = 0, outs = 0;
  o->add = 0;
  o->text = nullptr;
  if (d) {
    dictionary_getlong(d, gensym("test_inlets"), &ins);
    dictionary_getlong(d, gensym("test_outlets"), &outs);
    dictionary_getlong(d, gensym("test_add"), &o->add);
    dictionary_getsym(d, gensym("test_text"), &o->text);
  }
  o->nout = outs < 8 ? (long)outs : 8;
  for (long i = o->nout - 1; i >= 0; i--) o->out[i] = outlet_new(o, nullptr);
  for (t_qor_int i = 0; i < ins; i++) inlet_new(o, nullptr);
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->b);
  return x;
}

inline void node_free(node *x) {
  jbox_free(&x->b);
  if (x->held) object_free(x->held);
}

// "doc_sub": holds the patcher read from its entry's "embedded" dictionary
// (the box's held object is that patcher).
struct sub {
  t_jbox b;
  t_object *patcher;
};

inline sub *sub_new(t_symbol *s, long argc, t_atom *argv) {
  t_class *c = class_findbyname(gensym("box"), s);
  sub *x = (sub *)object_alloc(c);
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->patcher = nullptr;
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  t_object *embedded = nullptr;
  if (d && !dictionary_getdictionary(d, gensym("embedded"), &embedded) && embedded) {
    t_atom a;
    atom_setobj(&a, embedded);
    x->patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  }
  x->b.b_firstin = x->patcher ? x->patcher : &x->b.b_ob;
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->b);
  return x;
}

inline void sub_free(sub *x) {
  jbox_free(&x->b);
  if (x->patcher) object_free(x->patcher);
}

inline void register_classes() {
  if (class_findbyname(gensym("box"), gensym("doc_node"))) return;
  for (const char *name : {"doc_core", "doc_bangcore"}) {
    t_class *c = class_new(name, nullptr, nullptr, sizeof(core), nullptr, 0);
    class_obexoffset_set(c, (t_qor_int)offsetof(core, obex));
    class_addmethod(c, M(core_int), "int", A_INT, 0);
    if (!strcmp(name, "doc_bangcore")) class_addmethod(c, M(core_loadbang), "loadbang", A_CANT, 0);
    class_register(gensym("nobox"), c);
  }
  for (const char *name : {"doc_node", "doc_bang"}) {
    t_class *c = class_new(name, M(node_new), M(node_free), sizeof(node), nullptr, A_GIMME, 0);
    jbox_initclass(c, 0);
    class_register(gensym("box"), c);
  }
  t_class *c = class_new("doc_sub", M(sub_new), M(sub_free), sizeof(sub), nullptr, A_GIMME, 0);
  jbox_initclass(c, 0);
  class_register(gensym("box"), c);
}

// A dictionary from JSON text, or null.
inline t_dictionary *from_json(const std::string &text) {
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  atom_setobj(&result, nullptr);
  t_qor_err err = jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result);
  object_free(r);
  if (err) return nullptr;
  return (t_dictionary *)atom_getobj(&result);
}

// A patcher built from a document, as the loader builds it.
inline t_jpatcher *patcher_from(t_dictionary *d) {
  t_atom a;
  atom_setobj(&a, d);
  return (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
}

inline t_jpatcher *patcher_from_json(const std::string &text) {
  t_dictionary *d = from_json(text);
  if (!d) return nullptr;
  t_jpatcher *p = patcher_from(d);
  object_free(d);
  return p;
}

// A box entry of class cls with id, rectangle x and extra keys (JSON text).
inline std::string box(const std::string &cls, const std::string &id, int x, const std::string &extra = "") {
  return "{\"box\":{\"qorclass\":\"" + cls + "\",\"id\":\"" + id + "\",\"patching_rect\":[" + std::to_string(x) +
         ",10,50,20]" + (extra.empty() ? "" : "," + extra) + "}}";
}

inline std::string line(const std::string &src, int outlet, const std::string &dst, int inlet) {
  return "{\"patchline\":{\"source\":[\"" + src + "\"," + std::to_string(outlet) + "],\"destination\":[\"" + dst +
         "\"," + std::to_string(inlet) + "]}}";
}

inline std::string document(const std::vector<std::string> &boxes, const std::vector<std::string> &lines,
                            const std::string &extra = "") {
  std::string s = "{\"patcher\":{\"fileversion\":1,";
  if (!extra.empty()) s += extra + ",";
  s += "\"boxes\":[";
  for (size_t i = 0; i < boxes.size(); i++) s += (i ? "," : "") + boxes[i];
  s += "],\"lines\":[";
  for (size_t i = 0; i < lines.size(); i++) s += (i ? "," : "") + lines[i];
  return s + "]}}";
}

inline t_object *box_by_id(t_jpatcher *p, const char *id) {
  t_qor_int n = jpatcher_getcount(p);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *b = jpatcher_getnthobject(p, i);
    if (b && ((t_jbox *)b)->b_id == gensym(id)) return b;
  }
  return nullptr;
}

inline long cords(t_jpatcher *p) { return p->p_lines ? (long)linklist_getsize(p->p_lines) : 0; }

// Text of the console lines of the error kind containing needle.
inline bool has_line(const std::vector<std::string> &lines, const std::string &needle) {
  for (const std::string &l : lines)
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

class DocTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jpatchline_initclass();
    register_classes();
  }
  void SetUp() override {
    console_capture::console_lines();
    received().clear();
  }
};

}  // namespace doc_test
