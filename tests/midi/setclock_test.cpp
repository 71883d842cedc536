// setclock: clocks scheduled on it fire when its own time passes their due
// time, in the order they were scheduled; its modes; a shadow taking over.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/atom_build.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "core/runtime/scheduler.h"
#include "internals/setclock.h"
#include "midi_fixture.h"

using namespace midi_test;
using atom_build::F;
using atom_build::L;
using atom_build::S;

namespace {

// Drives setclock objects by message and by direct call, and checks which clocks fire and what
// time they see. Some tests push numbers in and read a log that the callback fills; others run the
// global scheduler forward to chosen moments. That scheduler outlives a test, so times are taken
// from a start read in the test itself. Callback records point at the log, so the log must outlive
// the clock.
struct Fired {
  std::vector<std::string> *log;
  const char *name;
  t_object *sc;
};

// The time is read inside the callback, so the log shows what the setclock reports while a clock
// fires: its due time, 500, even when the number sent was 1000.
void fired(Fired *f) {
  f->log->push_back(std::string(f->name) + "@" + std::to_string(setclock_gettime(f->sc)));
}

// Returns null when the setclock refuses its arguments, as with none; an unknown mode still gives
// an object, though an inactive one.
t_object *make(std::vector<t_atom> av) { return (t_object *)setclock_new(gensym("setclock"), (long)av.size(), av.data()); }

void send_float(t_object *o, const char *sel, double v) {
  t_atom a = F(v);
  typedmess(o, gensym(sel), 1, &a);
}

TEST(Setclock, PassFiresDueClocksInOrderAtTheirOwnTimes) {
  t_object *sc = make({S("sc_pass")});
  ASSERT_NE(sc, nullptr);
  std::vector<std::string> log;
  Fired a{&log, "a", sc}, b{&log, "b", sc}, c{&log, "c", sc};
  t_clock *ca = clock_new(&a, QOR_METHOD(fired)), *cb = clock_new(&b, QOR_METHOD(fired)), *cc = clock_new(&c, QOR_METHOD(fired));
  // Delays count from the setclock's own time, still 0 here, so the due times are 500, 500 and
  // 1500. The equal ones show that ties go by order of scheduling.
  setclock_fdelay(sc, ca, 500);
  setclock_fdelay(sc, cb, 500);
  setclock_fdelay(sc, cc, 1500);
  send_float(sc, "int", 1000);
  EXPECT_EQ(log, (std::vector<std::string>{"a@500", "b@500"}));
  EXPECT_EQ(setclock_gettime(sc), 1000);
  setclock_unset(sc, cc);
  send_float(sc, "int", 2000);
  EXPECT_EQ(log.size(), 2u) << "an unset clock leaves the setclock's queue";
  for (t_clock *k : {ca, cb, cc}) object_free(k);
  object_free(sc);
}

TEST(Setclock, AddIntervalLimitsAndBadArguments) {
  t_object *sc = make({S("sc_add"), S("add")});
  // Add mode sums what it is sent: 10 and 10 make 20, where pass mode would stand at 10.
  send_float(sc, "int", 10);
  send_float(sc, "int", 10);
  EXPECT_EQ(setclock_gettime(sc), 20);
  object_free(sc);

  testing::internal::CaptureStderr();
  EXPECT_EQ(make({}), nullptr);
  t_object *bad = make({S("sc_bad"), S("sideways")});
  testing::internal::GetCapturedStderr();
  ASSERT_NE(bad, nullptr);
  send_float(bad, "int", 5);
  EXPECT_EQ(setclock_fgettime(bad), setclock_fgettime(nullptr)) << "an inactive setclock reads the scheduler's time";
  object_free(bad);
}

TEST(Setclock, InterpDoesNothingUntilItsFirstNumber) {
  t_object *sc = make({S("sc_interp"), S("interp")});
  std::vector<std::string> log;
  Fired a{&log, "a", sc};
  t_clock *ca = clock_new(&a, QOR_METHOD(fired));
  setclock_fdelay(sc, ca, 0);
  EXPECT_TRUE(log.empty());
  object_free(ca);
  object_free(sc);
}

TEST(Setclock, ASecondOfTheSameNameTakesOverTheName) {
  t_object *first = make({S("sc_shared")});
  t_object *second = make({S("sc_shared")});
  EXPECT_EQ(gensym("sc_shared")->s_thing, first);
  send_float(second, "int", 300);  // acts on the master
  EXPECT_EQ(setclock_gettime(first), 300);
  object_free(first);
  EXPECT_EQ(gensym("sc_shared")->s_thing, second);
  send_float(second, "int", 400);
  EXPECT_EQ(setclock_gettime(second), 400);
  object_free(second);
  EXPECT_EQ(gensym("sc_shared")->s_thing, nullptr);
}

// Takes an absolute scheduler time, not a length of time, so callers add their own start: t0 + 20
// runs to 20 ms past t0.
void run_to(double ms) { scheduler_run_flags(scheduler_getglobal(0), ms, SCHEDULER_RUN_MAINTHREAD); }

// Records the scheduler's time, from a start, when the clock fires.
struct FiredAt {
  std::vector<double> *at;
  double t0;
};
// Rounding to a thousandth of a millisecond removes the error of adding up many small steps, so
// results can be compared exactly with whole numbers such as 145.
void fired_at(FiredAt *f) { f->at->push_back(std::round((setclock_fgettime(nullptr) - f->t0) * 1000) / 1000); }

TEST(Setclock, InterpSpreadsEachNumberOverTheTimeSinceTheLastAndStopsShortOfTheNext) {
  const double t0 = setclock_fgettime(nullptr);
  t_object *sc = make({S("sc_interp_ticks"), S("interp")});
  send_float(sc, "int", 100);  // the first mark
  run_to(t0 + 100);
  send_float(sc, "int", 100);  // its own time is 100; 100 ms more over the next 100 ms
  std::vector<double> at;
  FiredAt a{&at, t0}, b{&at, t0};
  t_clock *ca = clock_new(&a, QOR_METHOD(fired_at)), *cb = clock_new(&b, QOR_METHOD(fired_at));
  setclock_fdelay(sc, ca, 50);   // due at 150 of its own time
  setclock_fdelay(sc, cb, 150);  // due at 250: past the 199 this segment may reach
  run_to(t0 + 140);
  EXPECT_TRUE(at.empty()) << "5 ms of its time every 5 ms: 145 at 140 ms";
  // Steps fall at 100, 105 and so on to 145 ms, ten of 5 ms each: 100 + 10 * 5 = 150, when ca is
  // due.
  run_to(t0 + 145);
  EXPECT_EQ(at, (std::vector<double>{145}));
  run_to(t0 + 300);
  EXPECT_EQ(at.size(), 1u) << "its time waits at 199 for the next number";
  // The new segment starts from 200, where the last one was heading. Twenty steps of 2.5 ms, from
  // 300 to 395 ms, bring it to 200 + 50 = 250, when cb is due.
  send_float(sc, "int", 100);  // 200 ms after the last: 100 ms spread over 200
  run_to(t0 + 390);
  EXPECT_EQ(at.size(), 1u) << "2.5 ms every 5 ms: 247.5 at 390 ms";
  run_to(t0 + 395);
  EXPECT_EQ(at, (std::vector<double>{145, 395}));
  object_free(ca);
  object_free(cb);
  object_free(sc);
}

TEST(Setclock, ASetclockTickingOnAFreedParentGoesOnWithTheNextMasterOrTheScheduler) {
  const struct {
    const char *name;
    bool shadowed;  // a second setclock of the parent's name takes it over
  } cases[] = {{"sc_parent_alone", false}, {"sc_parent_shared", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t_object *parent = make({S(c.name), S("mul"), L(1)});
    t_object *shadow = c.shadowed ? make({S(c.name), S("mul"), L(1)}) : nullptr;
    t_object *child = make({S("sc_child"), S("mul"), L(2)});
    t_atom name = S(c.name);
    // The child's ticks now hang on the parent instead of the scheduler, which is why freeing the
    // parent first matters.
    typedmess(child, gensym("clock"), 1, &name);
    const double t0 = setclock_fgettime(nullptr);
    run_to(t0 + 20);
    object_free(parent);
    // Read after the parent is gone, so that earlier ticks cannot pass for progress.
    const double before = setclock_fgettime(child);
    run_to(t0 + 60);
    EXPECT_GT(setclock_fgettime(child), before) << "the child still ticks";
    send_float(child, "int", 4);  // sets its own clock again, on its parent
    run_to(t0 + 80);
    object_free(child);
    if (shadow) object_free(shadow);
  }
}

TEST(SetclockOperations, ModesListingAndQueuedDueTimes) {
  const struct {
    const char *mode;
    t_qor_int number, getmode;
  } modes[] = {{"pass", 1, 1}, {"add", 2, 0}, {"ext", 4, 1}, {"interp", 5, 0}, {"mul", 6, 0}, {"smpte", 7, 1}};
  std::vector<t_object *> made;
  for (const auto &m : modes) {
    SCOPED_TRACE(m.mode);
    made.push_back(make({S((std::string("sc_op_") + m.mode).c_str()), S(m.mode)}));
    EXPECT_EQ(setclock_getmode(made.back()), m.getmode);
  }
  // Five slots hold two pairs of name and mode number; the odd slot is left over, so 4 is
  // returned.
  t_atom av[5];
  EXPECT_EQ(setclock_listclocks(av, 5), 4) << "whole pairs only";
  EXPECT_STREQ(atom_getsym(av)->s_name, "sc_op_smpte") << "newest first";
  EXPECT_EQ(atom_getlong(av + 1), 7);
  EXPECT_STREQ(atom_getsym(av + 2)->s_name, "sc_op_mul");
  EXPECT_EQ(atom_getlong(av + 3), 6);
  for (t_object *o : made) object_free(o);

  t_object *sc = make({S("sc_op_queue")});
  std::vector<std::string> log;
  Fired a{&log, "a", sc};
  t_clock *ca = clock_new(&a, QOR_METHOD(fired));
  setclock_fdelay(sc, ca, 100);
  // Shifts the queued due time from 100 to 150, so the 120 sent next falls short of it.
  setclock_reschedule(sc, 50);
  send_float(sc, "int", 120);
  EXPECT_TRUE(log.empty()) << "due at 150 now";
  setclock_empty(sc, 0);
  // A number must still arrive to fire the clock. The callback then sees the new due time, 0, not
  // 121 or the earlier 150.
  send_float(sc, "int", 121);
  EXPECT_EQ(log, (std::vector<std::string>{"a@0"})) << "every due time set to 0";
  object_free(ca);
  object_free(sc);

  t_object *ext = setclock_ext();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(gensym("ext")->s_thing, ext);
  EXPECT_EQ(setclock_fgettime(ext), 0.0) << "nothing feeds the external time";
  object_free(ext);
}

TEST(SetclockOperations, LinkingAListedSetclockAgainMovesItToTheHeadOnce) {
  t_object *older = make({S("sc_link_older")});
  t_object *newer = make({S("sc_link_newer")});
  // Covers both places: newer is already at the head, older sits behind it. Linking the head to
  // itself would close the list into a loop, which fills all 64 slots.
  for (t_object *again : {newer, older}) {
    setclock_link(again);  // already listed
    t_atom av[64];
    const t_qor_int n = setclock_listclocks(av, 64);
    ASSERT_LT(n, 64) << "the list runs into itself";
    int seen = 0;
    // Entries come as name and number, hence the step of 2; a second hit on the head's name means
    // the setclock is listed twice.
    for (t_qor_int i = 0; i < n; i += 2) seen += atom_getsym(av + i) == atom_getsym(av) ? 1 : 0;
    EXPECT_EQ(atom_getsym(av), gensym(again == newer ? "sc_link_newer" : "sc_link_older"));
    EXPECT_EQ(seen, 1);
  }
  object_free(newer);
  object_free(older);
  t_atom av[64];
  const t_qor_int n = setclock_listclocks(av, 64);
  for (t_qor_int i = 0; i < n; i += 2) EXPECT_STRNE(atom_getsym(av + i)->s_name, "sc_link_older");
}

TEST(SetclockOperations, ASetclockLinkedByHandLeavesTheListWhenFreed) {
  std::vector<std::string> log;
  Fired f{&log, "x", nullptr};
  t_clock *owner = clock_new(&f, QOR_METHOD(fired));
  gensym("sc_hand_busy")->s_thing = (t_object *)owner;  // the name is in use
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  t_object *inactive = make({S("sc_hand_busy")});
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  ASSERT_NE(inactive, nullptr);
  setclock_link(inactive);
  t_atom av[64];
  t_qor_int n = setclock_listclocks(av, 64);
  ASSERT_GE(n, 2);
  EXPECT_EQ(atom_getsym(av), gensym("sc_hand_busy"));
  object_free(inactive);
  n = setclock_listclocks(av, 64);
  for (t_qor_int i = 0; i < n; i += 2) EXPECT_NE(atom_getsym(av + i), gensym("sc_hand_busy")) << "a freed setclock listed";
  // Set by hand above, so cleared by hand before owner goes; otherwise the symbol would point at a
  // freed object.
  gensym("sc_hand_busy")->s_thing = nullptr;
  object_free(owner);
}

TEST(SetclockOperations, CalculateSetsTheRateOfAMulClock) {
  const double t0 = setclock_fgettime(nullptr);
  t_object *sc = make({S("sc_op_calc"), S("mul"), L(4)});
  setclock_calculate(sc, 0);  // taken as 1
  const double before = setclock_fgettime(sc);
  run_to(t0 + 20);
  // 20 ms hold four ticks, 4 * 5 = 20. The margin of one tick covers where the first tick falls,
  // and still excludes the 4 * 1.25 = 5 of multiplier 4.
  EXPECT_NEAR(setclock_fgettime(sc) - before, 20.0, 5.0 + 1e-9) << "5 ms every 5 ms, not 1.25";
  object_free(sc);
}

TEST(Setclock, MulAdvancesIntervalOverMultiplierEachInterval) {
  const double t0 = setclock_fgettime(nullptr);
  t_object *sc = make({S("sc_mul"), S("mul"), L(2)});
  std::vector<std::string> log;
  Fired a{&log, "a", sc};
  t_clock *ca = clock_new(&a, QOR_METHOD(fired));
  setclock_fdelay(sc, ca, 11);  // due 11 ms of its own time: the tick at 20 ms of the scheduler
  // Each tick adds 5 / 2 = 2.5: four ticks give 10, short of 11, and the fifth, at 20 ms, gives
  // 12.5.
  run_to(t0 + 15);
  EXPECT_NEAR(setclock_fgettime(sc), t0 + 4 * 2.5, 1e-9) << "ticks at 0, 5, 10 and 15 ms";
  EXPECT_TRUE(log.empty());
  run_to(t0 + 20);
  EXPECT_EQ(log.size(), 1u);
  send_float(sc, "int", 0);  // 0 keeps the multiplier
  send_float(sc, "ft1", 10);
  const double before = setclock_fgettime(sc);
  run_to(t0 + 40);
  // With the multiplier still 2, a tick adds 10 / 2 = 5; a multiplier of 1 would give 20 over the
  // same time.
  EXPECT_NEAR(setclock_fgettime(sc) - before, 2 * 5.0, 1e-9) << "interval 10: 5 ms every 10 ms";
  object_free(ca);
  object_free(sc);
}

}  // namespace
