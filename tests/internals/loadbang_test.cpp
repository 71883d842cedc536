// The load-bang queue: order, patchers leaving it, clearing, passes that
// load or free patchers; and the loadbang object with its key override.
#include <gmock/gmock.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "bus_fixture.h"
#include "core/console_capture.h"
#include "core/runtime/loadbang_option.h"
#include "internals/builtin_bus.h"
#include "internals/loadbang.h"
#include "kernel_fixture.h"

using namespace bus_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A patcher as the queue sees it: its queue link, and its load-bang and
// clean messages recorded; a load-bang may run an action.
struct t_loader {
  // Must stay the first field, because the same pointer is used both as t_object and as t_loader.
  t_object ob;
  struct hashtab *obex;
  // The queue's link to the patcher after this one, reached through the two link methods below. It
  // owns nothing.
  t_object *next;
  const char *name;
  std::vector<std::string> *log;
  // May be null. It is a pointer because object_alloc hands out plain memory and runs no C++
  // constructors, so a std::function held by value would never be set up. The test that passes it
  // must keep it alive until the pass is over.
  std::function<void()> *on_loadbang;
};

// The answer goes back through the pointer argument, not as a return value.
void loader_getnext(t_loader *x, t_object **next) { *next = x->next; }
void loader_setnext(t_loader *x, t_object *next) { x->next = next; }
void loader_loadbang(t_loader *x) {
  // Logged before the action runs, so whatever a nested load writes comes after this entry and
  // before this patcher's "clean".
  x->log->push_back(std::string(x->name) + " loadbang");
  if (x->on_loadbang && *x->on_loadbang) (*x->on_loadbang)();
}
void loader_clean(t_loader *x) { x->log->push_back(std::string(x->name) + " clean"); }

t_class *loader_class() {
  // The class is built on the first call and shared by the tests after it. Its methods are
  // declared A_CANT because they take raw pointers instead of atoms.
  static t_class *c = [] {
    t_class *k = class_new("loadbangtest_patcher", nullptr, nullptr, sizeof(t_loader), nullptr, A_CANT, 0);
    class_obexoffset_set(k, offsetof(t_loader, obex));
    class_addmethod(k, as_method(loader_getnext), "getnextloadbang", A_CANT, 0);
    class_addmethod(k, as_method(loader_setnext), "setnextloadbang", A_CANT, 0);
    class_addmethod(k, as_method(loader_loadbang), "loadbang", A_CANT, 0);
    class_addmethod(k, as_method(loader_clean), "clean", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class LoadbangQueue : public ::testing::Test {
 protected:
  void TearDown() override {
    // The queue outlives each test and links through the patchers themselves, so it has to be
    // emptied before they are freed. In the other order it would still lead into freed memory.
    loadbang_clearqueue();
    for (t_object *p : made_) object_free(p);
  }
  // The fixture owns the patcher and frees it in TearDown; callers must not free it. The fields
  // are filled in here one by one, with a null link as the end of the chain.
  t_object *patcher(const char *name, std::function<void()> *action = nullptr) {
    t_loader *x = static_cast<t_loader *>(object_alloc(loader_class()));
    x->next = nullptr;
    x->name = name;
    x->log = &log_;
    x->on_loadbang = action;
    made_.push_back(&x->ob);
    return &x->ob;
  }
  std::vector<std::string> log_;
  std::vector<t_object *> made_;
};

TEST_F(LoadbangQueue, PatchersGetTheirLoadbangInTheOrderQueuedAndOnce) {
  // A subpatcher finishes loading, and is queued, before its parent.
  t_object *sub = patcher("sub");
  t_object *parent = patcher("parent");
  t_object *later = patcher("later");
  loadbang_queueobject(sub);
  loadbang_queueobject(parent);
  loadbang_queueobject(later);
  loadbang_dequeue();
  EXPECT_THAT(log_, ElementsAre("sub loadbang", "sub clean", "parent loadbang", "parent clean", "later loadbang",
                                "later clean"));
  log_.clear();
  // A second pass finds nothing, so the first one took each patcher out of the queue.
  loadbang_dequeue();
  EXPECT_THAT(log_, IsEmpty());

  // A patcher queued again keeps its one place.
  loadbang_queueobject(sub);
  loadbang_queueobject(parent);
  loadbang_queueobject(sub);
  loadbang_dequeue();
  // If queueing again moved sub to the end, parent would come first; if it added a second entry,
  // sub would show up twice.
  EXPECT_THAT(log_, ElementsAre("sub loadbang", "sub clean", "parent loadbang", "parent clean"));
}

TEST_F(LoadbangQueue, APatcherLeavingTheQueueLeavesTheOthersInOrder) {
  struct Case {
    int removed;  // index in queue order
    std::vector<std::string> expected;
  } const cases[] = {
      {0, {"b loadbang", "b clean", "c loadbang", "c clean"}},
      {1, {"a loadbang", "a clean", "c loadbang", "c clean"}},
      {2, {"a loadbang", "a clean", "b loadbang", "b clean"}},
  };
  for (const Case &c : cases) {
    log_.clear();
    // New patchers are made for each case, with the removed one at the head, the middle or the
    // tail of the chain. Those from earlier cases stay allocated until TearDown but are no longer
    // queued, since each case ends with a full pass.
    t_object *p[3] = {patcher("a"), patcher("b"), patcher("c")};
    for (t_object *x : p) loadbang_queueobject(x);
    loadbang_deleteobject(p[c.removed]);
    loadbang_dequeue();
    EXPECT_EQ(log_, c.expected) << "removed " << c.removed;
  }
}

TEST_F(LoadbangQueue, ClearingForgetsTheQueueExceptDuringAPass) {
  loadbang_queueobject(patcher("gone"));
  loadbang_clearqueue();
  loadbang_dequeue();
  EXPECT_THAT(log_, IsEmpty());

  // A load run by a load-bang clears and then runs its own queue; the
  // outer pass goes on.
  std::function<void()> load = [&] {
    // This clear runs while the outer pass still has "second" waiting, and must not drop it. The
    // inner dequeue then handles only "loaded".
    loadbang_clearqueue();
    loadbang_queueobject(patcher("loaded"));
    loadbang_dequeue();
  };
  loadbang_queueobject(patcher("first", &load));
  loadbang_queueobject(patcher("second"));
  loadbang_dequeue();
  // The clean message follows once the load-bang call has returned, so "first clean" comes after
  // both entries of the nested load.
  EXPECT_THAT(log_, ElementsAre("first loadbang", "loaded loadbang", "loaded clean", "first clean",
                                "second loadbang", "second clean"));
}

TEST_F(LoadbangQueue, APatcherFreedDuringThePassIsNotReached) {
  // The actions capture these by reference because the pointers are filled in only after the
  // actions are made; they are read when the pass runs.
  t_object *victim = nullptr;
  t_object *self = nullptr;
  // Freeing a patcher takes it out of the queue.
  std::function<void()> free_victim = [&] { loadbang_deleteobject(victim); };
  std::function<void()> free_self = [&] { loadbang_deleteobject(self); };
  loadbang_queueobject(patcher("a", &free_victim));
  victim = patcher("victim");
  loadbang_queueobject(victim);
  self = patcher("self", &free_self);
  loadbang_queueobject(self);
  loadbang_queueobject(patcher("d"));
  loadbang_dequeue();
  // victim leaves before its turn and logs nothing. self leaves during its own load-bang, so it
  // gets no "clean" afterwards, and the pass still finds d.
  EXPECT_THAT(log_, ElementsAre("a loadbang", "a clean", "self loadbang", "d loadbang", "d clean"));
}

// ---- The loadbang object -------------------------------------------------------

class LoadbangObject : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = static_cast<t_object *>(loadbang_new());
    ASSERT_NE(x_, nullptr);
    sink_ = sink_new();
    outlet_add(x_->o_outlet, sink_);
  }
  void TearDown() override {
    // The modifier state and the keep option are global to the process. Both are put back so that
    // keys held in one test do not silence load-bangs in another.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    noloadbangdisable_set(0);
    object_free(x_);
    object_free(sink_);
  }
  t_object *x_ = nullptr;
  t_sink *sink_ = nullptr;
};

TEST_F(LoadbangObject, CommandShiftSuppressesTheLoadbangUnlessKept) {
  // The toolkit's modifier state, with no window on screen; Ctrl is command.
  const int cmd = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
  // Only command and shift together, with keep at 0, stop the bang. One of the keys alone, or alt
  // with shift, does not, and keep at 1 lets the bang through even with both held.
  struct Case {
    int keys;
    t_qor_int keep;
    size_t bangs;  // from "loadbang"
  } const cases[] = {{0, 0, 1},           {cmd, 0, 1},  {shift, 0, 1}, {cmd | shift, 0, 0},
                     {cmd | shift, 1, 1}, {0, 1, 1},    {juce::ModifierKeys::altModifier | shift, 0, 1}};
  for (const Case &c : cases) {
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(c.keys);
    noloadbangdisable_set(c.keep);
    // The sink keeps all it has heard, so each check compares the count before and after instead
    // of the total.
    size_t before = heard(sink_).size();
    object_method(x_, gensym("loadbang"));
    EXPECT_EQ(heard(sink_).size() - before, c.bangs) << "keys " << c.keys << " keep " << c.keep;
    // bang and the retrigger always send.
    before = heard(sink_).size();
    typedmess(x_, gensym("bang"), 0, nullptr);
    object_method(x_, gensym("dblclick"));
    // One bang comes from each of the two messages, even in the case where "loadbang" itself was
    // silenced.
    EXPECT_EQ(heard(sink_).size() - before, 2u);
  }
  char text[512];
  object_method(x_, gensym("assist"), nullptr, (void *)2, (void *)0, text);
  EXPECT_STREQ(text, " Outputs bang When Patcher Window is Loaded");
}

}  // namespace
