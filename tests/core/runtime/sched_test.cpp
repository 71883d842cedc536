// The scheduler timer's firing rule, its thread, the settings, the takeover
// record, MIDI packets on the time line and the system-time helpers.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"
#include "internals/sysmidi.h"
#include "core/sched_fixture.h"
#include "timing/systime.h"

namespace {

// Tests the timer mostly on a clock source that the tests move by hand, with one test running the
// real thread. systimer_fire takes the time of a wake-up, moves the kept time on and answers the
// next deadline, so a test can play the thread's loop by feeding that deadline back. Clocks are
// polled by the firing when qor_preempt is 1 and by the tick when it is 0. The interval and
// qor_preempt are global, so TearDown puts both back before the base fixture's own TearDown.
class SchedTimer : public SchedFixture {
 protected:
  void TearDown() override {
    systimer_setinterval(1.0);
    sched_store(&qor_preempt, (char)0);
    SchedFixture::TearDown();
  }

  // The count is cumulative, so the tests compare it with a reading taken beforehand and not with
  // 0.
  static t_qor_int resyncs() {
    t_qor_int r = 0;
    systimer_counts(nullptr, &r);
    return r;
  }
};

TEST_F(SchedTimer, TheIntervalIsAtLeastOneMillisecond) {
  struct Case {
    double asked, kept;
  } cases[] = {{0.5, 1.0}, {2.5, 2.5}, {1.0, 1.0}, {-3, 1.0}, {20, 20}};
  for (const Case &c : cases) {
    // Values below 1, negative ones included, are raised to 1; the others are kept as they are,
    // fractions too.
    systimer_setinterval(c.asked);
    EXPECT_DOUBLE_EQ(sched_load_double(&g_timer_increment), c.kept) << c.asked;
  }
}

// With a 2.5 ms interval the timer wakes at exact fractional deadlines: the
// kept time never runs ahead of the clock, never jumps back and never needs
// a resynchronisation.
TEST_F(SchedTimer, AFractionalIntervalKeepsTheKeptTimeMonotonicAndTrue) {
  systimer_setinterval(2.5);
  t_qor_int before = resyncs();
  double deadline = systimer_fire(t0_);
  double previous = systimer_currenttime();
  for (int i = 0; i < 2000; i++) {
    // The lateness cycles from 0 to 6 * 0.05 = 0.3 ms, well under one interval, so it must not
    // count as a stall.
    double now = deadline + 0.05 * (i % 7);  // woken a little late, as threads are
    source_at(now);
    deadline = systimer_fire(now);
    double kept = systimer_currenttime();
    ASSERT_GE(kept, previous) << i;
    // The kept time may stand at the coming deadline, so it is allowed to differ from the clock by
    // one whole interval.
    ASSERT_LE(std::fabs(kept - now), 2.5) << i;
    previous = kept;
  }
  EXPECT_EQ(resyncs(), before);
  // One firing before the loop and 2000 inside it make 2001 intervals, 5002.5 ms. If each late
  // wake-up moved the grid, the lateness would add up and break the 0.5 ms bound.
  EXPECT_NEAR(previous, t0_ + 2.5 * 2001, 0.5);
}

// A timer that wakes 200 ms late resynchronises once and sleeps to the next
// deadline; it does not fire 200 times to catch up.
TEST_F(SchedTimer, AStallOf200MillisecondsIsOneResyncNotTwoHundredFirings) {
  double deadline = systimer_fire(t0_);
  for (int i = 1; i <= 10; i++) {
    source_at(t0_ + i);
    deadline = systimer_fire(t0_ + i);
  }
  EXPECT_DOUBLE_EQ(deadline, t0_ + 11);
  t_qor_int before = resyncs();
  // The deadline is t0_ + 11 when the clock jumps to t0_ + 210. Stepping 1 ms per firing would
  // take 200 firings to get past it; the loop below must end after one.
  const double now = t0_ + 210;
  source_at(now);
  int firings = 0;
  while (deadline <= now) {  // what the timer thread does at each wake-up
    deadline = systimer_fire(now);
    firings++;
  }
  EXPECT_EQ(firings, 1);
  EXPECT_EQ(resyncs(), before + 1);
  EXPECT_DOUBLE_EQ(systimer_currenttime(), now + 1);

  // Woken 2.6 ms late on a 1 ms grid: the kept time goes back to the grid
  // point before now, so clocks set on the grid do not fall out of phase.
  source_at(now + 3.6);
  deadline = systimer_fire(now + 3.6);
  // The grid lies at whole milliseconds from now, so a wake-up at 3.6 leads to 4. Counting one
  // interval from the wake-up itself would give 4.6.
  EXPECT_DOUBLE_EQ(systimer_currenttime(), now + 4);
  EXPECT_DOUBLE_EQ(deadline, now + 4);
}

// Written by whichever thread runs the clock and read by the test's thread, hence the atomics.
struct Flag {
  std::atomic<int> runs{0};
  std::atomic<int> on_timer_thread{0};
  std::atomic<int> in_poll{0};
};

// runs is raised last, so a thread that sees it nonzero also finds the other two fields stored.
void flag_fn(Flag *f) {
  f->on_timer_thread.store(isr() ? 1 : 0);
  f->in_poll.store(sched_isinpoll() ? 1 : 0);
  f->runs.fetch_add(1);
}

TEST_F(SchedTimer, InOverdriveTheFiringPollsAndTheTickDoesNot) {
  Flag f;
  t_clock *c = clock_new(&f, QOR_METHOD(flag_fn));
  tick_at(t0_);
  clock_fset(c, t0_ + 5);
  sched_store(&qor_preempt, (char)1);
  tick_at(t0_ + 10);
  // The clock was due at t0_ + 5, so only overdrive keeps this tick at t0_ + 10 from running it.
  // The firing below, at the same time, does run it.
  EXPECT_EQ(f.runs.load(), 0);
  at(t0_ + 10);
  systimer_fire(t0_ + 10);
  EXPECT_EQ(f.runs.load(), 1);
  clock_free((t_object *)c);
}

// The real thread on CLOCK_MONOTONIC: the kept time follows the clock, and
// in overdrive clocks run on the timer thread.
TEST_F(SchedTimer, TheTimerThreadKeepsTimeAndPollsInOverdrive) {
  // A null source puts the real clock back in place of the one the tests set.
  systimer_setsource(nullptr);
  at(t0_);  // the monotonic clock now reads t0
  Flag f;
  t_clock *c = clock_new(&f, QOR_METHOD(flag_fn));
  sched_start();
  EXPECT_EQ(systimer_started(), 1);
  sched_start();  // a second start does nothing
  const double start = t0_;
  // One limit of ten seconds covers both waiting loops, so a timer that stands still ends in
  // failed expectations and not in a hang.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (systimer_currenttime() < start + 20 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(systimer_currenttime(), start + 20);
  EXPECT_LE(std::fabs(systimer_currenttime() - systimer_gettime()), 60.0);

  // Overdrive is switched on before the clock is set, so that its one run falls to the timer
  // thread.
  sched_store(&qor_preempt, (char)1);
  double now = 0;
  scheduler_gettime(nullptr, &now);
  clock_fdelay(c, 2);
  while (f.runs.load() == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The timer is closed before clock_free, so that its thread is not polling while the clock goes
  // away.
  sched_close();
  EXPECT_EQ(systimer_started(), 0);
  EXPECT_EQ(f.runs.load(), 1);
  EXPECT_EQ(f.on_timer_thread.load(), 1);
  EXPECT_EQ(f.in_poll.load(), 1);
  sched_store(&qor_preempt, (char)0);
  clock_free((t_object *)c);
}

TEST_F(SchedTimer, SettingsAnswerTheOldValueAndMinusOneOnlyReads) {
  t_qor_int old = 0;
  // The 20, 10, 25.0 and 1000 expected in this test are the values in force when it starts, so
  // they depend on no earlier setting being left behind.
  sched_setpollthrottle(-1, &old);
  EXPECT_EQ(old, 20);
  sched_setpollthrottle(5, &old);
  sched_setpollthrottle(-1, &old);
  EXPECT_EQ(old, 5);
  sched_setqueuethrottle(-1, &old);
  EXPECT_EQ(old, 10);
  double slop = 0;
  sched_setslop(-1.0, &slop);
  EXPECT_DOUBLE_EQ(slop, 25.0);
  // The output for the old value may be null when only the setting matters.
  sched_setslop(3.5, nullptr);
  sched_setslop(-1.0, &slop);
  EXPECT_DOUBLE_EQ(slop, 3.5);
  t_qor_int qold = 0;
  sysqelem_setthrottle(-1, &qold);
  EXPECT_EQ(qold, 1000);
}

TEST_F(SchedTimer, StartUpBindsTheSymbolsAndFillsTheTakeoverRecord) {
  sched_init();
  EXPECT_EQ(gensym("__takeover")->s_thing, (t_object *)&g_sched_over);
  EXPECT_EQ(gensym("##suspend##")->s_thing, (t_object *)&s_sched_suspendresume_out);
  // Here s_thing carries the plain number 1 as a flag, not an object, and must not be followed as
  // a pointer.
  EXPECT_EQ(gensym("##_initialenable_##")->s_thing, (t_object *)(intptr_t)1);
  EXPECT_NE(gensym("sched_start")->s_thing, nullptr);
  EXPECT_NE(gensym("sched_midipacket_scheduler")->s_thing, nullptr);
  EXPECT_NE(gensym("sched_disablequeue")->s_thing, nullptr);
  EXPECT_DOUBLE_EQ(g_sched_over.rate1, 44.1);
  // The inverse is 1 / 44.1, kept beside the rate.
  EXPECT_DOUBLE_EQ(g_sched_over.rate1_inverse, 0.022675736961451247);
  EXPECT_DOUBLE_EQ(g_sched_over.rate2, 44.1);
  EXPECT_DOUBLE_EQ(g_sched_over.rate2_inverse, 0.022675736961451247);
  EXPECT_NE(g_sched_over.spare, nullptr);
  EXPECT_EQ(g_sched_over.zero, 0);
  EXPECT_EQ(g_sched_over.preempt, &qor_preempt);
  EXPECT_EQ(g_sched_over.takeaction, systimer_takeaction);
  // A clock is made and freed first because the binding of clock_setowner is expected once a clock
  // has been created; null arguments are enough for that.
  clock_free((t_object *)clock_new(nullptr, nullptr));
  EXPECT_EQ(gensym("clock_setowner")->s_thing, (t_object *)(void *)clock_setowner);
}

TEST_F(SchedTimer, TheTimeSetIsTheTimeReadToTheNanosecond) {
  // Whatever the clock source reads and whatever time was set before.
  int wrong = 0;
  // The 200 source readings with five times each make 1000 cases, counted and reported once. For k
  // = 1 the source reads 7777790122 ns while times such as 1000000.25 ms are set.
  for (int64_t k = 0; k < 200; k++) {
    g_fake_ns.store(k * 7777777777 + 12345);
    for (double ms : {1000000.0 * k, 1000000.0 * k + 800.0, 1000000.0 * k + 0.25, 123456789.5, 7.0}) {
      at(ms);
      // The comparison is exact on purpose: a tolerance would hide rounding between the source's
      // nanoseconds and the milliseconds set.
      if (systimer_gettime() != ms) wrong++;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SchedTimer, TakeoverSavesAndRestoresTheTimersTime) {
  at(t0_ + 5);
  sched_set_takeover(1);
  EXPECT_EQ(g_sched_takeover, 1);
  EXPECT_DOUBLE_EQ(sched_takeover_time(), t0_ + 5);
  sched_takeover_settime(t0_ + 500);
  // Leaving the takeover hands its time back to the timer: the kept time and the clock source both
  // move to t0_ + 500, although the timer stood at t0_ + 5 on entry.
  sched_set_takeover(0);
  EXPECT_EQ(g_sched_takeover, 0);
  EXPECT_DOUBLE_EQ(systimer_currenttime(), t0_ + 500);
  EXPECT_DOUBLE_EQ(systimer_gettime(), t0_ + 500);
}

TEST_F(SchedTimer, TakeActionPollsAtTheEnginesTimeOnlyInOverdrive) {
  Flag f;
  t_clock *c = clock_new(&f, QOR_METHOD(flag_fn));
  tick_at(t0_);
  clock_fset(c, t0_ + 700);
  sched_takeover_settime(t0_ + 800);
  systimer_takeaction();
  // The clock at t0_ + 700 is already due at the engine's t0_ + 800, so it is the missing
  // overdrive that holds it back.
  EXPECT_EQ(f.runs.load(), 0);
  sched_store(&qor_preempt, (char)1);
  // Called through the record's function pointer this time, the way an engine holding the record
  // would reach it.
  g_sched_over.takeaction();
  EXPECT_EQ(f.runs.load(), 1);
  EXPECT_DOUBLE_EQ(systimer_gettime(), t0_ + 800) << "the clock source follows an engine 800 ms away";
  clock_free((t_object *)c);
}

TEST_F(SchedTimer, MidiPacketsSetTheTimeAndKeepRunningStatus) {
  t_sysmidi_port port{};
  port.p_chanoffset = 16;
  unsigned char note[3] = {0x93, 60, 100};
  sched_midipacket(&port, note, t0_ + 3, 3);
  EXPECT_DOUBLE_EQ(global_time(), t0_ + 3);
  // The port holds the caller's own pointer, not a copy, so the bytes must outlive any use of
  // p_data.
  EXPECT_EQ(port.p_data, note);
  EXPECT_EQ(port.p_length, 3);
  EXPECT_EQ(port.p_running, 1);
  // The low four bits of 0x93 give 3, and the port's offset of 16 makes it 19.
  EXPECT_EQ(port.p_channel, 19);
  EXPECT_EQ(port.p_sysex, 0);

  unsigned char clock_byte[1] = {0xF8};
  sched_midipacket(&port, clock_byte, t0_ + 4, 1);
  EXPECT_EQ(port.p_running, 1) << "a real-time byte leaves the running status";

  // One system-exclusive message split over two packets: 0xF0 without an end sets p_sysex, and the
  // 0xF7 that closes the second packet clears it.
  unsigned char start[3] = {0xF0, 1, 2}, end[3] = {3, 4, 0xF7};
  sched_midipacket(&port, start, t0_ + 5, 3);
  EXPECT_EQ(port.p_sysex, 1);
  sched_midipacket(&port, end, t0_ + 6, 3);
  EXPECT_EQ(port.p_sysex, 0);
  sched_midipacket(nullptr, note, t0_ + 99, 3);
  // The packet for a null port is ignored whole, its time of t0_ + 99 included.
  EXPECT_DOUBLE_EQ(global_time(), t0_ + 6);
}

TEST(SysTime, DatesAndSecondsSince1904) {
  EXPECT_EQ(systime_datetoseconds(nullptr), 0u);
  systime_secondstodate(0, nullptr);
  systime_datetime(nullptr);
  t_datetime origin = {1904, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(systime_datetoseconds(&origin), 0u);
  // A leap day checks the calendar both ways. The 99 in the reserved field takes no part in the
  // seconds and comes back as 0.
  t_datetime leap = {2024, 2, 29, 13, 45, 7, 99};
  t_qor_uint secs = systime_datetoseconds(&leap);
  t_datetime back = {};
  systime_secondstodate(secs, &back);
  EXPECT_EQ(back.datetime_year, 2024u);
  EXPECT_EQ(back.datetime_month, 2u);
  EXPECT_EQ(back.datetime_day, 29u);
  EXPECT_EQ(back.datetime_hour, 13u);
  EXPECT_EQ(back.datetime_minute, 45u);
  EXPECT_EQ(back.datetime_second, 7u);
  EXPECT_EQ(back.datetime_reserved, 0u);
  t_datetime now = {};
  systime_datetime(&now);
  EXPECT_GE(now.datetime_year, 2024u);
  t_qor_uint ticks = systime_ticks();
  t_qor_uint ms = systime_ms();
  // A tick is a sixtieth of a second, 1000 / 60 ms. The milliseconds are read after the ticks, so
  // the difference should be small and positive; a negative one would wrap to a huge unsigned
  // number and fail the bound.
  EXPECT_LE((t_qor_uint)(ms - (t_qor_uint)(uint64_t)(ticks * 16.666666666666668)), 1000u);
}

}  // namespace
