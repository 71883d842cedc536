// The text editor's surface and find: 60 lines of coloured JavaScript painted
// by the editing surface's code editor (and the whole surface with its gutter)
// against the toolkit's plain code editor; find next over 10 MB of text.
#include <benchmark/benchmark.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/jed.h"
#include "toolwindows/jed_frame.h"
#include "toolwindows/jedtexteditor.h"
#include "toolwindows/syntax_tokenisers.h"
#include "toolwindows/texteditor.h"

// Last: the X11 header's macros clash with the names above.
#include "bench_check.h"
#include "bench_display.h"
#include "bench_image.h"
#include "bench_toolkit.h"

namespace {

// The window manager atoms come first: the toolkit reads them once.
bool have_display() {
  static const bool prepared = bench_display::prepare();
  return prepared;
}

void gui() {
  have_display();
  bench_toolkit::start();
}

// The editor opens a window: false without a display.
bool start_kernel() {
  static const bool started = [] {
    if (!have_display()) return false;
    gui();
    startup_fillhooks();
    obex_kernel_startup();
    jed_initclass();
    return true;
  }();
  return started;
}

juce::String script(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    s += "function f" + n + "(a, b) {\n\tvar x = a * 3.5e2 + 0x1F - b; // sum\n\tif (x >= 10 && post(\"text " + n +
         "\")) { outlet(0, x); }\n\treturn Math.max(x, -1) | 0;\n}\n";
  }
  return juce::String::fromUTF8(s.data(), (int)s.size());
}

juce::Font font() { return juce::Font(juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain); }

// Paints the component (sized to show 60 lines) into an image, once a round.
void paint_rounds(benchmark::State &state, juce::Component &c, juce::CodeEditorComponent &editor) {
  editor.setFont(font());
  c.setSize(800, 62 * editor.getLineHeight());
  juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
  for (auto _ : state) {
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
  }
  state.counters["lines"] = editor.getNumLinesOnScreen();
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}

// The surface's colours on the toolkit's editor, so that only the class differs.
void same_colours(juce::CodeEditorComponent &editor) {
  juce::CodeDocument empty;
  JedCodeEditorComponent reference(empty, nullptr);
  for (int id : {juce::CodeEditorComponent::backgroundColourId, juce::CodeEditorComponent::defaultTextColourId,
                 juce::CodeEditorComponent::highlightColourId})
    editor.setColour(id, reference.findColour(id));
}

void BM_PaintPlainCodeEditor(benchmark::State &state) {
  gui();
  juce::CodeDocument doc;
  doc.replaceAllContent(script(8000));
  JSCodeTokeniser tokeniser;
  juce::CodeEditorComponent editor(doc, &tokeniser);
  editor.setLineNumbersShown(false);
  same_colours(editor);
  paint_rounds(state, editor, editor);
}

void BM_PaintJedCodeEditor(benchmark::State &state) {
  gui();
  juce::CodeDocument doc;
  doc.replaceAllContent(script(8000));
  JSCodeTokeniser tokeniser;
  JedCodeEditorComponent editor(doc, &tokeniser);
  paint_rounds(state, editor, editor);
}

void BM_PaintPlainCodeEditorWithLineNumbers(benchmark::State &state) {
  gui();
  juce::CodeDocument doc;
  doc.replaceAllContent(script(8000));
  JSCodeTokeniser tokeniser;
  juce::CodeEditorComponent editor(doc, &tokeniser);
  same_colours(editor);
  paint_rounds(state, editor, editor);
}

void BM_PaintJedSurfaceWithGutter(benchmark::State &state) {
  gui();
  juce::CodeDocument doc;
  doc.replaceAllContent(script(8000));
  JSCodeTokeniser tokeniser;
  JedCodeAnnotationComponent surface(doc, &tokeniser);
  paint_rounds(state, surface, surface.getEditor());
}

// Find next from the start of 10 MB whose only hit is at the end.
void BM_FindNextIn10MB(benchmark::State &state) {
  if (!start_kernel()) {
    state.SkipWithError("no display (xvfb-run)");
    return;
  }
  t_object *ed = jed_new(nullptr, 1);
  const juce::String text = script(10u << 20) + "needle";
  object_method(ed, gensym("settext"), (void *)text.toRawUTF8(), gensym("utf-8"));
  jed_getframe(ed)->getFindBar()->setFindText("NEEDLE");
  JedTextEditor &surface = *jed_getframe(ed)->getTextEditor();
  for (auto _ : state) {
    surface.setCaretPosition(0);
    object_method(ed, gensym("findnextclicked"));
  }
  bench_check::each(state, "hit", surface.getEditor().getHighlightedRegion().getStart() == text.length() - 6);
  object_free(ed);
}

BENCHMARK(BM_PaintPlainCodeEditor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintJedCodeEditor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintPlainCodeEditorWithLineNumbers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintJedSurfaceWithGutter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNextIn10MB)->Unit(benchmark::kMillisecond);

}  // namespace
