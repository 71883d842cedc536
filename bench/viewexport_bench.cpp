// Image export and encapsulation on large patchers, offscreen: exporting
// 5,000 boxes at 150 dots per inch against a plain component tree of the
// same boxes snapshotted and written as PNG by the toolkit, and
// encapsulating 200 chained boxes (taken back between iterations); the
// rendering alone for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "bench_box.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patcherview_messages.h"
#include "graphics/jgraphics_surface.h"

#include "bench_check.h"

namespace {

// Each benchmark builds its own patcher and view, or a tree of plain components with the same
// rectangles, and then times exporting, rendering or encapsulating it. The toolkit is started at
// the top of each function and must outlive everything built after it. Image files go to the
// temporary folder under fixed names and are deleted once their size is read. Encapsulation
// changes the patcher, so each pass ends with an undo.
void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

// The destructor frees the view before the patcher it was made on. A copy would free the same two
// objects twice, so a world is passed around by unique_ptr. The pointers in boxes are not freed
// here.
struct world {
  t_jpatcher *patcher = nullptr;
  t_object *view = nullptr;
  std::vector<t_object *> boxes;
  ~world() {
    if (view) object_free(view);
    if (patcher) object_free(patcher);
  }
};

// Both sides of the comparison take their rectangles from here, so a change keeps them alike. Box
// 205 gives x = 310, y = 70; the last of 5,000 gives x = 5950, y = 1480.
juce::Rectangle<int> box_rect(int i) { return {10 + (i % 100) * 60, 10 + (i / 100) * 30, 40, 20}; }

// n boxes in rows of 100 (chained by cords when asked) and an unlocked view.
std::unique_ptr<world> make_world(int n, bool chained) {
  static bool started = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    bench_box::register_class("viewexportbenchbox", 0);
    return true;
  }();
  (void)started;
  auto w = std::make_unique<world>();
  w->patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  w->patcher->p_locked = 0;
  for (int i = 0; i < n; i++) {
    const juce::Rectangle<int> r = box_rect(i);
    char text[96];
    std::snprintf(text, sizeof text, "@patching_rect %d %d %d %d", r.getX(), r.getY(), r.getWidth(), r.getHeight());
    t_dictionary *d = dictionary_fromtext(text);
    t_atom a[2];
    atom_setobj(&a[0], w->patcher);
    atom_setobj(&a[1], d);
    w->boxes.push_back((t_object *)object_new_typed(gensym("box"), gensym("viewexportbenchbox"), 2, a));
    object_free(d);
    // Joins each box to the one before it, so n boxes get n - 1 cords and the first has none
    // coming in.
    if (chained && i > 0) jpatcher_connectobj(w->patcher, w->boxes[(size_t)i - 1], 0, w->boxes[(size_t)i], 0, 0, 0, 0);
  }
  t_atom av[2];
  atom_setobj(&av[0], w->patcher);
  atom_setsym(&av[1], gensym(""));
  w->view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  ((t_patcherview *)w->view)->v_locked = 0;
  qor_view::PatcherComponent *s = patcherview_getsurface(w->view);
  s->updateVisibilityOfContent(false, true);
  s->setSize(800, 600);
  deliver();
  return w;
}

std::string temp_png(const char *name) {
  const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
  return folder.getChildFile(name).getFullPathName().toStdString();
}

void BM_ExportImage5000BoxesAt150Dpi(benchmark::State &state) {
  // Declared first and so destroyed last: the world is freed while the toolkit is still running.
  juce::ScopedJuceInitialiser_GUI gui;
  std::unique_ptr<world> w = make_world(5000, false);
  const std::string file = temp_png("qor_viewexport_bench.png");
  const t_rect none{0, 0, 0, 0};
  for (auto _ : state)
    if (patcherview_doexportimage((t_patcherview *)w->view, gensym(file.c_str()), 150, &none) != QOR_ERR_NONE)
      state.SkipWithError("no file written");
  // The size has to be read before the file is removed; each pass wrote to the same path, so this
  // is one image.
  bench_check::each(state, "file_bytes", (double)juce::File(file).getSize());
  std::remove(file.c_str());
}
// A fixed count also spares the trial runs that would look for a suitable one, each of which would
// build the 5,000 boxes again.
BENCHMARK(BM_ExportImage5000BoxesAt150Dpi)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rendering alone, without the PNG file.
void BM_Render5000BoxesAtZoom2(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  std::unique_ptr<world> w = make_world(5000, false);
  double pixels = 0;
  for (auto _ : state) {
    t_jsurface *image = patcherview_dogetimage((t_patcherview *)w->view, nullptr, 2);
    if (!image) state.SkipWithError("no image");
    // SkipWithError does not leave the loop body, so a null image has to be caught here and adds
    // 0. The cast makes the whole product a double, which a large image cannot overflow.
    pixels += image ? (double)jgraphics_image_surface_get_width(image) * jgraphics_image_surface_get_height(image) : 0;
    jgraphics_surface_destroy(image);
  }
  bench_check::done(state, "pixels", pixels);
}
BENCHMARK(BM_Render5000BoxesAtZoom2)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same boxes as plain components, each painting a body and a label.
struct PlainBox : juce::Component {
  void paint(juce::Graphics &g) override {
    g.setColour(juce::Colours::lightgrey);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 4.0f, 1.0f);
    g.drawText("box", getLocalBounds(), juce::Justification::centred);
  }
};

void BM_PlainSnapshotOf5000ComponentsAsPng(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  juce::Component root;
  // The root does not own its children. Declared after it, they are destroyed first and take
  // themselves out of it.
  std::vector<std::unique_ptr<PlainBox>> boxes;
  juce::Rectangle<int> span;
  for (int i = 0; i < 5000; i++) {
    boxes.push_back(std::make_unique<PlainBox>());
    boxes.back()->setBounds(box_rect(i));
    root.addAndMakeVisible(*boxes.back());
    // The union with an empty rectangle is the other one, so the span starts at 10, 10 and not at
    // the origin.
    span = span.getUnion(box_rect(i));
  }
  // The snapshot is clipped to the root's bounds, so the root must reach the span's far corner,
  // 5990 by 1500 here. At scale 2 the image is 11960 by 2980 pixels.
  root.setBounds(0, 0, span.getRight(), span.getBottom());
  const juce::File file(temp_png("qor_plainsnapshot_bench.png"));
  for (auto _ : state) {
    juce::Image image = root.createComponentSnapshot(span, true, 2.0f);
    // The output stream appends to a file that exists, so the last pass's image has to go first.
    // The stream is closed at the end of each pass, which lets the size be read after the loop.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, out)) state.SkipWithError("no file written");
  }
  bench_check::each(state, "file_bytes", (double)file.getSize());
  file.deleteFile();
}
BENCHMARK(BM_PlainSnapshotOf5000ComponentsAsPng)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Encapsulate200Boxes(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  std::unique_ptr<world> w = make_world(202, true);
  qor_view::PatcherComponent *s = patcherview_getsurface(w->view);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller((t_object *)w->patcher);
  // The inner 200 of the chain: one cord comes in, one goes out.
  std::vector<t_atom> inner(200);
  // Takes boxes 1 to 200 and leaves out 0 and 201, the two ends. The list is filled once, so every
  // pass relies on the undo giving back the same box objects.
  for (size_t i = 0; i < inner.size(); i++) atom_setobj(&inner[i], w->boxes[i + 1]);
  double gathered = 0;  // boxes that went into the new subpatcher, less the one made
  for (auto _ : state) {
    state.PauseTiming();
    // Set anew on each pass, so the command does not depend on what the undo leaves selected.
    s->setSelectedBoxes((long)inner.size(), inner.data());
    const t_qor_int before = jpatcher_getcount(w->patcher);
    state.ResumeTiming();
    s->menu_encapsulate();
    state.PauseTiming();
    deliver();
    // Must be read before the undo. With 200 boxes gone and one subpatcher added, 202 becomes 3
    // and the pass adds 199.
    gathered += before - jpatcher_getcount(w->patcher);
    jpatchercontroller_undo(c);
    deliver();
    state.ResumeTiming();
  }
  bench_check::done(state, "boxes_gathered", gathered);
}
BENCHMARK(BM_Encapsulate200Boxes)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
