// Time values of an owner's attributes on a transport of the global
// scheduler, whose time the tests move by hand.
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/linklist.h"
#include "core/runtime/sysmem.h"
#include "itm_fixture.h"
#include "itmlib/timeobj.h"
#include "test_owner.h"

namespace {

using atom_build::F;
using atom_build::L;
using atom_build::S;

t_symbol *sym(const char *s) { return gensym(s); }

// Gives each test an owner x_ whose two time objects are tied to the named transport t_. Tests
// write values through set(), move the scheduler with run_for(), and then look at the callback
// count in x_->ticks, at the tick clocks, or at the text from get().
class TimeValues : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resolution is not set per transport, so it is put back here in case an earlier test
    // changed it.
    itm_setresolution(480.0);
    // Static, because googletest makes a new fixture object for each test while the global
    // scheduler lives on. Steps of 1,000,000 ms are far longer than the few seconds that a test
    // runs.
    static double base = 1.0e9;
    base += 1.0e6;  // every test later than the one before
    start_ = base;
    scheduler_settime(nullptr, start_);
    t_ = itm_reference(itm_new(sym("timetests"), nullptr, nullptr));
    x_ = testowner_new();
    ASSERT_NE(x_, nullptr);
    // The owner finds the transport by its name, so the transport must have been made first. The
    // next lines check that it is the same one and not a second of another name.
    object_attr_setsym(x_, sym("transport"), sym("timetests"));
    ASSERT_EQ(time_getitm(x_->interval), t_);
  }

  void TearDown() override {
    // The owner goes first, while the test's own reference still keeps the transport alive for its
    // clocks.
    object_free(x_);
    itm_dereference(t_);
  }

  // The time is counted from the start of the test, not from the last call: run_for(499) and then
  // run_for(500) moves on by 1 ms.
  void run_for(double ms) { scheduler_run_flags(scheduler_getglobal(0), start_ + ms, SCHEDULER_RUN_MAINTHREAD); }

  // Goes through the attribute and not straight to the time object, so everything tied to setting
  // it happens too, such as scheduling a permanent position.
  void set(const char *attr, std::vector<t_atom> atoms) {
    object_attr_setvalueof(x_, sym(attr), (t_qor_int)atoms.size(), atoms.data());
  }

  std::string get(const char *attr) {
    // The null array lets the getter allocate the atoms, which are freed once they have been
    // written out.
    t_qor_int n = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(x_, sym(attr), &n, &av);
    std::string out;
    for (t_qor_int i = 0; i < n; i++) {
      char buf[64];
      if (av[i].a_type == A_SYM)
        snprintf(buf, sizeof buf, "%s", av[i].a_w.w_sym->s_name);
      else if (av[i].a_type == A_INT)
        snprintf(buf, sizeof buf, "%d", (int)av[i].a_w.w_long);
      else
        snprintf(buf, sizeof buf, "%gf", (double)av[i].a_w.w_float);
      out += (i ? " " : "") + std::string(buf);
    }
    sysmem_freeptr(av);
    return out;
  }

  double p_ticks() const { return x_->place->tm_ticks; }

  double start_ = 0;
  t_itm *t_ = nullptr;
  t_testowner *x_ = nullptr;
};

TEST_F(TimeValues, NoteValueStoresTicksAndReadsBackWithItsUnit) {
  t_timeobject *v = x_->interval;
  EXPECT_EQ(v->tm_unit, sym("ms"));  // the initial unit
  set("interval", {S("4n")});
  // Only the ticks are stored for a note value. The 500 ms below are worked out from the tempo
  // when asked for.
  EXPECT_EQ(v->tm_ticks, 480.0);
  EXPECT_EQ(v->tm_ms, 0.0);
  EXPECT_EQ(v->tm_unit, sym("notevalues"));
  EXPECT_FALSE(time_isfixedunit(v));
  EXPECT_EQ(get("interval"), "4n notevalues");
  EXPECT_DOUBLE_EQ(time_getms(v), 500.0);
  // A value that cannot be read changes nothing.
  set("interval", {S("later")});
  EXPECT_EQ(get("interval"), "4n notevalues");
  set("interval", {L(250), S("hz")});
  EXPECT_TRUE(time_isfixedunit(v));
  // The number is kept in its own unit and reads back as 250, not as the 4 ms period it stands
  // for.
  EXPECT_EQ(get("interval"), "250f hz");
  set("interval", {L(441), S("samples")});
  EXPECT_DOUBLE_EQ(v->tm_samples, 441.0);
  EXPECT_DOUBLE_EQ(time_getms(v), 10.0);
}

TEST_F(TimeValues, AttributesOfTheTimeAttributeAndItsCompanions) {
  auto attrattr = [this](const char *attr, const char *key) {
    return object_attr_attr_getlong(&x_->ob, sym(attr), sym(key));
  };
  // Reads only the first atom, so the list of units below has to be one symbol with spaces in it.
  // An attribute without a value gives an empty text.
  auto attrsym = [this](const char *attr, const char *key) {
    t_qor_int n = 0;
    t_atom *av = nullptr;
    object_attr_attr_getvalueof(&x_->ob, sym(attr), sym(key), &n, &av);
    std::string s = n ? atom_getsym(av)->s_name : "";
    sysmem_freeptr(av);
    return s;
  };
  EXPECT_EQ(attrsym("interval", "style"), "time");
  EXPECT_EQ(attrsym("interval", "label"), "Interval");
  EXPECT_EQ(attrsym("interval", "category"), "Timing");
  EXPECT_EQ(attrsym("interval", "units"), "ms hh:mm:ss ticks bars.beats.units notevalues hz samples");
  EXPECT_EQ(attrsym("lookahead", "timeobj"), "interval");
  EXPECT_EQ(attrattr("lookahead", "invisible"), 1);
  EXPECT_EQ(attrsym("defer", "style"), "onoff");
  EXPECT_EQ(attrsym("transport", "label"), "Transport");
  EXPECT_EQ(attrsym("eventlist", "label"), "Event List");

  set("lookahead", {F(12.5)});
  // The value is stored with its sign turned and turned back on reading, so code that uses
  // tm_lookahead directly must expect a negative number.
  EXPECT_EQ(x_->interval->tm_lookahead, -12.5);
  EXPECT_EQ(get("lookahead"), "12.5f");
  set("defer", {L(1)});
  EXPECT_EQ(x_->interval->tm_defer, 1);
  EXPECT_EQ(get("defer"), "1");
  set("eventlist", {S("cues")});
  EXPECT_EQ(get("eventlist"), "cues");
  EXPECT_EQ(get("transport"), "timetests");
}

TEST_F(TimeValues, QuantiseToTheNextGridPoint) {
  // The second time object serves only as the grid. Both values are written straight into the
  // fields, which avoids the scheduling that setting "place" would start.
  t_timeobject *v = x_->interval, *q = x_->place;
  // The delay runs from the position to the first grid point at or after position + value. With 0,
  // 480 and 500, the target 500 is rounded up to 960, and 960 - 500 leaves 460.
  struct Case {
    double value, grid, position, delay;
  } cases[] = {
      {0, 480, 500, 460},    // the next grid point is 960
      {100, 480, 380, 100},  // 380 + 100 lies on the grid
      {480, 0, 123, 480},    // no grid: the value itself
      {100, 480, 0, 480},  // from 100, the grid point 480 is 380 ahead of it
  };
  for (const Case &c : cases) {
    itm_seek(t_, 0, c.position);
    v->tm_ticks = c.value;
    q->tm_ticks = c.grid;
    EXPECT_DOUBLE_EQ(time_calcquantize(v, t_, q), c.delay) << c.value << " " << c.grid << " " << c.position;
  }
}

TEST_F(TimeValues, LimitedRunCallsBackOnceAnInterval) {
  itm_resume(t_);
  set("interval", {S("4n")});
  t_timeobject *v = x_->interval;
  time_schedule_limit(v, nullptr);
  // The first call finds no interval running and calls back at once.
  EXPECT_EQ(x_->ticks, 1);
  time_schedule_limit(v, nullptr);  // within the interval: scheduled for its end
  time_schedule_limit(v, nullptr);  // pending: nothing
  EXPECT_EQ(x_->ticks, 1);
  EXPECT_EQ(v->tm_pending, 1);
  EXPECT_EQ(v->tm_tickclock->ic_due, 480.0);
  EXPECT_EQ(linklist_getsize(t_->it_regular), 1);
  // 499 ms are 479.04 ticks, just short of the clock's 480.
  run_for(499);
  EXPECT_EQ(x_->ticks, 1);
  run_for(500);
  EXPECT_EQ(x_->ticks, 2);
  EXPECT_EQ(v->tm_pending, 0);
  // The callback at tick 480 starts a new interval of 480 ticks, which ends at 960.
  EXPECT_DOUBLE_EQ(v->tm_next, 960.0);

  // Fixed units count on the scheduler's time.
  set("interval", {L(100), S("ms")});
  // The field still holds 960, a tick position, which means nothing on the scheduler's time in ms.
  v->tm_next = 0;
  time_schedule_limit(v, nullptr);
  EXPECT_EQ(x_->ticks, 3);
  time_schedule_limit(v, nullptr);
  EXPECT_EQ(x_->ticks, 3);
  // The immediate callback came at 500 ms, so the next is due at 500 + 100 = 600.
  run_for(599);
  EXPECT_EQ(x_->ticks, 3);
  run_for(600);
  EXPECT_EQ(x_->ticks, 4);
}

TEST_F(TimeValues, PermanentPositionsScheduleWhenSetAndNowGoesToTickZero) {
  t_timeobject *p = x_->place;
  set("place", {S("2.1.0")});
  // Nobody calls time_schedule here: setting a permanent position installs its clock, due at the
  // start of bar 2.
  EXPECT_EQ(p->tm_ticks, 1920.0);
  EXPECT_EQ(p->tm_tickclock->ic_transport, t_);
  EXPECT_EQ(p->tm_tickclock->ic_due, 1920.0);
  EXPECT_EQ(linklist_getsize(t_->it_permanent), 1);
  EXPECT_EQ(get("place"), "2 1 0 bbu");
  time_now(p, nullptr);
  // The installed clock is moved, not added a second time, so the list still holds one.
  EXPECT_EQ(p->tm_tickclock->ic_due, 0.0);
  EXPECT_EQ(linklist_getsize(t_->it_permanent), 1);

  // The owner may refuse a schedule.
  time_stop(p);
  // The clock must be out of the transport before the refused set below; otherwise the null check
  // at the end would prove nothing.
  EXPECT_EQ(p->tm_tickclock->ic_transport, nullptr);
  x_->allowschedule = 0;
  set("place", {S("3.1.0")});
  // A refusal stops only the scheduling. The value is stored all the same, two bars or 3840 ticks.
  EXPECT_EQ(p->tm_ticks, 3840.0);
  EXPECT_EQ(p->tm_tickclock->ic_transport, nullptr);
}

TEST_F(TimeValues, PositionsFollowASignatureChange) {
  itm_resume(t_);
  set("place", {S("3.1.0")});
  EXPECT_EQ(p_ticks(), 3840.0);
  itm_settimesignature(t_, 3, 4, 0);  // at tick 0: bars of three beats from bar 1
  // The position keeps its bar number and not its ticks: two bars of three beats are 2 * 3 * 480 =
  // 2880. The clock already installed has to move along with it.
  EXPECT_EQ(p_ticks(), 2880.0);
  EXPECT_EQ(x_->place->tm_tickclock->ic_due, 2880.0);
  // 2880 ticks are 3000 ms. One callback shows that the clock fired at the new place and was not
  // installed twice.
  run_for(itm_tickstoms(t_, 2880));
  EXPECT_EQ(x_->ticks, 1);
}

TEST_F(TimeValues, TransportAttributeKeepsOneReferenceAndAsksToReschedule) {
  EXPECT_EQ(t_->it_refcount, 2);  // the test's and the interface's
  // Counted since SetUp, where setting the transport asked the owner once for "interval" and once
  // for "place".
  EXPECT_EQ(x_->reschedules, 2);  // each time object with a tick clock
  object_attr_setsym(x_, sym("transport"), sym("timetests"));
  // Naming the transport already in use must neither take another reference nor ask the owner
  // again.
  EXPECT_EQ(t_->it_refcount, 2);
  EXPECT_EQ(x_->reschedules, 2);

  set("interval", {S("4n")});
  time_schedule(x_->interval, nullptr);
  EXPECT_EQ(x_->interval->tm_tickclock->ic_transport, t_);
  object_attr_setsym(x_, sym("transport"), sym("elsewhere"));
  t_itm *other = time_getitm(x_->interval);
  ASSERT_NE(other, t_);
  EXPECT_EQ(itm_getname(other), sym("elsewhere"));
  // One reference serves both time objects, and the old transport is left with the test's own.
  EXPECT_EQ(other->it_refcount, 1);
  EXPECT_EQ(t_->it_refcount, 1);
  EXPECT_EQ(x_->reschedules, 4);
  EXPECT_EQ(x_->interval->tm_tickclock->ic_transport, nullptr);  // unset for the owner to reschedule
  EXPECT_EQ(get("transport"), "elsewhere");
  object_attr_setsym(x_, sym("transport"), sym("__masterclock__"));
  // The global transport's internal name is not shown to the user.
  EXPECT_EQ(get("transport"), "<default>");
  object_attr_setsym(x_, sym("transport"), sym("timetests"));
}

TEST_F(TimeValues, ListenedAttributeFollowsTheTempo) {
  set("interval", {S("4n")});
  // Listening writes the value in ms right away and again after each change of tempo or value
  // tested below: a quarter note is 500 ms at 120 beats a minute and 1000 at 60.
  time_listen(x_->interval, sym("readout"), 0);
  EXPECT_EQ(x_->interval->tm_attached, 1);
  EXPECT_EQ(x_->readout, 500.0f);
  object_attr_setfloat(t_, sym("tempo"), 60);
  EXPECT_EQ(x_->readout, 1000.0f);
  set("interval", {S("8n")});
  EXPECT_EQ(x_->readout, 500.0f);
  // With the flag, a fixed value does not attach.
  t_timeobject *p = x_->place;
  set("place", {L(20), S("ms")});
  time_listen(p, sym("readout"), QOR_TIME_NOFIXEDLISTEN);
  EXPECT_EQ(p->tm_attached, 0);
}

TEST_F(TimeValues, SetValueTakesAtMost64Atoms) {
  std::vector<t_atom> atoms(100, L(1));
  atoms[63] = S("ms");
  // The 36 atoms after the unit must be ignored. The first four numbers are hours, minutes,
  // seconds and ms: 3600000 + 60000 + 1000 + 1 = 3661001.
  time_setvalue(x_->interval, nullptr, 100, atoms.data());
  // The 64th atom ends the value: a clock time in ms.
  EXPECT_EQ(x_->interval->tm_unit, sym("ms"));
  EXPECT_EQ(x_->interval->tm_ms, 3661001.0);

  // After a message symbol, 63 atoms follow it.
  atoms[63] = L(1);
  // The message symbol takes one of the 64 places, so the unit moves down by one to remain the
  // last atom read.
  atoms[62] = S("ms");
  time_setvalue(x_->interval, sym("1:00:00"), 100, atoms.data());
  EXPECT_EQ(x_->interval->tm_unit, sym("ms"));
  EXPECT_EQ(x_->interval->tm_ms, 3600000.0);
  // "list" is not a message symbol of the value.
  t_atom note = S("4n");
  // Were "list" taken as part of the value, the note value would no longer stand first.
  time_setvalue(x_->interval, sym("list"), 1, &note);
  EXPECT_EQ(x_->interval->tm_unit, sym("notevalues"));
}

TEST_F(TimeValues, PhaseAndSlope) {
  set("interval", {S("4n")});
  itm_resume(t_);
  itm_seek(t_, 0, 720);
  double phase = -1, slope = -1, ticks = -1;
  time_getphase(x_->interval, &phase, &slope, &ticks);
  // 720 ticks are one quarter note and 240 ticks, half of the next.
  EXPECT_DOUBLE_EQ(phase, 0.5);
  // The slope is the phase gained per sample, and a quarter note has 22050 samples. A stopped
  // transport gains none.
  EXPECT_DOUBLE_EQ(slope, 1.0 / 22050.0);
  EXPECT_DOUBLE_EQ(ticks, 720.0);
  itm_pause(t_);
  time_getphase(x_->interval, &phase, &slope, &ticks);
  EXPECT_EQ(slope, 0.0);
  set("interval", {L(5), S("ms")});
  phase = slope = -1;
  time_getphase(x_->interval, &phase, &slope, &ticks);
  EXPECT_EQ(phase, 0.0);
  EXPECT_EQ(slope, -1.0);  // fixed: nothing else written
}

TEST_F(TimeValues, FixedValuesRunOnTheSchedulerAndKeepTimeAcrossASetclockChange) {
  set("interval", {L(100), S("ms")});
  time_schedule(x_->interval, nullptr);
  run_for(40);
  // No such object exists, yet the name is stored. The 60 ms still to wait must survive the
  // change, so the callback comes at 100 and not 140.
  time_setclock(x_->interval, sym("no-such-setclock"));
  EXPECT_EQ(x_->interval->tm_setclockname, sym("no-such-setclock"));
  run_for(99);
  EXPECT_EQ(x_->ticks, 0);
  run_for(100);
  EXPECT_EQ(x_->ticks, 1);
  EXPECT_EQ(x_->lastdefer, 0);
  time_schedule(x_->interval, nullptr);
  time_stop(x_->interval);
  // Well past the 100 ms, so a clock that had survived time_stop would have fired.
  run_for(1000);
  EXPECT_EQ(x_->ticks, 1);
}

TEST_F(TimeValues, FixedUnitsDisableTheTransportAttribute) {
  auto disabled = [this] { return object_attr_attr_getlong(&x_->ob, sym("transport"), sym("disabled")); };
  set("interval", {L(10), S("ms")});
  time_enable_attributes(x_->interval);
  // A value in ms does not depend on the transport, so its attribute is turned off; a note value
  // turns it on again.
  EXPECT_EQ(disabled(), 1);
  set("interval", {S("4n")});
  time_enable_attributes(x_->interval);
  EXPECT_EQ(disabled(), 0);
}

}  // namespace
