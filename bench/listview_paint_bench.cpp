// Painting the documentation list views: 500 SVG icons the first time (each
// drawing read from its file) and again; the top and the bottom page of a
// category list section of 5,000 rows.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <fstream>
#include <memory>
#include <string>

#include "docs/iconpalette.h"
#include "docs/obc_view.h"
#include "listview_catalogue.h"
#include "bench_check.h"
#include "bench_image.h"

namespace {

// Paints an icon view and a category list into off-screen images and times the painting. patcher()
// loads the catalogue and writes the SVG files once, and the boxes are made inside the patcher it
// returns. IconView holds a box, its component and an image; next_block picks the 500 icons to
// show and paint draws them. The two icon benchmarks share out the blocks, the first-paint run
// taking them in order and leaving the last to the repaint run. section_page paints one page of
// the category list, at its top or its bottom.
constexpr int kEntries = 5000, kBlock = 500;

std::string icon_name(int i) {
  char text[32];
  // Four padded digits make the names sort as text in number order, which the range test in
  // next_block depends on.
  snprintf(text, sizeof text, "icon%04d", i);
  return text;
}

t_object *patcher() {
  static t_object *p = [] {
    listview_bench::load(
        kEntries,
        [](int i) {
          const std::string n = icon_name(i);
          return "\"" + n + "\" : { \"digest\" : \"Icon " + std::to_string(i) + "\", \"palette\" : { \"pic\" : \"" + n +
                 ".svg\", \"category\" : [ \"All\" ] } }";
        },
        [](const listview_bench::fs::path &root) {
          // The circle's radius takes the values 4 to 11: icon 13 gets 4 + 13 % 8 = 9. Each stream
          // is a temporary, so its file is closed before the next one is opened.
          for (int i = 0; i < kEntries; i++)
            std::ofstream(root / (icon_name(i) + ".svg"))
                << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\"><rect x=\"2\" y=\"2\" "
                   "width=\"28\" height=\"28\" rx=\"4\" fill=\"#4a6fa5\"/><circle cx=\"16\" cy=\"16\" r=\""
                << 4 + i % 8 << "\" fill=\"#ffffff\"/><path d=\"M6 26 L16 6 L26 26 Z\" fill=\"none\" stroke=\"#222\"/></svg>";
        });
    return (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  }();
  return p;
}

struct IconView {
  // Declared first, so JUCE is running before the other members are made and shuts down after they
  // are gone.
  juce::ScopedJuceInitialiser_GUI toolkit;
  t_object *box = nullptr;
  std::unique_ptr<juce::Component> view;
  // The same size as the box rectangle and the view, so a paint covers the whole component.
  juce::Image image{juce::Image::ARGB, 748, 2800, true};
  int block = 0;
  IconView() {
    box = listview_bench::make_box(patcher(), "iconpalette", "@patching_rect 0 0 748 2800");
    view.reset(listview_bench::component_of(box));
    view->setSize(748, 2800);
  }
  ~IconView() {
    // The component goes before the box that made it. Without this line the member would be
    // destroyed after the destructor body, when the box is already freed.
    view.reset();
    object_free(box);
  }
  // The next 500 icons, their drawings not read yet.
  void next_block() {
    // A half-open range: block 2 runs from icon1000 up to, but not including, icon1500. The last
    // block ends at icon5000, which sorts after all the names.
    const std::string first = icon_name(block * kBlock), end = icon_name((block + 1) * kBlock);
    block++;
    listview_bench::refilter(box, [&](const char *n) { return n >= first && n < end; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
  }
  void paint() {
    juce::Graphics g(image);
    view->paintEntireComponent(g, true);
  }
};

void BM_Icons500FirstPaint(benchmark::State &state) {
  IconView v;
  for (auto _ : state) {
    v.next_block();
    v.paint();
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(v.image));
}
// 5,000 / 500 - 1 = 9 iterations, blocks 0 to 8. The number is fixed because a block can be
// painted for the first time just once.
BENCHMARK(BM_Icons500FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(kEntries / kBlock - 1);

void BM_Icons500Repaint(benchmark::State &state) {
  IconView v;
  v.block = kEntries / kBlock - 1;  // the last block, not read by the first-paint run
  v.next_block();
  // This paint comes before the loop so that the reading of the drawings is not timed.
  v.paint();
  for (auto _ : state) v.paint();
  bench_check::each(state, "pixels", bench_image::inked_pixels(v.image));
}
BENCHMARK(BM_Icons500Repaint)->Unit(benchmark::kMillisecond);

void section_page(benchmark::State &state, bool bottom) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  t_object *box = listview_bench::make_box(patcher(), "obc", "@patching_rect 0 0 300 440");
  std::unique_ptr<juce::Component> view(listview_bench::component_of(box));
  view->setSize(300, 440);
  listview_bench::refilter(box, [](const char *) { return true; });
  auto *list = dynamic_cast<ObjectsByCategoryComponent *>(view.get());
  // Comes after the refilter, since the position is a share of the rows present: 0.0 is the top
  // and 1.0 the end.
  list->getListBox().setVerticalPosition(bottom ? 1.0 : 0.0);
  juce::Image image(juce::Image::ARGB, 300, 440, true);
  for (auto _ : state) {
    juce::Graphics g(image);
    view->paintEntireComponent(g, true);
  }
  state.SetLabel(std::to_string(list->getListBox().getNumRows()) + " rows");
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
  // Done by hand because the box is freed on the next line, while the pointer's own destructor
  // would run later than that.
  view.reset();
  object_free(box);
}

void BM_SectionTopPage(benchmark::State &state) { section_page(state, false); }
BENCHMARK(BM_SectionTopPage)->Unit(benchmark::kMicrosecond);

void BM_SectionBottomPage(benchmark::State &state) { section_page(state, true); }
BENCHMARK(BM_SectionBottomPage)->Unit(benchmark::kMicrosecond);

}  // namespace
