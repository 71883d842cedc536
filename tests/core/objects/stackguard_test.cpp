// The stack guard: a feedback loop overflows without crashing, silences only
// its own top-level patcher until the message is dismissed, and the limit
// comes from the thread's own stack.
#include "core/objects/stackguard.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <functional>
#include <thread>
#include <tuple>

#include "core/objects/outlet.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/systhread.h"
#include "patcher/jpatcher.h"
#include "core/wiring_fixture.h"

namespace wiring_test {
namespace {

const char *const kDisabled = "stack overflow -- outlets are disabled until this message is cleared";

std::atomic<t_qor_int> g_deepest{0};
std::atomic<int> g_stopped{0};  // sends that answered null inside the loop

// A loop object: its int method sends n + 1 out of its outlet.
void loop_int(probe *x, t_qor_int n) {
  x->received++;
  if (n > g_deepest.load(std::memory_order_relaxed)) g_deepest.store(n, std::memory_order_relaxed);
  if (!outlet_int(x->out, n + 1)) g_stopped.fetch_add(1);
}

t_class *loop_class() {
  static t_class *c = [] {
    t_class *k = class_new("wire_loop", nullptr, nullptr, sizeof(probe), nullptr, 0);
    class_addmethod(k, M(loop_int), "int", A_INT, 0);
    return k;
  }();
  return c;
}

// Runs fn on a thread of its own with a stack of the given size.
void on_thread_sized(size_t stack, std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void *p) -> void * {
                  (*static_cast<std::function<void()> *>(p))();
                  return nullptr;
                },
                &fn),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// What a new thread finds used at the top of its stack (thread-local
// storage, and a sanitizer's thread state).
size_t stack_taken_at_start() {
  static const size_t taken = [] {
    size_t t = 0;
    on_thread_sized(4 << 20, [&t] {
      pthread_attr_t attr;
      void *addr = nullptr;
      size_t size = 0;
      pthread_getattr_np(pthread_self(), &attr);
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
      t = (size_t)((char *)addr + size - (char *)__builtin_frame_address(0));
    });
    return t;
  }();
  return taken;
}

// A thread whose sends have about 640 KB of stack above the limit: loops
// overflow after a few thousand hops.
void on_thread(std::function<void()> fn) {
  const size_t size = stack_taken_at_start() + SYSTHREAD_STACK_MARGIN + (640 << 10);
  on_thread_sized((size + 0xffff) & ~(size_t)0xffff, std::move(fn));
}

// Runs the main thread's queue until it is empty.
void drain_queue() {
  sched_disablequeue(nullptr);
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);  // a 16-bit setting
  sched_dequeue();
  sched_setqueuethrottle(old, nullptr);
}

int32_t insideoverflow() { return __atomic_load_n(&s_outlet_insideoverflow, __ATOMIC_RELAXED); }

class StackGuardTest : public WiringTest {
 protected:
  void SetUp() override {
    WiringTest::SetUp();
    drain_queue();
    console_lines();
    g_deepest = 0;
    g_stopped = 0;
  }
  void TearDown() override {
    WiringTest::TearDown();
    for (t_object *p : patchers_) object_free(p);
    patchers_.clear();
  }
  t_object *patcher(t_object *parent = nullptr) {
    patchers_.push_back(make_patcher(parent));
    return patchers_.back();
  }
  // Two loop objects in the patcher, each feeding the other.
  std::pair<probe *, probe *> feedback_loop(t_object *p) {
    probe *a = make("a", loop_class()), *b = make("b", loop_class());
    put_in(a, p);
    put_in(b, p);
    a->out = intout(a);
    b->out = intout(b);
    EXPECT_EQ(outlet_add(a->out, b), 0);
    EXPECT_EQ(outlet_add(b->out, a), 0);
    return {a, b};
  }
  // A sender feeding a probe, both in the patcher.
  std::pair<probe *, probe *> chain(t_object *p) {
    probe *c = make("c"), *d = make("d");
    put_in(c, p);
    put_in(d, p);
    c->out = intout(c);
    EXPECT_EQ(outlet_add(c->out, d), 0);
    return {c, d};
  }

 private:
  std::vector<t_object *> patchers_;
};

TEST_F(StackGuardTest, FeedbackLoopSilencesOnlyItsOwnTopLevelPatcherUntilDismissed) {
  t_object *top1 = patcher(), *sub1 = patcher(top1), *top2 = patcher();
  probe *a, *b;  // named, not bound: the lambdas below capture them
  std::tie(a, b) = feedback_loop(sub1);
  probe *c, *d;  // named, not bound: the lambdas below capture them
  std::tie(c, d) = chain(top2);

  void *first = nullptr, *again = nullptr, *other = nullptr;
  on_thread([&] {
    first = outlet_int(a->out, 0);
    again = outlet_int(a->out, 0);  // the patcher's outlets are off now
    other = outlet_int(c->out, 1);  // another top-level patcher goes on
  });
  EXPECT_EQ(first,
            (void *)1);  // the outermost send delivered before the overflow
  EXPECT_EQ(g_stopped.load(), 1);
  EXPECT_GT(g_deepest.load(),
            1000);  // stopped by the thread's real stack, not a count
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(other, (void *)1);
  EXPECT_EQ(object_patcher_outletsdisabled(&a->ob), 1);
  EXPECT_EQ(object_patcher_outletsdisabled(&c->ob), 0);
  EXPECT_EQ(a->received + b->received, g_deepest.load() + 1);

  const t_qor_int received = a->received;
  EXPECT_EQ(outlet_int(b->out, 0), nullptr);  // silent on the main thread too
  EXPECT_EQ(a->received, received);
  EXPECT_EQ(outlet_int(c->out, 2), (void *)1);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"d int 1", "d int 2"}));

  EXPECT_TRUE(console_lines().empty());  // the message waits for the main thread's queue
  drain_queue();
  EXPECT_EQ(texts(console_lines()), std::vector<std::string>{kDisabled});
  on_thread([&] { outlet_int(a->out, 0); });  // no second overflow, no second message
  drain_queue();
  EXPECT_TRUE(console_lines().empty());

  outlet_rm(b->out, a);  // open the loop, then dismiss the message
  jpatcher_error_dismiss(top1);
  EXPECT_EQ(object_patcher_outletsdisabled(&a->ob), 0);
  EXPECT_EQ(insideoverflow(), 0);
  const t_qor_int before = b->received;
  EXPECT_EQ(outlet_int(a->out, 7), (void *)1);
  EXPECT_EQ(b->received, before + 1);
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(StackGuardTest, LoopsInTwoPatchersOverflowingAtOnceEachShowTheirMessageOnce) {
  t_object *top1 = patcher(), *top2 = patcher();
  probe *a1, *b1;  // named, not bound: the lambdas below capture them
  std::tie(a1, b1) = feedback_loop(top1);
  probe *a2, *b2;  // named, not bound: the lambdas below capture them
  std::tie(a2, b2) = feedback_loop(top2);
  std::atomic<int> go{0};
  auto run = [&go](probe *x) {
    go.fetch_add(1);
    while (go.load() < 2) {
    }
    outlet_int(x->out, 0);
  };
  std::thread t1([&] { on_thread([&] { run(a1); }); });
  std::thread t2([&] { on_thread([&] { run(a2); }); });
  t1.join();
  t2.join();
  EXPECT_EQ(object_patcher_outletsdisabled(&b1->ob), 1);
  EXPECT_EQ(object_patcher_outletsdisabled(&b2->ob), 1);
  EXPECT_EQ(insideoverflow(), 2);  // one listener per patcher
  drain_queue();
  EXPECT_EQ(texts(console_lines()), (std::vector<std::string>{kDisabled, kDisabled}));
  outlet_rm(b1->out, a1);
  outlet_rm(b2->out, a2);
  jpatcher_error_dismiss(top2);
  EXPECT_EQ(object_patcher_outletsdisabled(&a1->ob), 1);
  EXPECT_EQ(object_patcher_outletsdisabled(&a2->ob), 0);
  jpatcher_error_dismiss(top1);
  EXPECT_EQ(insideoverflow(), 0);
}

TEST_F(StackGuardTest, LoopOutsideAnyPatcherUnwindsAndCanOverflowAgain) {
  probe *a = make("a", loop_class()), *b = make("b", loop_class());
  a->out = intout(a);
  b->out = intout(b);
  outlet_add(a->out, b);
  outlet_add(b->out, a);
  on_thread([&] {
    for (int i = 0; i < 2; i++) {
      g_stopped = 0;
      EXPECT_EQ(outlet_int(a->out, 0), (void *)1);
      EXPECT_EQ(g_stopped.load(), 1);
      EXPECT_EQ(s_outlet_threadrecord.depth, 0);
      EXPECT_EQ(s_outlet_threadrecord.overflow, 0);
    }
  });
  EXPECT_EQ(insideoverflow(), 0);
  EXPECT_EQ(g_qor_overflow_owner == &a->ob || g_qor_overflow_owner == &b->ob, true);
  drain_queue();
  EXPECT_TRUE(console_lines().empty());
  outlet_resume();
}

// The limit lies a margin above the bottom of the thread's own stack,
// wherever the thread's first send is made from.
TEST_F(StackGuardTest, LimitComesFromTheThreadsOwnStack) {
  probe *tx = make("tx");
  void *out = intout(tx);
  for (int depth : {0, 200}) {
    uintptr_t limit = 0, bottom = 0;
    on_thread([&] {
      std::function<void(int)> descend = [&](int n) {
        volatile char pad[512];
        pad[0] = (char)n;
        if (n > 0) {
          descend(n - 1);
          return;
        }
        EXPECT_EQ(s_outlet_threadrecord.limit, OUTLET_LIMIT_UNSET);
        outlet_int(out, pad[0]);
        limit = s_outlet_threadrecord.limit;
      };
      descend(depth);
      pthread_attr_t attr;
      void *addr = nullptr;
      size_t size = 0;
      pthread_getattr_np(pthread_self(), &attr);
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
      bottom = (uintptr_t)addr;
      outlet_thread_destroy();
      EXPECT_EQ(s_outlet_threadrecord.limit, OUTLET_LIMIT_UNSET);
    });
    EXPECT_EQ(limit, bottom + SYSTHREAD_STACK_MARGIN) << depth;
  }
}

TEST_F(StackGuardTest, KernelThreadsGetTheLeastStack) {
  size_t size = 0;
  t_systhread t = nullptr;
  ASSERT_EQ(systhread_create(
                [](void *p) -> void * {
                  pthread_attr_t attr;
                  pthread_getattr_np(pthread_self(), &attr);
                  pthread_attr_getstacksize(&attr, (size_t *)p);
                  pthread_attr_destroy(&attr);
                  return nullptr;
                },
                &size, 0, 0, 0, &t),
            0);
  systhread_join(t, nullptr);
  EXPECT_GE(size, (size_t)SYSTHREAD_STACK_MIN);
}

TEST_F(StackGuardTest, TopLevelPatcherOfAnObject) {
  t_object *top = patcher(), *sub = patcher(top), *subsub = patcher(sub), *alone = patcher();
  probe *in_subsub = make("x"), *in_top = make("y"), *nowhere = make("z");
  put_in(in_subsub, subsub);
  put_in(in_top, top);
  struct {
    t_object *object;
    t_object *top;
  } cases[] = {{&in_subsub->ob, top}, {&in_top->ob, top}, {&nowhere->ob, nullptr}, {sub, top}, {top, top},
               {alone, alone},        {nullptr, nullptr}};
  for (auto &c : cases) EXPECT_EQ(object_top_patcher(c.object), c.top);
  EXPECT_EQ(object_patcher_outletsdisabled(nullptr), 0);
}

TEST_F(StackGuardTest, OverflowCountNeverGoesBelowZero) {
  outlet_resume();
  outlet_insideoverflow_increment();
  outlet_insideoverflow_decrement();
  outlet_insideoverflow_decrement();
  EXPECT_EQ(insideoverflow(), 0);
  outlet_insideoverflow_increment();
  outlet_insideoverflow_increment();
  outlet_resume();
  EXPECT_EQ(insideoverflow(), 0);
}

TEST_F(StackGuardTest, StackOuchNamesTheObjectOnceAndResumes) {
  probe *x = make("x");
  __atomic_store_n(&g_qor_overflow_owner, &x->ob, __ATOMIC_RELAXED);
  outlet_insideoverflow_increment();
  stackouch();
  EXPECT_EQ(texts(console_lines()),
            (std::vector<std::string>{"this object was involved in a stack overflow",
                                      "Stack overflow.: Objects are probably connected in a loop. "
                                      "Choose Resume to restart the scheduler."}));
  EXPECT_EQ(g_qor_overflow_owner, nullptr);
  EXPECT_EQ(insideoverflow(), 0);
  stackouch();
  EXPECT_EQ(texts(console_lines()),
            std::vector<std::string>{"Stack overflow. Choose Resume to restart the scheduler"});
}

}  // namespace
}  // namespace wiring_test
