// Transports: registries, tempo and sample rate, clock sources and their
// notices, time signatures, event lists, the dump and the plug-in sync record.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/console_capture.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/runtime/sysmem.h"
#include "itm_fixture.h"
#include "test_owner.h"

namespace {

using console_capture::console_texts;

// Exercises transports on a private scheduler that advances when a test runs it, starting at 1000
// ms. At 120 beats a minute and 480 ticks a beat, 500 ms is one beat. Results are read through
// attributes where these exist and otherwise straight from the transport's fields. Transports are
// counted, so a test that references one must also dereference it. Tests that need an external
// host use FakeSource, whose static fields supply the answers, and send its notices by hand.
t_symbol *S(const char *s) { return gensym(s); }

class Transport : public TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    // Discards messages printed during setup or by earlier tests, so a later comparison sees only
    // this test's text.
    console_texts();
  }
  // Goes through the attribute, so it sees what a client would read, not a stored field.
  double tempo() { return object_attr_getfloat(t_, S("tempo")); }
};

TEST_F(Transport, FoundByNameAndSchedulerAndCounted) {
  // A transport is identified by name and scheduler together. The last argument decides what a
  // failed lookup does: 0 returns null, 1 creates the transport.
  EXPECT_EQ(itm_getnamed(S("fixture"), sched_, nullptr, 0), t_);
  EXPECT_EQ(itm_getnamed(S("fixture"), nullptr, nullptr, 0), nullptr);  // none on the global scheduler
  t_itm *global = itm_getglobal();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(itm_getname(global), S("internal"));
  for (const char *name : {"", "<default>", "internal"}) EXPECT_EQ(itm_getnamed(S(name), nullptr, nullptr, 0), global);

  // A second transport of the name, on the global scheduler, shares the list.
  t_itm *twin = itm_reference(itm_getnamed(S("fixture"), nullptr, nullptr, 1));
  ASSERT_NE(twin, nullptr);
  EXPECT_NE(twin, t_);
  EXPECT_EQ(twin->it_samename, t_->it_samename);
  EXPECT_EQ(linklist_getsize(t_->it_samename), 2);
  EXPECT_EQ(itm_getnamed(S("fixture"), nullptr, nullptr, 0), twin);
  // Referencing returns the same transport and raises its count, so the twin needs two
  // dereferences. The second one frees it and removes it from the shared list, and twin must not
  // be used afterwards.
  EXPECT_EQ(itm_reference(twin)->it_refcount, 2);
  itm_dereference(twin);
  itm_dereference(twin);  // gone
  EXPECT_EQ(linklist_getsize(t_->it_samename), 1);
  EXPECT_EQ(itm_getnamed(S("fixture"), nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(itm_getnamed(S("fixture"), sched_, nullptr, 0), t_);
}

TEST_F(Transport, ObjectUsesTheDefaultClockSourceOfItsPatcher) {
  t_object *patcher = &testowner_new()->ob;
  t_object *box = &testowner_new()->ob;
  // Stored as plain data because a symbol is not an object to be freed. The patcher below is
  // stored the same way and is freed by the test itself.
  object_obex_storeflags(patcher, S("##defaultclocksourcename##"), (t_object *)S("hostsync"), QOR_HOLD_DATA);
  object_obex_storeflags(box, S("#P"), patcher, QOR_HOLD_DATA);
  t_itm *t = itm_reference(itm_getfromarg(box, ps_));
  ASSERT_NE(t, nullptr);
  // The transport takes the name of the patcher's clock source and uses that source, which counts
  // as external sync because it is not the internal one.
  EXPECT_EQ(itm_getname(t), S("hostsync"));
  EXPECT_EQ(t->it_clocksourcename, S("hostsync"));
  EXPECT_EQ(object_attr_getlong(t, S("externalsync")), 1);
  // Without an object there is no patcher to ask, so the lookup ends at the global transport.
  EXPECT_EQ(itm_getfromarg(nullptr, S("")), itm_getglobal());
  itm_dereference(t);
  object_free(box);
  object_free(patcher);
}

// A patcher hosted in a plug-in context of its own keeps its scheduler.
TEST_F(Transport, ObjectOfAPlugInContextUsesItsOwnScheduler) {
  t_object *host = &testowner_new()->ob;
  t_object *plug = &testowner_new()->ob;
  t_object *box = &testowner_new()->ob;
  object_addattr_parse(plug, "plugcontext", S("long"), 0, "2");
  object_obex_storeflags(host, S("##pluginterface##"), plug, QOR_HOLD_DATA);
  object_obex_storeflags(box, S("#S"), (t_object *)sched_, QOR_HOLD_DATA);
  // Completes the chain the lookup follows: from the box to its scheduler, to the scheduler's
  // owner, and to the plug-in object that holds the context number.
  sched_->s_owner = host;
  // Context 2: the transport of the name on the global scheduler.
  t_itm *elsewhere = itm_reference(itm_getfromarg(box, S("fixture")));
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_NE(elsewhere, t_);
  EXPECT_EQ(elsewhere->it_scheduler, scheduler_getglobal(0));
  itm_dereference(elsewhere);
  // With context 1 the box's own scheduler is used, so the same lookup now finds the fixture's
  // transport.
  object_attr_setlong(plug, S("plugcontext"), 1);
  EXPECT_EQ(itm_getfromarg(box, S("fixture")), t_);
  // The scheduler lives until TearDown but its owner is freed on the next line, so the pointer is
  // cleared first.
  sched_->s_owner = nullptr;
  for (t_object *o : {box, plug, host}) object_free(o);
}

TEST_F(Transport, TempoMustBePositiveAndTheSameTempoChangesNothing) {
  EXPECT_EQ(tempo(), 120.0);
  object_attr_setfloat(t_, S("tempo"), 0);
  object_attr_setfloat(t_, S("tempo"), -5);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"cannot set master clock tempo negative or zero",
                                                       "cannot set master clock tempo negative or zero"}));
  EXPECT_EQ(tempo(), 120.0);

  // The position runs on through a change of tempo.
  itm_resume(t_);
  t_itmclock *c = itmclock_new(nullptr, nullptr, nullptr, 0, 0);
  // Due at tick 4800, far beyond the 960 reached here, so the clock stays pending through the
  // tempo changes.
  itmclock_set(c, t_, nullptr, 4800);
  run_for(500);
  object_attr_setfloat(t_, S("tempo"), 60);
  // The first 500 ms at 120 give 480 ticks, and the change itself does not move the position. The
  // next 1000 ms at 60 add another 480, which makes 960.
  EXPECT_DOUBLE_EQ(itm_getticks(t_), 480.0);
  run_for(1500);
  EXPECT_DOUBLE_EQ(itm_getticks(t_), 960.0);
  EXPECT_DOUBLE_EQ(itm_tickstoms(t_, 480), 1000.0);

  // Again 60: no sync point, no poke.
  double synctime = t_->it_synctime;
  // Disarmed by hand, so that if setting the tempo rescheduled anything, the clock would be back
  // in a list and c_head would not be null.
  clock_unset(t_->it_tickclock);
  object_attr_setfloat(t_, S("tempo"), 60);
  EXPECT_EQ(t_->it_synctime, synctime);
  EXPECT_EQ(t_->it_tickclock->c_head, nullptr);
  object_free(c);
}

TEST_F(Transport, SampleRateIsReadOnlyAndDefaultsWithoutAnAudioEngine) {
  EXPECT_EQ(object_attr_setfloat(t_, S("sr"), 48000), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attr_getfloat(t_, S("sr")), 44100.0);
  EXPECT_EQ(object_attr_getlong(t_, S("externalsync")), 0);
  EXPECT_EQ(object_attr_getsym(t_, S("clocksource")), S("internal"));
}

// A source that a host would drive: its answers come from these fields.
struct FakeSource {
  // Static, so every source set up by make gives the same answers. A test changes them by plain
  // assignment.
  static inline double ticks = 0, tempo = 0, sr = 0;
  static inline t_qor_int state = 0;
  static void getticks(t_itm_clocksource *, t_itm *, double *v) { *v = ticks; }
  static t_qor_int getstate(t_itm_clocksource *, t_itm *) { return state; }
  static void gettempo(t_itm_clocksource *, t_itm *, double *v) { *v = tempo; }
  // Echoes the transport's own signature, so the source never imposes a different one.
  static void gettimesig(t_itm_clocksource *, t_itm *t, t_qor_int *n, t_qor_int *d) {
    *n = t->it_numerator;
    *d = t->it_denominator;
  }
  static void getsr(t_itm_clocksource *, t_itm *, double *v) { *v = sr; }

  // Fetches or creates the source of that name, installs the callbacks and zeroes the answers so
  // that values from an earlier test do not carry over.
  static t_itm_clocksource *make(const char *name) {
    t_itm_clocksource *s = itm_clocksource_getnamed(gensym(name), 1);
    s->cs_getticks = getticks;
    s->cs_getstate = getstate;
    s->cs_gettempo = gettempo;
    s->cs_gettimesig = gettimesig;
    s->cs_getsr = getsr;
    ticks = tempo = sr = 0;
    state = 0;
    return s;
  }
};

TEST_F(Transport, SourceReportingZeroGivesDefaultTempoAndRate) {
  t_itm_clocksource *source = FakeSource::make("fake-zero");
  t_itm *t = itm_reference(itm_new(S("zeroed"), sched_, S("fake-zero")));
  EXPECT_EQ(t->it_clocksource, source);
  // A tempo or rate of 0 is not passed on but replaced by the default, which keeps the conversions
  // finite: 480 ticks are 500 ms and 1000 ms are 44100 samples.
  EXPECT_EQ(object_attr_getfloat(t, S("tempo")), 120.0);
  EXPECT_EQ(object_attr_getfloat(t, S("sr")), 44100.0);
  EXPECT_DOUBLE_EQ(itm_tickstoms(t, 480), 500.0);
  EXPECT_DOUBLE_EQ(itm_mstosamps(t, 1000), 44100.0);
  EXPECT_EQ(object_attr_getlong(t, S("externalsync")), 1);
  itm_dereference(t);
}

TEST_F(Transport, SourcesMadeOnDemandAndSwitched) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  EXPECT_EQ(itm_clocksource_getnamed(S("not-yet"), 0), nullptr);
  t_itm_clocksource *made = itm_clocksource_getnamed(S("not-yet"), 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(itm_clocksource_getnamed(S("not-yet"), 1), made);
  itm_getclocksources(&n, &names);
  EXPECT_NE(std::find(names, names + n, S("not-yet")), names + n);
  EXPECT_NE(std::find(names, names + n, S("internal")), names + n);
  // The array of names is allocated for the caller, who has to free it. The symbols in it are not
  // freed.
  sysmem_freeptr(names);

  itm_resume(t_);
  // Moves the position to tick 480, so the 0 read after the switch comes from the new source and
  // not from a transport that never ran.
  run_for(500);
  object_attr_setsym(t_, S("clocksource"), S("not-yet"));
  EXPECT_EQ(tempo(), 127.0);  // what a source made on demand reports
  EXPECT_EQ(itm_getstate(t_), 0);
  EXPECT_EQ(itm_getticks(t_), 0.0);
  EXPECT_EQ(object_attr_getlong(t_, S("externalsync")), 1);
  // The name default stands for the internal source, and external sync goes off with it.
  object_attr_setsym(t_, S("clocksource"), S("default"));
  EXPECT_EQ(object_attr_getsym(t_, S("clocksource")), S("internal"));
  EXPECT_EQ(object_attr_getlong(t_, S("externalsync")), 0);
}

class Notices : public Transport {
 protected:
  void SetUp() override {
    Transport::SetUp();
    // The callbacks are in place before the transport is created with this source, so it never
    // meets one that is only half set up.
    source_ = FakeSource::make("fake-host");
    // Notices are taken on the transport's scheduler: the global one here.
    host_ = itm_reference(itm_new(S("hosted"), nullptr, S("fake-host")));
  }
  void TearDown() override {
    // Released before the base class tears down its own transport and scheduler.
    itm_dereference(host_);
    Transport::TearDown();
  }
  t_itm_clocksource *source_ = nullptr;
  t_itm *host_ = nullptr;
};

TEST_F(Notices, MoveTheTransport) {
  t_itmclock *c = itmclock_new(nullptr, nullptr, nullptr, 0, 0);
  itmclock_set(c, host_, nullptr, 300);
  // The payload is a pair of positions in ticks, with the target second. The pending clock keeps
  // its distance from the position: 300 ticks ahead of 0 becomes 1300 after the jump to 1000.
  double seek[2] = {0, 1000};
  object_notify(source_, S("seek"), seek);
  EXPECT_EQ(host_->it_syncticks, 1000.0);
  EXPECT_EQ(c->ic_due, 1300.0);

  FakeSource::state = 1;
  int running = 1;
  object_notify(source_, S("updatestate"), &running);
  EXPECT_EQ(host_->it_running, 1);
  // Without a payload the transport stops, even though the source's state field still says 1.
  object_notify(source_, S("updatestate"), nullptr);
  EXPECT_EQ(host_->it_running, 0);

  double bpm = 90;
  object_notify(source_, S("tempo"), &bpm);
  EXPECT_EQ(host_->it_lasttempo, 90.0);

  // The notice carries a bare pointer, so the order and types of these fields have to match what
  // the transport reads. The beat is not among them; the origin is set to beat 1 of bar 5.
  struct {
    t_qor_int numerator, denominator;
    double originticks;
    t_qor_int originbar;
  } sig = {3, 8, 1920, 5};
  object_notify(source_, S("timesigchanged"), &sig);
  t_qor_int num = 0, den = 0;
  itm_gettimesignature(host_, &num, &den);
  EXPECT_EQ(num, 3);
  EXPECT_EQ(den, 8);
  EXPECT_EQ(host_->it_originticks, 1920.0);
  EXPECT_EQ(host_->it_originbar, 5);
  EXPECT_EQ(host_->it_originbeat, 1);
  object_free(c);
}

TEST_F(Notices, FromAnotherSchedulersThreadAreIgnored) {
  t_scheduler *other = scheduler_new();
  std::thread th([&] {
    // Makes the other scheduler current for this thread, so the notice arrives from outside the
    // transport's own, global scheduler.
    scheduler_set(other);
    double seek[2] = {0, 777};
    object_notify(source_, S("seek"), seek);
    scheduler_set(nullptr);
  });
  // Joining first means that the notice has been fully handled before the position is read.
  th.join();
  EXPECT_EQ(host_->it_syncticks, 0.0);
  object_free(other);
  // The same notice from the test thread, on the global scheduler, counts.
  double seek[2] = {0, 777};
  object_notify(source_, S("seek"), seek);
  EXPECT_EQ(host_->it_syncticks, 777.0);
}

TEST_F(Transport, SignatureChangeMovesTheOriginAndTellsClients) {
  itm_resume(t_);
  // 2400 ticks are five beats. Four fill bar 1, which leaves the transport at the start of bar 2,
  // beat 2.
  run_to(ms_at(2400));  // bar 2, beat 2, unit 0
  t_qor_int bars = 0, beats = 0;
  double units = 0;
  itm_tickstobarbeatunits(t_, itm_getticks(t_), &bars, &beats, &units, 1);
  EXPECT_EQ(bars, 2);
  EXPECT_EQ(beats, 2);
  itm_settimesignature(t_, 3, 4, 0);
  // The new signature counts from the current position, so bars already played keep their numbers.
  EXPECT_EQ(t_->it_originticks, 2400.0);
  EXPECT_EQ(t_->it_originbar, 2);
  EXPECT_EQ(t_->it_originbeat, 2);
  EXPECT_EQ(t_->it_timesigchanged, 1);
  // From there bars have three beats.
  itm_tickstobarbeatunits(t_, 2400 + 2 * 480, &bars, &beats, &units, 1);
  // The origin is beat 2 of bar 2. With three beats in a bar, two beats later is past beat 3 and
  // so bar 3, beat 1.
  EXPECT_EQ(bars, 3);
  EXPECT_EQ(beats, 1);
  // With the bar count reset, a change inside a bar starts the next one.
  t_->it_resetbarcount = 1;
  itm_settimesigorigin(t_, 0, 2400 + 480 + 300);
  // The position was 300 ticks into beat 3 of bar 2. The rest of that bar is dropped and the
  // origin becomes the start of bar 3.
  EXPECT_EQ(t_->it_originbar, 3);
  EXPECT_EQ(t_->it_originbeat, 1);
  EXPECT_EQ(t_->it_originunits, 0.0);
}

TEST_F(Transport, EventListsAndTheDump) {
  t_itmclock *a = itmclock_new(t_, nullptr, nullptr, 0, 1);
  t_itmclock *b = itmclock_new(nullptr, nullptr, nullptr, 0, 1);
  t_itmclock *r = itmclock_new(t_, nullptr, nullptr, 0, 0);
  t_object not_an_object{};  // fails the validity test
  t_itmclock *bad = itmclock_new(&not_an_object, nullptr, nullptr, 0, 0);
  // Each clock goes to a different list: a to the named list cues, b to the permanent one because
  // its last constructor argument is 1, and r and bad to the regular one.
  itmclock_set(a, t_, S("cues"), 960);
  itmclock_set(b, t_, nullptr, 480);
  itmclock_set(r, t_, nullptr, 10);
  itmclock_set(bad, t_, nullptr, 20);
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  itm_geteventlistnames(t_, &n, &names);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(names[0], S("cues"));
  sysmem_freeptr(names);

  // Switching to a list that does not exist leaves no current list and does not ask for a seek.
  itm_switcheventlist(t_, S("missing"));
  EXPECT_EQ(t_->it_currenteventlist, nullptr);
  EXPECT_EQ(t_->it_eventlistseek, 0);
  itm_switcheventlist(t_, S("cues"));
  ASSERT_NE(t_->it_currenteventlist, nullptr);
  EXPECT_EQ(t_->it_eventlistseek, 1);
  itm_dump(t_);
  // The regular list comes out by time, 10 before 20. The clock with the invalid owner is reported
  // by a warning in place of its time, and one without an owner still shows its time.
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"fixture regular list:", "itm 10.00",
                                                       "BAD OWNER -- this is not good", "fixture permanent list:",
                                                       "<no owner> 480.00", "fixture current eventlist:",
                                                       "itm 960.00"}));
  // Reset by hand, so that the 1 found after the deletion must have been set by the deletion.
  t_->it_eventlistseek = 0;
  itm_deleteeventlist(t_, S("cues"));
  // Deleting the current list falls back to the permanent one. The clocks in the deleted list are
  // detached from the transport but not freed, so the test frees a with the others.
  EXPECT_EQ(t_->it_currenteventlist, t_->it_permanent);
  EXPECT_EQ(t_->it_eventlistseek, 1);
  EXPECT_EQ(a->ic_transport, nullptr);
  itm_geteventlistnames(t_, &n, &names);
  EXPECT_EQ(n, 0);
  sysmem_freeptr(names);
  for (t_itmclock *c : {a, b, r, bad}) object_free(c);
}

TEST_F(Transport, PlugSyncRecordFilledAndFreedWithItsTransport) {
  t_itm *global = itm_getglobal();
  // The global transport's record is published through this symbol, so a lookup by name reaches
  // it.
  EXPECT_EQ((void *)gensym("##plugsync_host##")->s_thing, (void *)global->it_plugsync);

  itm_resume(t_);
  // 2405 ticks are five beats and five ticks, hence bar 2, beat 2 and 5/480 of a quarter note into
  // the beat.
  itm_seek(t_, 0, 2405);
  t_itm_plugsync *ps = t_->it_plugsync;
  // The record is filled on request and takes itself as the argument. The values below are those
  // of this moment.
  ps->ps_fill(ps);
  EXPECT_EQ(ps->ps_owner, t_);
  EXPECT_EQ(ps->ps_flags, 0x1e);
  EXPECT_EQ(ps->ps_state, 1);
  EXPECT_EQ(ps->ps_bar, 2);
  EXPECT_EQ(ps->ps_beat, 2);
  EXPECT_NEAR(ps->ps_unitquarters, 5.0 / 480.0, 1e-9);
  EXPECT_NEAR(ps->ps_quarters, 2405.0 / 480.0, 1e-9);
  EXPECT_EQ(ps->ps_numerator, 4);
  EXPECT_EQ(ps->ps_beatquarters, 1.0f);
  // A quarter note lasts half a second at 120, which is half of 44100 samples.
  EXPECT_EQ(ps->ps_samplesperquarter, 22050.0);
  EXPECT_EQ(ps->ps_tempo, 120.0);

  t_itm *t = itm_reference(itm_new(S("brief"), sched_, nullptr));
  // The allocator keeps its header directly in front of the memory it hands out, so stepping back
  // by the header size reaches the guard value.
  t_sysmem_header *header = (t_sysmem_header *)((char *)t->it_plugsync - SYSMEM_HEADER_SIZE);
  EXPECT_EQ(header->guard, SYSMEM_GUARD_GOOD);
  itm_dereference(t);
  EXPECT_EQ(header->guard, 0u);
}

}  // namespace
