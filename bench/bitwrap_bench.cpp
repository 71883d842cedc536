// Resampling four-channel images with the Mitchell and Lanczos3 filters,
// against the toolkit's high-quality rescale of the same images. Counters give
// output megapixels per second on one core.
#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

#include "graphics/bitwrap.h"
#include "graphics/graphics_services.h"

#include "bench_check.h"

namespace {

struct Case {
  int sw, sh, dw, dh;
};
// The benchmark argument is an index into this table: 0 halves each side, 1 enlarges it eight
// times. A new row also needs a wider DenseRange below.
const Case kCases[] = {{1024, 1024, 512, 512}, {256, 256, 2048, 2048}};

// The fixed seed gives the library's filters and the toolkit the same source bytes. The top byte
// of the 32-bit state is used.
std::vector<unsigned char> noise(int w, int h) {
  std::vector<unsigned char> v((size_t)w * h * 4);
  uint32_t s = 44;
  for (auto &b : v) b = (unsigned char)((s = s * 1664525u + 1013904223u) >> 24);
  return v;
}

void resample(benchmark::State &state, t_bitwrap_filter filter) {
  bitwrap_init();
  const Case &c = kCases[state.range(0)];
  std::vector<unsigned char> src = noise(c.sw, c.sh), dst((size_t)c.dw * c.dh * 4);
  t_bitwrap in, out;
  bitwrap_set(&in, src.data(), c.sw, c.sh, c.sw * 4, 4, 8);
  bitwrap_set(&out, dst.data(), c.dw, c.dh, c.dw * 4, 4, 8);
  for (auto _ : state) {
    bitwrap_interp(&in, &out, filter, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  // dst starts as zeros, so nonzero bytes show that output was written. A result byte that is
  // truly 0 is not counted, so the figure can fall short of the buffer size.
  double written = 0;
  for (unsigned char v : dst) written += v != 0;
  bench_check::each(state, "bytes_written", written);
  // Output pixels of one pass, which the flag multiplies by the iterations and divides by the
  // time: 512 x 512 is 0.262 Mpixel, so 1 ms a pass gives 262.
  state.counters["Mpixel/s"] =
      benchmark::Counter((double)c.dw * c.dh * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BitwrapMitchell(benchmark::State &state) { resample(state, bitwrap_mitchell_filter); }
void BM_BitwrapLanczos3(benchmark::State &state) { resample(state, bitwrap_lanczos3_filter); }

void BM_JuceRescaledHighQuality(benchmark::State &state) {
  const Case &c = kCases[state.range(0)];
  juce::Image image(juce::Image::ARGB, c.sw, c.sh, false);
  {
    juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
    std::vector<unsigned char> src = noise(c.sw, c.sh);
    // Copied row by row because the image sets its own line stride.
    for (int y = 0; y < c.sh; ++y) memcpy(bits.getLinePointer(y), src.data() + (size_t)y * c.sw * 4, (size_t)c.sw * 4);
  }
  double pixels = 0;
  for (auto _ : state) {
    // The result image is made anew in each pass, so its allocation is timed too, whereas
    // resample() writes into one existing buffer.
    juce::Image out = image.rescaled(c.dw, c.dh, juce::Graphics::highResamplingQuality);
    benchmark::DoNotOptimize(out.getPixelData());
    pixels += out.getWidth() * out.getHeight();
  }
  bench_check::done(state, "pixels", pixels);
  state.counters["Mpixel/s"] =
      benchmark::Counter((double)c.dw * c.dh * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_BitwrapMitchell)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitwrapLanczos3)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JuceRescaledHighQuality)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
