// The drawing API beside the same toolkit calls made directly: paths, filled
// rectangles, text layouts, box-paint contexts and the image file cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/objects/obex_init.h"
#include "core/files/path.h"
#include "graphics/jgraphics_private.h"

#include "bench_check.h"
#include "bench_image.h"
#include "bench_tmp.h"

namespace {

// Draws the same shapes and text through the jgraphics API and through JUCE directly, then times
// text measuring, paint contexts and image loading through the API alone. The drawing pairs use
// images of one size and the same positions, and finish by counting the pixels inked, so a call
// that drew nothing shows up. The others mostly add up what each iteration produced: lines,
// contexts or surfaces. Fonts, layouts and files are made before the loop wherever making them
// isn't what is being measured.
const int kSide = 400;

// The members are initialised in the order declared, so the image must come before the surface on
// it and the surface before its context. The destructor goes the other way, and the image goes
// last.
struct Canvas {
  juce::Image image{juce::Image::ARGB, kSide, kSide, true};
  t_jsurface *surface = jgraphics_image_surface_create_from_juce_image(image);
  t_jgraphics *g = jgraphics_create(surface);
  ~Canvas() {
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
  }
};

// Spreads shapes over 0 to 299, for example i = 10 gives 370 % 300 = 70. The widest shape reaches
// 80 further, to 379, so it stays inside the 400-pixel canvas.
float offset(int i) { return (float)((i * 37) % 300); }

void API_PathsFilledAndStroked(benchmark::State &state) {
  Canvas c;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      float o = offset(i);
      jgraphics_set_source_rgba(c.g, 0.2, 0.3, 0.8, 1);
      jgraphics_move_to(c.g, o, o);
      // Makes a zigzag: odd points lie 20 lower than even ones, and the last is 80 to the right of
      // the start.
      for (int k = 1; k <= 8; ++k) jgraphics_line_to(c.g, o + k * 10, o + (k % 2) * 20);
      jgraphics_close_path(c.g);
      // The preserving fill leaves the path in place for the stroke below; an ordinary fill would
      // leave it nothing to draw.
      jgraphics_fill_preserve(c.g);
      jgraphics_set_source_rgba(c.g, 0, 0, 0, 1);
      jgraphics_stroke(c.g);
    }
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(c.image));
}
BENCHMARK(API_PathsFilledAndStroked)->Unit(benchmark::kMillisecond);

void Toolkit_PathsFilledAndStroked(benchmark::State &state) {
  juce::Image image(juce::Image::ARGB, kSide, kSide, true);
  juce::Graphics g(image);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      float o = offset(i);
      // JUCE takes the path as an object, so one is built for each shape, as the API builds one in
      // its context.
      juce::Path p;
      p.startNewSubPath(o, o);
      for (int k = 1; k <= 8; ++k) p.lineTo(o + k * 10, o + (k % 2) * 20);
      p.closeSubPath();
      g.setColour(juce::Colour::fromFloatRGBA(0.2f, 0.3f, 0.8f, 1));
      g.fillPath(p);
      g.setColour(juce::Colours::black);
      g.strokePath(p, juce::PathStrokeType(1));
    }
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}
BENCHMARK(Toolkit_PathsFilledAndStroked)->Unit(benchmark::kMillisecond);

void API_RectangleFill(benchmark::State &state) {
  Canvas c;
  // The colour is set once outside the loop, so the time is that of the path and its fill.
  jgraphics_set_source_rgba(c.g, 0.5, 0.5, 0.5, 1);
  int i = 0;
  for (auto _ : state) {
    float o = offset(i++);
    jgraphics_rectangle(c.g, o, o, 20, 12);
    jgraphics_fill(c.g);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(c.image));
}
BENCHMARK(API_RectangleFill);

// The same rectangles in one call, to be read beside the version that builds a path and fills it.
void API_RectangleFillFast(benchmark::State &state) {
  Canvas c;
  jgraphics_set_source_rgba(c.g, 0.5, 0.5, 0.5, 1);
  int i = 0;
  for (auto _ : state) {
    float o = offset(i++);
    jgraphics_rectangle_fill_fast(c.g, o, o, 20, 12);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(c.image));
}
BENCHMARK(API_RectangleFillFast);

void Toolkit_FillRect(benchmark::State &state) {
  juce::Image image(juce::Image::ARGB, kSide, kSide, true);
  juce::Graphics g(image);
  int i = 0;
  for (auto _ : state) {
    // The whole-number position selects JUCE's integer fillRect.
    int o = (int)offset(i++);
    g.setColour(juce::Colours::grey);
    g.fillRect(o, o, 20, 12);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}
BENCHMARK(Toolkit_FillRect);

const char *kText = "Forty characters of text drawn in a box!";

void API_TextLayoutDraw(benchmark::State &state) {
  Canvas c;
  t_jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
  t_jtextlayout *l = jtextlayout_create();
  // Set once before the loop, so only the drawing of a finished layout is timed.
  jtextlayout_set(l, kText, f, 5, 5, 390, 40, 0, 0);
  for (auto _ : state) jtextlayout_draw(l, c.g);
  jtextlayout_destroy(l);
  jfont_destroy(f);
  bench_check::each(state, "pixels", bench_image::inked_pixels(c.image));
}
BENCHMARK(API_TextLayoutDraw)->Unit(benchmark::kMicrosecond);

void Toolkit_GlyphArrangementDraw(benchmark::State &state) {
  juce::Image image(juce::Image::ARGB, kSide, kSide, true);
  juce::Graphics g(image);
  t_jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
  juce::GlyphArrangement glyphs;
  // JUCE places this text by its baseline, so the ascent is added to bring the top of the line to
  // 5, where the API's layout has it.
  glyphs.addJustifiedText(f->font, kText, 5, 5 + f->font.getAscent(), 390, juce::Justification(0));
  for (auto _ : state) {
    g.setColour(juce::Colours::black);
    glyphs.draw(g);
  }
  jfont_destroy(f);
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}
BENCHMARK(Toolkit_GlyphArrangementDraw)->Unit(benchmark::kMicrosecond);

// Words of a text of n bytes.
std::string words_of(long n) {
  // Adds whole words until the size reaches n, so the text may run over by part of a word: n = 7
  // gives "w0 w1 w2 ", 9 bytes.
  std::string text;
  for (long i = 0; (long)text.size() < n; i++) text += "w" + std::to_string(i) + " ";
  return text;
}

// One wrapped measure of a text laid out once, by the text's size in bytes.
void API_TextMeasureWrapped(benchmark::State &state) {
  t_jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
  std::string text = words_of(state.range(0));
  // Created outside the loop, so each iteration pays for wrapping the text and not for preparing
  // it.
  t_jtextmeasure *m = jtextmeasure_create(f, text.c_str());
  double w = 0, h = 0, width = 200;
  t_qor_int lines = 0;
  double laid = 0;
  for (auto _ : state) {
    jtextmeasure_wrapped(m, width, 0, &w, &h, &lines);
    // The width goes 200, 202 and so on to 1200, then back to 200, so no two calls in a row ask
    // for the same wrap and a remembered last answer is of no use.
    width = width < 1200 ? width + 2 : 200;
    benchmark::DoNotOptimize(lines);
    laid += (double)lines;
  }
  bench_check::done(state, "lines", laid);
  // Counts the size asked for; the text itself can be a few bytes longer.
  state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
  jtextmeasure_destroy(m);
  jfont_destroy(f);
}
BENCHMARK(API_TextMeasureWrapped)->Range(1 << 12, 1 << 20)->Unit(benchmark::kMillisecond);

// The same measure through a wrapped layout of the whole text each time.
void API_TextLayoutMeasureWrapped(benchmark::State &state) {
  t_jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
  std::string text = words_of(state.range(0));
  double w = 0, h = 0, width = 200;
  t_qor_int lines = 0;
  double laid = 0;
  for (auto _ : state) {
    // The layout is made and destroyed within the iteration, so no work carries over from one
    // width to the next.
    t_jtextlayout *l = jtextlayout_create();
    jtextlayout_set(l, text.c_str(), f, 0, 0, width, 100, 1, 0);
    jtextlayout_measuretext(l, 0, -1, 0, &w, &h, &lines);
    jtextlayout_destroy(l);
    width = width < 1200 ? width + 2 : 200;
    benchmark::DoNotOptimize(lines);
    laid += (double)lines;
  }
  bench_check::done(state, "lines", laid);
  state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
  jfont_destroy(f);
}
BENCHMARK(API_TextLayoutMeasureWrapped)->Range(1 << 12, 1 << 20)->Unit(benchmark::kMillisecond);

// A text field's paint of a text of n bytes wrapped at 200 points, as a
// view shows it: the layout set again, drawn where the canvas shows its middle.
void API_LongTextLayoutPaint(benchmark::State &state) {
  Canvas c;
  t_jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
  std::string text = words_of(state.range(0));
  t_jtextlayout *l = jtextlayout_create();
  jtextlayout_set(l, text.c_str(), f, 4, 3, 200, 1e7, 1, 0);
  double h = 0;
  // The height is known only once the text is laid out, so the layout is set here before the loop
  // sets it again.
  jtextlayout_measuretext(l, 0, -1, 1, nullptr, &h, nullptr);
  // Moves the text up by half its height: with h = 1000, the line at 500 comes to the top of the
  // canvas. Most of a long text then lies outside the 400 pixels shown.
  jgraphics_translate(c.g, 0, -h / 2);
  for (auto _ : state) {
    jtextlayout_set(l, text.c_str(), f, 4, 3, 200, 1e7, 1, 0);
    jtextlayout_draw(l, c.g);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
  jtextlayout_destroy(l);
  jfont_destroy(f);
}
BENCHMARK(API_LongTextLayoutPaint)->Range(1 << 12, 1 << 20)->Unit(benchmark::kMillisecond);

void API_BoxPaintContext(benchmark::State &state) {
  juce::Image image(juce::Image::ARGB, 64, 64, true);
  juce::Graphics g(image);
  // The move comes before the scaling, so the origin ends at (6, 6) and not at (4, 4).
  juce::AffineTransform base = juce::AffineTransform::translation(4, 4).scaled(1.5f);
  double made = 0;
  for (auto _ : state) {
    t_jgraphics *c = jgraphics_create_internal(g, base, 58, 28);
    benchmark::DoNotOptimize(c);
    made += c != nullptr;
    // Destroyed in the same iteration, so the time covers a context's whole life with nothing
    // drawn in it.
    jgraphics_destroy(c);
  }
  bench_check::done(state, "contexts", made);
}
BENCHMARK(API_BoxPaintContext);

// Encodes a checkerboard as PNG once and keeps it twice: as bytes in memory for the decoder, and
// as a file with a path id for the referenced load.
struct PngFile {
  std::string folder, name = "bench.png";
  short path = 0;
  juce::MemoryBlock bytes;
  PngFile() {
    // Static, so the kernel starts once although two benchmarks make a PngFile. It has to run
    // before the folder is turned into a path id.
    static const bool started = obex_kernel_startup() == QOR_ERR_NONE;
    (void)started;
    folder = bench_tmp::make("qor-graphics-bench");
    juce::Image image(juce::Image::ARGB, 256, 256, true);
    juce::Graphics(image).fillCheckerBoard({0, 0, 256, 256}, 16, 16, juce::Colours::red, juce::Colours::blue);
    {
      // The stream lives in its own block because it trims the memory block to the bytes written
      // when it ends; the size is read after that.
      juce::MemoryOutputStream out(bytes, false);
      juce::PNGImageFormat().writeImageToStream(image, out);
    }
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // anything opens it.
    std::ofstream(folder + "/" + name, std::ios::binary).write((const char *)bytes.getData(), bytes.getSize());
    char file[QOR_FILENAME_CHARS];
    path_frompathname(folder.c_str(), &path, file, sizeof file);
  }
};

void API_CreateReferencedCacheHit(benchmark::State &state) {
  PngFile png;
  // This first surface is held through the whole loop, so the image stays in use and each later
  // request can be met from the cache instead of the file.
  t_jsurface *held = jgraphics_image_surface_create_referenced(png.name.c_str(), png.path);
  if (!held) state.SkipWithError("no surface");
  double made = 0;
  for (auto _ : state) {
    t_jsurface *s = jgraphics_image_surface_create_referenced(png.name.c_str(), png.path);
    benchmark::DoNotOptimize(s);
    made += s != nullptr;
    jgraphics_surface_destroy(s);
  }
  bench_check::done(state, "surfaces", made);
  // Released only after the loop; letting go earlier could leave the cache with no user of the
  // image between iterations.
  jgraphics_surface_destroy(held);
}
BENCHMARK(API_CreateReferencedCacheHit);

void API_DecodePng256(benchmark::State &state) {
  PngFile png;
  double made = 0;
  for (auto _ : state) {
    // Decodes from memory, so no file access is part of the time.
    t_jsurface *s = jgraphics_image_surface_create_from_filedata(png.bytes.getData(), png.bytes.getSize());
    benchmark::DoNotOptimize(s);
    made += s != nullptr;
    jgraphics_surface_destroy(s);
  }
  bench_check::done(state, "surfaces", made);
}
BENCHMARK(API_DecodePng256)->Unit(benchmark::kMicrosecond);

}  // namespace
