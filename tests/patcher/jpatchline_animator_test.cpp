// The curve setting and its animator: the easing curve, durations, frames on
// an injected clock, no easing at start-up, and paths built while it runs.
#include <math.h>

#include <algorithm>
#include <atomic>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/runtime/clock.h"
#include "graphics/jgraphics_juce.h"
#include "jpatchline_fixture.h"
#include "patcher/jpatchline_animator.h"
#include "timing/systimer.h"

namespace {

using namespace cord_test;

std::atomic<int64_t> s_fake_ns{0};
int64_t fake_source() { return s_fake_ns.load(); }

class CurveAnimation : public CordTest {
 protected:
  void SetUp() override {
    CordTest::SetUp();
    // Later than any time before, and well past zero (a start time of 0
    // means idle).
    const double start = std::max(systimer_gettime(), 0.0) + 1e6;
    systimer_setsource(fake_source);
    systimer_settime(start);
    now_ = systimer_gettime();
  }
  void TearDown() override {
    finish();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    systimer_setsource(nullptr);
    CordTest::TearDown();
  }
  // Moves the clock source by ms.
  void advance(double ms) {
    s_fake_ns += (int64_t)(ms * 1e6);
    now_ += ms;
  }
  static void set(t_qor_int v) {
    t_atom a;
    atom_setlong(&a, v);
    jpatchline_attrset_patchline_curved(nullptr, nullptr, 1, &a);
  }
  // Runs the easing to its end.
  void finish() {
    if (t_jpatchlineanimator *a = jpatchlineanimator_get()) {
      advance(a->a_duration + 1);
      jpatchlineanimator_tick(a);
    }
  }
  double now_ = 0;
};

TEST(CurveEasing, FactorTable) {
  const struct {
    double t;
    t_qor_int curved;
    double e;
  } cases[] = {{0, 1, 0},     {0, 0, 1},   {0.1, 1, 1},   {0.1, 0, 0},
               {0.2, 1, 1 + exp(-0.4)}, {0.2, 0, -exp(-0.6)}, {1, 1, 1 + exp(-2.0)}, {1, 0, -exp(-3.0)}};
  for (const auto &c : cases) EXPECT_NEAR(jpatchline_curvefactor(c.t, c.curved), c.e, 1e-12) << c.t << " " << c.curved;
}

TEST_F(CurveAnimation, DurationsAndFramesEveryThirtyThreeMilliseconds) {
  set(1);
  t_jpatchlineanimator *a = jpatchlineanimator_get();
  ASSERT_TRUE(a);
  EXPECT_EQ(jpatchline_getcurved(), 1);
  EXPECT_EQ(a->a_duration, 1000);
  EXPECT_EQ(a->a_starttime, now_);
  EXPECT_EQ(a->a_progress, 0);
  advance(330);
  jpatchlineanimator_tick(a);
  EXPECT_DOUBLE_EQ(a->a_progress, 0.33);
  ASSERT_TRUE(a->a_clock->c_head);  // set again
  double sched_now = 0;
  clock_getftime(&sched_now);
  EXPECT_DOUBLE_EQ(a->a_clock->c_logical - sched_now, 33);
  advance(700);
  jpatchlineanimator_tick(a);
  EXPECT_EQ(a->a_progress, 1);
  EXPECT_EQ(a->a_starttime, 0);
  EXPECT_FALSE(jpatchlineanimator_running(nullptr));
  EXPECT_FALSE(a->a_clock->c_head);  // not set again

  set(0);
  EXPECT_EQ(a->a_duration, 500);
  EXPECT_EQ(jpatchline_getcurved(), 0);
  juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
  set(1);
  EXPECT_EQ(a->a_duration, 2500);
}

TEST_F(CurveAnimation, NoEasingDuringStartUp) {
  finish();
  set_curved_at_startup(1);
  t_jpatchlineanimator *a = jpatchlineanimator_get();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->a_starttime, 0);
  EXPECT_EQ(jpatchline_getcurved(), 1);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(jpatchline_attrget_patchline_curved(nullptr, nullptr, &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 1);
  sysmem_freeptr(av);
}

TEST_F(CurveAnimation, PathsBuiltWhileEasingUseTheEasedCurvatureAndRecordNothing) {
  t_jpatchline *x = connected();
  ASSERT_TRUE(x);
  jpatchline_getpath(x);  // built straight, recorded so
  EXPECT_EQ(x->l_pathcurved, 0);
  set(1);
  t_jpatchlineanimator *a = jpatchlineanimator_get();
  advance(200);  // t = 0.2: e = 1 + exp(-0.4)
  jpatchlineanimator_tick(a);
  double f = 0;
  EXPECT_TRUE(jpatchlineanimator_running(&f));
  EXPECT_DOUBLE_EQ(f, 1 + exp(-0.4));
  jpatchline_updatepath(x);
  EXPECT_EQ(x->l_pathcurved, 0);  // not recorded
  juce::Path::Iterator it(*jgraphics_juce_path_from_path(jpatchline_getpath(x)));
  float y1 = 0, cy = 0;
  while (it.next()) {
    if (it.elementType == juce::Path::Iterator::startNewSubPath) y1 = it.y1;
    if (it.elementType == juce::Path::Iterator::cubicTo) {
      cy = it.y1;
      break;
    }
  }
  // The first control point hangs 100 x curvature below the start, the
  // curvature eased (and scaled for a drop under 100, as every curve is).
  const double dy = end_of(x).y - start_of(x).y;
  const double eased = 0.3 * (1 + exp(-0.4)) * (dy * 0.01 + 0.25);
  EXPECT_NEAR(cy - y1, trunc(100 * eased + start_of(x).y) - trunc(start_of(x).y), 1.0);
  finish();
  EXPECT_FALSE(jpatchlineanimator_running(nullptr));
}

}  // namespace
