// A font size chosen in the font panel for 1,000 selected boxes of a patcher:
// one "changefont" transaction of its controller (undone between runs).
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "bench_box.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "toolwindows/fontpanel.h"

#include "bench_check.h"

namespace {

// A patcher read from a document of 1,000 boxes of size 12, as the patcher
// makes its boxes from a file.
t_jpatcher *thousand_boxes(std::vector<t_atom> &boxes) {
  // The boxes are written as JSON text so that they come in through the reader and the patcher's
  // own loading. The multipliers scatter them: i = 100 lands at 3700 % 1800 = 100 across and 5300
  // % 1600 = 500 down.
  std::string text = "{\"patcher\":{\"boxes\":[";
  for (int i = 0; i < 1000; ++i) {
    if (i) text += ",";
    text += "{\"box\":{\"qorclass\":\"fontpanelbench_box\",\"id\":\"obj-" + std::to_string(i + 1) +
            "\",\"fontsize\":12,\"patching_rect\":[" + std::to_string((i * 37) % 1800) + "," +
            std::to_string((i * 53) % 1600) + ",40,20]}}";
  }
  text += "],\"lines\":[]}}";
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  // Starts as a null object, so a parse that stores nothing is caught by the test on d below.
  atom_setobj(&result, nullptr);
  jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result);
  object_free(r);
  auto *d = (t_dictionary *)atom_getobj(&result);
  if (!d) return nullptr;
  t_atom a;
  atom_setobj(&a, d);
  auto *p = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  // The dictionary is released only after the patcher has been built from it.
  object_free(d);
  // Walks the patcher's own list, so the vector holds the boxes that were really made; a patcher
  // that failed gives an empty one.
  for (t_object *b = p ? jpatcher_get_firstobject(&p->p_ob) : nullptr; b; b = jbox_get_nextobject(b)) {
    t_atom one;
    atom_setobj(&one, b);
    boxes.push_back(one);
  }
  return p;
}

// Times one size change, then undoes it untimed so that each iteration starts from size 12 again.
// A trial run before the loop checks that the change goes through the controller as a single undo
// step.
void BM_SizeOfAThousandBoxesInOneTransaction(benchmark::State &state) {
  startup_fillhooks();
  obex_kernel_startup();
  jpatcher_api_init();
  // The class must be registered before the document is read, since each box in it names this
  // class.
  bench_box::register_class("fontpanelbench_box", QOR_BOX_FONTATTRS);
  std::vector<t_atom> boxes;
  t_jpatcher *p = thousand_boxes(boxes);
  if (!p || boxes.size() != 1000) {
    state.SkipWithError("the patcher did not make its 1,000 boxes");
    if (p) object_free(p);
    return;
  }
  // The panel is given the count and the vector's array; boxes isn't changed after this and lives
  // until the panel has been reset.
  object_method(fontpanel_getinstance(), gensym("set"), (void *)(intptr_t)boxes.size(), boxes.data(),
                (t_object *)nullptr);
  auto *controller = (t_jpatchercontroller *)jpatcher_get_controller(&p->p_ob);
  t_atom size;
  // Differs from the 12 in the document, so setting it changes every box.
  atom_setfloat(&size, 18);
  // The change must be one undo step named "changefont", else this measures no transaction.
  fontpanel_setattr(gensym("fontsize"), 1, &size);
  // Without a controller there is no step name either, and the test below ends the run.
  const char *step = controller ? jpatchercontroller_topundoname(controller) : nullptr;
  if (!step || strcmp(step, "changefont") != 0) {
    state.SkipWithError("the size set ran outside the controller's transaction");
    object_free(p);
    return;
  }
  jpatchercontroller_undo(controller);
  // One undo must have emptied the history; a further step would mean the change was split.
  if (jpatchercontroller_canundo(controller)) {
    state.SkipWithError("the size set made more than one undo step");
    object_free(p);
    return;
  }
  double steps = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fontpanel_setattr(gensym("fontsize"), 1, &size));
    state.PauseTiming();
    // Undoes all there is and counts it, so a total equal to the iterations shows one step for
    // each size set.
    for (; jpatchercontroller_canundo(controller); steps++) jpatchercontroller_undo(controller);
    state.ResumeTiming();
  }
  bench_check::done(state, "undo_steps", steps);
  // The panel lets go of the selection before the patcher and its boxes are freed.
  fontpanel_reset();
  object_free(p);
}
BENCHMARK(BM_SizeOfAThousandBoxesInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace
