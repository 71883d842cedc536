// Queue elements, deferred calls, spawn and the system queue, driven by
// ticks at injected times.
#include <atomic>
#include <thread>
#include <vector>

#include "core/objects/class.h"
#include "core/runtime/defer.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"
#include "core/sched_fixture.h"

namespace {

// The ids in the order in which the elements ran. SetUp clears it, since it outlives each test.
std::vector<int> g_order;

struct Tag {
  int id;
  t_qelem *q;
  bool reset_self;
};

void tag_fn(Tag *t) {
  g_order.push_back(t->id);
  // Sets its own element while the queue is being worked through, which is how the tests make work
  // that arrives during a pass.
  if (t->reset_self) qelem_set(t->q);
}

class Qelem : public SchedFixture {
 protected:
  std::vector<Tag *> tags_;

  void SetUp() override {
    SchedFixture::SetUp();
    g_order.clear();
  }

  void TearDown() override {
    for (Tag *t : tags_) {
      // The element goes before its tag, because its function is called with a pointer to that
      // tag.
      qelem_free(t->q);
      delete t;
    }
    SchedFixture::TearDown();
  }

  t_qelem *make(int id, bool reset_self = false) {
    // Made in two steps, since the element needs the tag's address and the tag needs the element.
    Tag *t = new Tag{id, nullptr, reset_self};
    t->q = qelem_new(t, QOR_METHOD(tag_fn));
    tags_.push_back(t);
    return t->q;
  }
};

TEST_F(Qelem, SetTwiceRunsOnceAndFrontMovesToTheHead) {
  t_qelem *a = make(0), *b = make(1), *c = make(2);
  qelem_set(a);
  qelem_set(b);
  qelem_set(a);  // stays where it is
  qelem_set(c);
  qelem_front(c);
  // The element is already queued, so setting it again does not move it back from the head.
  qelem_set(c);
  tick_at(t0_ + 1);
  EXPECT_EQ(g_order, (std::vector<int>{2, 0, 1}));
  tick_at(t0_ + 2);
  EXPECT_EQ(g_order.size(), 3u);

  qelem_set(a);
  qelem_set(b);
  qelem_unset(a);
  qelem_front(a);  // an unset element goes straight to the head
  tick_at(t0_ + 3);
  EXPECT_EQ(g_order, (std::vector<int>{2, 0, 1, 0, 1}));
}

TEST_F(Qelem, TheQueueThrottleBoundsAPassAndElementsQueuedDuringItWait) {
  for (int i = 0; i < 15; i++) qelem_set(make(i));
  t_qelem *again = make(100, true);
  qelem_set(again);
  tick_at(t0_ + 1);
  // Sixteen elements are queued and a pass takes ten. The second pass takes the other six, and the
  // element that sets itself again has to wait for the third.
  EXPECT_EQ(g_order.size(), 10u);
  tick_at(t0_ + 2);
  EXPECT_EQ(g_order.size(), 16u);
  EXPECT_EQ(g_order.back(), 100);
  // The self-setting element runs once per pass.
  tick_at(t0_ + 3);
  EXPECT_EQ(g_order.size(), 17u);
  qelem_unset(again);

  // With a throttle of 0 a pass runs nothing, but the element stays queued.
  sched_setqueuethrottle(0, nullptr);
  qelem_set(make(200));
  tick_at(t0_ + 4);
  EXPECT_EQ(g_order.size(), 17u);
  sched_setqueuethrottle(10, nullptr);
  // The call answers the previous value. A value other than null holds the queue, and null
  // releases it, after which the waiting element runs.
  EXPECT_EQ(sched_disablequeue((void *)1), nullptr);
  tick_at(t0_ + 5);
  EXPECT_EQ(g_order.size(), 17u);
  EXPECT_EQ(sched_disablequeue(nullptr), (void *)1);
  tick_at(t0_ + 6);
  EXPECT_EQ(g_order.back(), 200);
}

struct Seen {
  int calls = 0;
  std::vector<t_qor_int> args;
  t_symbol *sel = nullptr;
  t_object *context_object = nullptr;
};
Seen g_seen;

// Copies what it receives into g_seen, so the tests can look at the arguments after the call is
// over.
void seen_fn(void *owner, t_symbol *s, t_qor_int ac, t_atom *av) {
  g_seen.calls++;
  g_seen.sel = s;
  g_seen.args.clear();
  for (t_qor_int i = 0; i < ac; i++) g_seen.args.push_back(av[i].a_w.w_long);
  t_eventcontext *ec = eventcontext_get();
  g_seen.context_object = ec ? ec->ec_object : nullptr;
}

t_atom along(t_qor_int v) {
  t_atom a;
  a.a_type = A_INT;
  a.a_w.w_long = v;
  return a;
}

TEST_F(Qelem, DeferRunsAtOnceOnTheMainThreadAndDeferLowAtTheNextTick) {
  g_seen = Seen{};
  t_atom av[1] = {along(3)};
  // The answer is null because the call has already been made and nothing is left in the queue.
  EXPECT_EQ(defer(nullptr, QOR_METHOD(seen_fn), gensym("now"), 1, av), nullptr);
  EXPECT_EQ(g_seen.calls, 1);

  ASSERT_NE(defer_low(nullptr, QOR_METHOD(seen_fn), gensym("later"), 1, av), nullptr);
  av[0] = along(9);  // the call keeps its own copy
  EXPECT_EQ(g_seen.calls, 1);
  tick_at(t0_ + 1);
  EXPECT_EQ(g_seen.calls, 2);
  EXPECT_EQ(g_seen.sel, gensym("later"));
  EXPECT_EQ(g_seen.args, (std::vector<t_qor_int>{3}));

  // From another thread the same call is queued for the next tick. The join makes sure that it is
  // queued before the tick and that av is still there.
  std::thread([&] { defer(nullptr, QOR_METHOD(seen_fn), gensym("other"), 1, av); }).join();
  EXPECT_EQ(g_seen.calls, 2);
  tick_at(t0_ + 2);
  EXPECT_EQ(g_seen.calls, 3);
  EXPECT_EQ(g_seen.args, (std::vector<t_qor_int>{9}));
}

void order_fn(void *, t_symbol *s, t_qor_int, t_atom *) { g_order.push_back(s ? (int)s->s_name[0] : 0); }

TEST_F(Qelem, DeferFrontRunsBeforeEverythingQueued) {
  defer_low(nullptr, QOR_METHOD(order_fn), gensym("a"), 0, nullptr);
  defer_low(nullptr, QOR_METHOD(order_fn), gensym("b"), 0, nullptr);
  defer_front(nullptr, QOR_METHOD(order_fn), gensym("c"), 0, nullptr);
  tick_at(t0_ + 1);
  EXPECT_EQ(g_order, (std::vector<int>{'c', 'a', 'b'}));
}

// The two classes differ only in the purge bit. They are made once and shared by the tests that
// need an owner.
t_class *owner_class(bool purge) {
  static t_class *plain = class_new("qelemownerprobe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  static t_class *purging = [] {
    t_class *c = class_new("qelemownerprobe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    c->c_flags |= QOR_CLASS_PURGE;
    return c;
  }();
  return purge ? purging : plain;
}

TEST_F(Qelem, TheOwnerInTheEventContextIsTheCallsOwner) {
  g_seen = Seen{};
  t_object *o = (t_object *)object_alloc(owner_class(false));
  defer_low(o, QOR_METHOD(seen_fn), nullptr, 0, nullptr);
  tick_at(t0_ + 1);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.context_object, o);
  object_free(o);
}

TEST_F(Qelem, PurgingAnOwnerDropsItsDeferredCallsButNotIdlePriorityOnes) {
  g_seen = Seen{};
  t_object *o = (t_object *)object_alloc(owner_class(true));
  t_object *keep = (t_object *)object_alloc(owner_class(true));
  for (int i = 0; i < 3; i++) defer_low(o, QOR_METHOD(seen_fn), gensym("drop"), 0, nullptr);
  defer_low(keep, QOR_METHOD(seen_fn), gensym("kept"), 0, nullptr);
  defer_low(o, QOR_METHOD(seen_fn), gensym("idlepriority"), 0, nullptr);
  // An element that belongs to the owner without being a deferred call, to show that the purge
  // takes it out of the queue too.
  t_qelem *own = make(1);
  qelem_setowner(own, o);
  qelem_set(own);
  sched_purge_object(o);
  object_free(o);
  tick_at(t0_ + 1);
  // The idle-priority call still ran, found its owner gone and called nothing.
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.sel, gensym("kept"));
  EXPECT_TRUE(g_order.empty());
  EXPECT_EQ(own->q_set, 0);
  object_free(keep);
}

TEST_F(Qelem, FreeingAnOwnerWithThePurgeBitDropsItsDeferredCalls) {
  g_seen = Seen{};
  t_object *o = (t_object *)object_alloc(owner_class(true));
  t_qelem *q = make(1);
  qelem_setowner(q, o);
  qelem_set(q);
  // No purge is called here: with the purge bit on its class, freeing the object has to do it.
  object_free(o);
  EXPECT_EQ(q->q_set, 0);
  qelem_unset(q);
}

// Four threads defer 100,000 calls while the main thread ticks: every call
// arrives once, and each thread's calls arrive in the order made.
TEST_F(Qelem, DeferLowFromFourThreadsLosesNothing) {
  constexpr int kThreads = 4, kPerThread = 25000;
  // Static because a member function of a local struct cannot use the ordinary local variables of
  // the test around it. They are therefore reset by hand below.
  static std::vector<int> next;
  static int total;
  next.assign(kThreads, 0);
  total = 0;
  struct Check {
    static void fn(void *, t_symbol *, t_qor_int ac, t_atom *av) {
      ASSERT_EQ(ac, 2);
      int t = av[0].a_w.w_long, n = av[1].a_w.w_long;
      EXPECT_EQ(n, next[t]) << "thread " << t;
      next[t] = n + 1;
      total++;
    }
  };
  // At 2000 calls a pass, 100,000 calls need 50 passes, which the 200 extra ticks further down
  // cover even if nothing ran before the threads ended.
  sched_setqueuethrottle(2000, nullptr);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([t, &done] {
      for (int n = 0; n < kPerThread; n++) {
        t_atom av[2] = {along(t), along(n)};
        defer_low(nullptr, QOR_METHOD(Check::fn), nullptr, 2, av);
      }
      done.fetch_add(1);
    });
  double now = t0_;
  while (done.load() < kThreads) tick_at(now += 1);
  for (std::thread &th : threads) th.join();
  for (int i = 0; i < 200 && total < kThreads * kPerThread; i++) tick_at(now += 1);
  EXPECT_EQ(total, kThreads * kPerThread);
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(next[t], kPerThread);
}

struct SpawnLog {
  std::vector<double> runs;
  int finished = 0;
  std::vector<t_qor_int> answers;
};
SpawnLog g_spawn;

// The answer decides what follows: 0 runs it again in the next pass, a positive number after that
// many milliseconds, and a negative one ends it. The answers must have an entry for each run, as
// the run's number picks the entry.
void *spawn_fn(void *, t_symbol *, t_qor_int, t_atom *) {
  g_spawn.runs.push_back(systimer_currenttime());
  t_qor_int r = g_spawn.answers[g_spawn.runs.size() - 1];
  return (void *)(intptr_t)r;
}

void spawn_finish(void *, t_symbol *, t_qor_int, t_atom *) { g_spawn.finished++; }

TEST_F(Qelem, ASpawnRunsAgainAtOnceOrAfterItsDelayUntilItEnds) {
  g_spawn = SpawnLog{};
  g_spawn.answers = {0, 0, 50, -1};
  tick_at(t0_);
  ASSERT_NE(spawn_new(nullptr, QOR_METHOD(spawn_fn), QOR_METHOD(spawn_finish), nullptr, 0, nullptr, 0), nullptr);
  for (int i = 1; i <= 3; i++) tick_at(t0_ + i);
  EXPECT_EQ(g_spawn.runs, (std::vector<double>{t0_ + 1, t0_ + 2, t0_ + 3}));
  // The delay counts from the global time of the last poll (t0 + 2): the
  // clock fires in the poll at t0 + 52 and the next tick's pass runs it.
  tick_at(t0_ + 51);
  tick_at(t0_ + 52);
  EXPECT_EQ(g_spawn.runs.size(), 3u);
  tick_at(t0_ + 53);
  ASSERT_EQ(g_spawn.runs.size(), 4u);
  EXPECT_DOUBLE_EQ(g_spawn.runs[3], t0_ + 53);
  // The finishing function runs once at the end, and the ticks that follow start neither function
  // again.
  EXPECT_EQ(g_spawn.finished, 1);
  for (int i = 0; i < 3; i++) tick_at(t0_ + 100 + i);
  EXPECT_EQ(g_spawn.runs.size(), 4u);
  EXPECT_EQ(g_spawn.finished, 1);
}

TEST_F(Qelem, AKilledSpawnEndsAtItsNextRunWithItsFinishingFunction) {
  g_spawn = SpawnLog{};
  g_spawn.answers = {0, 0, 0};
  void *r = spawn_new(nullptr, QOR_METHOD(spawn_fn), QOR_METHOD(spawn_finish), nullptr, 0, nullptr, 1);
  tick_at(t0_ + 1);
  // Killing only marks the end. The next tick calls the finishing function in place of another
  // run, so one run is recorded although the answers would allow more.
  spawn_kill(r);
  spawn_kill(nullptr);
  tick_at(t0_ + 2);
  EXPECT_EQ(g_spawn.runs.size(), 1u);
  EXPECT_EQ(g_spawn.finished, 1);
}

// ---- System queue -----------------------------------------------------------

std::vector<double> g_flushes;

void sys_fn(void *, t_symbol *, t_qor_int, t_atom *) { g_flushes.push_back(systimer_gettime()); }

TEST_F(Qelem, TheSystemQueueFlushesNoMoreOftenThanItsRate) {
  g_flushes.clear();
  double now = t0_;
  for (int i = 0; i < 150; i++) {  // a tick every 2 ms for 300 ms
    defer_sys_low(nullptr, QOR_METHOD(sys_fn), nullptr, 0, nullptr);
    tick_at(now += 2);
  }
  // The last calls may still be waiting. With ticks 2 ms apart the first one past 33.33 ms is at
  // 34 ms, so about 17 calls gather between two flushes.
  ASSERT_GE(g_flushes.size(), 150u - 20u);
  std::vector<double> distinct;
  // Calls run by one flush record the same time, so the distinct times are the flushes. In 300 ms,
  // one every 34 ms makes 8 or 9.
  for (double t : g_flushes)
    if (distinct.empty() || t != distinct.back()) distinct.push_back(t);
  for (size_t i = 1; i < distinct.size(); i++)
    EXPECT_GT(distinct[i] - distinct[i - 1], 33.333333) << i;
  EXPECT_GE(distinct.size(), 8u);
  EXPECT_LE(distinct.size(), 9u);
  for (int i = 0; i < 30; i++) tick_at(now += 2);
  EXPECT_EQ(g_flushes.size(), 150u);
}

struct SysTag {
  int runs = 0;
};

void systag_fn(SysTag *t, t_sysqelem *) { t->runs++; }

TEST_F(Qelem, SystemQueueElementsQueueOnceAndTheThrottleBoundsAFlush) {
  std::vector<SysTag> tags(5);
  std::vector<t_sysqelem *> elems;
  for (SysTag &t : tags) elems.push_back(sysqelem_new(&t, QOR_METHOD(systag_fn), nullptr, nullptr));
  t_qor_int old = 0;
  // The old throttle is kept and put back below, because the setting is not tied to this test's
  // elements.
  sysqelem_setthrottle(3, &old);
  EXPECT_EQ(old, 1000);
  for (t_sysqelem *e : elems) {
    // Setting through the method and then through the function must still queue the element only
    // once.
    object_method(e, gensym("set"));
    sysqelem_set(e);
  }
  object_method(elems[4], gensym("unset"));
  tick_at(t0_ + 100);
  tick_at(t0_ + 200);
  sysqelem_setthrottle(old, nullptr);
  // Four elements remain after the unset. The first flush runs three and the second the last one,
  // so each has run once.
  EXPECT_EQ(tags[0].runs + tags[1].runs + tags[2].runs + tags[3].runs, 4);
  EXPECT_EQ(tags[4].runs, 0);
  sysqelem_set(elems[4]);
  object_free(elems[4]);  // freeing unsets
  tick_at(t0_ + 300);
  EXPECT_EQ(tags[4].runs, 0);
  for (int i = 0; i < 4; i++) object_free(elems[i]);
}

}  // namespace
