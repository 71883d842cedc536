// Window widgets against the toolkit doing the same drawing or bookkeeping:
// a fading bubble's frame against drawing its snapshot, a CPU usage pass over
// 1,000 boxes against reading and writing three properties of 1,000
// components, and a message bar paint against a plain component with the
// same gradient and text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "bench_box.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "patcher/jpatcher.h"
#include "patcherview/cpuusage.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "ui/bubble.h"
#include "ui/messagebar.h"

#include "bench_check.h"
#include "bench_image.h"

namespace {

// ---- Fading bubble ---------------------------------------------------------------

struct Fading : qor_ui::MyBubbleMessageComponent {
  // Puts the bubble by hand at the middle of a fade, so that every frame draws the same state and
  // no timer is needed. The snapshot is taken before the opacity is changed.
  void halfFaded() {
    snapshot = createComponentSnapshot(getLocalBounds());
    opacity = 0.5;
  }
};

void BM_FadingBubbleFrame(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  Fading b;
  b.showAt(juce::Rectangle<int>(100, 100, 60, 20), "a hint of some length");
  b.halfFaded();
  // Made after showAt, which gives the bubble the size used here. The image starts out clear and
  // isn't cleared between frames, so each frame blends over the ones before it, as in the
  // comparison below.
  juce::Image target(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
  for (auto _ : state) {
    juce::Graphics g(target);
    // False means that the component's own alpha is applied and not ignored.
    b.paintEntireComponent(g, false);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(target));
}
BENCHMARK(BM_FadingBubbleFrame)->Unit(benchmark::kMicrosecond);

void BM_DrawImageOfBubbleSnapshot(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  Fading b;
  b.showAt(juce::Rectangle<int>(100, 100, 60, 20), "a hint of some length");
  const juce::Image snapshot = b.createComponentSnapshot(b.getLocalBounds());
  juce::Image target(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
  for (auto _ : state) {
    juce::Graphics g(target);
    // The snapshot itself is at full strength; the half opacity is applied by each drawImage,
    // which is the work being compared.
    g.setOpacity(0.5f);
    g.drawImage(snapshot, b.getLocalBounds().toFloat());
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(target));
}
BENCHMARK(BM_DrawImageOfBubbleSnapshot)->Unit(benchmark::kMicrosecond);

// ---- CPU usage pass --------------------------------------------------------------

double s_total = 0;
// Stands in for a signal object's answer and counts the calls at the same time. Each call gives a
// new value, the third one 3 used and 12 for the chain, so no box is told the same figures twice.
void usage(bench_box::box *, double *used, double *available, double *chain) {
  s_total += 1;
  *used = s_total;
  *available = 100;
  *chain = s_total * 4;
}

// The high throttle holds for one tick only and the former value is put back. It is called after
// the view is made and again after everything is freed, so that no queued work is left for the
// next benchmark.
void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

void BM_CpuUsagePass1000Boxes(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  // The library may call this function several times while it looks for an iteration count, but
  // the class must be registered once.
  static bool started = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    t_class *c = bench_box::register_class("cpubenchbox", 0);
    class_addmethod(c, bench_box::as_method(usage), "signal_getcpuusage", A_CANT, 0);
    return true;
  }();
  (void)started;
  t_jpatcher *patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  for (int i = 0; i < 1000; i++) {
    char text[96];
    // A grid of 100 columns and 10 rows: box 250 is in column 50 and row 2, at x = 3010 and y =
    // 70.
    snprintf(text, sizeof text, "@patching_rect %d %d 40 20", 10 + (i % 100) * 60, 10 + (i / 100) * 30);
    t_dictionary *d = dictionary_fromtext(text);
    t_atom a[2];
    atom_setobj(&a[0], patcher);
    atom_setobj(&a[1], d);
    object_new_typed(gensym("box"), gensym("cpubenchbox"), 2, a);
    // The dictionary only describes the box and is freed here once the box has been made.
    object_free(d);
  }
  t_atom av[2];
  atom_setobj(&av[0], patcher);
  atom_setsym(&av[1], gensym(""));
  auto *view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  deliver();
  qor_view::PatcherComponent *s = patcherview_getsurface(view);
  // Anything but 1,000 components would make the time stand for another amount of work, so the run
  // is skipped; the view and patcher are still freed below.
  if (!s || s->getBoxComponents().size() != 1000) {
    state.SkipWithError("no 1,000 box components");
  } else {
    // Lives only in this block, so it is gone before the view whose surface it was given.
    qor_view::PatcherCPUUsageController controller(s);
    const double before = s_total;
    // Called directly, so a pass doesn't wait for the timer's interval.
    for (auto _ : state) controller.timerCallback();
    // s_total is never reset and carries on from earlier runs, so only the difference counts the
    // calls of this one.
    bench_check::done(state, "boxes_asked", s_total - before);
  }
  // The view goes before the patcher it shows.
  object_free(view);
  object_free(patcher);
  deliver();
}
BENCHMARK(BM_CpuUsagePass1000Boxes)->Unit(benchmark::kMicrosecond);

void BM_ThreePropertiesOf1000Components(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  std::vector<std::unique_ptr<juce::Component>> components;
  for (int i = 0; i < 1000; i++) components.push_back(std::make_unique<juce::Component>());
  // Built once, because making an identifier from text looks it up in the toolkit's string pool,
  // which isn't part of the work compared.
  const juce::Identifier a("last_cputime_used"), b("last_cputime_available"), c("last_cputime_entirechain");
  double n = 0;
  for (auto _ : state) {
    for (auto &comp : components) {
      juce::NamedValueSet &p = comp->getProperties();
      // The old values are read before they are overwritten. The first component gets 1, 0 and 4
      // on the first pass; on the second, n is 1,001 and the old sum 1 + 4 = 5 is stored as
      // available.
      const double old = (double)p.getWithDefault(a, 0.0) + (double)p.getWithDefault(c, 0.0);
      n += 1;
      // n grows with every component, so each set stores a value different from the one before.
      p.set(a, n);
      p.set(b, old);
      p.set(c, n * 4);
    }
  }
  bench_check::each(state, "properties", (double)components.front()->getProperties().size());
}
BENCHMARK(BM_ThreePropertiesOf1000Components)->Unit(benchmark::kMicrosecond);

// ---- Message bar -----------------------------------------------------------------

void BM_MessageBarPaint(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  MessageBarComponent bar;
  bar.setSize(600, 0);
  bar.setMessage("metro", "bad arguments for message \"frequency\"");
  juce::Image target(juce::Image::ARGB, 600, 26, true);
  for (auto _ : state) {
    juce::Graphics g(target);
    bar.paintEntireComponent(g, false);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(target));
}
BENCHMARK(BM_MessageBarPaint)->Unit(benchmark::kMicrosecond);

struct PlainBar : juce::Component {
  // Kept as a member so that painting doesn't build a font each time.
  juce::Font font{14.0f};
  void paint(juce::Graphics &g) override {
    // Both points have x = 0, so the colour changes only from top to bottom. It must be set before
    // fillAll, which fills with the current brush.
    g.setGradientFill(juce::ColourGradient(juce::Colour(255, 242, 182), 0, 0, juce::Colour(250, 231, 147), 0,
                                           (float)getHeight(), false));
    g.fillAll();
    g.setColour(juce::Colours::black);
    g.setFont(font);
    // At a width of 600 the text gets 564 pixels from x = 10 and ends at 574, which leaves 26 free
    // on the right. Longer text would end in an ellipsis.
    g.drawText("metro: bad arguments for message \"frequency\"", 10, 0, getWidth() - 36, getHeight(),
               juce::Justification::centredLeft, true);
  }
};

void BM_PlainGradientAndTextPaint(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  PlainBar bar;
  // The same size as the target image, so the whole bar is painted.
  bar.setSize(600, 26);
  juce::Image target(juce::Image::ARGB, 600, 26, true);
  for (auto _ : state) {
    juce::Graphics g(target);
    bar.paintEntireComponent(g, false);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(target));
}
BENCHMARK(BM_PlainGradientAndTextPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
