// Window objects against bare toolkit document windows, on a display
// (xvfb-run): open and close 100 empty windows, and "closeall" of 50 clean
// windows. Skipped without a display.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "bench_display.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/ui_services.h"
#include "ui/window_events.h"

#include "bench_check.h"

namespace {

// Times opening and closing windows through the jwind class and through bare JUCE document
// windows, and closing 50 open ones with a single call. ready() does the setup once, and each
// benchmark asks it first, because the windows need a display, the kernel, JUCE and the jwind
// class. open_window makes an owner object together with its window, and the owner keeps the
// pointer through which the window is freed. The reported counts come from the change in the
// number of desktop components, not from the number of calls made.
struct owner {
  t_object ob;
  t_object *window;
};
// Called directly by the open and close benchmark, and also registered as the "close" method of
// the owner class. Clearing the pointer makes a second call harmless, as the window is freed once.
void owner_close(owner *x) {
  if (x->window) object_free(x->window);
  x->window = nullptr;
}

bool ready() {
  // The answer is kept for the whole run, a failure too, so a missing display is not tried again.
  // The display is prepared before anything else starts.
  static bool ok = [] {
    if (!bench_display::prepare()) return false;
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    jwind_initclass();
    return true;
  }();
  return ok;
}

t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("jwind_bench_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(owner_close), "close", A_CANT, 0);
    return k;
  }();
  return c;
}

owner *open_window() {
  // The class has no constructor, so the object is allocated directly and its window field is
  // filled in below.
  auto *o = (owner *)object_alloc(owner_class());
  object_register(gensym("nobox"), symbol_unique(), o);
  t_atom a;
  atom_setobj(&a, o);
  // The owner goes to the new window as its one argument, which ties the two together.
  o->window = (t_object *)object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a);
  object_method(o->window, gensym("vis"));
  return o;
}

void Windows_OpenClose100(benchmark::State &state) {
  if (!ready()) return state.SkipWithError("no display");
  double opened = 0;
  for (auto _ : state) {
    std::vector<owner *> owners;
    const int before = juce::Desktop::getInstance().getNumComponents();
    for (int i = 0; i < 100; i++) owners.push_back(open_window());
    // Lets JUCE handle queued messages for about a millisecond before the components are counted.
    // Both open and close benchmarks do this inside the timing, so it weighs on them equally.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    opened += juce::Desktop::getInstance().getNumComponents() - before;
    for (owner *o : owners) {
      // The window goes first, since its pointer is kept in the owner.
      owner_close(o);
      object_free(o);
    }
  }
  bench_check::done(state, "windows_opened", opened);
}
BENCHMARK(Windows_OpenClose100)->Unit(benchmark::kMillisecond);

void Toolkit_OpenClose100(benchmark::State &state) {
  if (!ready()) return state.SkipWithError("no display");
  double opened = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<juce::DocumentWindow>> windows;
    const int before = juce::Desktop::getInstance().getNumComponents();
    for (int i = 0; i < 100; i++) {
      // The last argument keeps the window off the desktop at first. It is added below, once its
      // title bar and bounds are set.
      auto w = std::make_unique<juce::DocumentWindow>("", juce::Colours::white, 7, false);
      w->setUsingNativeTitleBar(false);
      w->setBounds(25, 25, 800, 600);
      w->addToDesktop(w->getDesktopWindowStyleFlags());
      w->setVisible(true);
      windows.push_back(std::move(w));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    opened += juce::Desktop::getInstance().getNumComponents() - before;
    // Destroys the windows inside the timing, to match the closing in Windows_OpenClose100.
    windows.clear();
  }
  bench_check::done(state, "windows_opened", opened);
}
BENCHMARK(Toolkit_OpenClose100)->Unit(benchmark::kMillisecond);

void Windows_Closeall50(benchmark::State &state) {
  if (!ready()) return state.SkipWithError("no display");
  double closed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<owner *> owners;
    for (int i = 0; i < 50; i++) owners.push_back(open_window());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Events left from earlier runs are handed out first, as a running loop would.
    qor_ui::dispatchPendingWindowEvents();
    const int before = juce::Desktop::getInstance().getNumComponents();
    state.ResumeTiming();
    // The one call that is timed; opening the windows, counting them and freeing the owners are
    // all done while the clock is stopped.
    jwind_closeall(0);
    state.PauseTiming();
    // The reverse of the opening count: 60 components before and 10 after make 50 closed.
    closed += before - juce::Desktop::getInstance().getNumComponents();
    // Frees the owners alone and relies on jwind_closeall having dealt with the windows, so it
    // comes after the count.
    for (owner *o : owners) object_free(o);
    state.ResumeTiming();
  }
  bench_check::done(state, "windows_closed", closed);
}
BENCHMARK(Windows_Closeall50)->Unit(benchmark::kMillisecond);

}  // namespace
