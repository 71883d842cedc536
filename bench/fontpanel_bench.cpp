// A font size chosen in the font panel for 1,000 selected boxes of a patcher:
// one "changefont" transaction of its controller (undone between runs).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "app/startup/patcher_api_init.h"
#include "bench_box.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "toolwindows/fontpanel.h"

namespace {

void BM_SizeOfAThousandBoxesInOneTransaction(benchmark::State &state) {
  obex_kernel_startup();
  jpatcher_api_init();
  bench_box::register_class("fontpanelbench_box", QOR_BOX_FONTATTRS);
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  // Boxes made while "#P" names the patcher are its boxes, as when it reads a file.
  t_symbol *poundP = gensym("#P");
  t_object *outer = poundP->s_thing;
  poundP->s_thing = &p->p_ob;
  std::vector<t_atom> boxes;
  for (int i = 0; i < 1000; ++i) {
    char text[96];
    snprintf(text, sizeof text, "@patching_rect %d %d 40 20 @fontsize 12", (i * 37) % 1800, (i * 53) % 1600);
    t_dictionary *d = dictionary_fromtext(text);
    t_atom a[2];
    atom_setobj(&a[0], p);
    atom_setobj(&a[1], d);
    t_atom b;
    atom_setobj(&b, object_new_typed(gensym("box"), gensym("fontpanelbench_box"), 2, a));
    boxes.push_back(b);
    object_free(d);
  }
  poundP->s_thing = outer;
  object_method(fontpanel_getinstance(), gensym("set"), (void *)(intptr_t)boxes.size(), boxes.data(),
                (t_object *)nullptr);
  auto *controller = (t_jpatchercontroller *)p->p_controller;
  t_atom size;
  atom_setfloat(&size, 18);
  // The change must be one undo step named "changefont", else this measures no transaction.
  fontpanel_setattr(gensym("fontsize"), 1, &size);
  const char *step = controller ? jpatchercontroller_topundoname(controller) : nullptr;
  if (!step || strcmp(step, "changefont") != 0) {
    state.SkipWithError("the size set ran outside the controller's transaction");
    object_free(p);
    return;
  }
  jpatchercontroller_undo(controller);
  if (jpatchercontroller_canundo(controller)) {
    state.SkipWithError("the size set made more than one undo step");
    object_free(p);
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(fontpanel_setattr(gensym("fontsize"), 1, &size));
    state.PauseTiming();
    while (jpatchercontroller_canundo(controller)) jpatchercontroller_undo(controller);
    state.ResumeTiming();
  }
  fontpanel_reset();
  object_free(p);
}
BENCHMARK(BM_SizeOfAThousandBoxesInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace
