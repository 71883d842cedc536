// The free order of freeobject: which steps run for objects still held,
// registered objects, scheduler owners and objects with inlets and outlets,
// and in which order they see each other.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/clock.h"
#include "core/runtime/critical.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "core/dispatch_fixture.h"
#include "core/runtime/console_ring.h"

namespace {

using dispatch_test::console_lines;
using dispatch_test::Line;
using dispatch_test::M;

std::vector<std::string> &steps() {
  static std::vector<std::string> s;
  return s;
}

// What the object's own free method sees of the rest of it.
struct seen {
  t_qor_int within = 0;
  bool extension_there = false;
  bool clock_pending = false;
  bool region_held = false;
};

struct victim {
  t_object ob;
  t_clock *clock;     // set on the object's scheduler, purge owner the object
  t_object *nested;   // freed from the free method
  seen *out;
  bool check_region;  // a box object: its free should hold its run region
  t_critical region;
};

// Tells from another thread whether a region is held.
bool held_elsewhere(t_critical region) {
  bool held = false;
  std::thread t([&] {
    held = critical_tryenter(region) != QOR_ERR_NONE;
    if (!held) critical_exit(region);
  });
  t.join();
  return held;
}

void victim_free(victim *x) {
  steps().push_back("free");
  if (x->out) {
    x->out->within = within_freeobject();
    t_object *tag = nullptr;
    x->out->extension_there = object_obex_lookup(&x->ob, gensym("tag"), &tag) == QOR_ERR_NONE && tag;
    x->out->clock_pending = x->clock && x->clock->c_head;
    if (x->check_region) x->out->region_held = held_elsewhere(x->region);
  }
  if (x->nested) freeobject(x->nested);
}

t_class *victim_class(bool box) {
  static t_class *plain = [] {
    t_class *c = class_new("freeorder_victim", nullptr, M(victim_free), sizeof(victim), nullptr, 0);
    class_addmethod(c, M(victim_free), "in1", A_INT, 0);  // so an inlet can call something
    return c;
  }();
  static t_class *boxed = [] {
    t_class *c = class_new("freeorder_boxvictim", nullptr, M(victim_free), sizeof(victim), nullptr, 0);
    c->c_flags |= QOR_CLASS_BOX;
    return c;
  }();
  return box ? boxed : plain;
}

// Stored in a victim's extension; freed with it.
void tag_free(t_object *) { steps().push_back("extension"); }
t_class *tag_class() {
  static t_class *c = class_new("freeorder_tag", nullptr, M(tag_free), sizeof(t_object), nullptr, 0);
  return c;
}

void nested_free(t_object *) { steps().push_back("nested " + std::to_string(within_freeobject())); }
t_class *nested_class() {
  static t_class *c = class_new("freeorder_nested", nullptr, M(nested_free), sizeof(t_object), nullptr, 0);
  return c;
}

// A receiver and a sender for the inlet and outlet rows.
void peer_int(t_object *, t_qor_int) {}
t_class *peer_class() {
  static t_class *c = [] {
    t_class *k = class_new("freeorder_peer", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, M(peer_int), "int", A_INT, 0);
    class_addmethod(k, M(peer_int), "in1", A_INT, 0);
    return k;
  }();
  return c;
}

void never(void *) { ADD_FAILURE() << "a clock of a freed object ran"; }

class FreeObject : public dispatch_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    steps().clear();
  }
};

// One row: how the object is set up, and the steps that its first free runs.
struct row {
  const char *name;
  bool retained;       // one more holder
  bool registered_twice;
  bool own_scheduler;  // "#S" is a scheduler of its own
  bool owner;          // ... which it owns
  bool with_io;        // an outlet to a peer and an inlet from a peer
  bool box;
  std::vector<std::string> first;  // steps of the first free; the second runs all
};

TEST_F(FreeObject, StepsRunByKindOfObject) {
  const std::vector<std::string> all_plain = {"free", "extension", "clocks"};
  const row rows[] = {
      {"plain", false, false, false, false, false, false, all_plain},
      {"retained", true, false, false, false, false, false, {}},
      {"registered twice, still held", false, true, false, false, false, false, {}},
      {"on a scheduler of its own", false, false, true, false, false, false, all_plain},
      {"scheduler owner", false, false, true, true, false, false, {"free", "extension", "clocks", "scheduler"}},
      {"with inlets and outlets", false, false, false, false, true, false,
       {"free", "extension", "clocks", "outlets", "inlets"}},
      {"box object", false, false, false, false, false, true, all_plain},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    steps().clear();
    seen out;
    victim *x = (victim *)object_alloc(victim_class(r.box));
    ASSERT_NE(x, nullptr);
    sched_purge_set(&x->ob);
    x->out = &out;
    object_obex_store(x, gensym("tag"), (t_object *)object_alloc(tag_class()));

    t_scheduler *sched = nullptr;
    if (r.own_scheduler) {
      sched = scheduler_new();
      object_obex_store(x, gensym("#S"), (t_object *)sched);
      if (r.owner) {
        sched->s_owner = &x->ob;
        object_register(gensym("nobox"), gensym("freeorder_owned_scheduler"), sched);
      }
    }
    x->clock = clock_new_withscheduler(x, M(never), sched ? sched : scheduler_getglobal(0));
    clock_setowner(x->clock, &x->ob);
    clock_fdelay(x->clock, 100000);
    t_clock *clock = x->clock;
    if (r.box) {
      x->check_region = true;
      x->region = scheduler_fromobject(&x->ob)->s_runcrit;
    }

    t_object *rx = nullptr, *tx = nullptr;
    void *in = nullptr, *txout = nullptr;
    if (r.with_io) {
      rx = (t_object *)object_alloc(peer_class());
      tx = (t_object *)object_alloc(peer_class());
      void *rxin = intin(rx, 1);
      ASSERT_EQ(outlet_add(intout(x), rxin), 0);
      in = intin(x, 1);
      txout = intout(tx);
      ASSERT_EQ(outlet_add(txout, in), 0);
      in = rxin;
    }
    if (r.retained) object_retain(&x->ob);
    if (r.registered_twice) {
      ASSERT_EQ(object_register(gensym("nobox"), gensym("freeorder_twice"), x), x);
      ASSERT_EQ(object_register(gensym("nobox"), gensym("freeorder_twice"), x), x);
    }

    // What can be seen from outside once freeobject returns.
    auto observe = [&] {
      if (!clock->c_head) steps().push_back("clocks");
      if (r.owner && !object_findregistered(gensym("nobox"), gensym("freeorder_owned_scheduler")))
        steps().push_back("scheduler");
      if (r.with_io && !((t_inlet *)in)->incoming) steps().push_back("outlets");
      if (r.with_io && !((t_outlet *)txout)->connections) steps().push_back("inlets");
    };
    freeobject(&x->ob);
    observe();
    EXPECT_EQ(steps(), r.first);
    if (r.first.empty()) {
      // Only the reference went: the object is whole and in use.
      EXPECT_EQ(x->ob.o_magic, QOR_OBJECT_MAGIC);
      EXPECT_EQ(object_findregistered(gensym("nobox"), gensym("freeorder_twice")),
                r.registered_twice ? (void *)x : nullptr);
      steps().clear();
      freeobject(&x->ob);
      observe();
      EXPECT_EQ(steps(), all_plain);
    }
    // The free method ran inside the count of frees, before the extension and
    // the clocks went, and a box object's inside its scheduler's run region.
    EXPECT_EQ(out.within, 1);
    EXPECT_TRUE(out.extension_there);
    EXPECT_TRUE(out.clock_pending);
    EXPECT_EQ(out.region_held, r.box);
    EXPECT_EQ(within_freeobject(), 0);
    EXPECT_EQ(object_findregistered(gensym("nobox"), gensym("freeorder_twice")), nullptr);

    clock_free((t_object *)clock);
    if (sched && !r.owner) object_free(sched);
    if (rx) object_free(rx);
    if (tx) object_free(tx);
  }
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(FreeObject, FreesInsideAFreeAreCounted) {
  victim *x = (victim *)object_alloc(victim_class(false));
  x->nested = (t_object *)object_alloc(nested_class());
  freeobject(&x->ob);
  EXPECT_EQ(steps(), (std::vector<std::string>{"free", "nested 2"}));
  EXPECT_EQ(within_freeobject(), 0);
}

// A line still waiting in the console keeps its name and text but no longer
// names the freed object.
TEST_F(FreeObject, WaitingConsoleLinesForgetTheObject) {
  victim *x = (victim *)object_alloc(victim_class(false));
  object_post(&x->ob, "about to go");
  freeobject(&x->ob);
  void *who = &x->ob;
  t_symbol *name = nullptr;
  char kind = 0, flags = 0;
  char *text = nullptr;
  ASSERT_EQ(console_ring_dequeue(console_ring_get(), &who, &name, &kind, &flags, &text), QOR_ERR_NONE);
  EXPECT_EQ(who, nullptr);
  EXPECT_STREQ(name->s_name, "freeorder_victim");
  EXPECT_STREQ(text, "about to go");
  sysmem_freeptr(text);
}

TEST_F(FreeObject, BadObjectsAreReportedAndLeftAlone) {
  t_object fake = {};
  fake.o_magic = 0x12345678;
  freeobject(&fake);
  freeobject(nullptr);
  char expect_fake[64], expect_null[64];
  snprintf(expect_fake, sizeof(expect_fake), "freeobject: %lx: bad object", (unsigned long)(uintptr_t)&fake);
  snprintf(expect_null, sizeof(expect_null), "freeobject: %lx: bad object", 0ul);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{0, expect_fake}, {0, expect_null}}));
  EXPECT_EQ(fake.o_magic, 0x12345678u);
}

// A free on another thread while the main thread frees other objects: the
// count of frees in progress is changed atomically and ends at zero.
TEST_F(FreeObject, FreesOnSeveralThreads) {
  constexpr int kPerThread = 2000;
  auto work = [] {
    for (int i = 0; i < kPerThread; i++) freeobject((t_object *)object_alloc(peer_class()));
  };
  std::thread a(work), b(work);
  work();
  a.join();
  b.join();
  EXPECT_EQ(within_freeobject(), 0);
}

// A free in progress on one thread is counted for every thread.
std::atomic<int> s_stage{0};
void waiting_free(t_object *) {
  s_stage = 1;
  while (s_stage.load() != 2) std::this_thread::yield();
}
TEST_F(FreeObject, AFreeOnAnotherThreadIsCountedEverywhere) {
  static t_class *c = class_new("freeorder_waiting", nullptr, M(waiting_free), sizeof(t_object), nullptr, 0);
  s_stage = 0;
  t_object *x = (t_object *)object_alloc(c);
  std::thread t([x] { freeobject(x); });
  while (s_stage.load() != 1) std::this_thread::yield();
  EXPECT_EQ(within_freeobject(), 1);
  s_stage = 2;
  t.join();
  EXPECT_EQ(within_freeobject(), 0);
}

// Objects made bare (no extension) and then given, or not, each thing that
// freeing must undo. Each row's step still happens when its condition holds,
// however the flags that let a free skip it were set and cleared before.
struct heard {
  t_object *client;
  t_symbol *msg;
  void *sender;
};
std::mutex s_heard_mutex;
std::vector<heard> s_heard;

t_qor_err listener_notify(t_object *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  std::lock_guard<std::mutex> hold(s_heard_mutex);
  s_heard.push_back({x, msg, sender});
  return QOR_ERR_NONE;
}
t_class *listener_class(bool tiny) {
  static t_class *full = [] {
    t_class *c = class_new("freeorder_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, M(listener_notify), "notify", A_CANT, 0);
    return c;
  }();
  static t_class *small = [] {
    t_class *c = class_new("freeorder_tiny", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    c->c_tiny = 1;
    return c;
  }();
  return tiny ? small : full;
}

// Frees heard by a client, for one freed object.
int frees_heard(t_object *client, void *sender) {
  std::lock_guard<std::mutex> hold(s_heard_mutex);
  int n = 0;
  for (const heard &h : s_heard) n += h.client == client && h.sender == sender && h.msg == gensym("free");
  return n;
}

TEST_F(FreeObject, BareObjectsStillGetEachStepTheyNeed) {
  enum setup { nothing, registered, unregistered, reregistered, client, client_elsewhere, self, self_unregistered, clock,
              tiny_registered };
  struct case_row {
    const char *name;
    setup how;
    int client_hears;  // "free" notices the free sends the attached client
    int self_hears;    // ... and the object itself
  } rows[] = {
      {"never touched", nothing, 0, 0},
      {"registered", registered, 0, 0},
      {"registered then unregistered", unregistered, 0, 0},
      {"unregistered then registered again", reregistered, 0, 0},
      {"a client attached", client, 1, 0},
      {"a client attached from another thread", client_elsewhere, 1, 0},
      {"attached to itself", self, 0, 1},
      {"attached to itself, then unregistered", self_unregistered, 0, 1},
      {"a clock set with it as purge owner", clock, 0, 0},
      {"a small-header object registered", tiny_registered, 0, 0},
  };
  int n = 0;
  for (const case_row &r : rows) {
    SCOPED_TRACE(r.name);
    t_symbol *name = gensym(("freeorder_bare" + std::to_string(n++)).c_str());
    t_object *x = (t_object *)object_alloc(listener_class(r.how == tiny_registered));
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(object_obex_get(x), nullptr);
    t_object *listener = nullptr;
    t_clock *clk = nullptr;
    switch (r.how) {
      case nothing: break;
      case registered:
      case tiny_registered: ASSERT_EQ(object_register(gensym("nobox"), name, x), x); break;
      case unregistered:
        ASSERT_EQ(object_register(gensym("nobox"), name, x), x);
        ASSERT_EQ(object_unregister(x), QOR_ERR_NONE);
        break;
      case reregistered:
        ASSERT_EQ(object_register(gensym("nobox"), gensym("freeorder_bare_old"), x), x);
        ASSERT_EQ(object_unregister(x), QOR_ERR_NONE);
        ASSERT_EQ(object_register(gensym("nobox"), name, x), x);
        break;
      case client:
      case client_elsewhere: {
        ASSERT_EQ(object_register(gensym("nobox"), name, x), x);
        listener = (t_object *)object_alloc(listener_class(false));
        auto attach = [&] { EXPECT_EQ(object_attach(gensym("nobox"), name, listener), x); };
        if (r.how == client) {
          attach();
        } else {
          std::thread t(attach);
          t.join();
        }
        break;
      }
      case self:
      case self_unregistered:
        ASSERT_EQ(object_attach_byptr_register(x, x, gensym("nobox")), QOR_ERR_NONE);
        if (r.how == self_unregistered) ASSERT_EQ(object_unregister(x), QOR_ERR_NONE);
        break;
      case clock:
        sched_purge_set(x);
        clk = clock_new_withscheduler(x, M(never), scheduler_getglobal(0));
        clock_setowner(clk, x);
        clock_fdelay(clk, 100000);
        break;
    }
    {
      std::lock_guard<std::mutex> hold(s_heard_mutex);
      s_heard.clear();
    }
    freeobject(x);
    EXPECT_EQ(object_findregistered(gensym("nobox"), name), nullptr);
    EXPECT_EQ(object_findregistered(gensym("nobox"), gensym("freeorder_bare_old")), nullptr);
    if (listener) EXPECT_EQ(frees_heard(listener, x), r.client_hears);
    EXPECT_EQ(frees_heard(x, x), r.self_hears);
    if (clk) {
      EXPECT_EQ(clk->c_head, nullptr);  // off the list: it never fires
      clock_free((t_object *)clk);
    }
    EXPECT_EQ(object_islive(x), 0);
    if (listener) {
      // The client no longer lists the freed object as a server.
      t_obex_record *rec = object_obex_record(listener);
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->servercount, 0);
      object_free(listener);
    }
  }
  EXPECT_TRUE(console_lines().empty());
}

// A small-header class may still keep an extension at an offset of its own:
// its holders and its name count at the free like any other object's.
TEST_F(FreeObject, ASmallHeaderObjectWithAnExtensionSlotKeepsItsHoldersAndName) {
  struct with_slot {
    t_object ob;
    void *extension;
  };
  static t_class *c = [] {
    t_class *k = class_new("freeorder_tiny_slot", nullptr, nullptr, sizeof(with_slot), nullptr, 0);
    k->c_tiny = 1;
    class_obexoffset_set(k, offsetof(with_slot, extension));
    return k;
  }();
  t_symbol *name = gensym("freeorder_tiny_slot_name");
  t_object *x = (t_object *)object_alloc(c);
  ASSERT_NE(object_obex_get(x), nullptr);
  ASSERT_EQ(object_register(gensym("nobox"), name, x), x);
  ASSERT_EQ(object_retain(x), QOR_ERR_NONE);
  freeobject(x);  // one holder left
  EXPECT_EQ(object_islive(x), 1);
  EXPECT_EQ(object_findregistered(gensym("nobox"), name), x);
  freeobject(x);
  EXPECT_EQ(object_islive(x), 0);
  EXPECT_EQ(object_findregistered(gensym("nobox"), name), nullptr);
  EXPECT_TRUE(console_lines().empty());
}

}  // namespace
