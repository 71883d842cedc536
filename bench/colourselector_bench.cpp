// Painting a 300 by 420 colour picker with swatches into an image, against
// the toolkit's own colour selector of the same size in the same run.
#include <benchmark/benchmark.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "toolwindows/jcolourselector.h"

#include "bench_check.h"
#include "bench_image.h"
#include "bench_toolkit.h"

namespace {

// Paints the component and its children into one image that is cleared once and reused, so making
// the image is not timed. The inked pixels are counted after the loop, as proof that something was
// drawn.
void paint(juce::Component &c, benchmark::State &state) {
  juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
  for (auto _ : state) {
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    benchmark::DoNotOptimize(image.getPixelAt(10, 10));
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}

void BM_PaintColourSelectorWithSwatches(benchmark::State &state) {
  bench_toolkit::start();
  startup_fillhooks();
  obex_kernel_startup();
  qor_tool::ColourSelectorWithSwatches picker(31, 4, 7);
  // The same colour as the toolkit's selector below, so both paint the same choice.
  picker.setCurrentColour(juce::Colours::orange);
  paint(picker, state);
}
BENCHMARK(BM_PaintColourSelectorWithSwatches)->Unit(benchmark::kMillisecond);

void BM_PaintToolkitColourSelector(benchmark::State &state) {
  bench_toolkit::start();
  juce::ColourSelector selector;
  // Set by hand to the size of the picker, which gets its own without a call here; paint() makes
  // the image from the component's size.
  selector.setSize(300, 420);
  selector.setCurrentColour(juce::Colours::orange);
  paint(selector, state);
}
BENCHMARK(BM_PaintToolkitColourSelector)->Unit(benchmark::kMillisecond);

}  // namespace
