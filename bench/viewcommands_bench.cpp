// The view's commands on large selections, offscreen: the selection summary
// of 5,000 selected boxes against one plain loop reading the same box
// attributes, and aligning and distributing 1,000 selected boxes (each one
// undoable step, taken back between iterations).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "bench_box.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/conversions.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_commands.h"

#include "bench_check.h"

namespace {

// Builds patchers of selected boxes, keeps them in function-level statics and runs the view's
// commands on them. The two summary benchmarks read one world of 5,000 boxes and change nothing in
// it; the arranging ones share a world of 1,000 boxes, which they move and put back by undo on
// each pass. Notices are delivered while a world is built and in the untimed part of a pass, so
// their cost stays out of the figures.
void deliver() {
  t_qor_int old = 0;
  // The former throttle comes back in old, so the high value holds for this one tick and is then
  // undone.
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

// Plain pointers with no destructor: both worlds are statics that serve every later run of their
// benchmarks, so nothing here frees the patcher or view.
struct world {
  t_jpatcher *patcher = nullptr;
  t_object *view = nullptr;
  std::vector<t_object *> boxes;
};

// A patcher of n boxes in rows of 100 with an unlocked view, every box selected.
world make_world(int n) {
  // Startup and class registration must happen once per process, though a world is made twice; the
  // static's initialiser sees to that.
  static bool started = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    bench_box::register_class("viewcmdbenchbox", QOR_BOX_COLORATTR);
    return true;
  }();
  (void)started;
  world w;
  w.patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  w.patcher->p_locked = 0;
  for (int i = 0; i < n; i++) {
    char text[96];
    // The (i * 7) % 13 term shifts each box by 0 to 12, so left edges in a column differ and
    // aligning has work to do. Box 205 lands at x = 10 + 300 + 5 = 315, y = 10 + 60 = 70. With 40
    // wide boxes 60 apart, the shift never makes neighbours overlap.
    snprintf(text, sizeof text, "@patching_rect %d %d 40 20", 10 + (i % 100) * 60 + (i * 7) % 13,
             10 + (i / 100) * 30);
    t_dictionary *d = dictionary_fromtext(text);
    t_atom a[2];
    atom_setobj(&a[0], w.patcher);
    atom_setobj(&a[1], d);
    w.boxes.push_back((t_object *)object_new_typed(gensym("box"), gensym("viewcmdbenchbox"), 2, a));
    // The dictionary only carries the creation arguments, and this loop frees it once the box is
    // made.
    object_free(d);
  }
  t_atom av[2];
  atom_setobj(&av[0], w.patcher);
  atom_setsym(&av[1], gensym(""));
  w.view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  ((t_patcherview *)w.view)->v_locked = 0;
  qor_view::PatcherComponent *s = patcherview_getsurface(w.view);
  s->updateVisibilityOfContent(false, true);
  deliver();
  s->selectWithin(true, false, nullptr, false);
  return w;
}

// Made on first use, which both callers do before their loops, so building it is not timed.
world &summary_world() {
  static world w = make_world(5000);
  return w;
}

void BM_SelectionSummaryOf5000Boxes(benchmark::State &state) {
  world &w = summary_world();
  t_pvselinfo info;
  for (auto _ : state) {
    patcherview_selectioninfo((t_patcherview *)w.view, &info);
    benchmark::DoNotOptimize(info);
  }
  bench_check::each(state, "boxes", info.boxes);
}
BENCHMARK(BM_SelectionSummaryOf5000Boxes)->Unit(benchmark::kMillisecond);

// The same box attributes read in one loop over the boxes themselves.
void BM_DirectLoopOver5000Boxes(benchmark::State &state) {
  world &w = summary_world();
  // Looked up before the loop, so that the symbol table's cost does not count against the plain
  // loop.
  t_symbol *ignoreclick = gensym("ignoreclick"), *info = gensym("info"), *bfixwidth = gensym("bfixwidth");
  double sum = 0;
  for (auto _ : state) {
    t_pvselinfo r{};
    // -1 stands for no colour seen yet, and -2 below for more than one.
    r.colorindex = -1;
    t_symbol *cls = nullptr;
    for (t_object *box : w.boxes) {
      t_object *o = jbox_get_object(box);
      r.boxes++;
      r.hiddenboxes += jbox_get_hidden(box) != 0;
      // Only a box that ignores clicks is asked whether the user can set that attribute, so no box
      // is counted in both fields.
      if (!jbox_get_ignoreclick(box)) r.clickableboxes++;
      else r.settableignoreclickboxes += object_attr_usercanset(box, ignoreclick) != 0;
      r.backgroundboxes += jbox_get_background(box) != 0;
      t_jrgba c;
      if (jbox_get_color(box, &c) == QOR_ERR_NONE) {
        r.coloredboxes++;
        const t_qor_int index = get_boxcolor_index_from_jrgba(&c);
        // Indices 3, 3, 5 take the field from -1 to 3, keep it at 3, then turn it to -2, where a
        // further 5 leaves it.
        r.colorindex = r.colorindex == -1 || r.colorindex == index ? index : -2;
      }
      r.infoboxes += zgetfn(o, info) != nullptr;
      r.fixwidthboxes += zgetfn(o, bfixwidth) != nullptr;
      r.subpatcherboxes += jpatcher_is_patcher(o) != 0;
      r.presentationboxes += jbox_get_presentation(box) != 0;
      t_symbol *name = object_classname(o);
      // The first box's class is the reference; names are symbols, so comparing pointers is
      // enough.
      if (!cls) cls = name;
      else if (name != cls) r.oneclass = -1;
    }
    // Summed over all passes: three passes over 5,000 boxes give 15,000.
    sum += r.boxes;
    benchmark::DoNotOptimize(r);
  }
  benchmark::DoNotOptimize(sum);
  bench_check::done(state, "boxes", sum);
}
BENCHMARK(BM_DirectLoopOver5000Boxes)->Unit(benchmark::kMillisecond);

// Kept apart from the summary world, so that moving boxes here cannot change what the other
// benchmarks read.
world &arrange_world() {
  static world w = make_world(1000);
  return w;
}

// One step each, taken back outside the timing.
template <typename F>
void arrange(benchmark::State &state, F f) {
  world &w = arrange_world();
  qor_view::PatcherComponent *s = patcherview_getsurface(w.view);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(&w.patcher->p_ob);
  for (auto _ : state) {
    f(*s);
    state.PauseTiming();
    s->deleteScalingTool();
    // Without the undo, every pass after the first would arrange boxes already in place. The
    // notices of both the command and the undo are then delivered before the clock starts again.
    jpatchercontroller_undo(c);
    deliver();
    state.ResumeTiming();
  }
  // Read after the last undo, so it also shows whether the selection outlasted the passes.
  bench_check::each(state, "boxes", (double)s->boxselectcount());
}

void BM_Align1000BoxesLeft(benchmark::State &state) {
  arrange(state, [](qor_view::PatcherComponent &s) { s.menu_align_specific(gensym("align_left")); });
}
BENCHMARK(BM_Align1000BoxesLeft)->Unit(benchmark::kMillisecond);

void BM_Distribute1000BoxesHorizontally(benchmark::State &state) {
  arrange(state, [](qor_view::PatcherComponent &s) { s.menu_distribute(gensym("distribute_horizontally")); });
}
BENCHMARK(BM_Distribute1000BoxesHorizontally)->Unit(benchmark::kMillisecond);

}  // namespace
