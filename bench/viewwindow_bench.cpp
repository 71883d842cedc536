// A 5,000-box document shown in its window on a display (xvfb-run): the
// view alone as the headless load makes it, and the view in a window object
// up to the window's first paint. Skipped without a display.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "bench_box.h"
#include "bench_display.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview.h"
#include "ui/jwind.h"
#include "ui/qor_toplevelwindow.h"
#include "patcher/ui_services.h"
#include "ui/window_events.h"

#include "bench_check.h"

namespace {

// Times making a view on one shared patcher of 5,000 boxes, first with no window and then in a
// window up to its first paint. document() builds the patcher on the first call and both
// benchmarks reuse it, so they must free only the view. Each pass stops the timer before freeing
// the view and settling, which keeps leftover queue and window events out of the next pass.
constexpr int kBoxes = 5000, kColumns = 100;

// Raises the queue throttle to 1,000,000 for a single tick and then puts back the value read into
// old, so other code keeps its own setting.
void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

t_jpatcher *document() {
  // The result of the first call is kept, null included: without a display, later calls return
  // null without trying again. The display is prepared before the toolkit starts.
  static t_jpatcher *p = []() -> t_jpatcher * {
    if (!bench_display::prepare()) return nullptr;
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    jpatcher_api_init();
    jwind_initclass();
    bench_box::register_class("viewwindowbenchbox", 0);
    t_jpatcher *made = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    bench_box::add_grid((t_object *)made, "viewwindowbenchbox", kBoxes, kColumns);
    deliver();
    return made;
  }();
  return p;
}

t_object *make_view(t_jpatcher *p, const char *holder) {
  t_atom av[2];
  atom_setobj(&av[0], p);
  atom_setsym(&av[1], gensym(holder));
  return (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
}

// Queued work runs first, then the pending window events, then 20 ms of the toolkit's message
// loop.
void settle() {
  deliver();
  qor_ui::dispatchPendingWindowEvents();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

void View5000Headless(benchmark::State &state) {
  t_jpatcher *p = document();
  if (!p) return state.SkipWithError("no display");
  double views = 0;
  for (auto _ : state) {
    t_object *v = make_view(p, "");
    state.PauseTiming();
    views += v != nullptr;
    object_free(v);
    settle();
    state.ResumeTiming();
  }
  bench_check::done(state, "views", views);
}
// A fixed five passes, so the untimed teardown of at least 20 ms each isn't repeated for however
// many the library would choose.
BENCHMARK(View5000Headless)->Unit(benchmark::kMillisecond)->Iterations(5);

void View5000ToFirstPaintedWindow(benchmark::State &state) {
  t_jpatcher *p = document();
  if (!p) return state.SkipWithError("no display");
  double shown = 0;
  for (auto _ : state) {
    auto *v = (t_patcherview *)make_view(p, "jwind");
    object_method(v, gensym("vis"));
    // Without a holder w stays null; the repaint is then skipped and the pass adds 0 to shown.
    qor_ui::QorTopLevelWindow *w = v->v_holder ? qor_ui::window_of(v->v_holder) : nullptr;
    // Paints at once instead of waiting for the message loop, so that the paint falls within the
    // timed part.
    if (w && w->getPeer()) w->getPeer()->performAnyPendingRepaintsNow();
    qor_ui::syncWithDisplay();
    state.PauseTiming();
    // Read before the view is freed, since the window goes with it.
    shown += w && w->getPeer();
    object_free(v);  // with its window; closing would free the document
    settle();
    state.ResumeTiming();
  }
  bench_check::done(state, "windows_shown", shown);
}
BENCHMARK(View5000ToFirstPaintedWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
