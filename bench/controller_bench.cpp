// The editing controller: moving 100 boxes through an undoable move against
// setting their rectangles directly, and the memory one recorded one-box
// move keeps on the undo stack.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_meter.h"
#include "bench_box.h"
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

void BM_MoveHundredBoxesThroughTheController(benchmark::State &state) {
  Scene s(100);
  for (auto _ : state) {
    jpatchercontroller_moveboxes(s.controller(), 100, s.boxes.data(), gensym("patching_rect"), 1, 1);
    state.PauseTiming();
    while (jpatchercontroller_canundo(s.controller())) jpatchercontroller_undo(s.controller());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MoveHundredBoxesThroughTheController);

void BM_MoveHundredBoxesDirectly(benchmark::State &state) {
  Scene s(100);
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
}
BENCHMARK(BM_MoveHundredBoxesDirectly);

// 10,000 one-box moves kept on the undo stack: heap bytes per recorded move.
void BM_MemoryPerRecordedMove(benchmark::State &state) {
  Scene s(1);
  for (auto _ : state) {
    alloc_meter meter;
    for (int i = 0; i < 10000; i++)
      jpatchercontroller_moveboxes(s.controller(), 1, s.boxes.data(), gensym("patching_rect"), 1, 0);
    meter.report(state, 10000, "move");
    state.PauseTiming();
    while (jpatchercontroller_canundo(s.controller())) jpatchercontroller_undo(s.controller());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MemoryPerRecordedMove)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
