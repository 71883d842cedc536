// The navigator's render of a 2,000-box view (xvfb-run), beside a snapshot of
// the view's whole canvas at the same scale. Skipped without a display.
#include <benchmark/benchmark.h>
#include <stdio.h>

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
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "toolwindows/navigatepalette.h"
// Xlib last: its macros clash with the toolkit's names.
#include "bench_display.h"
#include "bench_check.h"
#include "bench_image.h"

namespace {

// Times one navigator update against one snapshot of the canvas, both on a single shared scene.
// The scene holds a patcher with kBoxes boxes, a view of it, and the palette started for that
// view. Both benchmarks fetch it through scene() before their timed loops, so whichever runs first
// pays for the setup outside the measurement. The scene is kept until the program ends.
constexpr int kBoxes = 2000, kColumns = 50;

// Raises the queue throttle for a single tick, so that a large backlog can run in one go, then
// puts the earlier value back.
void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

t_object *make_view(t_object *p, const char *holder) {
  t_atom av[2];
  atom_setobj(&av[0], p);
  atom_setsym(&av[1], gensym(holder));
  return (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
}

struct Scene {
  t_object *view = nullptr, *palette = nullptr, *navigator = nullptr, *holder = nullptr;
};

// The lambda runs once and its answer is kept, null included, so a display that could not be
// prepared is not tried again by the second benchmark.
Scene *scene() {
  static Scene *s = []() -> Scene * {
    if (!bench_display::prepare()) return nullptr;
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    jpatcher_api_init();
    jwind_initclass();
    bench_box::register_class("navigatorbenchbox", 0);
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    bench_box::add_grid((t_object *)p, "navigatorbenchbox", kBoxes, kColumns);
    deliver();
    auto *made = new Scene;
    made->view = make_view((t_object *)p, "");
    t_rect r{0, 0, 800, 600};
    patcherview_set_rect(made->view, &r);
    made->navigator = navigatepalette_startup(&made->palette, made->view);
    // Stays null when the palette gave no navigator; NavigatorUpdate2000 then skips, while
    // CanvasSnapshot2000 needs only the view.
    made->holder = made->navigator ? make_view(made->navigator, "") : nullptr;
    return made;
  }();
  return s;
}

void NavigatorUpdate2000(benchmark::State &state) {
  Scene *s = scene();
  if (!s || !s->holder) return state.SkipWithError("no display");
  for (auto _ : state) navigatepalette_update(s->palette, s->holder, s->view);
}
BENCHMARK(NavigatorUpdate2000)->Unit(benchmark::kMillisecond);

void CanvasSnapshot2000(benchmark::State &state) {
  Scene *s = scene();
  if (!s) return state.SkipWithError("no display");
  qor_view::PatcherComponent *surface = patcherview_getsurface(s->view);
  juce::Component *content = surface->getContent();
  // Capped at full size: a zoom of 0.5 gives 0.5, a zoom of 2 gives 1.
  const float scale = (float)std::min(patcherview_get_zoomfactor(s->view), 1.0);
  juce::Image shot;
  for (auto _ : state) {
    shot = content->createComponentSnapshot(content->getLocalBounds(), true, scale);
    benchmark::DoNotOptimize(shot.getWidth());
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(shot));
}
BENCHMARK(CanvasSnapshot2000)->Unit(benchmark::kMillisecond);

}  // namespace
