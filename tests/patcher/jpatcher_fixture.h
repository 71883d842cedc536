// Patcher tests: the patcher library started once, a recording view, a
// plain box class, a box class holding an inner object, and a stand-in cord.
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/linklist.h"
#include <algorithm>
#include <map>
#include <string.h>
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "kernel_fixture.h"
#include "patcher_test_support.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_symbols.h"

namespace patcher_test {

// What the recording objects saw, one line each.
inline std::vector<std::string> &log() {
  // Being a local static of an inline function, this vector is one object shared by every source
  // file that includes the header, so the recording objects and the tests read and write the same
  // log.
  static std::vector<std::string> l;
  return l;
}

// Any object that is neither null nor a patcher is read as a t_jbox, so pass only patchers and
// boxes here, also by way of atom_text. A box whose b_id is missing or empty gives "?".
inline std::string name_of(t_object *o) {
  if (!o) return "null";
  if (ispatcher(o)) return "patcher";
  t_symbol *id = ((t_jbox *)o)->b_id;
  return id && id->s_name[0] ? id->s_name : "?";
}

inline std::string atom_text(const t_atom &a) {
  if (a.a_type == A_SYM) return a.a_w.w_sym->s_name;
  if (a.a_type == A_OBJ) return name_of(a.a_w.w_obj);
  if (a.a_type == A_INT) return std::to_string(a.a_w.w_long);
  // std::to_string writes six decimals, so 1.5 is logged as "1.500000"; expected strings in tests
  // must match that.
  if (a.a_type == A_FLOAT) return std::to_string(a.a_w.w_float);
  return "?";
}

inline std::string atoms_text(long argc, t_atom *argv) {
  std::string t;
  // The separator goes before each atom but the first: the long 3 and the symbol foo give "3 foo",
  // and argc 0 gives an empty string.
  for (long i = 0; i < argc; i++) t += (i ? " " : "") + atom_text(argv[i]);
  return t;
}

// ---- Recording view -------------------------------------------------------------

struct recview {
  // Must stay the first member, since a recview is allocated and passed around as a t_object.
  t_object ob;
  t_jpatcher *patcher;
  t_qor_int ownswindow;
  char tag[8];
};

inline void recview_notice(recview *v, t_symbol *s, long argc, t_atom *argv) {
  // The space after the message name is written even with no atoms, so such a line ends in a
  // space, unlike one from recview_anything.
  log().push_back(std::string(v->tag) + " " + s->s_name + " " + atoms_text(argc, argv));
}

inline void recview_window(recview *v, t_jpatcher *, t_qor_int count, t_atom *argv) {
  log().push_back(std::string(v->tag) + " window " + atoms_text(count, argv));
}

inline void recview_moveifoffdisplay(recview *v) { log().push_back(std::string(v->tag) + " moveifoffdisplay"); }

inline void recview_anything(recview *v, t_symbol *s, long argc, t_atom *argv) {
  log().push_back(std::string(v->tag) + " " + s->s_name + (argc ? " " + atoms_text(argc, argv) : ""));
}

inline t_class *recview_class(const char *name) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(recview), nullptr, 0);
  class_addmethod(c, M(recview_notice), "boxnotify", A_GIMME, 0);
  class_addmethod(c, M(recview_notice), "linenotify", A_GIMME, 0);
  class_addmethod(c, M(recview_notice), "patchernotify", A_GIMME, 0);
  class_addmethod(c, M(recview_window), "window", A_CANT, 0);
  class_addmethod(c, M(recview_moveifoffdisplay), "moveifoffdisplay", A_CANT, 0);
  class_addmethod(c, M(recview_anything), "anything", A_GIMME, 0);
  // The attribute reads ownswindow straight from the struct at this offset, so what make_view
  // stores there is the value a query by name gets.
  class_addattr(c, attr_offset_new("viewownswindow", gensym("long"), 0, nullptr, nullptr,
                                   offsetof(recview, ownswindow)));
  return c;
}

// A view linked into the patcher, owning a window.
inline recview *make_view(t_jpatcher *p, const char *tag) {
  static t_class *c = recview_class("recview");
  recview *v = (recview *)object_alloc(c);
  v->patcher = p;
  v->ownswindow = 1;
  // tag has 8 bytes, so at most 7 characters survive; a longer tag is cut and shows up shortened
  // in the log.
  snprintf(v->tag, sizeof v->tag, "%s", tag);
  jpatcher_linkview(p, &v->ob);
  return v;
}

inline void free_view(recview *v) {
  // Unlinking uses the stored patcher pointer, so free the view while its patcher is still alive.
  jpatcher_unlinkview(v->patcher, &v->ob);
  object_free(v);
}

// ---- Boxes -------------------------------------------------------------------------

// An interface box (holds itself) of class "testbox" in "box".
struct testbox {
  t_jbox b;
};

inline void testbox_loadbang(testbox *x) { log().push_back("loadbang " + name_of(&x->b.b_ob)); }
inline void testbox_free(testbox *x) {
  // The name is logged before jbox_free because it is read from the box's b_id.
  log().push_back("free " + name_of(&x->b.b_ob));
  jbox_free(&x->b);
}

// Keeps the class pointer apart from testbox_class(), which is defined later and refers to
// testbox_new, while testbox_new needs the pointer to allocate.
inline t_class *&testbox_class_slot() {
  static t_class *c = nullptr;
  return c;
}

inline testbox *testbox_new(t_symbol *, long argc, t_atom *argv) {
  testbox *x = (testbox *)object_alloc(testbox_class_slot());
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  // The box is its own inner object, so b_firstin points back at it; this is set before jbox_ready
  // so that the box is complete by then.
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}

inline t_class *testbox_class() {
  t_class *&c = testbox_class_slot();
  // The slot is null only until the first call, so the class is built and registered once however
  // often boxes are made.
  if (!c) {
    c = class_new("testbox", M(testbox_new), M(testbox_free), sizeof(testbox), nullptr, A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, M(testbox_loadbang), "loadbang", 0);
    class_register(gensym("box"), c);
  }
  return c;
}

inline t_jbox *make_box(t_jpatcher *p) {
  // Registers the class first, because the creation below finds it by the names "box" and
  // "testbox".
  testbox_class();
  t_atom a;
  // The patcher travels as the only creation argument, through testbox_new into jbox_new.
  atom_setobj(&a, p);
  return (t_jbox *)object_new_typed(gensym("box"), gensym("testbox"), 1, &a);
}

// An object box: holds an inner object, freed with it.
struct holderbox {
  t_jbox b;
  t_object *inner;
};

inline t_class *&holderbox_class_slot() {
  static t_class *c = nullptr;
  return c;
}

inline void holderbox_free(holderbox *x) {
  jbox_free(&x->b);
  // inner may be null, in which case only the box part is torn down.
  if (x->inner) object_free(x->inner);
}

inline t_class *holderbox_class() {
  t_class *&c = holderbox_class_slot();
  if (!c) {
    c = class_new("holderbox", nullptr, M(holderbox_free), sizeof(holderbox), nullptr, 0);
    jbox_initclass(c, 0);
    class_register(gensym("box"), c);
  }
  return c;
}

// A box holding `inner` (the box takes it).
inline t_jbox *make_holder(t_jpatcher *p, t_object *inner) {
  // The class has no constructor, so the steps testbox_new does for a testbox are done here by
  // hand: allocate, jbox_new, set b_firstin, jbox_ready.
  holderbox *x = (holderbox *)object_alloc(holderbox_class());
  t_atom a;
  atom_setobj(&a, p);
  jbox_new(&x->b, 0, 1, &a);
  x->inner = inner;
  x->b.b_firstin = inner;
  jbox_ready(&x->b);
  return &x->b;
}

// A new subpatcher held by a new box of parent (freed with the box).
inline t_jpatcher *make_subpatcher(t_jpatcher *parent) {
  t_jpatcher *child = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_jbox *b = make_holder(parent, &child->p_ob);
  // Gives the child its way back to the box that holds it. The child is not in the fixture's
  // patchers_ list: holderbox_free frees it, so a test must not free it as well.
  child->p_box = &b->b_ob;
  return child;
}

// ---- Cords ---------------------------------------------------------------------------

// A stand-in cord: a patch-cord record joining two boxes, linked into the
// patcher, of an unregistered class of the cord class's name.
struct testcord {
  t_jpatchline l;
  t_qor_int straightened;
  char tag[16];
};

inline void testcord_free(testcord *x) {
  log().push_back(std::string("free ") + x->tag);
  // Takes the cord out of the patcher recorded by make_cord, so that patcher must still exist when
  // the cord is freed.
  jpatcher_unlinkline((t_jpatcher *)x->l.l_patcher, &x->l.l_ob);
}

inline t_qor_err testcord_straighten(testcord *x, t_symbol *, long, t_atom *, t_atom *) {
  // Only counts the calls, so a test can check how often a cord was told to straighten; no points
  // are changed.
  x->straightened++;
  return QOR_ERR_NONE;
}

inline t_class *testcord_class() {
  static t_class *c = [] {
    t_class *k = class_new("jpatchline", nullptr, M(testcord_free), sizeof(testcord), nullptr, 0);
    class_addmethod(k, M(testcord_straighten), "straighten", A_GIMMERET, 0);
    return k;
  }();
  return c;
}

inline testcord *make_cord(t_jpatcher *p, t_jbox *from, t_jbox *to, const char *tag) {
  testcord *x = (testcord *)object_alloc(testcord_class());
  x->l.l_patcher = &p->p_ob;
  // Either end may be null, which leaves the cord unconnected on that side.
  x->l.l_box1 = from ? &from->b_ob : nullptr;
  x->l.l_box2 = to ? &to->b_ob : nullptr;
  snprintf(x->tag, sizeof x->tag, "%s", tag);
  jpatcher_linkline(p, &x->l.l_ob);
  return x;
}

// ---- The fixture -------------------------------------------------------------------

class PatcherTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of a suite, not before each test.
  static void SetUpTestSuite() { jpatcher_api_init(); }
  void SetUp() override {
    // Work left in the queue runs before the log is cleared, so its lines can't appear in the new
    // test's log.
    tick();
    log().clear();
  }
  void TearDown() override {
    for (t_jpatcher *p : patchers_) object_free(p);
    patchers_.clear();
    // Comes after the frees, so that work they queued runs now and not in the next test.
    tick();
    log().clear();
  }

  // Runs the queued main-thread work, all of it.
  static void tick() {
    t_qor_int old = 0;
    // Saves the current throttle in old while setting the larger one, which lasts for this one
    // qor_tick and is then put back.
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
  }

  // A patcher freed at the end of the test.
  t_jpatcher *patcher(long argc = 0, t_atom *argv = nullptr) {
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), argc, argv);
    // A failed creation is returned as null but not stored, so TearDown frees only real patchers.
    if (p) patchers_.push_back(p);
    return p;
  }

  // Frees a patcher made with patcher() before the test ends.
  void free_patcher(t_jpatcher *p) {
    for (auto it = patchers_.begin(); it != patchers_.end(); ++it)
      if (*it == p) {
        // Dropping the entry keeps TearDown from freeing the patcher a second time. The loop must
        // stop here, as erase invalidates the iterator.
        patchers_.erase(it);
        break;
      }
    object_free(p);
  }

  // Patchers the fixture owns, freed in order of creation; GoogleTest builds a new fixture object
  // for each test, so the list starts empty.
  std::vector<t_jpatcher *> patchers_;
};

}  // namespace patcher_test
