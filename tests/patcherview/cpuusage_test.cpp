// Box CPU usage colouring: heat colours, and the sampling pass over a view's
// boxes with "showcpuusage" on.
#include <gtest/gtest.h>

#include "patcherview/cpuusage.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// A box whose object answers "signal_getcpuusage" with totals the test sets.
struct cpubox {
  // Must stay the first member: the cordbox constructor and destructor are reused for this class,
  // and the tests cast a cpubox pointer to t_object.
  cord_test::cordbox c;
  // Running totals, not rates. The tint comes from how far they moved between two samples.
  double used, available, chain;
};

void cpubox_usage(cpubox *x, double *used, double *available, double *chain) {
  *used = x->used;
  *available = x->available;
  *chain = x->chain;
}

// The class is built and registered on the first call only, so cpu() can call this each time.
// Registering it under "box" lets object_new_typed() find it by name.
void cpubox_class() {
  static t_class *c = [] {
    t_class *k = class_new("cputest_box", QOR_METHOD(cord_test::cordbox_new), QOR_METHOD(cord_test::cordbox_free),
                           sizeof(cpubox), nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, QOR_METHOD(cpubox_usage), "signal_getcpuusage", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
}

class CpuUsageTest : public ViewTest {
 protected:
  // The arguments are the patcher and then a dictionary of attributes. The dictionary is still the
  // caller's after the box is made, so it is freed here.
  cpubox *cpu(const char *attrs) {
    cpubox_class();
    t_dictionary *d = dictionary_fromtext(attrs);
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    auto *b = (cpubox *)object_new_typed(gensym("box"), gensym("cputest_box"), 2, a);
    object_free(d);
    return b;
  }
};

TEST(CpuUsageColours, HueRunsFromGreenToRedAndIsClamped) {
  // Mapping a number to a colour needs no view, so none is given.
  PatcherCPUUsageController c(nullptr);
  // The hue falls in a straight line from 0.4 to 0 as usage goes from 0 to 1: 0.5 gives 0.2. Usage
  // outside that range takes the nearer end, so -0.5 gives 0.4.
  struct Case {
    double usage;
    float hue;
  } cases[] = {{0, 0.4f}, {0.5, 0.2f}, {1, 0.0f}, {1.5, 0.0f}, {-0.5, 0.4f}};
  for (const Case &k : cases) {
    const juce::Colour h = c.getHeatColourForCpuUsage(k.usage);
    EXPECT_NEAR(h.getHue(), k.hue, 0.01) << k.usage;
    EXPECT_NEAR(h.getSaturation(), 0.7, 0.01) << k.usage;
    EXPECT_NEAR(h.getBrightness(), 0.9, 0.01) << k.usage;
    EXPECT_NEAR(h.getFloatAlpha(), 0.5, 0.01) << k.usage;
  }
  EXPECT_EQ(c.getHeatColourForCpuUsage(1.5), c.getHeatColourForCpuUsage(1.0));
}

TEST_F(CpuUsageTest, ShowCpuUsageTintsBoxesByTheirShareOfTheChainSinceTheLastSample) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  cpubox *a = cpu("@patching_rect 10 20 50 30");
  t_jbox *plain = box("@patching_rect 100 20 50 30");
  deliver();
  BoxComponent *ca = s.boxComponentFromBox((t_object *)a);
  BoxComponent *cp = s.boxComponentFromBox(&plain->b_ob);
  ASSERT_NE(ca, nullptr);
  ASSERT_NE(cp, nullptr);
  object_attr_setlong(v, gensym("showcpuusage"), 1);
  auto *controller = (PatcherCPUUsageController *)((t_patcherview *)v)->v_cpuusage;
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(p_->p_showcpuusage, 1) << "the top patcher counts the view";
  const juce::Colour none = juce::Colours::transparentBlack;
  // Usage is the rise in used divided by the rise in chain since the previous step. From step 1 to
  // 2 that is 20 / 20 = 1, at step 5 it is 5 / 100 = 0.05, and at step 6 it is 30 / 20 = 1.5,
  // clamped to 1.
  struct Step {
    double used, available, chain;
    double usage;  // -1: untinted
    const char *what;
  } steps[] = {{10, 100, 40, -1, "the first sample only records"},
               {30, 100, 60, 1, "all of the chain's time is red"},
               {30, 100, 60, -1, "an unchanged chain is untinted"},
               {30, 100, 80, -1, "none of it is untinted, not green"},
               {35, 100, 180, 0.05, "a small share is nearly green"},
               {65, 100, 200, 1, "over 1 is clamped to red"},
               {70, 0, 210, -1, "no time available is untinted"}};
  for (const Step &k : steps) {
    a->used = k.used, a->available = k.available, a->chain = k.chain;
    // The sampling pass is called by hand, so each step is exactly one sample and the test never
    // waits for the timer.
    controller->timerCallback();
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ca->getHeatColour(), k.usage < 0 ? none : controller->getHeatColourForCpuUsage(k.usage));
    EXPECT_EQ(cp->getHeatColour(), none) << "a box without the method is never tinted";
  }
  // The last step left the box untinted, so it is tinted once more to give switching off something
  // to clear.
  a->used = 90, a->available = 100, a->chain = 230;
  controller->timerCallback();
  EXPECT_NE(ca->getHeatColour(), none);
  object_attr_setlong(v, gensym("showcpuusage"), 0);
  // The view has let go of its controller, so the local pointer is not used from here on.
  EXPECT_EQ(((t_patcherview *)v)->v_cpuusage, nullptr);
  EXPECT_EQ(ca->getHeatColour(), none) << "turning it off leaves every box untinted";
  EXPECT_EQ(p_->p_showcpuusage, 0);
  object_free(v);
}

}  // namespace
}  // namespace view_test
