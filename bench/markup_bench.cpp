// Rich text: a 50 KB description (1,000 paragraphs with bold words and
// links) parsed and laid out by the markup engine into a hypertext
// component, beside the toolkit's TextLayout::createLayout of the same runs
// as an AttributedString; and a hit test over 5,000 tokens.
#include <benchmark/benchmark.h>

#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/markup.h"
#include "docs/markup_layout.h"

#include "bench_check.h"

namespace {

constexpr int kParagraphs = 1000;
// Both engines wrap at this width, so they break comparable lines.
constexpr int kWidth = 400;

void start() {
  static const bool started = [] {
    startup_fillhooks();
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    layout_initclass();
    return true;
  }();
  (void)started;
}

// About 50 bytes a paragraph: plain words, a bold word, a link, a break.
std::string description() {
  // The links go round 100 targets, so paragraphs 7 and 107 share one: ten paragraphs to each
  // target.
  std::string s;
  for (int i = 0; i < kParagraphs; ++i)
    s += "A <b>metro</b> bangs at <a href='d " + std::to_string(i % 100) + "'>times</a>.<br/>";
  return s;
}

// The runs that description() spells in markup, five to a paragraph and 5,000 in all. The newline
// in the last run does the work of the break tag.
juce::AttributedString attributed() {
  juce::AttributedString a;
  const juce::Font plain("Arial", 11, juce::Font::plain), bold("Arial", 11, juce::Font::bold),
      link("Arial", 11, juce::Font::underlined);
  for (int i = 0; i < kParagraphs; ++i) {
    a.append("A ", plain, juce::Colours::black);
    a.append("metro", bold, juce::Colours::black);
    a.append(" bangs at ", plain, juce::Colours::black);
    a.append("times", link, juce::Colours::blue);
    a.append(".\n", plain, juce::Colours::black);
  }
  a.setWordWrap(juce::AttributedString::byWord);
  return a;
}

// Takes one text through a new layout object. The component, font and link style are set before
// parsing starts, since the parse builds its tokens from them. The result is read from the pane
// after the layout object is freed.
void lay_out(MarkupComponent &pane, const std::string &text) {
  auto *layout = (t_object *)object_new(gensym("nobox"), gensym("layout"));
  const t_jrgba black{0, 0, 0, 1}, blue{0, 0, 1, 1};
  object_method(layout, gensym("setcomponent"), &pane);
  // The numbers are widened to pointer size because this untyped send passes its arguments as they
  // are, without converting them. The size 11 matches the toolkit's runs.
  object_method(layout, gensym("setinitialfont"), gensym("Arial"), (void *)(intptr_t)11, &black);
  object_method(layout, gensym("setlinkstyle"), (void *)(intptr_t)0, (void *)(intptr_t)1, &blue);
  // The text belongs to the caller and outlives this call, so the pointer holds good through the
  // parse.
  object_method(layout, gensym("initparsing"), (void *)text.c_str(), nullptr);
  object_method(layout, gensym("parse"));
  object_free(layout);
}

void BM_MarkupParseAndLayout(benchmark::State &state) {
  start();
  const std::string text = description();
  // One pane serves all iterations, so making it is not timed; making and freeing the layout
  // object is.
  MarkupComponent pane(nullptr, true);
  pane.setSize(kWidth, 300);
  for (auto _ : state) {
    lay_out(pane, text);
    benchmark::DoNotOptimize(pane.getLayout()->getTokenLayout().getHeight());
  }
  state.counters["bytes"] = (double)text.size();
  // Read after the loop, so it describes the last pass alone.
  bench_check::each(state, "tokens", pane.getLayout()->getTokenLayout().getTokenCount());
}
BENCHMARK(BM_MarkupParseAndLayout)->Unit(benchmark::kMillisecond);

void BM_ToolkitTextLayoutSameRuns(benchmark::State &state) {
  start();
  // Built before the loop: this side times layout of ready-made runs, while the markup side times
  // parsing as well.
  const juce::AttributedString a = attributed();
  double lines = 0;
  for (auto _ : state) {
    juce::TextLayout layout;
    layout.createLayout(a, (float)kWidth);
    benchmark::DoNotOptimize(layout.getHeight());
    // Summed over the iterations; the sum grows with their number.
    lines += layout.getNumLines();
  }
  bench_check::done(state, "lines", lines);
}
BENCHMARK(BM_ToolkitTextLayoutSameRuns)->Unit(benchmark::kMillisecond);

// A point in the last line: the test runs over (nearly) every token.
void BM_HitTestOver5000Tokens(benchmark::State &state) {
  start();
  TokenLayout t;
  const juce::Font f("Arial", 11, juce::Font::plain);
  while (t.getTokenCount() < 5000) t.appendText("word ", f, {});
  // Positions exist once the tokens are laid out, so this comes after the last append and before
  // any token's x and y are read.
  t.layout(kWidth, juce::Justification::left);
  // With exactly 5,000 tokens this is index 4998. The reference stays good because nothing is
  // appended after it is taken.
  const TokenLayout::Token &last = t.getToken(t.getTokenCount() - 2);
  // One pixel in from the token's corner, so the point falls inside it and not on its edge.
  for (auto _ : state) benchmark::DoNotOptimize(t.hitTest(last.x + 1, last.y + 1));
  bench_check::each(state, "tokens", t.getTokenCount());
}
BENCHMARK(BM_HitTestOver5000Tokens)->Unit(benchmark::kMicrosecond);

}  // namespace
