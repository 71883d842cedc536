// The magnifier's update (xvfb-run): twenty windows searched for the patcher
// under a point, the lens's view zoomed to it and the lens painted, beside a
// snapshot of the same canvas area at twice its size. Skipped without a
// display.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "bench_box.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcherview/magnifier.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
// Xlib last: its macros clash with the toolkit's names.
#include "bench_display.h"
#include "bench_check.h"
#include "bench_image.h"

namespace {

// The 19 others and the patcher's own window make the twenty.
constexpr int kBoxes = 200, kColumns = 10, kOtherWindows = 19;

// Lets pending work happen now. The throttle is raised to a million for a single tick and then put
// back to the value saved in old, and the toolkit's message loop runs for 20 ms so that window
// changes take effect.
void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Paints a flat fill, so the extra windows add to the search and little else.
struct Plain : juce::Component {
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::grey); }
};

// What the two benchmarks share. It owns the plain windows through others; view, surface and lens
// are bare pointers that it does not delete.
struct Scene {
  t_object *view = nullptr;
  qor_view::PatcherComponent *surface = nullptr;
  PatcherMagnifierComponent *lens = nullptr;
  std::vector<std::unique_ptr<Plain>> others;
  juce::Point<int> points[2];
};

// Builds the scene at the first call and answers the same one afterwards. A failure is kept as
// well: once null, it stays null and both benchmarks skip.
Scene *scene() {
  static Scene *s = []() -> Scene * {
    if (!bench_display::prepare()) return nullptr;
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    jpatcher_api_init();
    jwind_initclass();
    bench_box::register_class("magnifierbenchbox", 0);
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    bench_box::add_grid((t_object *)p, "magnifierbenchbox", kBoxes, kColumns);
    auto *made = new Scene;
    t_atom av[2];
    atom_setobj(&av[0], p);
    atom_setsym(&av[1], gensym("jwind"));
    made->view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
    if (!made->view) return nullptr;
    object_method(made->view, gensym("vis"));
    // The view has just been told to show itself; its events are delivered before the surface is
    // asked for and used for coordinates.
    deliver();
    made->surface = patcherview_getsurface(made->view);
    // Windows in front of the patcher's, away from the points: all searched.
    for (int i = 0; i < kOtherWindows; ++i) {
      auto w = std::make_unique<Plain>();
      w->addToDesktop(0);
      // Five to a row, 50 apart and 40 wide, so they don't overlap: window 18 lands in column 3 of
      // row 3, at (1050, 750).
      w->setBounds(900 + (i % 5) * 50, 600 + (i / 5) * 50, 40, 40);
      w->setVisible(true);
      made->others.push_back(std::move(w));
    }
    deliver();
    int wx = 0, wy = 0;
    // Canvas to screen takes two steps, through the surface's world coordinates.
    made->surface->canvasToWorld(150, 120, wx, wy);
    made->points[0] = made->surface->worldToScreen(wx, wy);
    made->points[1] = made->points[0] + juce::Point<int>(40, 30);
    // The pointer is placed over the patcher before the magnifier is switched on.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(made->points[0].toFloat());
    magnifier_toggle();
    made->lens = magnifier_get() ? magnifier_get()->m_component : nullptr;
    deliver();
    // A lens without a target would time an update that finds no patcher, so such a scene counts
    // as a failure.
    return made->lens && made->lens->getTarget() ? made : nullptr;
  }();
  return s;
}

void MagnifierUpdate20Windows(benchmark::State &state) {
  Scene *s = scene();
  if (!s) return state.SkipWithError("no display");
  juce::Image image(juce::Image::ARGB, 200, 200, true);
  int i = 0;
  for (auto _ : state) {
    // The points alternate 0, 1, 0, 1, so no update gets the position of the one before it.
    s->lens->updateWithScreenPosition(s->points[i++ & 1]);
    juce::Graphics g(image);
    s->lens->paintEntireComponent(g, false);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}
BENCHMARK(MagnifierUpdate20Windows)->Unit(benchmark::kMillisecond);

// The canvas area the lens shows (100 by 100), snapshot at scale 2.
void AreaSnapshotAtScale2(benchmark::State &state) {
  Scene *s = scene();
  if (!s) return state.SkipWithError("no display");
  juce::Component *content = s->surface->getContent();
  int x = 0, y = 0;
  // The corner (100, 70) with a side of 100 puts the centre at (150, 120), the canvas spot of the
  // first point. At scale 2 the area makes 200 by 200 pixels, the size of the image the lens is
  // painted into.
  s->surface->canvasToComponentPosition(content, 100, 70, x, y);
  const juce::Rectangle<int> area(x, y, 100, 100);
  juce::Image shot;
  for (auto _ : state) {
    // Kept in a variable outside the loop so that the last snapshot can be checked for ink
    // afterwards.
    shot = content->createComponentSnapshot(area, true, 2.0f);
    benchmark::DoNotOptimize(shot.getWidth());
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(shot));
}
BENCHMARK(AreaSnapshotAtScale2)->Unit(benchmark::kMillisecond);

}  // namespace
