// Hit testing and the nearest box on a 5,000-box patcher, per mouse event,
// beside a bare loop over the same rectangles in the same run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_geometry.h"

#include "bench_box.h"
#include "bench_check.h"

namespace {

// Looks up random points among randomly placed boxes, through the patcher's hit test, its
// nearest-box search and a hand-written loop. the_scene() builds everything once: the patcher and
// its boxes, a small view object, a plain copy of the rectangles, and the points. The benchmarks
// only read that scene and take the points in the same order, so their times can be compared. The
// loop over plain rectangles shows what the search costs without objects or attributes.
constexpr int k_boxes = 5000;

// t_object comes first so that a view can be passed as an object. The two flags are published as
// attributes by their offsets, which lets other code read them by name.
struct view {
  t_object ob;
  char locked, presentation;
};

struct scene {
  t_jpatcher *patcher = nullptr;
  view *v = nullptr;
  std::vector<t_rect> rects;
  std::vector<t_pt> points;
  t_atom *atoms = nullptr;
  t_qor_int count = 0;
};

scene &the_scene() {
  static scene s = [] {
    scene s;
    // The kernel and the patcher API come first, then both classes, and only then objects of those
    // classes.
    obex_kernel_startup();
    jpatcher_api_init();
    bench_box::register_class("geobenchbox", 0);
    t_class *vc = class_new("geobench_view", nullptr, nullptr, sizeof(view), nullptr, 0);
    class_addattr(vc, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(view, locked)));
    class_addattr(vc, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                      offsetof(view, presentation)));
    class_register(gensym("nobox"), vc);
    s.patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    s.v = (view *)object_alloc(vc);
    // Set by hand because the view is allocated directly, with no constructor to fill in its
    // flags.
    s.v->locked = s.v->presentation = 0;
    // The fixed seed gives the same boxes and points on each run with the same standard library.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 4000), size(20, 120);
    for (int i = 0; i < k_boxes; i++) {
      t_atom a;
      atom_setobj(&a, s.patcher);
      auto *b = (t_object *)object_new_typed(gensym("box"), gensym("geobenchbox"), 1, &a);
      // Braced values are evaluated left to right, so x, y and width draw from the generator in a
      // fixed order.
      t_rect r = {pos(rng), pos(rng), size(rng), 22};
      jbox_set_patching_rect(b, &r);
      // Read back after setting, so the plain loop works on the rectangle the box really kept.
      jbox_get_patching_rect(b, &r);
      s.rects.push_back(r);
    }
    // 1024 is a power of two, so the loops can wrap with & 1023: i = 1025 takes point 1 again.
    for (int i = 0; i < 1024; i++) s.points.push_back({pos(rng), pos(rng)});
    // Fetched once all boxes exist; the nearest-box search is handed this same array and count on
    // each call.
    jpatcher_getboxes(&s.patcher->p_ob, &s.count, &s.atoms);
    return s;
  }();
  return s;
}

void BM_HitTest(benchmark::State &state) {
  scene &s = the_scene();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    const t_pt &p = s.points[i++ & 1023];
    t_qor_int hit = 0, index = 0;
    t_object *box = nullptr;
    jpatcher_hittest(&s.patcher->p_ob, &s.v->ob, p.x, p.y, &hit, &box, &index);
    benchmark::DoNotOptimize(box);
    // A point may fall between boxes, so the hits can be fewer than the iterations.
    found += box != nullptr;
  }
  bench_check::done(state, "hits", found);
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

void BM_NearestBox(benchmark::State &state) {
  scene &s = the_scene();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    const t_pt &p = s.points[i++ & 1023];
    t_object *box = nullptr;
    jpatcher_nearestbox(&s.patcher->p_ob, &s.v->ob, p.x, p.y, (long)s.count, s.atoms, &box);
    benchmark::DoNotOptimize(box);
    found += box != nullptr;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_NearestBox)->Unit(benchmark::kMicrosecond);

// The floor: the same nearest-rectangle search over a plain array.
void BM_BareLoop(benchmark::State &state) {
  scene &s = the_scene();
  size_t i = 0;
  double hits = 0;
  for (auto _ : state) {
    const t_pt &p = s.points[i++ & 1023];
    // A squared distance larger than any here: even corner to corner of the 4000 by 4000 area is
    // about 3.2e7, so some box is always found.
    double best = 1e10;
    size_t found = 0;
    for (size_t k = 0; k < s.rects.size(); k++) {
      const t_rect &r = s.rects[k];
      // Left and top edges count as inside, right and bottom don't. The first rectangle holding
      // the point ends the search, as nothing can be nearer than 0.
      if (p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height) {
        found = k;
        best = 0;
        break;
      }
      // The gap to the nearer side, or 0 between them. With x = 100 and width 50, a point at 90
      // gives 10, one at 170 gives 20 and one at 120 gives 0.
      double dx = p.x < r.x ? r.x - p.x : p.x > r.x + r.width ? p.x - r.x - r.width : 0;
      double dy = p.y < r.y ? r.y - p.y : p.y > r.y + r.height ? p.y - r.y - r.height : 0;
      double d = dx * dx + dy * dy;
      // Squares order the same way as distances, which saves a root for each box. On a tie the
      // earlier rectangle stays.
      if (d < best) best = d, found = k;
    }
    benchmark::DoNotOptimize(found);
    hits += best < 1e10;
  }
  bench_check::done(state, "found", hits);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
