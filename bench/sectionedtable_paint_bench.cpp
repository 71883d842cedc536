// Painting 55 rows of 3 columns of a 100,000-row sectioned table into an
// image, in one section and in 50, against a plain toolkit table showing
// the same cells.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/hierarchicaltablelistbox.h"

#include "bench_check.h"
#include "bench_image.h"

namespace {

// Scrolls a table and paints it into an image, once for a plain JUCE table and once for the
// sectioned one, with both going through the same layout, cell text and paint loop. Each model
// answers the table's questions about rows and draws backgrounds and cells; the sectioned one
// shares the same row total out over its sections. The differences measured therefore come from
// the table classes and their models.
const int kRows = 100000, kRowHeight = 20, kShownRows = 55;

void paint_text(juce::Graphics &g, int row, int column, int w, int h) {
  g.setColour(juce::Colours::black);
  g.setFont(13.0f);
  g.drawText(juce::String(row) + ":" + juce::String(column), 2, 0, w - 4, h, juce::Justification::centredLeft, true);
}

struct PlainModel : juce::TableListBoxModel {
  int getNumRows() override { return kRows; }
  void paintRowBackground(juce::Graphics &g, int row, int, int, bool) override {
    g.fillAll(row % 2 ? juce::Colours::white : juce::Colours::whitesmoke);
  }
  void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override {
    paint_text(g, row, column, w, h);
  }
};

struct SectionedModel : HierarchicalTableListBoxModel {
  int sections;
  explicit SectionedModel(int n) : sections(n) {
    selectionIsCircular = topIsSelectable = false;
  }
  int getNumSections() override { return sections; }
  // The handle is the index plus one, so that section 0 does not become a null pointer.
  void *getSectionAtIndex(int i) override { return (void *)(intptr_t)(i + 1); }
  // The section count must divide kRows exactly to keep the total: 50 sections hold 2,000 rows
  // each, together 100,000.
  int getNumRowsForSection(void *) override { return kRows / sections; }
  bool isSectionOpen(void *) override { return true; }
  // Hidden headers add no lines of their own, so the visible content stays rows alone, as in the
  // plain table.
  bool isSectionHeaderVisible(void *) override { return false; }
  int getSectionDefaultShowingItemCount(void *) override { return 0; }
  void paintSectionRowBackground(juce::Graphics &g, void *, int row, int, int, bool) override {
    g.fillAll(row % 2 ? juce::Colours::white : juce::Colours::whitesmoke);
  }
  void paintSectionCell(juce::Graphics &g, void *, int row, int column, int w, int h, bool) override {
    paint_text(g, row, column, w, h);
  }
};

void lay_out(juce::TableListBox &box) {
  for (int c = 1; c <= 3; c++) box.getHeader().addColumn("C" + juce::String(c), c, 100);
  box.setRowHeight(kRowHeight);
  // 55 rows of 20 pixels make 1,100 pixels below the header.
  box.setSize(320, box.getHeader().getHeight() + kShownRows * kRowHeight);
  box.updateContent();
}

void paint_into_image(benchmark::State &state, juce::TableListBox &box) {
  juce::Image image(juce::Image::RGB, box.getWidth(), box.getHeight(), true);
  int top = 0;
  for (auto _ : state) {
    box.getViewport()->setViewPosition(0, top);
    // Each step moves 37 rows, 740 pixels, and wraps at 1,000,000, half the full height. Both
    // numbers are multiples of the row height, so the view starts on a row boundary.
    top = (top + 37 * kRowHeight) % (kRows * kRowHeight / 2);
    juce::Graphics g(image);
    box.paintEntireComponent(g, true);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}

void BM_plain_table_paint(benchmark::State &state) {
  // Declared first so that it is destroyed last: JUCE must be running for as long as the table
  // exists. The model likewise outlives the table that points to it.
  juce::ScopedJuceInitialiser_GUI toolkit;
  PlainModel model;
  juce::TableListBox box("plain", &model);
  lay_out(box);
  paint_into_image(state, box);
}
BENCHMARK(BM_plain_table_paint)->Unit(benchmark::kMicrosecond);

void BM_sectioned_table_paint(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  SectionedModel model((int)state.range(0));
  HierarchicalTableListBox box("sectioned", &model);
  lay_out(box);
  paint_into_image(state, box);
}
BENCHMARK(BM_sectioned_table_paint)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
