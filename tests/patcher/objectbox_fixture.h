// Object, placeholder, inlet and outlet box tests: patchers built from JSON
// documents through the patcher's own reading, and a receiver that records
// the numbers it gets.
#pragma once

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/obex.h"
#include "internals/builtin_table.h"
#include "core/objects/class.h"
#include "core/console_capture.h"
#include "core/objects/dictionary.h"
#include "core/objects/inlet.h"
#include "core/runtime/jsonreader.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "kernel_fixture.h"
#include "patcher_test_support.h"
#include "patcher/boxids.h"
#include "patcher/jbogus.h"
#include "patcher/jbox.h"
#include "patcher/jinout.h"
#include "patcher/jnewobj.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"

namespace objectbox_test {

// Records every int it receives.
struct receiver {
  // Must come first, since the object system and the int method share one address for the
  // receiver.
  t_object ob;
  // The vector belongs to the test and must outlive the receiver. It is held by pointer because
  // the class is made from a size alone, with no constructor that could set up a vector inside the
  // object.
  std::vector<t_qor_int> *got;
};

inline void receiver_int(receiver *x, t_qor_int n) { x->got->push_back(n); }

inline receiver *make_receiver(std::vector<t_qor_int> *got) {
  // Made once and kept by pointer; it is never registered, so no object text can name it through
  // this code.
  static t_class *c = [] {
    t_class *k = class_new("objectbox_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, M(receiver_int), "int", A_INT, 0);
    return k;
  }();
  receiver *r = (receiver *)object_alloc(c);
  r->got = got;
  return r;
}

// Returns a dictionary that the caller must free, or null when the text does not parse.
inline t_dictionary *from_json(const std::string &text) {
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  // Starts as null, so a parse that succeeds without storing a result gives null and not a stray
  // pointer.
  atom_setobj(&result, nullptr);
  t_qor_err err = jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result);
  object_free(r);
  return err ? nullptr : (t_dictionary *)atom_getobj(&result);
}

// An object box entry with the text at x.
inline std::string newobj(const std::string &id, const std::string &text, int x = 10, int y = 10) {
  // The text is pasted in as it is, so quotes and backslashes in it must already be escaped for
  // JSON. The box is 60 wide and 22 high.
  return "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"" + id + "\",\"text\":\"" + text +
         "\",\"patching_rect\":[" + std::to_string(x) + "," + std::to_string(y) + ",60,22]}}";
}

// Outlets and inlets count from 0: source "obj-1", 0 and destination "obj-2", 1 joins the first
// outlet to the second inlet.
inline std::string line(const std::string &src, int outlet, const std::string &dst, int inlet) {
  return "{\"patchline\":{\"source\":[\"" + src + "\"," + std::to_string(outlet) + "],\"destination\":[\"" + dst +
         "\"," + std::to_string(inlet) + "]}}";
}

inline std::string join(const std::vector<std::string> &parts) {
  std::string s;
  // The comma goes before every part but the first, so an empty list gives an empty string and the
  // arrays stay valid JSON.
  for (size_t i = 0; i < parts.size(); i++) s += (i ? "," : "") + parts[i];
  return s;
}

// Gives only the inner object; load() wraps it under the "patcher" key.
inline std::string patcher_json(const std::vector<std::string> &boxes, const std::vector<std::string> &lines = {}) {
  return "{\"boxes\":[" + join(boxes) + "],\"lines\":[" + join(lines) + "]}";
}

inline std::string atoms_text(t_qor_int ac, t_atom *av) {
  t_qor_int size = 0;
  char *text = nullptr;
  if (atom_gettext(ac, av, &size, &text, 0) || !text) return "?";
  std::string s = text;
  // The text buffer is handed to the caller, so it is freed here once copied. The atoms stay with
  // whoever passed them in.
  sysmem_freeptr(text);
  return s;
}

// A missing key gives "(none)", which differs from the "?" of atoms that could not be printed.
inline std::string entry_text(t_dictionary *d, const char *key) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, gensym(key), &ac, &av)) return "(none)";
  return atoms_text(ac, av);
}

// Holds one patcher per test in p_, which the helpers below work on and TearDown frees.
class ObjectBoxTest : public ::testing::Test {
 protected:
  // The application binds the built-in object table to "#N" at start-up.
  static void SetUpTestSuite() {
    jpatcher_api_init();
    builtin_table_bind();
  }
  void SetUp() override {
    // Runs work left waiting by earlier tests first, then empties the console, so that their late
    // messages do not count against this test.
    tick();
    console_capture::console_lines();
  }
  void TearDown() override {
    // A test that frees the patcher itself must also set p_ to null, or it would be freed twice
    // here.
    if (p_) object_free(p_);
    p_ = nullptr;
    tick();
    console_capture::console_lines();
  }

  static void tick() {
    t_qor_int old = 0;
    // The throttle is a global setting, so the old value is kept and put back after the one tick.
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
  }

  // Overwrites p_ without freeing it, so a test that loads more than once has to free the earlier
  // patcher first.
  t_jpatcher *load(const std::string &json) {
    t_dictionary *d = from_json("{\"patcher\":" + json + "}");
    EXPECT_NE(d, nullptr) << json;
    if (!d) return nullptr;
    t_atom a;
    atom_setobj(&a, d);
    p_ = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
    // The patcher is built from the dictionary during the call above; the dictionary remains this
    // function's to free, whether or not a patcher came back.
    object_free(d);
    return p_;
  }

  // Look boxes up again after an edit instead of keeping the pointer, because retyping can put a
  // new box under the same id.
  t_jbox *box(const char *id) { return p_ ? (t_jbox *)jpatcher_getboxfromid(&p_->p_ob, gensym(id)) : nullptr; }

  t_jpatchline *cord(t_jbox *from, t_qor_int outlet, t_jbox *to, t_qor_int inlet) {
    t_atom av[5];
    atom_setobj(&av[0], p_);
    atom_setobj(&av[1], from);
    atom_setlong(&av[2], outlet);
    atom_setobj(&av[3], to);
    atom_setlong(&av[4], inlet);
    return (t_jpatchline *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, av);
  }

  // Cords as "source:outlet->destination:inlet", by box id.
  std::vector<std::string> cords() {
    std::vector<std::string> out;
    // Cords come in list order, which need not be document order: the test with two identical
    // cords expects the later ones first.
    t_qor_int n = p_->p_lines ? linklist_getsize(p_->p_lines) : 0;
    for (t_qor_int i = 0; i < n; i++) {
      t_jpatchline *l = (t_jpatchline *)linklist_getindex(p_->p_lines, i);
      out.push_back(std::string(((t_jbox *)l->l_box1)->b_id->s_name) + ":" + std::to_string(l->l_outletnum) + "->" +
                    ((t_jbox *)l->l_box2)->b_id->s_name + ":" + std::to_string(l->l_inletnum));
    }
    return out;
  }

  // Retypes the box's text and ends the edit; the box under the same id.
  t_jbox *retype(const char *id, const char *text) {
    // Null means no such box or no text field, so nothing was edited.
    t_jbox *b = box(id);
    if (!b || !b->b_textfield) return nullptr;
    object_method(b->b_textfield, gensym("settext"), text);
    object_method(b, gensym("enter"));
    // Ending the edit may replace the box, for instance when "+ 5" becomes "- 1", so b is not used
    // any more and the id is looked up afresh.
    return box(id);
  }

  // Works on an object or on one of its inlet objects; sending to the latter is how a test reaches
  // a right inlet.
  static void send_int(t_object *to, t_qor_int n) {
    t_atom a;
    atom_setlong(&a, n);
    typedmess(to, gensym("int"), 1, &a);
  }

  t_jpatcher *p_ = nullptr;
};

}  // namespace objectbox_test
