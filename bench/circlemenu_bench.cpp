// One hover step of the circular menu over a box of a shown patcher window
// (xvfb-run): the pointer moves between two segments, each lit in turn with
// its caption placed. Skipped without a display.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "bench_box.h"
#include "core/objects/atom.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/circlemenu.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
// Xlib last: its macros clash with the toolkit's names.
#include "bench_display.h"
#include "bench_check.h"

namespace {

void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

juce::MouseEvent move_on(juce::Component *c, juce::Point<float> at) {
  const auto t = juce::Time::getCurrentTime();
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0, 0, 0, 0, c, c, t, at,
                          t, 0, false);
}

CircleMenuComponent *menu() {
  static CircleMenuComponent *m = []() -> CircleMenuComponent * {
    if (!bench_display::prepare()) return nullptr;
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    jpatcher_api_init();
    jwind_initclass();
    bench_box::register_class("circlemenubenchbox", 0);
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    p->p_locked = 0;
    bench_box::add_grid((t_object *)p, "circlemenubenchbox", 100, 10);
    t_atom av[2];
    atom_setobj(&av[0], p);
    atom_setsym(&av[1], gensym("jwind"));
    auto *view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
    if (!view) return nullptr;
    object_method(view, gensym("vis"));
    deliver();
    qor_view::PatcherComponent *surface = patcherview_getsurface(view);
    qor_view::BoxComponent *box = surface->boxComponentFromBox(jpatcher_get_firstobject((t_object *)p));
    if (!box) return nullptr;
    // The pointer on the box's button: a move elsewhere takes the menu away.
    const juce::Rectangle<int> on = box->getScreenBounds();
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(
        juce::Point<int>(on.getX() + 2, on.getCentreY()).toFloat());
    deliver();
    // The menu comes once the window is on the screen and the pointer over the box.
    for (int tries = 0; tries < 100 && !surface->getCircleMenu(); tries++) {
      surface->showCircleMenuFor(box);
      deliver();
    }
    return surface->getCircleMenu();
  }();
  return m;
}

void CircleMenuHoverStep(benchmark::State &state) {
  CircleMenuComponent *m = menu();
  if (!m) return state.SkipWithError("no display, or no menu over the box");
  const float c = m->getWidth() / 2.0f;
  const juce::MouseEvent moves[2] = {move_on(m, {c + 12, c}), move_on(m, {c + 6, c + 12})};  // segments 1, 2
  m->mouseEnter(moves[0]);
  m->mouseMove(moves[0]);
  const int first = m->getSegment();
  m->mouseMove(moves[1]);
  if (first != 1 || m->getSegment() != 2) return state.SkipWithError("the moves light other segments");
  int i = 0;
  double lit = 0;
  for (auto _ : state) {
    m->mouseMove(moves[i & 1]);
    lit += m->getSegment() == 1 + (i & 1);
    i++;
  }
  bench_check::done(state, "segments_lit", lit);
}

BENCHMARK(CircleMenuHoverStep)->Unit(benchmark::kMicrosecond);

}  // namespace
