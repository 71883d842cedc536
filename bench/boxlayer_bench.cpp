// Box layers: starting a layer whose picture is still good (per box and
// layer, every paint), with the allocations it makes, and the memory of the
// layers of a large patcher at zoom 4.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "alloc_meter.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics.h"
#include "patcher/accessors.h"
#include "patcher/boxlayer.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

#include "bench_box.h"
#include "bench_check.h"

namespace {

// A view keeping a layer table per box, as the view's box components do.
struct view {
  // The object header comes first, so the pointer object_alloc returns can be used as a view, and
  // &v->ob can be passed wherever a t_object is wanted.
  t_object ob;
  // Published as the "zoomfactor" attribute through its offset: the benchmarks write the field
  // directly and BM_ReadViewZoom reads it back by name.
  double zoomfactor;
  // Held by pointer because the object's memory comes from object_alloc, which knows the size of
  // the struct but runs no C++ constructor. the_scene() makes the map with new before the first
  // layer is asked for.
  std::map<std::pair<t_object *, t_symbol *>, t_object *> *layers;
};

// Answers the "getboxlayer" message. A layer is made on the first ask for a box and name and kept
// in the map, so later asks for the same pair return the same object and whatever picture it
// holds.
t_object *view_getboxlayer(view *v, t_object *box, t_symbol *name) {
  auto key = std::make_pair(box, name);
  auto it = v->layers->find(key);
  if (it != v->layers->end()) return it->second;
  t_atom a;
  atom_setsym(&a, name);
  auto *layer = (t_object *)object_new_typed(gensym("nobox"), gensym("boxlayer"), 1, &a);
  (*v->layers)[key] = layer;
  return layer;
}

struct scene {
  t_jpatcher *patcher;
  view *v;
  std::vector<t_object *> boxes;
};

// Built on the first call and shared by the four benchmarks, so layers and the zoom left by one
// are still there for the next. The kernel and patcher classes must be started before the two
// classes here are registered and the objects made.
scene &the_scene() {
  static scene s = [] {
    scene s;
    obex_kernel_startup();
    jpatcher_api_init();
    bench_box::register_class("layerbenchbox", 0);
    t_class *vc = class_new("layerbench_view", nullptr, nullptr, sizeof(view), nullptr, 0);
    class_addattr(vc, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr, offsetof(view, zoomfactor)));
    // The method takes plain C pointers (a box and a name), not atoms, hence A_CANT.
    class_addmethod(vc, QOR_METHOD(view_getboxlayer), "getboxlayer", A_CANT, 0);
    class_register(gensym("nobox"), vc);
    s.patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    s.v = (view *)object_alloc(vc);
    s.v->zoomfactor = 1;
    s.v->layers = new std::map<std::pair<t_object *, t_symbol *>, t_object *>;
    for (int i = 0; i < 1000; i++) {
      t_atom a;
      atom_setobj(&a, s.patcher);
      auto *b = (t_object *)object_new_typed(gensym("box"), gensym("layerbenchbox"), 1, &a);
      // The index is divided as an integer before the cast, giving rows of 40: box 41 lands in
      // column 1 of row 1, at 110, 30. The steps of 110 and 30 keep boxes of 100 by 22 from
      // overlapping.
      t_rect r = {(double)(i % 40) * 110, (double)(i / 40) * 30, 100, 22};
      jbox_set_patching_rect(b, &r);
      s.boxes.push_back(b);
    }
    return s;
  }();
  return s;
}

// A null context means the picture is still good, so nothing is drawn and no end is called; the
// end belongs to a start that returned a context.
void draw(t_object *box, view *v, t_symbol *name) {
  if (t_jgraphics *g = jbox_start_layer(box, &v->ob, name, 0, 0)) {
    jgraphics_rectangle(g, 0, 0, 10, 10);
    jgraphics_fill(g);
    jbox_end_layer(box, &v->ob, name);
  }
}

void BM_StartValidLayer(benchmark::State &state) {
  scene &s = the_scene();
  t_symbol *name = gensym("#bglayer");
  s.v->zoomfactor = 1;
  // Draws the picture before the loop, so the starts that are timed find it good and return null.
  draw(s.boxes[0], s.v, name);
  alloc_meter meter;
  double kept = 0;
  for (auto _ : state) {
    t_jgraphics *g = jbox_start_layer(s.boxes[0], &s.v->ob, name, 0, 0);
    benchmark::DoNotOptimize(g);
    kept += g == nullptr;  // the picture was good
  }
  meter.report(state, (double)state.iterations(), "start");
  bench_check::done(state, "kept", kept);
}
BENCHMARK(BM_StartValidLayer)->Unit(benchmark::kNanosecond);

// Two layers for each of 1,000 boxes of 100 by 22 at zoom 4 (and at 6, which
// is drawn at 4): the pixel bytes the surfaces hold.
void BM_LayerMemoryAtZoom(benchmark::State &state) {
  scene &s = the_scene();
  t_symbol *names[2] = {gensym("#framelayer"), gensym("#bglayer")};
  s.v->zoomfactor = (double)state.range(0);
  double bytes = 0;
  for (auto _ : state) {
    // Reset on each pass, so the figure is the size of one set of layers and not a sum over the
    // passes.
    bytes = 0;
    for (t_object *b : s.boxes)
      for (t_symbol *n : names) {
        draw(b, s.v, n);
        auto *l = (t_boxlayer *)jbox_get_layer(b, &s.v->ob, n);
        // Four bytes a pixel: a surface of 400 by 88 counts 140,800 bytes. A layer that is absent
        // or has no surface adds nothing.
        if (l && l->l_surface)
          bytes += 4.0 * (double)jgraphics_image_surface_get_width(l->l_surface) *
                   (double)jgraphics_image_surface_get_height(l->l_surface);
      }
  }
  bench_check::each(state, "layer_MiB", bytes / (1024.0 * 1024.0));
}
// One pass for each zoom, since a second at the same zoom would meet pictures already drawn.
BENCHMARK(BM_LayerMemoryAtZoom)->Arg(1)->Arg(4)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The two parts of a start: asking the view for the layer, and reading its zoom.
void BM_GetLayerFromView(benchmark::State &state) {
  scene &s = the_scene();
  t_symbol *name = gensym("#bglayer");
  alloc_meter meter;
  double found = 0;
  for (auto _ : state) {
    // The ask goes through view_getboxlayer. If no earlier benchmark made this layer, the first
    // pass makes it and the rest find it in the map.
    t_object *layer = jbox_get_layer(s.boxes[0], &s.v->ob, name);
    benchmark::DoNotOptimize(layer);
    found += layer != nullptr;
  }
  bench_check::done(state, "found", found);
  meter.report(state, (double)state.iterations(), "get");
}
BENCHMARK(BM_GetLayerFromView)->Unit(benchmark::kNanosecond);

void BM_ReadViewZoom(benchmark::State &state) {
  scene &s = the_scene();
  t_symbol *zoom = gensym("zoomfactor");
  alloc_meter meter;
  double read = 0;
  for (auto _ : state) {
    double z = object_attr_getfloat(&s.v->ob, zoom);
    benchmark::DoNotOptimize(z);
    // The zooms set in this file are 1 or more, so a read that gives 0 is not counted.
    read += z > 0;
  }
  bench_check::done(state, "read", read);
  meter.report(state, (double)state.iterations(), "read");
}
BENCHMARK(BM_ReadViewZoom)->Unit(benchmark::kNanosecond);

}  // namespace
