// Load-bangs through real patchers: a subpatcher's loadbang object fires
// before its parent's, from the queue and from a walk of the patcher tree;
// a bus reaches receivers in other patchers; freeing a queued patcher.
#include <gmock/gmock.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus_fixture.h"
#include "app/startup/patcher_api_init.h"
#include "internals/builtin_bus.h"
#include "internals/loadbang.h"
#include "internals/sendreceive.h"
#include "kernel_fixture.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

using namespace bus_test;
using ::testing::ElementsAre;

namespace {

// A box record that holds an object and frees it with itself.
void holder_free(t_jbox *b) {
  if (b->b_firstin && b->b_firstin != &b->b_ob) object_free(b->b_firstin);
}

t_class *holder_class() {
  static t_class *c = [] {
    t_class *k = class_new("loadbangtest_box", nullptr, as_method(holder_free), sizeof(t_jbox), nullptr, A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

t_object *hold(t_jpatcher *p, t_object *o) {
  t_jbox *b = static_cast<t_jbox *>(object_alloc(holder_class()));
  b->b_firstin = o;
  b->b_patcher = &p->p_ob;
  jpatcher_linkbox(p, &b->b_ob);
  return o;
}

// Records which loadbang object banged, in order.
struct t_mark {
  t_object ob;
  std::vector<std::string> *log;
  const char *name;
};

t_class *mark_class() {
  static t_class *c = [] {
    t_class *k = class_new("loadbangtest_mark", nullptr, nullptr, sizeof(t_mark), nullptr, A_CANT, 0);
    class_addmethod(k, as_method(+[](t_mark *x) { x->log->push_back(x->name); }), "bang", 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class LoadbangPatchers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { jpatcher_api_init(); }
  void TearDown() override {
    for (t_object *m : marks_) object_free(m);
  }
  // A loadbang object in the patcher whose bang is logged under the name.
  void add_loadbang(t_jpatcher *p, const char *name) {
    t_object *lb = hold(p, static_cast<t_object *>(loadbang_new()));
    t_mark *m = static_cast<t_mark *>(object_alloc(mark_class()));
    m->log = &log_;
    m->name = name;
    marks_.push_back(&m->ob);
    outlet_add(lb->o_outlet, m);
  }
  std::vector<std::string> log_;
  std::vector<t_object *> marks_;
};

TEST_F(LoadbangPatchers, ASubpatchersLoadbangFiresBeforeItsParents) {
  // A patcher is queued when its loading ends; a subpatcher, made while
  // its parent loads, ends first.
  t_jpatcher *sub = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_NE(sub, nullptr);
  add_loadbang(sub, "sub");
  t_jpatcher *parent = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  add_loadbang(parent, "parent");
  hold(parent, &sub->p_ob);
  loadbang_dequeue();
  EXPECT_THAT(log_, ElementsAre("sub", "parent"));
  object_free(parent);
}

TEST_F(LoadbangPatchers, CommandAndShiftHeldDuringTheLoadBangPassSilenceIt) {
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  add_loadbang(p, "held");
  juce::ModifierKeys::currentModifiers =
      juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
  loadbang_dequeue();
  juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
  EXPECT_TRUE(log_.empty());
  t_jpatcher *q = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  add_loadbang(q, "released");
  loadbang_dequeue();
  EXPECT_THAT(log_, ElementsAre("released"));
  object_free(p);
  object_free(q);
}

TEST_F(LoadbangPatchers, TheTreeWalkSendsSubpatchersFirst) {
  t_jpatcher *parent = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_jpatcher *sub = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_jpatcher *inner = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  add_loadbang(parent, "parent");
  add_loadbang(sub, "sub");
  add_loadbang(inner, "inner");
  hold(sub, &inner->p_ob);
  hold(parent, &sub->p_ob);
  // The loaders walk the tree after a paste instead of running the queue.
  loadbang_clearqueue();
  loadbang_patcher(&parent->p_ob);
  EXPECT_THAT(log_, ElementsAre("inner", "sub", "parent"));
  object_free(parent);
}

TEST_F(LoadbangPatchers, AFreedPatcherLeavesTheQueue) {
  t_jpatcher *a = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  add_loadbang(a, "a");
  t_jpatcher *b = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  add_loadbang(b, "b");
  t_jpatcher *c = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  add_loadbang(c, "c");
  object_free(b);
  loadbang_dequeue();
  EXPECT_THAT(log_, ElementsAre("a", "c"));
  object_free(a);
  object_free(c);
}

TEST_F(LoadbangPatchers, SendAndReceiveInTwoPatchers) {
  t_jpatcher *one = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_jpatcher *two = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  loadbang_clearqueue();
  t_object *s;
  t_receive *r;
  {
    InPatcher in(&one->p_ob);
    s = hold(one, static_cast<t_object *>(send_new(gensym("lbp_bus"))));
  }
  {
    InPatcher in(&two->p_ob);
    r = static_cast<t_receive *>(receive_new(gensym("lbp_bus")));
    hold(two, &r->r_ob);
  }
  t_object *patcher = nullptr;
  object_obex_lookup(&r->r_ob, gensym("#P"), &patcher);
  EXPECT_EQ(patcher, &two->p_ob);
  t_sink *sink = sink_new();
  outlet_add(r->r_ob.o_outlet, sink);
  t_atom a;
  atom_setlong(&a, 12);
  typedmess(s, gensym("int"), 1, &a);
  EXPECT_THAT(heard(sink), ElementsAre("int 12"));
  object_free(two);  // the receive goes with its patcher
  typedmess(s, gensym("int"), 1, &a);
  EXPECT_THAT(heard(sink), ElementsAre("int 12"));
  object_free(one);
  object_free(sink);
  EXPECT_EQ(gensym("lbp_bus")->s_thing, nullptr);
}

}  // namespace
