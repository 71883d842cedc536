// Painting scrolled 1280x1024 frames of a data view component of 100,000
// rows (one section) and of 1,000,000 rows (50 sections) into an image,
// against a plain toolkit table list box painting the same texts and row
// colours from its own strings.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/jdataview_private.h"

#include "bench_check.h"
#include "bench_image.h"

namespace {

// kColumns must not exceed the four entries in column_name, which indexes its array without a
// bounds check.
const int kWidth = 1280, kHeight = 1024, kColumns = 4;

struct Client {
  t_object ob;
};

// The row reference is a number stored in the pointer, never an address, so it is converted back
// and not dereferenced. Numbers start at 1, which gives "name 1" for the first row, as in
// PlainModel.
void *getcelltext(Client *, t_symbol *col, void *row, char *text, t_qor_int size) {
  snprintf(text, (size_t)size, "%s %ld", col->s_name, (long)(intptr_t)row);
  return nullptr;
}

t_class *client_class() {
  // The static initialiser runs once per process, so the class is registered a single time however
  // many benchmark runs ask for it. The kernel is started before any class call.
  static t_class *c = [] {
    obex_kernel_startup();
    jdataview_initclass();
    t_class *k = class_new("dvpaintbenchclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_addmethod(k, QOR_METHOD(getcelltext), "getcelltext", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

const char *column_name(int c) {
  static const char *names[] = {"name", "kind", "value", "note"};
  return names[c];
}

// Scrolls by 37 rows a frame and paints the whole component into the image.
void paint_frames(benchmark::State &state, juce::Component &c, juce::Viewport &vp, int rowHeight, int rows) {
  juce::Image image(juce::Image::RGB, kWidth, kHeight, true);
  int top = 0;
  for (auto _ : state) {
    vp.setViewPosition(0, top);
    // Each step is 37 rows. At 18 pixels a row that is 666 pixels, and 100,000 rows wrap at
    // 1,800,000 - 1,024 = 1,798,976: the offsets run 0, 666, 1332 and so on, and after 1,798,866
    // comes 556. The jmax keeps the divisor at 1 or more when the rows fit in the window.
    top = (top + 37 * rowHeight) % juce::jmax(1, rows * rowHeight - kHeight);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(image));
}


// All 400,000 strings of a 100,000-row run are formatted in the constructor, before timing starts,
// so the table pays for looking up and drawing text but not for making it.
struct PlainModel : juce::TableListBoxModel {
  std::vector<std::vector<std::string>> texts;
  juce::Font font{"Arial", 14.0f, juce::Font::plain};
  explicit PlainModel(int rows) : texts((size_t)kColumns) {
    char text[64];
    for (int c = 0; c < kColumns; c++)
      for (int r = 0; r < rows; r++) {
        snprintf(text, sizeof text, "%s %d", column_name(c), r + 1);
        texts[(size_t)c].push_back(text);
      }
  }
  int getNumRows() override { return (int)texts[0].size(); }
  void paintRowBackground(juce::Graphics &g, int row, int, int, bool) override {
    g.fillAll(row % 2 ? juce::Colour::fromFloatRGBA(0.95f, 0.95f, 0.95f, 1) : juce::Colours::white);
  }
  void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override {
    g.setFont(font);
    g.setColour(juce::Colours::black);
    // Column ids start at 1 because the toolkit does not allow 0 as an id, hence the subtraction:
    // column 2 of row 0 reads texts[1][0], "kind 1". The width shrinks by the same 4 pixels as the
    // left inset, so text ends at the cell's right edge.
    g.drawText(juce::String::fromUTF8(texts[(size_t)column - 1][(size_t)row].c_str()), 4, 0, w - 4, h,
               juce::Justification::centredLeft, true);
  }
};

void BM_plain_table(benchmark::State &state) {
  // Declared first so that it is destroyed last, after the table and its model.
  juce::ScopedJuceInitialiser_GUI toolkit;
  const int rows = (int)state.range(0);
  PlainModel model(rows);
  juce::TableListBox box("plain", &model);
  for (int c = 1; c <= kColumns; c++) box.getHeader().addColumn(column_name(c - 1), c, 300, 50, 400);
  box.setRowHeight(18);
  box.setSize(kWidth, kHeight);
  box.updateContent();
  paint_frames(state, box, *box.getViewport(), 18, rows);
}
BENCHMARK(BM_plain_table)->Arg(100000)->Unit(benchmark::kMillisecond);

// A data view of `rows` rows spread over `sections` sections with headers
// (none for a single section).
void BM_dataview_component(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  const int rows = (int)state.range(0), sections = (int)state.range(1);
  Client *client = (Client *)object_alloc(client_class());
  t_jdataview *dv = jdataview_new();
  jdataview_setclient(dv, (t_object *)client);
  for (int c = 0; c < kColumns; c++) {
    t_jcolumn *col = jdataview_addcolumn(dv, gensym(column_name(c)), nullptr);
    jcolumn_setmaxwidth(col, 400);
    jcolumn_setwidth(col, 300);
  }
  std::vector<void *> refs;
  // Whole division: 1,000,000 rows in 50 sections give 20,000 each. A row count that is not a
  // multiple of the section count would lose its remainder.
  const int per = rows / sections;
  for (int s = 0; s < sections; s++) {
    // With one section the rows go into the section the view already has at index 0; otherwise
    // each pass creates a titled one.
    t_jdataview_section *section =
        sections == 1 ? jdataview_getnthsection(dv, 0)
                      : jdataview_newsection(dv, ("section " + std::to_string(s)).c_str(), nullptr, nullptr, 1, 1);
    refs.clear();
    // References continue across sections, so the first row of section 1 is 20,001 when sections
    // hold 20,000. Adding 1 also keeps the first reference from being a null pointer.
    for (int r = 0; r < per; r++) refs.push_back((void *)(intptr_t)(s * per + r + 1));
    jdataview_addrowstosection(dv, section, (t_qor_int)refs.size(), refs.data());
  }
  // Installed before the view is created by jdataview_patchervis, since the component is taken
  // from that first view. The factory is cleared again at the end of the run.
  DataViewComponent::install();
  jdataview_patchervis(dv, nullptr, nullptr);
  // The unique_ptr takes over the component, which is deleted by the reset below, after the data
  // view is freed. The client goes after both because the data view calls it for cell texts.
  std::unique_ptr<juce::Component> view(jdataview_firstview(dv)->getComponent());
  view->setSize(kWidth, kHeight);
  auto *dvc = static_cast<DataViewComponent *>(view.get());
  dvc->getListBox()->updateContent();
  paint_frames(state, *view, *dvc->getListBox()->getViewport(), dvc->getListBox()->getRowHeight(),
               dvc->getListBox()->getNumRows());
  object_free(dv);
  view.reset();
  object_free(client);
  jdataview_setviewfactory(nullptr);
}
BENCHMARK(BM_dataview_component)->Args({100000, 1})->Args({1000000, 50})->Unit(benchmark::kMillisecond);

}  // namespace
