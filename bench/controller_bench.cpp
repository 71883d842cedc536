// The editing controller: moving 100 boxes through an undoable move against
// the patcher's own move and setting their rectangles directly, undo and redo
// of a large paste, routing a cord, and the memory one recorded one-box move
// keeps on the undo stack.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_meter.h"
#include "bench_box.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_arrange.h"
#include "patcher/patcher_connect.h"

#include "bench_check.h"

namespace {


struct Scene {
  t_jpatcher *p = nullptr;
  std::vector<t_atom> boxes;

  explicit Scene(int n) {
    obex_kernel_startup();
    jpatcher_api_init();
    bench_box::register_class("controllerbench_box", 0);
    p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    for (int i = 0; i < n; ++i) {
      char text[96];
      snprintf(text, sizeof text, "@patching_rect %d %d 40 20", (i * 37) % 1800, (i * 53) % 1600);
      t_dictionary *d = dictionary_fromtext(text);
      t_atom a[2];
      atom_setobj(&a[0], p);
      atom_setobj(&a[1], d);
      t_atom b;
      atom_setobj(&b, object_new_typed(gensym("box"), gensym("controllerbench_box"), 2, a));
      boxes.push_back(b);
      object_free(d);
    }
  }
  ~Scene() { object_free(p); }
  t_jpatchercontroller *controller() { return (t_jpatchercontroller *)p->p_controller; }
};

// Where the first box is: moves show there.
double first_x(Scene &s) {
  t_rect r{};
  jbox_get_rect_for_sym((t_object *)atom_getobj(&s.boxes[0]), gensym("patching_rect"), &r);
  return r.x;
}

void BM_MoveHundredBoxesThroughTheController(benchmark::State &state) {
  Scene s(100);
  double moved = 0;
  for (auto _ : state) {
    jpatchercontroller_moveboxes(s.controller(), 100, s.boxes.data(), gensym("patching_rect"), 1, 1);
    state.PauseTiming();
    const double x = first_x(s);
    while (jpatchercontroller_canundo(s.controller())) jpatchercontroller_undo(s.controller());
    moved += x - first_x(s);
    state.ResumeTiming();
  }
  bench_check::done(state, "moved", moved);
}
BENCHMARK(BM_MoveHundredBoxesThroughTheController);

void BM_MoveHundredBoxesDirectly(benchmark::State &state) {
  Scene s(100);
  const double x = first_x(s);
  for (auto _ : state) {
    for (t_atom &a : s.boxes) {
      t_object *b = (t_object *)atom_getobj(&a);
      t_rect r{};
      jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
      r.x += 1;
      r.y += 1;
      jbox_set_rect_for_sym(b, gensym("patching_rect"), &r);
    }
  }
  bench_check::done(state, "moved", first_x(s) - x);
}
BENCHMARK(BM_MoveHundredBoxesDirectly);

// The patcher's own "moveboxes", which the controller's move performs.
void BM_MoveHundredBoxesThroughThePatcher(benchmark::State &state) {
  Scene s(100);
  std::vector<t_atom> a(3);
  atom_setsym(&a[0], gensym("patching_rect"));
  atom_setfloat(&a[1], 1);
  atom_setfloat(&a[2], 1);
  a.insert(a.end(), s.boxes.begin(), s.boxes.end());
  const double x = first_x(s);
  for (auto _ : state) jpatcher_moveboxes(s.p, gensym("moveboxes"), (long)a.size(), a.data());
  bench_check::done(state, "moved", first_x(s) - x);
}
BENCHMARK(BM_MoveHundredBoxesThroughThePatcher);

// Undo and redo of pasting 1,000 boxes.
void BM_UndoRedoThousandBoxPaste(benchmark::State &state) {
  Scene s(1000);
  t_dictionary *d = nullptr;
  jpatchercontroller_copytodictionary(s.controller(), (t_qor_int)s.boxes.size(), s.boxes.data(), &d);
  jpatchercontroller_pastefromdictionary(s.controller(), d, 0);
  object_free(d);
  for (auto _ : state) {
    jpatchercontroller_undo(s.controller());
    jpatchercontroller_redo(s.controller());
  }
  // The thousand boxes and the thousand pasted again.
  bench_check::each(state, "boxes", (double)jpatcher_getcount(s.p));
}
BENCHMARK(BM_UndoRedoThousandBoxPaste)->Unit(benchmark::kMillisecond);

// Routing a cord across patchers of 50 and 500 boxes, where a path exists.
void BM_RouteAcrossBoxes(benchmark::State &state) {
  Scene s((int)state.range(0));
  t_atom a[2];
  atom_setobj(&a[0], s.p);
  t_dictionary *d = dictionary_fromtext("@patching_rect 0 0 40 20");
  atom_setobj(&a[1], d);
  t_object *from = (t_object *)object_new_typed(gensym("box"), gensym("controllerbench_box"), 2, a);
  object_free(d);
  d = dictionary_fromtext("@patching_rect 700 900 40 20");
  atom_setobj(&a[1], d);
  t_object *to = (t_object *)object_new_typed(gensym("box"), gensym("controllerbench_box"), 2, a);
  object_free(d);
  jpatcher_connectobj(s.p, from, 0, to, 0, 0, 0, 0);
  t_object *cord = jpatcher_getpatchline(s.p, from, 0, to, 0);
  if (!cord) {
    state.SkipWithError("no cord");
    return;
  }
  double routed = 0;
  for (auto _ : state) {
    t_qor_int err = jpatchline_route((t_jpatchline *)cord);
    benchmark::DoNotOptimize(err);
    routed += err == 0;
  }
  bench_check::done(state, "routed", routed);
}
BENCHMARK(BM_RouteAcrossBoxes)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// A cord whose inlet lies far above its outlet behind a wall of boxes: the
// search spends its whole time budget and the cord is lined up.
void BM_RouteBehindAWall(benchmark::State &state) {
  Scene s(0);
  auto box = [&](const char *rect) {
    t_atom a[2];
    atom_setobj(&a[0], s.p);
    t_dictionary *d = dictionary_fromtext(rect);
    atom_setobj(&a[1], d);
    t_object *b = (t_object *)object_new_typed(gensym("box"), gensym("controllerbench_box"), 2, a);
    object_free(d);
    return b;
  };
  t_object *from = box("@patching_rect 1000 2000 40 20");
  t_object *to = box("@patching_rect 0 0 40 20");
  box("@patching_rect -3000 1000 8000 400");  // the wall, between them
  jpatcher_connectobj(s.p, from, 0, to, 0, 0, 0, 0);
  t_object *cord = jpatcher_getpatchline(s.p, from, 0, to, 0);
  if (!cord) {
    state.SkipWithError("no cord");
    return;
  }
  t_qor_int result = 0;
  for (auto _ : state) result = jpatchline_route((t_jpatchline *)cord);
  state.counters["found"] = result == 0;
  // Not found, the cord is lined up: its midpoints show the search ended.
  bench_check::each(state, "midpoints", (double)jpatchline_getnummidpoints((t_jpatchline *)cord));
}
BENCHMARK(BM_RouteBehindAWall)->Iterations(1)->Unit(benchmark::kMillisecond);

// 10,000 one-box moves kept on the undo stack: heap bytes per recorded move.
void BM_MemoryPerRecordedMove(benchmark::State &state) {
  Scene s(1);
  double recorded = 0;
  for (auto _ : state) {
    alloc_meter meter;
    for (int i = 0; i < 10000; i++)
      jpatchercontroller_moveboxes(s.controller(), 1, s.boxes.data(), gensym("patching_rect"), 1, 0);
    meter.report(state, 10000, "move");
    state.PauseTiming();
    for (; jpatchercontroller_canundo(s.controller()); recorded++) jpatchercontroller_undo(s.controller());
    state.ResumeTiming();
  }
  bench_check::done(state, "moves_recorded", recorded);
}
BENCHMARK(BM_MemoryPerRecordedMove)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
