// The patcher view, offscreen: making the view of a 5,000-box, 10,000-cord
// patcher; first and cached paints of a 1280x1024 surface against a plain
// component drawing the same shapes; moving one box and repainting what it
// dirtied against a plain component repainting that rectangle; zooming; and
// the grid fill of a 2560x1440 surface from its tile.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/inlet.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_path.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "graphics/patcherview_services.h"

#include "bench_check.h"
#include "bench_image.h"

namespace {

// The cast goes by way of void (*)(void), which GCC accepts as a neutral function type in its cast
// warnings. It changes only the pointer's type, so a caller must still use the function's real
// arguments.
template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// 5,000 boxes in 100 columns make 50 rows. The steps leave gaps of 20 across and 10 down, so the
// boxes span 10 to 5,990 across and 10 to 1,500 down, and the 1280 x 1024 surface shows only part
// of them.
constexpr int kBoxes = 5000, kColumns = 100, kBoxW = 40, kBoxH = 20, kStepX = 60, kStepY = 30;
constexpr int kWidth = 1280, kHeight = 1024;

// A box with two inlets and one outlet that fills a small square when it paints.
struct benchbox {
  // Must stay the first member: the code casts freely between t_object pointers and benchbox
  // pointers.
  t_jbox b;
  void *out;
  // Raised on every paint and never reset after creation, so readers compare two counts instead of
  // using the value itself.
  long paints;
};

t_class *s_class = nullptr;

benchbox *benchbox_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (benchbox *)object_alloc(s_class);
  jbox_new(&x->b, QOR_BOX_FIRSTINLET | QOR_BOX_FILLBODY, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  x->out = outlet_new(x, nullptr);
  inlet_new(x, nullptr);
  x->paints = 0;
  // Comes last, when the ports exist and the fields are set.
  jbox_ready(&x->b);
  return x;
}

void benchbox_free(benchbox *x) { jbox_free(&x->b); }

void benchbox_paint(benchbox *x, t_object *view) {
  x->paints++;
  t_jgraphics *g = patcherview_get_jgraphics(view);
  // This colour and the rectangle below match the square in PlainPatcher: 0.2, 0.3 and 0.8 of 255
  // are 0x33, about 0x4d and 0xcc. Change both together, or the two paints no longer compare like
  // with like.
  jgraphics_set_source_rgba(g, 0.2, 0.3, 0.8, 1);
  jgraphics_rectangle(g, 4, 4, 8, 8);
  jgraphics_fill(g);
}

// Runs one tick with the queue throttle raised to a million, then puts the old value back. Work
// queued by making or freeing thousands of objects is meant to run here and not inside a later
// timed stretch.
void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

struct world {
  t_jpatcher *patcher = nullptr;
  std::vector<t_object *> boxes;
};

// Built on the first call and shared by the benchmarks that follow, so a change one of them makes
// to a box is seen by the next. Startup, the API and the class registration must come before the
// first object is made.
world &patcher_world() {
  static world w = [] {
    world made;
    obex_kernel_startup();
    jpatcher_api_init();
    s_class = class_new("viewbenchbox", M(benchbox_new), M(benchbox_free), sizeof(benchbox), nullptr, A_GIMME, 0);
    jbox_initclass(s_class, QOR_BOX_COLORATTR);
    class_addmethod(s_class, M(benchbox_paint), "paint", A_CANT, 0);
    class_register(gensym("box"), s_class);
    made.patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    made.patcher->p_locked = 0;  // the editing surface, with ports
    for (int i = 0; i < kBoxes; i++) {
      char text[96];
      // Column is i % 100 and row is i / 100: box 505 gets column 5 and row 5, so x = 10 + 5 * 60
      // = 310 and y = 10 + 5 * 30 = 160.
      snprintf(text, sizeof text, "@patching_rect %d %d %d %d", 10 + (i % kColumns) * kStepX,
               10 + (i / kColumns) * kStepY, kBoxW, kBoxH);
      t_dictionary *d = dictionary_fromtext(text);
      t_atom a[2];
      atom_setobj(&a[0], made.patcher);
      atom_setobj(&a[1], d);
      made.boxes.push_back((t_object *)object_new_typed(gensym("box"), gensym("viewbenchbox"), 2, a));
      object_free(d);
    }
    // Two short cords from each box: to its right neighbour (left at a row's
    // end) and to the box below (above in the last row).
    for (int i = 0; i < kBoxes; i++)
      for (int k = 0; k < 2; k++) {
        // k = 0 picks the box beside and k = 1 the box below. Box 99 ends its row, so it goes back
        // to 98; box 4,950 would reach 5,050, past the end, so it goes up to 4,850.
        int to = k ? (i + kColumns < kBoxes ? i + kColumns : i - kColumns) : ((i + 1) % kColumns ? i + 1 : i - 1);
        t_atom av[5];
        atom_setobj(&av[0], made.patcher);
        atom_setobj(&av[1], made.boxes[i]);
        atom_setlong(&av[2], 0);
        atom_setobj(&av[3], made.boxes[to]);
        // k is also the inlet number: cords to the side enter the left inlet, cords down or up
        // enter the right one.
        atom_setlong(&av[4], k);
        object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, av);
      }
    deliver();
    return made;
  }();
  return w;
}

// The caller owns the view and frees it with object_free. The benchmarks on the shared patcher
// call deliver() after that, outside their timed loop or with the timer paused.
t_object *make_view(t_jpatcher *p) {
  t_atom av[2];
  atom_setobj(&av[0], p);
  atom_setsym(&av[1], gensym(""));
  return (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
}

// The same shapes drawn straight through juce::Graphics: body, frame, ports,
// the square inside and the cords, for the boxes and cords in `area`.
class PlainPatcher : public juce::Component {
 public:
  // Copies the geometry once. A box moved later keeps its old place here, so the drawing stays the
  // same through a whole run.
  PlainPatcher() {
    const auto &w = patcher_world();
    for (t_object *b : w.boxes) {
      t_rect r;
      jbox_get_patching_rect(b, &r);
      bodies.emplace_back((float)r.x, (float)r.y, (float)r.width, (float)r.height);
    }
    for (t_object *l = jpatcher_get_firstline(&w.patcher->p_ob); l; l = jpatchline_get_nextline(l)) {
      double x0, y0, x1, y1;
      jpatchline_get_startpoint(l, &x0, &y0);
      jpatchline_get_endpoint(l, &x1, &y1);
      cords.emplace_back((float)x0, (float)y0, (float)x1, (float)y1);
    }
  }
  void paint(juce::Graphics &g) override {
    g.fillAll(juce::Colours::white);
    juce::Rectangle<float> clip = g.getClipBounds().toFloat();
    for (const auto &body : bodies) {
      // Every paint walks all bodies and cords, even for a small clip. The plain times therefore
      // include a scan of 15,000 shapes besides the drawing itself.
      if (!body.expanded(3).intersects(clip)) continue;
      g.setColour(juce::Colours::white);
      // Half a pixel inwards puts the one-pixel outline on whole pixels: a body from 10 to 50 is
      // stroked along 10.5 and 49.5, which covers 10 to 50 exactly.
      g.fillRoundedRectangle(body.reduced(0.5f), 5);
      g.setColour(juce::Colour(0xff999999));
      g.drawRoundedRectangle(body.reduced(0.5f), 5, 1);
      g.setColour(juce::Colour(0xff555555));
      g.fillRoundedRectangle(body.getX() + 4, body.getY() + 0.5f, 9, 3, 1.5f);
      // Right edge less 13 is the port's width of 9 plus a margin of 4. For a box from 10 to 50
      // the ports cover 14 to 23 and 37 to 46.
      g.fillRoundedRectangle(body.getRight() - 13, body.getY() + 0.5f, 9, 3, 1.5f);
      g.fillRoundedRectangle(body.getX() + 4, body.getBottom() - 3.5f, 9, 3, 1.5f);
      g.setColour(juce::Colour(0xff334dcc));
      g.fillRect(body.getX() + 4, body.getY() + 4, 8.0f, 8.0f);
    }
    g.setColour(juce::Colour(0xff808080));
    for (const auto &line : cords) {
      // A straight vertical or horizontal cord has a bounding rectangle without width or height,
      // which JUCE treats as empty and never as intersecting. Widening it by 2 gives it area and
      // also covers the thickness of the stroke.
      if (!juce::Rectangle<float>(line.getStart(), line.getEnd()).expanded(2).intersects(clip)) continue;
      g.drawLine(line, 1.5f);
    }
  }

 private:
  std::vector<juce::Rectangle<float>> bodies;
  std::vector<juce::Line<float>> cords;
};

void BM_MakeViewOf5000Boxes10000Cords(benchmark::State &state) {
  world &w = patcher_world();
  int updates = 0;
  double views = 0;
  for (auto _ : state) {
    t_object *v = make_view(w.patcher);
    // Only the making of the view is timed; reading its counter, freeing it and running the queue
    // are not.
    state.PauseTiming();
    views += v != nullptr;
    updates = patcherview_getsurface(v)->boundsUpdates;
    object_free(v);
    deliver();
    state.ResumeTiming();
  }
  state.counters["doUpdateBounds"] = updates;
  // Worked out from the box count at two cords a box, not counted from the patcher's lines.
  state.counters["cords"] = (double)jpatcher_getcount(w.patcher) * 2;
  bench_check::done(state, "views", views);
}
BENCHMARK(BM_MakeViewOf5000Boxes10000Cords)->Unit(benchmark::kMillisecond)->Iterations(5);

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// First paint of a fresh view (layers made), then repaints with the cached
// layers, and a plain component drawing the same shapes, timed in one run.
void BM_Paint1280x1024(benchmark::State &state) {
  world &w = patcher_world();
  juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
  PlainPatcher plain;
  plain.setSize(kWidth, kHeight);
  double first = 0, cached = 0, direct = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new view each time, because the first paint leaves layers behind and a second one would
    // already use them.
    t_object *v = make_view(w.patcher);
    qor_view::PatcherComponent *s = patcherview_getsurface(v);
    s->setSize(kWidth, kHeight);
    // Brings the bounds up to date before the clock starts, so this work is not charged to the
    // first paint.
    s->doUpdateBounds();
    state.ResumeTiming();
    // The benchmark's own timer sees the three paints as one sum; this separate clock splits them
    // into the counters below.
    auto t0 = std::chrono::steady_clock::now();
    {
      // The inner scope ends the Graphics object before the clock is read, so whatever its context
      // does on release is counted.
      juce::Graphics g(image);
      s->paintEntireComponent(g, true);
    }
    first += ms_since(t0);
    t0 = std::chrono::steady_clock::now();
    {
      juce::Graphics g(image);
      s->paintEntireComponent(g, true);
    }
    cached += ms_since(t0);
    t0 = std::chrono::steady_clock::now();
    {
      juce::Graphics g(image);
      plain.paintEntireComponent(g, true);
    }
    direct += ms_since(t0);
    n++;
    state.PauseTiming();
    object_free(v);
    deliver();
    state.ResumeTiming();
  }
  state.counters["first_ms"] = first / n;
  state.counters["cached_ms"] = cached / n;
  state.counters["plain_ms"] = direct / n;
  state.counters["cached_over_plain"] = cached / direct;
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}
BENCHMARK(BM_Paint1280x1024)->Unit(benchmark::kMillisecond)->Iterations(5);

// Moving one box dirties its old and new bounds; painting just that region
// paints that box alone. Compared with a plain component repainting the same
// rectangle.
void BM_MoveOneBoxAndRepaint(benchmark::State &state) {
  world &w = patcher_world();
  t_object *v = make_view(w.patcher);
  qor_view::PatcherComponent *s = patcherview_getsurface(v);
  s->setSize(kWidth, kHeight);
  s->doUpdateBounds();
  juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
  {
    juce::Graphics g(image);
    s->paintEntireComponent(g, true);  // layers made
  }
  PlainPatcher plain;
  plain.setSize(kWidth, kHeight);
  // Box 505, in row 5 and column 5, at 310, 160.
  t_object *box = w.boxes[5 * kColumns + 5];
  qor_view::BoxComponent *c = s->boxComponentFromBox(box);
  t_rect r;
  jbox_get_patching_rect(box, &r);
  double viewMs = 0, plainMs = 0, areaRatio = 0;
  long otherPaints = 0;
  int n = 0;
  // Paint counts as of the last check, taken outside the timed part.
  std::vector<long> paintsBefore;
  for (t_object *b : w.boxes) paintsBefore.push_back(((benchbox *)b)->paints);
  for (auto _ : state) {
    juce::Rectangle<int> before = c->getBoundsInParent();
    // Moves right by 7 on even passes and back on odd ones: 310, 317, 310. With 200 passes the box
    // ends where it began, which matters because the patcher is shared.
    r.x += (n % 2) ? -7 : 7;
    auto t0 = std::chrono::steady_clock::now();
    jbox_set_patching_rect(box, &r);
    // Read straight after the change with no tick between, so the measurement relies on the view
    // moving its component at once.
    juce::Rectangle<int> after = c->getBoundsInParent();
    juce::RectangleList<int> dirty(before);
    // RectangleList keeps its parts from overlapping, so the shared area of the old and new bounds
    // is painted and counted once.
    dirty.add(after);
    {
      juce::Graphics g(image);
      juce::Point<int> origin = s->getLocalPoint(c->getParentComponent(), juce::Point<int>());
      // The bounds were taken in the coordinates of the component's parent, but the clip is
      // applied to the surface. Without this shift the wrong region would be painted when the two
      // origins differ.
      dirty.offsetAll(origin.x, origin.y);
      g.reduceClipRegion(dirty);
      s->paintEntireComponent(g, true);
    }
    viewMs += ms_since(t0);
    state.PauseTiming();
    for (size_t i = 0; i < w.boxes.size(); i++) {
      long paints = ((benchbox *)w.boxes[i])->paints;
      // Adds up paints of boxes other than the moved one since the last check; a total of 0 means
      // the clip kept the repaint to that box.
      if (w.boxes[i] != box) otherPaints += paints - paintsBefore[i];
      paintsBefore[i] = paints;
    }
    double boxArea = (double)after.getWidth() * after.getHeight(), dirtyArea = 0;
    for (const auto &d : dirty) dirtyArea += (double)d.getWidth() * d.getHeight();
    // Holds the last pass only. If the component were just 40 x 20, a move of 7 would dirty 47 x
    // 20 = 940 over 800, a ratio of 1.175.
    areaRatio = dirtyArea / boxArea;
    state.ResumeTiming();
    t0 = std::chrono::steady_clock::now();
    {
      juce::Graphics g(image);
      g.reduceClipRegion(dirty);
      plain.paintEntireComponent(g, true);
    }
    plainMs += ms_since(t0);
    n++;
  }
  state.counters["view_ms"] = viewMs / n;
  state.counters["plain_ms"] = plainMs / n;
  state.counters["view_over_plain"] = viewMs / plainMs;
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
  state.counters["dirty_over_box_area"] = areaRatio;
  state.counters["other_box_paints"] = (double)otherPaints;
  object_free(v);
  deliver();
}
BENCHMARK(BM_MoveOneBoxAndRepaint)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_ZoomTo2With5000Boxes(benchmark::State &state) {
  world &w = patcher_world();
  t_object *v = make_view(w.patcher);
  qor_view::PatcherComponent *s = patcherview_getsurface(v);
  s->setSize(kWidth, kHeight);
  double zoomed = 0;
  for (auto _ : state) {
    s->ZoomTo(2);
    state.PauseTiming();
    // Read before zooming back, as the next line resets the factor. Going back to 1 is untimed and
    // gives each pass the same start.
    zoomed += patcherview_get_zoomfactor(v) == 2;
    s->ZoomTo(1);
    state.ResumeTiming();
  }
  bench_check::done(state, "zoomed", zoomed);
  object_free(v);
  deliver();
}
BENCHMARK(BM_ZoomTo2With5000Boxes)->Unit(benchmark::kMillisecond)->Iterations(10);

// The background and grid of an empty 2560x1440 editing surface, the grid
// filled from its cached tile.
void BM_GridFill2560x1440(benchmark::State &state) {
  // Called only for its startup work; the surface measured here belongs to an empty patcher of its
  // own.
  patcher_world();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  p->p_locked = 0;
  t_object *v = make_view(p);
  qor_view::PatcherComponent *s = patcherview_getsurface(v);
  s->setSize(2560, 1440);
  s->doUpdateBounds();
  qor_view::PatcherContentComponent *content = s->getContent();
  // An opaque window's backing image has no alpha.
  juce::Image image(juce::Image::RGB, 2560, 1440, true);
  {
    juce::Graphics g(image);
    content->paint(g);  // the tile made
  }
  for (auto _ : state) {
    juce::Graphics g(image);
    content->paint(g);
  }
  // Includes the build made before the loop, so a number that grows with the iterations would mean
  // the tile is not being reused.
  state.counters["tile_builds"] = content->gridBuilds;
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
  // The view goes before the patcher it was made on.
  object_free(v);
  object_free(p);
}
BENCHMARK(BM_GridFill2560x1440)->Unit(benchmark::kMillisecond);

}  // namespace
