// Tokenising a megabyte of JavaScript: the toolkit's C++ tokeniser as the
// baseline, the JavaScript tokeniser with no registered names and with 10,000.
#include <benchmark/benchmark.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <string>

#include "core/objects/symbol.h"
#include "toolwindows/syntax.h"
#include "toolwindows/syntax_tokenisers.h"

#include "bench_check.h"

namespace {

// Builds one script text, puts it in a code document and has a tokeniser read it from start to end
// on each pass. The three benchmarks share that loop and differ in the tokeniser they hand to it,
// the last one filling the name table first. Text and document are made before the loop, so only
// the reading is timed.
const juce::String &script() {
  static const juce::String text = [] {
    std::string s;
    // The size is tested between whole functions, so the text ends on a complete one, at or a
    // little past 1,048,576 bytes.
    for (int i = 0; s.size() < (1u << 20); ++i) {
      const std::string n = std::to_string(i);
      s += "function f" + n + "(a, b) {\n" + "  var x = a * 3.5e2 + 0x1F - b; // sum\n" +
           "  if (x >= 10 && post(\"text \\\"" + n + "\")) { outlet(0, x); }\n" +
           "  /* block */ return Math.max(x, -1) | 0;\n}\n";
    }
    return juce::String::fromUTF8(s.data(), (int)s.size());
  }();
  return text;
}

void tokenise(benchmark::State &state, juce::CodeTokeniser &tokeniser) {
  juce::CodeDocument doc;
  doc.replaceAllContent(script());
  double all = 0;
  for (auto _ : state) {
    juce::CodeDocument::Iterator it(doc);
    // Positions start at 0, so the -1 below lets the first call run; the last call, which does not
    // move, is counted too.
    long tokens = 0;
    // At the end a tokeniser answers without moving on.
    for (int at = -1; it.getPosition() != at; ++tokens) {
      at = it.getPosition();
      tokeniser.readNextToken(it);
    }
    benchmark::DoNotOptimize(tokens);
    all += (double)tokens;
  }
  bench_check::done(state, "tokens", all);
  // The script is plain ASCII, so its length in characters is also its size in bytes.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)script().length());
}

void BM_CPlusPlusTokeniser(benchmark::State &state) {
  juce::CPlusPlusCodeTokeniser t;
  tokenise(state, t);
}

void BM_JSTokeniserNoNames(benchmark::State &state) {
  JSCodeTokeniser t;
  tokenise(state, t);
}

// Registered names stay for the run, so this one comes last.
void BM_JSTokeniser10000Names(benchmark::State &state) {
  static const bool registered = [] {
    for (int i = 0; i < 10000; ++i)
      syntax_addtoken(gensym(".js"), ("name" + std::to_string(i)).c_str(), i % 2);
    // Of the registered names only this one occurs in the script, once in each function.
    syntax_addtoken(gensym(".js"), "post", 0);
    return true;
  }();
  benchmark::DoNotOptimize(registered);
  JSCodeTokeniser t;
  tokenise(state, t);
}

BENCHMARK(BM_CPlusPlusTokeniser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSTokeniserNoNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSTokeniser10000Names)->Unit(benchmark::kMillisecond);

}  // namespace
