// Tick clocks on a transport whose scheduler time the tests move by hand.
#include <memory>
#include <string>
#include <vector>

#include "core/objects/linklist.h"
#include "itm_fixture.h"

namespace {

struct Fired {
  std::string id;
  double ticks;  // the position the callback saw
};

class TickClocks : public TransportFixture {
 protected:
  struct Owner {
    TickClocks *test;
    std::string id;
    t_itm *t;
  };

  static void record(Owner *o) { o->test->fired_.push_back({o->id, itm_getticks(o->t)}); }

  t_itmclock *make(const std::string &id, bool permanent = false) {
    owners_.push_back(std::make_unique<Owner>(Owner{this, id, t_}));
    t_itmclock *c = itmclock_new(owners_.back().get(), nullptr, QOR_METHOD(record), 0, permanent);
    clocks_.push_back(c);
    return c;
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> v;
    for (const Fired &f : fired_) v.push_back(f.id);
    return v;
  }

  std::vector<double> regular_dues() const {
    std::vector<double> v;
    for (t_qor_int i = 0, n = linklist_getsize(t_->it_regular); i < n; i++)
      v.push_back(((t_itmclock *)linklist_getindex(t_->it_regular, i))->ic_due);
    return v;
  }

  void TearDown() override {
    for (t_itmclock *c : clocks_) object_free(c);
    TransportFixture::TearDown();
  }

  std::vector<Fired> fired_;
  std::vector<std::unique_ptr<Owner>> owners_;
  std::vector<t_itmclock *> clocks_;
};

TEST_F(TickClocks, ClocksOfOneTickFireInInstallOrderAtTheirTick) {
  itm_resume(t_);
  t_itmclock *a = make("a"), *b = make("b"), *c = make("c"), *early = make("early");
  for (t_itmclock *k : {a, b, c}) itmclock_set(k, t_, nullptr, 480);
  itmclock_set(a, t_, nullptr, 480);  // set again: now the last of its tick
  itmclock_set(early, t_, nullptr, 240);
  EXPECT_EQ(regular_dues(), (std::vector<double>{240, 480, 480, 480}));
  run_to(ms_at(479));
  EXPECT_EQ(ids(), (std::vector<std::string>{"early"}));
  EXPECT_DOUBLE_EQ(fired_[0].ticks, 240.0);
  run_to(ms_at(480));
  EXPECT_EQ(ids(), (std::vector<std::string>{"early", "b", "c", "a"}));
  for (const Fired &f : fired_) EXPECT_GE(f.ticks, 240.0);
  EXPECT_DOUBLE_EQ(fired_[3].ticks, 480.0);
  EXPECT_EQ(linklist_getsize(t_->it_regular), 0);
}

TEST_F(TickClocks, SeekMovesQuantisedAndUnquantisedClocks) {
  t_itmclock *stays = make("stays"), *moves = make("moves"), *plain = make("plain");
  itmclock_delay(stays, t_, nullptr, 998, 240);
  itmclock_delay(moves, t_, nullptr, 996, 240);
  itmclock_delay(plain, t_, nullptr, 100, 0);
  itm_seek(t_, 0, 1000);
  EXPECT_EQ(stays->ic_due, 998.0);   // 2 ticks behind: within reach
  EXPECT_EQ(moves->ic_due, 1200.0);  // 4 behind: to the next multiple of 240
  EXPECT_EQ(plain->ic_due, 1100.0);  // keeps its distance
  EXPECT_EQ(regular_dues(), (std::vector<double>{998, 1100, 1200}));

  // Behind the old position: kept only by a clock set while running.
  t_itmclock *stopped = make("stopped"), *running = make("running");
  itmclock_set(stopped, t_, nullptr, 900);
  itm_resume(t_);
  itmclock_set(running, t_, nullptr, 500);
  itm_seek(t_, 1000, 2000);
  EXPECT_EQ(stopped->ic_due, 2000.0);
  EXPECT_EQ(running->ic_due, 1500.0);
}

TEST_F(TickClocks, PermanentClockFiresOnEveryPassAndNeverWhileStopped) {
  t_itmclock *p = make("p", true);
  itmclock_set(p, t_, nullptr, 960);
  itm_resume(t_);
  run_to(ms_at(959));
  EXPECT_TRUE(fired_.empty());
  run_to(ms_at(960));
  ASSERT_EQ(ids(), (std::vector<std::string>{"p"}));
  EXPECT_DOUBLE_EQ(fired_[0].ticks, 960.0);
  run_to(ms_at(3000));
  EXPECT_EQ(fired_.size(), 1u);
  EXPECT_EQ(linklist_getsize(t_->it_permanent), 1);  // it stays

  // Back before it: it fires again when the transport passes it.
  double now = ms_at(3000);
  itm_seek(t_, itm_getticks(t_), 0);
  run_to(now + 999);
  EXPECT_EQ(fired_.size(), 1u);
  run_to(now + 1000);
  EXPECT_EQ(fired_.size(), 2u);

  // Stopped on the way: it does not fire, however far the scheduler runs.
  now += 1000;
  itm_seek(t_, itm_getticks(t_), 0);
  run_to(now + 500);
  itm_pause(t_);
  run_to(now + 10000);
  EXPECT_EQ(fired_.size(), 2u);
}

TEST_F(TickClocks, DelayOfZeroFiresAtTheNextPass) {
  itm_resume(t_);
  run_for(100);
  t_itmclock *c = make("c");
  itmclock_delay(c, t_, nullptr, 0, 0);
  EXPECT_TRUE(fired_.empty());
  EXPECT_DOUBLE_EQ(c->ic_due, 96.0);
  run_for(100);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_DOUBLE_EQ(fired_[0].ticks, 96.0);
}

TEST_F(TickClocks, ClockAtTickZeroDoesNotPinThePosition) {
  itm_resume(t_);
  run_for(2);
  t_itmclock *c = make("zero");
  itmclock_set(c, t_, nullptr, 0);  // 1.92 ticks behind, still within reach
  run_for(2);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_DOUBLE_EQ(fired_[0].ticks, 1.92);
}

// A pass runs at most 300 clocks; what is still due goes on at the next pass.
TEST_F(TickClocks, MoreThanAPassOfClocksAtOneTickAllFire) {
  itm_resume(t_);
  for (int i = 0; i < 301; i++) itmclock_set(make(std::to_string(i)), t_, nullptr, 480);
  run_to(ms_at(480));
  ASSERT_EQ(fired_.size(), 301u);
  EXPECT_EQ(fired_.back().id, "300");
  EXPECT_EQ(linklist_getsize(t_->it_regular), 0);
}

TEST_F(TickClocks, UnsettingAFiredClockLeavesTheListsAlone) {
  itm_resume(t_);
  t_itmclock *a = make("a"), *b = make("b");
  itmclock_set(a, t_, nullptr, 10);
  itmclock_set(b, t_, nullptr, 4800);
  run_to(ms_at(10));
  ASSERT_EQ(ids(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(a->ic_transport, t_);  // still recorded until the next unset
  itmclock_unset(a);
  EXPECT_EQ(a->ic_transport, nullptr);
  EXPECT_EQ(regular_dues(), (std::vector<double>{4800}));
  itmclock_unset(b);
  itmclock_unset(b);  // not installed: nothing
  EXPECT_EQ(linklist_getsize(t_->it_regular), 0);
}

// Positions, ms and the scheduler agree at another resolution.
TEST_F(TickClocks, ClocksLandOnTimeAtResolution960) {
  itm_setresolution(960.0);
  itm_resume(t_);
  t_itmclock *beat = make("beat");
  itmclock_delay(beat, t_, nullptr, itm_mstoticks(t_, 500), 0);
  EXPECT_DOUBLE_EQ(beat->ic_due, 960.0);
  run_for(499);
  EXPECT_TRUE(fired_.empty());
  run_for(500);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_DOUBLE_EQ(itm_tickstoms(t_, fired_[0].ticks), 500.0);
}

TEST_F(TickClocks, FreedTransportLeavesItsClocksUninstalled) {
  t_itm *other = itm_reference(itm_new(gensym("short-lived"), sched_, nullptr));
  t_itmclock *r = make("r"), *p = make("p", true);
  itmclock_set(r, other, nullptr, 100);
  itmclock_set(p, other, gensym("cues"), 100);
  itm_dereference(other);
  EXPECT_EQ(r->ic_transport, nullptr);
  EXPECT_EQ(p->ic_transport, nullptr);
  itmclock_unset(r);  // no list to touch
  itmclock_set(r, t_, nullptr, 5);
  EXPECT_EQ(regular_dues(), (std::vector<double>{5}));
}

}  // namespace
