// Clocks on the global, main-thread and own schedulers, driven by ticks at
// injected times.
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/runtime/schedule.h"
#include "core/objects/symbol.h"
#include "core/sched_fixture.h"

namespace {

struct ClockRun {
  int id;
  double time;  // the scheduler time the clock saw
};

// Argument of hit_fn. Several clocks write to one log, so the log shows their order across clocks.
struct Hit {
  std::vector<ClockRun> *log;
  int id;
  t_clock *clock;
  double repeat;  // re-set itself after this delay when >= 0
};

// Reads the time inside the callback, because that is where a late clock may see its logical time.
// A negative repeat makes it run once per setting.
void hit_fn(Hit *h) {
  h->log->push_back({h->id, clock_gettime_ms()});
  if (h->repeat >= 0) clock_fdelay(h->clock, h->repeat);
}

class Clock : public SchedFixture {
 protected:
  std::vector<ClockRun> log_;
  // Held by pointer so that a Hit keeps its address when the vector grows; the clocks keep that
  // raw address as their argument.
  std::vector<std::unique_ptr<Hit>> hits_;

  // The Hit exists before its clock because the clock needs its address, and the clock is filled
  // in afterwards so that hit_fn can set it again. The returned clock belongs to hits_ and is
  // freed in TearDown, so tests must not free it.
  t_clock *make(int id, t_scheduler *s = nullptr, double repeat = -1) {
    auto h = std::make_unique<Hit>(Hit{&log_, id, nullptr, repeat});
    h->clock = s ? clock_new_withscheduler(h.get(), QOR_METHOD(hit_fn), s) : clock_new(h.get(), QOR_METHOD(hit_fn));
    hits_.push_back(std::move(h));
    return hits_.back()->clock;
  }

  std::vector<int> ids() const {
    std::vector<int> v;
    for (const ClockRun &r : log_) v.push_back(r.id);
    return v;
  }

  // Frees the clocks while their Hits still exist and before the base fixture is torn down. Tests
  // may free a scheduler earlier, since its clocks then pass to the global one.
  void TearDown() override {
    for (auto &h : hits_) clock_free((t_object *)h->clock);
    SchedFixture::TearDown();
  }
};

std::vector<t_clock *> list_of(t_clock *head) {
  std::vector<t_clock *> v;
  for (t_clock *c = head; c; c = c->c_next) v.push_back(c);
  return v;
}

TEST_F(Clock, SameDueTimeRunsInTheOrderSetAndResettingMovesBehind) {
  t_clock *a = make(0), *b = make(1), *c = make(2);
  // All three are due at the same moment. Setting a again to that same time takes it out of first
  // place, so the order is 1, 2, 0.
  for (t_clock *k : {a, b, c}) clock_fset(k, t0_ + 5);
  clock_fset(a, t0_ + 5);
  tick_at(t0_ + 5);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 0}));
}

TEST_F(Clock, NegativeDelayCountsAsZeroAndResettingKeepsOnlyTheNewerTime) {
  // Brings the scheduler's time to t0_, from which the delays below are counted.
  tick_at(t0_);
  t_clock *a = make(0), *b = make(1);
  clock_delay(a, -5);
  EXPECT_EQ(a->c_time, t0_);
  clock_delay(b, 10);
  clock_delay(b, 30);
  t_scheduler *g = scheduler_getglobal(0);
  std::vector<t_clock *> pending = list_of(g->s_clocks);
  // A second delay moves the one list entry instead of adding another, so the tick at t0_ + 10
  // runs a but not b, whose earlier time is gone.
  EXPECT_EQ(std::count(pending.begin(), pending.end(), b), 1);
  EXPECT_EQ(b->c_time, t0_ + 30);
  tick_at(t0_ + 10);
  EXPECT_EQ(ids(), (std::vector<int>{0}));
  tick_at(t0_ + 30);
  EXPECT_EQ(ids(), (std::vector<int>{0, 1}));
}

TEST_F(Clock, ALateClockSeesItsLogicalTimeWithinTheSlopElseTheCurrentTime) {
  struct Case {
    double late;
    bool sees_logical;
  } cases[] = {{10, true}, {24.9, true}, {25, false}, {40, false}};
  for (const Case &k : cases) {
    log_.clear();
    // &k - cases is the row index, so rows are set 1000 ms apart and a late tick in one cannot
    // reach the next row's time.
    double set_for = t0_ + 1000 * (1 + (&k - cases));
    tick_at(set_for - 100);
    t_clock *c = make(0);
    clock_fset(c, set_for);
    tick_at(set_for + k.late);
    ASSERT_EQ(log_.size(), 1u) << k.late;
    // The limit is strict: 24.9 ms late still shows set_for, while exactly 25 ms late shows the
    // poll's own time.
    EXPECT_DOUBLE_EQ(log_[0].time, k.sees_logical ? set_for : set_for + k.late) << k.late;
    EXPECT_DOUBLE_EQ(global_time(), set_for + k.late) << "time goes back to the poll's time";
  }
}

TEST_F(Clock, ThirtyDueClocksRunAsTwentyThenTenAcrossTwoPolls) {
  // Due at t0_ + 1 to t0_ + 30, so all 30 are overdue at the first tick. The poll stops after 20,
  // and the next takes the remaining 10 with the order unbroken.
  for (int i = 0; i < 30; i++) clock_fset(make(i), t0_ + 1 + i);
  tick_at(t0_ + 40);
  ASSERT_EQ(log_.size(), 20u);
  tick_at(t0_ + 41);
  ASSERT_EQ(log_.size(), 30u);
  for (int i = 0; i < 30; i++) EXPECT_EQ(log_[i].id, i);
}

TEST_F(Clock, PollThrottleZeroRunsOnlyTheEveryTimeList) {
  t_clock *e = make(7), *c = make(8);
  clock_everytime_set(e);
  clock_fset(c, t0_ + 1);
  // At 0 the due clock c stays pending while e still runs. With 20 put back, the next tick runs e
  // first and then the overdue c.
  sched_setpollthrottle(0, nullptr);
  tick_at(t0_ + 10);
  EXPECT_EQ(ids(), (std::vector<int>{7}));
  sched_setpollthrottle(20, nullptr);
  tick_at(t0_ + 11);
  EXPECT_EQ(ids(), (std::vector<int>{7, 7, 8}));
  clock_unset(e);
}

TEST_F(Clock, EveryTimeClocksRunAtEveryPollNewestFirstUntilUnset) {
  t_clock *a = make(0), *b = make(1);
  // The later clock goes to the front, so b, set second, runs before a at each tick.
  clock_everytime_set(a);
  clock_everytime_set(b);
  tick_at(t0_ + 1);
  tick_at(t0_ + 2);
  EXPECT_EQ(ids(), (std::vector<int>{1, 0, 1, 0}));
  clock_unset(a);
  tick_at(t0_ + 3);
  EXPECT_EQ(ids(), (std::vector<int>{1, 0, 1, 0, 1}));
  clock_unset(b);
}

// A repeating 1 ms clock: within the slop it catches up on its logical
// times; after a 200 ms stall of the main thread it runs once, at the
// current time, instead of 200 times.
TEST_F(Clock, RepeatingClockAfterAStallOfTheMainThread) {
  t_clock *c = make(0, nullptr, 1.0);
  tick_at(t0_);
  // Starts the chain; from then on hit_fn sets the clock again from the time it saw. Within the
  // slop that is the logical time, which is how one tick can run it for t0_ + 4, t0_ + 5 and so
  // on.
  clock_fdelay(c, 1.0);
  for (int i = 1; i <= 3; i++) tick_at(t0_ + i);
  ASSERT_EQ(log_.size(), 3u);

  tick_at(t0_ + 13);  // 9 ms late: catches up on 4 .. 13
  ASSERT_EQ(log_.size(), 13u);
  EXPECT_DOUBLE_EQ(log_.back().time, t0_ + 13);

  log_.clear();
  tick_at(t0_ + 213);  // 199 ms late
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_DOUBLE_EQ(log_[0].time, t0_ + 213);
  // The next run is counted from the current time, 213 + 1, and not from the missed 14, so the
  // backlog is skipped for good.
  EXPECT_DOUBLE_EQ(c->c_time, t0_ + 214);
  clock_unset(c);
}

TEST_F(Clock, ChainingMovesPendingClocksIntoTheGlobalListAndBack) {
  tick_at(t0_);
  t_scheduler *s = scheduler_new();
  t_clock *own = make(1, s);
  clock_fset2(own, t0_ + 20, 5);  // the offset is dropped by chaining
  t_clock *g10 = make(0), *g30 = make(2);
  clock_fset(g10, t0_ + 10);
  clock_fset(g30, t0_ + 30);
  t_scheduler *g = scheduler_getglobal(0);

  ASSERT_EQ(scheduler_chaintoglobal(s, 1), QOR_ERR_NONE);
  EXPECT_EQ(scheduler_getchaintoglobal(s), 1);
  // The moved clock is merged by time, between 10 and 30, not appended at the end.
  EXPECT_EQ(list_of(g->s_clocks), (std::vector<t_clock *>{g10, own, g30}));
  EXPECT_TRUE(list_of(s->s_clocks).empty());
  EXPECT_EQ(own->c_time, t0_ + 20);
  EXPECT_EQ(scheduler_getclkset(s), &g->s_clocks);

  // Unchaining takes back just the clock that belongs to s; g10 and g30 were set on the global
  // scheduler and stay there.
  scheduler_chaintoglobal(s, 0);
  EXPECT_EQ(list_of(g->s_clocks), (std::vector<t_clock *>{g10, g30}));
  EXPECT_EQ(list_of(s->s_clocks), (std::vector<t_clock *>{own}));

  scheduler_chaintoglobal(s, 1);
  tick_at(t0_ + 40);
  EXPECT_EQ(ids(), (std::vector<int>{0, 1, 2}));
  object_free(s);
}

// A file-level counter, because the wake hook takes no argument through which to reach a local
// one.
int s_wakes = 0;
void count_wake() { s_wakes++; }

// Clocks that reach the tick's lists, or move earlier there, wake a sleeping
// event timer.
TEST_F(Clock, ChainingAndShiftingWakeTheEventTimer) {
  tick_at(t0_);
  t_scheduler *s = scheduler_new();
  t_clock *own = make(1, s);
  clock_fset(own, t0_ + 20);
  // Installed after own is set, and the count is zeroed, so what is counted next comes from the
  // chaining alone.
  qor_tick_setwakehook(count_wake);
  s_wakes = 0;
  scheduler_chaintoglobal(s, 1);
  EXPECT_EQ(s_wakes, 1);
  s_wakes = 0;
  scheduler_shift(scheduler_getglobal(0), -10);
  EXPECT_EQ(s_wakes, 1);
  qor_tick_setwakehook(nullptr);
  // Undoes the -10 shift, after the hook is removed so that this step is not counted.
  scheduler_shift(scheduler_getglobal(0), 10);
  object_free(s);
}

// Freeing a scheduler hands its clocks, pending or not, chained or not, to
// the global scheduler: they never reach the freed one again.
TEST_F(Clock, ClocksOfAFreedSchedulerGoOnWithTheGlobalOne) {
  tick_at(t0_);
  t_scheduler *g = scheduler_getglobal(0);
  for (t_qor_int chain : {0, 1}) {
    SCOPED_TRACE(chain);
    log_.clear();
    t_scheduler *s = scheduler_new();
    scheduler_chaintoglobal(s, chain);
    // One clock waits in a list and one does not, because both kinds must lose their link to s
    // when it is freed.
    t_clock *pending = make(1, s), *idle = make(2, s);
    clock_fset(pending, t0_ + 5);
    object_free(s);
    EXPECT_EQ(pending->c_sched, g);
    EXPECT_EQ(idle->c_sched, g);
    EXPECT_TRUE(list_of(g->s_clocks).empty());  // the pending one was unset
    // Setting both again proves they are usable on the global scheduler: idle at +3 runs before
    // pending at +4, giving 2, 1.
    clock_fset(idle, t0_ + 3);
    clock_fset(pending, t0_ + 4);
    tick_at(t0_ + 5);
    EXPECT_EQ(ids(), (std::vector<int>{2, 1}));
  }
}

// Chaining and unchaining the same scheduler from several threads while
// clocks are set on it: both take the scheduler's region before the global
// one, so nothing deadlocks (and ThreadSanitizer sees no inversion).
TEST_F(Clock, ChainingAndUnchainingFromThreadsNeverDeadlocks) {
  t_scheduler *s = scheduler_new();
  tick_at(t0_);
  t_clock *c1 = make(0, s), *c2 = make(1);
  // The phases are opposite, so at the same step one thread chains while the other unchains.
  auto toggler = [s](int n, int phase) {
    for (int i = 0; i < n; i++) scheduler_chaintoglobal(s, (i + phase) & 1);
  };
  // c1 belongs to s and its list changes under the togglers, while c2 is on the global scheduler.
  // The times are about a second ahead and no tick runs meanwhile, so neither clock fires.
  auto setter = [c1, c2, this](int n) {
    for (int i = 0; i < n; i++) {
      clock_fset(c1, t0_ + 1000 + i % 7);
      clock_fset(c2, t0_ + 1000 + i % 5);
      if (i % 3 == 0) clock_unset(c1);
    }
  };
  std::thread a(toggler, 3000, 0), b(toggler, 3000, 1), c(setter, 3000);
  a.join();
  b.join();
  c.join();
  // The togglers end on opposite values, so the state they leave depends on timing; it is fixed
  // here before the list is checked.
  scheduler_chaintoglobal(s, 0);
  clock_fset(c1, t0_ + 2000);
  EXPECT_EQ(list_of(s->s_clocks), (std::vector<t_clock *>{c1}));
  clock_unset(c1);
  clock_unset(c2);
  object_free(s);
}

TEST_F(Clock, AFreshSchedulerTakesTheGlobalTimeOnceThenKeepsItsOwn) {
  tick_at(t0_ + 7);
  t_scheduler *s = scheduler_new();
  double t = 0;
  // The first read copies the global time, t0_ + 7. The later tick to t0_ + 50 does not reach s,
  // which has to be run itself to advance.
  EXPECT_EQ(scheduler_gettime(s, &t), s);
  EXPECT_DOUBLE_EQ(t, t0_ + 7);
  tick_at(t0_ + 50);
  scheduler_gettime(s, &t);
  EXPECT_DOUBLE_EQ(t, t0_ + 7);
  // A null scheduler stands for the global one, and the return value tells which was read.
  EXPECT_EQ(scheduler_gettime(nullptr, &t), scheduler_getglobal(0));
  EXPECT_DOUBLE_EQ(t, t0_ + 50);
  object_free(s);
}

struct OwnRun {
  t_scheduler *current;
  double time;
  int runs;
};

// Both values are taken during the run, since the current scheduler is switched back once
// scheduler_run returns.
void own_fn(OwnRun *r) {
  r->current = scheduler_get();
  r->time = clock_gettime_ms();
  r->runs++;
}

TEST_F(Clock, AnOwnSchedulerRunsByLogicalTimeAsTheCurrentScheduler) {
  tick_at(t0_);
  t_scheduler *s = scheduler_new();
  OwnRun r{nullptr, 0, 0};
  t_clock *c = clock_new_withscheduler(&r, QOR_METHOD(own_fn), s);
  clock_fset2(c, t0_ + 10, 100);  // the offset is not waited for
  scheduler_run(s, t0_ + 9);
  EXPECT_EQ(r.runs, 0);
  scheduler_run(s, t0_ + 10);
  EXPECT_EQ(r.runs, 1);
  EXPECT_EQ(r.current, s);
  EXPECT_DOUBLE_EQ(r.time, t0_ + 10);
  EXPECT_EQ(scheduler_get(), scheduler_getglobal(0)) << "the previous scheduler is restored";

  clock_fset(c, t0_ + 20);
  // A shift moves the pending time and the scheduler's own time together: 20 becomes 25 and 10
  // becomes 15. The run to 24 therefore does nothing and the run to 25 fires.
  scheduler_shift(s, 5);
  EXPECT_DOUBLE_EQ(c->c_logical, t0_ + 25);
  double t = 0;
  scheduler_gettime(s, &t);
  EXPECT_DOUBLE_EQ(t, t0_ + 15);
  scheduler_run(s, t0_ + 24);
  EXPECT_EQ(r.runs, 1);
  scheduler_run(s, t0_ + 25);
  EXPECT_EQ(r.runs, 2);
  clock_free((t_object *)c);
  object_free(s);
}

TEST_F(Clock, TheMainThreadSchedulerRunsFromTheTickAtTheGlobalTime) {
  t_scheduler *m = scheduler_getglobal(1);
  EXPECT_EQ(scheduler_getglobal(1), m);
  EXPECT_NE(m, scheduler_getglobal(0));
  tick_at(t0_);
  t_clock *c = make(3, m);
  clock_fset(c, t0_ + 5);
  tick_at(t0_ + 5);  // the main-thread scheduler runs before the poll
  EXPECT_TRUE(log_.empty());
  // The main-thread scheduler goes by the time of the previous poll. At the tick for t0_ + 5 that
  // is still t0_, so the clock runs one tick later and sees t0_ + 5.
  tick_at(t0_ + 6);
  ASSERT_EQ(ids(), (std::vector<int>{3}));
  EXPECT_DOUBLE_EQ(log_[0].time, t0_ + 5);
}

// ---- Schedule family and purges ---------------------------------------------

struct Call {
  int calls = 0;
  std::vector<t_qor_int> args;
  bool main_thread = false;
};

void call_fn(Call *owner_unused, t_symbol *, t_qor_int ac, t_atom *av);
// Global because the tests pass null or a probe object as the first argument, so call_fn cannot
// find its record through it.
Call g_call;

void call_fn(Call *, t_symbol *, t_qor_int ac, t_atom *av) {
  g_call.calls++;
  // Cleared at each call, so args holds the latest call's values while calls goes on counting.
  g_call.args.clear();
  for (t_qor_int i = 0; i < ac; i++) g_call.args.push_back(av[i].a_w.w_long);
  g_call.main_thread = systhread_ismainthread();
}

t_atom longs(t_qor_int v) {
  t_atom a;
  a.a_type = A_INT;
  a.a_w.w_long = v;
  return a;
}

TEST_F(Clock, ScheduleCopiesItsArgumentsAndAPastTimeFiresAtTheNextPoll) {
  g_call = Call{};
  tick_at(t0_);
  t_atom av[2] = {longs(4), longs(5)};
  ASSERT_TRUE(schedule_delay(nullptr, QOR_METHOD(call_fn), 10, gensym("x"), 2, av));
  // Changed after scheduling: the call still delivers 4 and 5, so the caller's array may be reused
  // at once.
  av[0] = longs(99);
  tick_at(t0_ + 9);
  EXPECT_EQ(g_call.calls, 0);
  tick_at(t0_ + 10);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.args, (std::vector<t_qor_int>{4, 5}));

  schedule(nullptr, QOR_METHOD(call_fn), (t_qor_int)(t0_ - 500), nullptr, 0, nullptr);
  tick_at(t0_ + 11);
  EXPECT_EQ(g_call.calls, 2);

  // From t0_ + 11, a delay of 1.5 falls due at t0_ + 12.5, which the tick at t0_ + 13 covers. It
  // passes one atom, the 99 written above.
  schedule_fdefer(nullptr, QOR_METHOD(call_fn), 1.5, nullptr, 1, av);
  tick_at(t0_ + 13);
  EXPECT_EQ(g_call.calls, 3);
  EXPECT_TRUE(g_call.main_thread);
  EXPECT_EQ(g_call.args, (std::vector<t_qor_int>{99}));
}

t_class *purge_class() {
  // A function-local static creates the class once, though several tests ask for it.
  static t_class *c = class_new("schedpurgeprobe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  return c;
}

// Reaching this callback is itself the failure, so the purge tests need no counter for it.
void never_fn(void *) { ADD_FAILURE() << "a purged clock ran"; }

TEST_F(Clock, PurgingAnOwnerRemovesItsAdjacentClocksAndScheduleRecords) {
  tick_at(t0_);
  t_object *o = (t_object *)object_alloc(purge_class());
  t_clock *mine[3];
  for (int i = 0; i < 3; i++) {
    mine[i] = clock_new(o, QOR_METHOD(never_fn));
    clock_setowner(mine[i], o);
    clock_fset(mine[i], t0_ + 10);  // adjacent in the list
  }
  // The test sets no purge bit itself; the object carries it once clocks name it as their owner.
  EXPECT_EQ(sched_purge_get(o), 1);
  // Same due time but no owner, so it must outlive the purge and still run.
  t_clock *other = make(5);
  clock_fset(other, t0_ + 10);
  g_call = Call{};
  schedule_delay(o, QOR_METHOD(call_fn), 5, nullptr, 0, nullptr);
  schedule_delay(o, QOR_METHOD(call_fn), 10, nullptr, 0, nullptr);

  sched_purge_object(o);
  // A null c_head means the clock is in no list. Purging takes the clocks out without freeing
  // them, so they are freed at the end of the test.
  for (t_clock *c : mine) EXPECT_EQ(c->c_head, nullptr);
  t_scheduler *g = scheduler_getglobal(0);
  EXPECT_EQ(list_of(g->s_clocks), (std::vector<t_clock *>{other}));
  // Freed before the tick, so a record left behind would fire for an object that is gone and show
  // up in g_call.calls.
  object_free(o);
  tick_at(t0_ + 20);
  EXPECT_EQ(g_call.calls, 0);
  EXPECT_EQ(ids(), (std::vector<int>{5}));
  for (t_clock *c : mine) clock_free((t_object *)c);
}

TEST_F(Clock, FreeingAnOwnerWithThePurgeBitRemovesItsClocks) {
  t_object *o = (t_object *)object_alloc(purge_class());
  t_clock *c = clock_new(o, QOR_METHOD(never_fn));
  clock_setowner(c, o);
  clock_fset(c, t0_ + 10);
  // No explicit purge here: freeing the owner alone has to take its pending clock out of the list.
  object_free(o);
  EXPECT_EQ(c->c_head, nullptr);
  tick_at(t0_ + 20);
  clock_free((t_object *)c);
}

TEST_F(Clock, PurgeBitsOfNonObjects) {
  // A zeroed array posing as an object. Reading its bit gives 0; the other two calls have no
  // result to check, so returning normally is the test.
  int not_an_object[8] = {};
  EXPECT_EQ(sched_purge_get((t_object *)not_an_object), 0);
  sched_purge_set((t_object *)not_an_object);  // reported, nothing set
  sched_purge_object((t_object *)not_an_object);
}

TEST_F(Clock, LegacyTimeIsTheSchedulerTimeInWholeMilliseconds) {
  tick_at(t0_ + 12.75);
  EXPECT_DOUBLE_EQ(clock_gettime_ms(), t0_ + 12.75);
  // gettime drops the .75, while the two floating-point readers keep it.
  EXPECT_EQ(gettime(), (t_qor_int)(t0_ + 12));
  double t = 0;
  clock_getftime(&t);
  EXPECT_DOUBLE_EQ(t, t0_ + 12.75);
}

}  // namespace
