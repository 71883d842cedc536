// pvar in a patcher: messages reach the named box's object, its outlets come
// out of the pvar's own, and the patcher's naming calls connect and
// disconnect it. Boxes are named in the patcher's table directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "bus_fixture.h"
#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "internals/builtin_bus.h"
#include "internals/pvar.h"
#include "kernel_fixture.h"
#include "core/objects/hashtab.h"
#include "internals/loadbang.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

using namespace bus_test;
using console_capture::console_texts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A box record holding an object.
t_class *box_class() {
  // A function-local static, so the class is registered once, on the first call, and shared by the
  // tests that follow.
  static t_class *c = [] {
    t_class *k = class_new("pvartest_box", nullptr, nullptr, sizeof(t_jbox), nullptr, A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// The named object: four outlets; "int" n sends n + i out of outlet i
// (rightmost first) and is recorded.
struct t_target {
  // Must stay first, because the tests use a t_target's address as that of its t_object.
  t_object ob;
  struct hashtab *obex;
  void *outs[4];
  // Borrowed from the fixture's got_. target() sets it right after allocation, since every handler
  // dereferences it.
  std::vector<std::string> *got;
};

// Records the message before sending. With n = 10 the outlets send 13, 12, 11 and 10, in that
// order, so a value tells which outlet it came from.
void target_int(t_target *x, t_qor_int n) {
  x->got->push_back("int " + std::to_string(n));
  for (int i = 3; i >= 0; i--) outlet_int(x->outs[i], n + i);
}
void target_anything(t_target *x, t_symbol *s, long ac, t_atom *av) { x->got->push_back(message_text(s, ac, av)); }

t_class *target_class() {
  static t_class *c = [] {
    t_class *k = class_new("pvartest_target", nullptr, nullptr, sizeof(t_target), nullptr, A_CANT, 0);
    class_obexoffset_set(k, offsetof(t_target, obex));
    class_addmethod(k, as_method(target_int), "int", A_INT, 0);
    // The unary plus turns the captureless lambda into a plain function pointer for as_method.
    class_addmethod(k, as_method(+[](t_target *x) { x->got->push_back("bang"); }), "bang", 0);
    class_addmethod(k, as_method(+[](t_target *x, double f) {
                      // Scaled by ten and cut to an int, so 1.5 is recorded as "float 15" with no
                      // decimals to compare.
                      x->got->push_back("float " + std::to_string((int)(f * 10)));
                    }),
                    "float", A_FLOAT, 0);
    class_addmethod(k, as_method(target_anything), "list", A_GIMME, 0);
    class_addmethod(k, as_method(target_anything), "preset", A_GIMME, 0);
    class_addmethod(k, as_method(target_anything), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Owns a patcher and everything a test makes in it. A test that frees an object itself must also
// clear the matching vector, or TearDown frees it a second time.
class Pvar : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reading the console also empties it, so lines left by an earlier test cannot show up in this
    // one.
    console_texts();
    patcher_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    loadbang_clearqueue();
  }
  void TearDown() override {
    // Pvars go first, while their targets and the targets' outlets still exist. The patcher goes
    // last, because a pvar leaves the patcher's list when it is freed.
    for (t_pvar *p : made_) object_free(p);
    for (t_target *t : targets_) object_free(t);
    for (t_object *b : boxes_) object_free(b);
    for (t_sink *s : sinks_) object_free(s);
    object_free(patcher_);
  }

  static void SetUpTestSuite() { jpatcher_api_init(); }

  t_pvar *pvar(std::vector<t_atom> args) {
    // Makes patcher_ the surrounding patcher while pvar_new runs; the new object is then expected
    // in that patcher's p_pvars.
    InPatcher in(&patcher_->p_ob);
    t_pvar *p = static_cast<t_pvar *>(pvar_new(gensym("pvar"), (long)args.size(), args.data()));
    if (p) made_.push_back(p);
    return p;
  }
  // Makes the target and its box, named when a name is given (the patcher
  // is not told; tests do that as the patcher would).
  t_target *target(t_jbox **box_out, const char *name = nullptr) {
    t_target *t = static_cast<t_target *>(object_alloc(target_class()));
    // Made from the right, so that outs[0] is the leftmost outlet. The relay test relies on this.
    for (int i = 3; i >= 0; i--) t->outs[i] = outlet_new(t, nullptr);
    t->got = &got_;
    targets_.push_back(t);
    t_jbox *b = static_cast<t_jbox *>(object_alloc(box_class()));
    // The link from box to object: the name table holds the box, and the pvar's p_target is
    // expected to be what b_firstin points to.
    b->b_firstin = &t->ob;
    b->b_varname = name ? gensym(name) : nullptr;
    boxes_.push_back(&b->b_ob);
    if (name) hashtab_store(patcher_->p_namedboxes, gensym(name), &b->b_ob);
    *box_out = b;
    return t;
  }
  // The patcher's list of pvar objects.
  std::vector<t_object *> pvars() {
    std::vector<t_object *> v;
    for (t_qor_int i = 0, n = linklist_getsize(patcher_->p_pvars); i < n; i++)
      v.push_back(static_cast<t_object *>(linklist_getindex(patcher_->p_pvars, i)));
    return v;
  }
  // A sink on each own outlet of the pvar.
  std::vector<t_sink *> listen(t_pvar *p) {
    // Sinks are indexed like p_outs, so out[1] hears the pvar's second outlet. They belong to
    // sinks_ and are freed after the pvar.
    std::vector<t_sink *> v;
    for (t_qor_int i = 0; i < p->p_outcount; i++) {
      t_sink *s = sink_new();
      outlet_add(p->p_outs[i], s);
      sinks_.push_back(s);
      v.push_back(s);
    }
    return v;
  }
  // m is 1 for the inlet text and 2 for an outlet, and a counts from zero: assist(p, 2, 1) is
  // described as "output 2".
  std::string assist(t_pvar *p, long m, long a) {
    char text[512];
    object_method(p, gensym("assist"), nullptr, (void *)m, (void *)a, text);
    return text;
  }

  t_jpatcher *patcher_ = nullptr;
  // Shared by all targets of a test, so it shows the order of messages across them.
  std::vector<std::string> got_;
  std::vector<t_pvar *> made_;
  std::vector<t_target *> targets_;
  std::vector<t_object *> boxes_;
  std::vector<t_sink *> sinks_;
};

TEST_F(Pvar, MessagesReachTheNamedObjectAndItsLeftOutletsComeOut) {
  t_jbox *box;
  target(&box, "synth");
  // The name is already in the table, so the pvar connects while it is being made and is not left
  // waiting for loadbang.
  t_pvar *p = pvar({sym("synth"), num(2)});
  ASSERT_NE(p, nullptr);
  EXPECT_THAT(pvars(), ElementsAre(&p->p_ob));
  std::vector<t_sink *> out = listen(p);

  struct Case {
    const char *sel;
    std::vector<t_atom> atoms;
    const char *expected;
  } const cases[] = {
      {"bang", {}, "bang"},
      {"float", {[] { t_atom a; atom_setfloat(&a, 1.5); return a; }()}, "float 15"},
      {"list", {num(1), num(2)}, "list 1 2"},
      {"preset", {num(9)}, "preset 9"},
      {"freq", {num(440)}, "freq 440"},
  };
  for (const Case &c : cases) {
    // typedmess takes atoms it may write to, so the const case is copied first.
    std::vector<t_atom> atoms = c.atoms;
    typedmess(&p->p_ob, gensym(c.sel), (long)atoms.size(), atoms.data());
    EXPECT_EQ(got_.back(), c.expected) << c.sel;
  }
  // Of the target's four outlets only the two leftmost are relayed.
  typedmess(&p->p_ob, gensym("int"), 1, std::vector<t_atom>{num(10)}.data());
  // The target sends 10, 11, 12 and 13. The pvar has two outlets, so 12 and 13 have nowhere to
  // come out.
  EXPECT_THAT(heard(out[0]), ElementsAre("int 10"));
  EXPECT_THAT(heard(out[1]), ElementsAre("int 11"));
  EXPECT_EQ(assist(p, 1, 0), "Messages for Object synth (Connected)");
  EXPECT_EQ(assist(p, 2, 1), "Object synth (Connected) output 2 (In Use)");
}

TEST_F(Pvar, APvarMadeBeforeItsBoxWaitsForLoadbangOrTheName) {
  t_pvar *early = pvar({sym("later")});
  t_pvar *named = pvar({sym("later")});
  EXPECT_EQ(early->p_pending, 1);
  std::vector<t_sink *> out_early = listen(early);
  std::vector<t_sink *> out_named = listen(named);
  typedmess(&early->p_ob, gensym("bang"), 0, nullptr);
  EXPECT_THAT(got_, IsEmpty());
  // Sinks are already attached to this pvar, so "Not In Use" goes with the missing target and not
  // with its own outlets.
  EXPECT_EQ(assist(early, 2, 0), "Object later (Disconnected) output 1 (Not In Use)");

  t_jbox *box;
  t_target *t = target(&box, "later");
  // Messages reach the box as soon as it has the name; outlets follow the
  // connection.
  typedmess(&early->p_ob, gensym("bang"), 0, nullptr);
  EXPECT_THAT(got_, ElementsAre("bang"));
  // The two pvars connect by different routes: this one by loadbang, which also clears p_pending,
  // and the other by the call the patcher makes when a box gets the name.
  object_method(early, gensym("loadbang"));
  EXPECT_EQ(early->p_target, &t->ob);
  EXPECT_EQ(early->p_pending, 0);
  pvar_connectsym(named, &box->b_ob);
  EXPECT_EQ(named->p_target, &t->ob);
  // Sent by the target directly, so one message has to come out of both pvars.
  target_int(t, 1);
  EXPECT_THAT(heard(out_early[0]), ElementsAre("int 1"));
  EXPECT_THAT(heard(out_named[0]), ElementsAre("int 1"));

  // A box of another name changes nothing; losing the name disconnects.
  t_jbox *other;
  target(&other, "other");
  // The box passed in is not the connected one, so the call must leave p_target alone.
  pvar_disconnectsym(named, &other->b_ob);
  EXPECT_EQ(named->p_target, &t->ob);
  pvar_disconnectsym(named, &box->b_ob);
  EXPECT_EQ(named->p_target, nullptr);
  target_int(t, 2);
  // heard() keeps earlier messages, so a lone "int 1" shows that "int 2" did not arrive.
  EXPECT_THAT(heard(out_named[0]), ElementsAre("int 1"));
}

TEST_F(Pvar, SetnameMovesToAnotherBoxAndTheEmptyNameUnnames) {
  t_jbox *a, *b;
  t_target *ta = target(&a, "a");
  t_target *tb = target(&b, "b");
  t_pvar *p = pvar({sym("a")});
  std::vector<t_sink *> out = listen(p);
  object_method(p, gensym("setname"), gensym("b"));
  EXPECT_EQ(p->p_target, &tb->ob);
  // The old target sends first. Its "int 1" would come before "int 2" in the sink if the move had
  // left the old connection in place.
  target_int(ta, 1);
  target_int(tb, 2);
  EXPECT_THAT(heard(out[0]), ElementsAre("int 2"));
  // The name becomes the empty symbol and not null, so p_name can still be dereferenced.
  object_method(p, gensym("setname"), ps_);
  EXPECT_EQ(p->p_name, ps_);
  EXPECT_EQ(p->p_target, nullptr);
  target_int(tb, 3);
  typedmess(&p->p_ob, gensym("bang"), 0, nullptr);
  EXPECT_THAT(heard(out[0]), ElementsAre("int 2"));
  // The targets recorded their own ints, but there is no "bang": an unnamed pvar passes it to
  // nobody.
  EXPECT_THAT(got_, ElementsAre("int 1", "int 2", "int 3"));
}

TEST_F(Pvar, AFreedTargetIsForgottenWithoutTouchingItsOutlets) {
  t_jbox *box;
  t_target *t = target(&box, "gone");
  t_pvar *p = pvar({sym("gone"), num(3)});
  ASSERT_EQ(p->p_target, &t->ob);
  // The patcher tells the pvar before the object goes; its outlets are
  // then freed with it, and the pvar must not reach them again.
  pvar_clearsym(p, &box->b_ob);
  // Takes the entry out, so a lookup by name cannot find a box whose object is about to be freed.
  // The box itself stays in boxes_ for TearDown.
  hashtab_chuckkey(patcher_->p_namedboxes, gensym("gone"));
  object_free(t);
  targets_.clear();
  EXPECT_EQ(p->p_target, nullptr);
  for (t_qor_int i = 0; i < p->p_outcount; i++) EXPECT_EQ(p->p_targetouts[i], nullptr);
  // Freed after its target on purpose: with the stored outlet pointers cleared, the pvar has
  // nothing dead left to disconnect from.
  object_free(p);
  made_.clear();
  EXPECT_THAT(pvars(), IsEmpty());
}

// A leading number is the outlet count and leaves the name empty; after a symbol, the number comes
// second. The default is 1 and 0 is allowed silently, while a negative count such as -2 gives 0
// outlets and one error line.
TEST_F(Pvar, OutletCountArguments) {
  struct Case {
    std::vector<t_atom> args;
    t_qor_int outlets;
    const char *name;
    bool error;
  } const cases[] = {
      {{}, 1, "", false},
      {{num(3)}, 3, "", false},
      {{sym("x")}, 1, "x", false},
      {{sym("x"), num(0)}, 0, "x", false},
      {{sym("x"), num(-2)}, 0, "x", true},
      {{num(-1)}, 0, "", true},
  };
  for (const Case &c : cases) {
    t_pvar *p = pvar(c.args);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->p_outcount, c.outlets);
    EXPECT_EQ(outlet_count(p), c.outlets);
    EXPECT_STREQ(p->p_name->s_name, c.name);
    // Each case reads the console, which empties it, so the second bad count also sees exactly one
    // line.
    if (c.error)
      EXPECT_THAT(console_texts(), ElementsAre(HasSubstr("pvar: bad outlet count argument")));
    else
      EXPECT_THAT(console_texts(), IsEmpty());
  }
  // Every one of them leaves the patcher's list when freed.
  EXPECT_EQ(pvars().size(), made_.size());
  // Freed here instead of in TearDown so that the list can be checked while the patcher still
  // exists.
  for (t_pvar *p : made_) object_free(p);
  made_.clear();
  EXPECT_THAT(pvars(), IsEmpty());
}

}  // namespace
