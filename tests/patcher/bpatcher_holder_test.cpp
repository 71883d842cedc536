// The bpatcher holder: made from the inner view and its host, it answers the
// window questions of the view through the enclosing view and sends window
// queries out of the asking object's outlet.
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "patcher/bpatcher_holder.h"
#include "patcher/jpatcher.h"

namespace {

// Tests the bpatcher holder between fake views, without real patcher views or windows. The fixture
// registers two small classes: a view that logs the window messages it gets, and a listener that
// logs whatever comes out of an outlet. A relay object owns that outlet, and the symbol
// g_thispatcher_out hands it to the holder during a window query. The tests build holders from one
// to three atoms, in the order inner view, host and enclosing view, then compare the returned
// pointers and the two logs.
template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

// A stand-in view: a window rectangle and a record of what it was sent.
struct fake_view {
  // Has to be the first field: the memory from object_alloc is used both as an object and as this
  // struct.
  t_object ob;
  double windowrect[4];
  // Points to the fixture's list and is not owned. The views share that list, so it gives the
  // order of calls across them.
  std::vector<std::string> *sent;
};

t_object *fake_getwind(fake_view *x) {
  x->sent->push_back("getwind");
  // Answers with itself, so the returned pointer tells which view was asked.
  return &x->ob;
}
void fake_selectwindow(fake_view *x) { x->sent->push_back("selectwindow"); }

// Records the messages that reach it.
struct listener {
  t_object ob;
  std::vector<std::string> *got;
};
// Joins the message name and its arguments with spaces, symbols by name and other atoms as whole
// numbers.
void listener_anything(listener *x, t_symbol *s, long argc, t_atom *argv) {
  std::string line = s->s_name;
  for (long i = 0; i < argc; i++)
    line += " " + (atom_gettype(argv + i) == A_SYM ? std::string(atom_getsym(argv + i)->s_name)
                                                   : std::to_string(atom_getlong(argv + i)));
  x->got->push_back(line);
}

class BpatcherHolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { jpatcher_api_init(); }
  void SetUp() override {
    // Static, so the class is registered once however many tests run this set-up.
    static t_class *vc = [] {
      t_class *c = class_new("bpholder_fake_view", nullptr, nullptr, sizeof(fake_view), nullptr, 0);
      class_addmethod(c, M(fake_getwind), "getwind", A_CANT, 0);
      class_addmethod(c, M(fake_selectwindow), "selectwindow", A_CANT, 0);
      // Makes the four doubles readable as an attribute, so that code that does not know this
      // struct can get at them.
      class_addattr(c, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                             offsetof(fake_view, windowrect)));
      class_register(gensym("nobox"), c);
      return c;
    }();
    static t_class *lc = [] {
      t_class *c = class_new("bpholder_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
      // Catches messages that the class has no method for, so the listener can log them by name.
      class_addmethod(c, M(listener_anything), "anything", A_GIMME, 0);
      class_register(gensym("nobox"), c);
      return c;
    }();
    for (fake_view **v : {&inner_, &parent_}) {
      *v = (fake_view *)object_alloc(vc);
      (*v)->sent = &sent_;
    }
    inner_->windowrect[0] = 10.7;
    inner_->windowrect[1] = 20;
    inner_->windowrect[2] = 300;
    inner_->windowrect[3] = 200.9;
    host_ = (t_object *)object_alloc(vc);
    ((fake_view *)host_)->sent = &sent_;
    asker_ = (t_object *)object_alloc(lc);
    ((listener *)asker_)->got = &got_;
    // Exists only to own the outlet. Its log pointer is never set, so it must not be sent a
    // message itself.
    relay_ = (t_object *)object_alloc(lc);
    out_ = outlet_new(relay_, nullptr);
    outlet_add(out_, asker_);
  }
  void TearDown() override {
    // The symbol outlives the test, so it is cleared before the relay that owns the outlet goes; a
    // later query would otherwise use a dead outlet.
    gensym("g_thispatcher_out")->s_thing = nullptr;
    for (t_object *o : {&inner_->ob, &parent_->ob, host_, relay_, asker_}) object_free(o);
  }
  // Three atoms are filled in, but only the first n are passed: 1 gives the view alone, 2 adds the
  // host and 3 the enclosing view.
  t_object *make(int n) {
    EXPECT_NE(inner_, nullptr);
    EXPECT_NE(host_, nullptr);
    t_atom av[3];
    atom_setobj(av, inner_);
    atom_setobj(av + 1, host_);
    atom_setobj(av + 2, parent_);
    return (t_object *)object_new_typed(gensym("nobox"), gensym("bpatcher_holder"), n, av);
  }

  fake_view *inner_ = nullptr, *parent_ = nullptr;
  t_object *host_ = nullptr, *relay_ = nullptr, *asker_ = nullptr;
  void *out_ = nullptr;
  std::vector<std::string> sent_, got_;
};

TEST_F(BpatcherHolderTest, NeedsTheViewAndTheHost) {
  EXPECT_EQ(make(1), nullptr);
  t_atom av[2];
  atom_setobj(av, inner_);
  // A number where the host belongs: two atoms are not enough if the second is no object.
  atom_setlong(av + 1, 3);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("bpatcher_holder"), 2, av), nullptr);
  t_object *h = make(2);
  ASSERT_NE(h, nullptr);
  // A holder without an enclosing view is allowed; it then answers these questions with null.
  EXPECT_EQ(object_method(h, gensym("parentpatcherview")), nullptr);
  EXPECT_EQ(object_method_answer(h, gensym("getwind")), nullptr);
  object_free(h);
}

// The constructor called as a plain function.
TEST_F(BpatcherHolderTest, TheConstructorTakesTheViewTheHostAndAParent) {
  t_atom av[3];
  atom_setobj(av, inner_);
  atom_setobj(av + 1, host_);
  atom_setobj(av + 2, parent_);
  t_atom nohost[2];
  atom_setobj(nohost, inner_);
  atom_setobj(nohost + 1, nullptr);
  struct {
    long argc;
    t_atom *argv;
    bool made;
    t_object *parent;
  } cases[] = {{1, av, false, nullptr}, {2, nohost, false, nullptr}, {2, av, true, nullptr},
               {3, av, true, &parent_->ob}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argc);
    t_jbpatcher_holder *h = jbpatcher_holder_new(gensym("bpatcher_holder"), c.argc, c.argv);
    EXPECT_EQ(h != nullptr, c.made);
    if (!h) continue;
    EXPECT_EQ(h->h_innerview, &inner_->ob);
    EXPECT_EQ(h->h_host, host_);
    EXPECT_EQ(h->h_parentview, c.parent);
    // Frees the holder alone. The views and the host are used again by the next case and freed in
    // TearDown.
    object_free(h);
  }
}

TEST_F(BpatcherHolderTest, AnswersThroughTheEnclosingView) {
  t_object *h = make(3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(object_method(h, gensym("getassoc")), &inner_->ob);
  EXPECT_EQ(object_method(h, gensym("parentpatcherview")), &parent_->ob);
  EXPECT_EQ(object_method(h, gensym("focusonvis")), nullptr);  // 0: no focus when shown
  EXPECT_EQ(object_method_answer(h, gensym("getwind")), &parent_->ob);
  object_method(h, gensym("selectwindow"));
  EXPECT_EQ(sent_, (std::vector<std::string>{"getwind", "selectwindow"}));
  object_free(h);
}

TEST_F(BpatcherHolderTest, WindowQueriesGoOutOfTheAskersOutlet) {
  t_object *h = make(3);
  ASSERT_NE(h, nullptr);
  t_atom q;
  atom_setsym(&q, gensym("getwindowrect"));
  object_method(h, gensym("window"), gensym("window"), (long)1, &q);
  EXPECT_TRUE(got_.empty());  // nobody asked: no outlet
  // Set after the holder was made and still found, so the outlet is looked up at the time of the
  // query.
  gensym("g_thispatcher_out")->s_thing = (t_object *)out_;
  object_method(h, gensym("window"), gensym("window"), (long)1, &q);
  atom_setsym(&q, gensym("getcolour"));
  object_method(h, gensym("window"), gensym("window"), (long)1, &q);
  object_method(h, gensym("window"), gensym("window"), (long)0, &q);
  // The attribute holds 10.7, 20, 300 and 200.9 as position and size, while the answer gives whole
  // edges: left 10, top 20, right 310, bottom 220. The unknown query and the one without atoms
  // send nothing, hence a single line.
  EXPECT_EQ(got_, (std::vector<std::string>{"window windowrect 10 20 310 220"}));
  object_free(h);
}

}  // namespace
