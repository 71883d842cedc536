// The sectioned table off the desktop: list rows mapped to sections with
// visible, hidden, open and closed headers, the show-more toggle, the arrow
// keys under both flags, header clicks either side of x 17, the disclosure
// triangle's pixels and selections that span sections (the per-cell pointer
// reports are checked on the display, tests/gui/sectionedlist_gui_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/hierarchicaltablelistbox.h"

namespace {

// The state the model reports for one section, written back when the table toggles it. The
// initialisers rely on the field order: {3, true, false} is three rows, open, with no header.
struct Section {
  int rows = 3;
  bool open = true, header = true, selectable = false, all = false;
};

// A model that answers from the sections vector and counts or logs the calls it receives, so a
// test can see both what the table did and whom it told.
struct Model : HierarchicalTableListBoxModel {
  std::vector<Section> sections;
  // The same limit serves each section. Tests set it to 0 to show long sections in full.
  int shown = 20;
  int topSelections = 0, nothingSelectedKeys = 0, otherKeys = 0, returnKeys = 0;
  std::vector<std::string> changes;

  explicit Model(std::vector<Section> s, bool circular = false, bool top = false) : sections(std::move(s)) {
    selectionIsCircular = circular;
    topIsSelectable = top;
  }
  // A handle is the index plus one, so the first section is not null; the table reports null for a
  // list row that belongs to no section.
  static void *section(int i) { return (void *)(intptr_t)(i + 1); }
  // Undoes section() without a bounds check, so it must be given handles made there. The made-up
  // handle 99 in the tests has to be turned away before the model is asked about it.
  Section &at(void *s) { return sections[(size_t)((intptr_t)s - 1)]; }
  int getNumSections() override { return (int)sections.size(); }
  void *getSectionAtIndex(int i) override { return section(i); }
  int getNumRowsForSection(void *s) override { return at(s).rows; }
  bool isSectionOpen(void *s) override { return at(s).open; }
  void sectionSetOpen(void *s, bool o) override { at(s).open = o; }
  bool isSectionHeaderVisible(void *s) override { return at(s).header; }
  bool sectionHeaderIsSelectable(void *s) override { return at(s).selectable; }
  bool sectionShowsAll(void *s) override { return at(s).all; }
  void sectionSetShowsAll(void *s, bool a) override { at(s).all = a; }
  int getSectionDefaultShowingItemCount(void *) override { return shown; }
  juce::String getSectionHeaderName(void *s) override { return "Section " + juce::String((intptr_t)s); }
  void topWasSelected() override { topSelections++; }
  // Answering true marks the key as used, which is what keyPressed on the table then returns.
  bool keyPressedWhenNothingSelected(const juce::KeyPress &) override {
    nothingSelectedKeys++;
    return true;
  }
  bool otherKeyPressedInSection(const juce::KeyPress &, void *, int) override {
    otherKeys++;
    return true;
  }
  // The last background request.
  juce::Rectangle<int> background;
  // Rows are filled opaque white and the background red, so a single pixel tells whether a row
  // covers that spot.
  void paintSectionRowBackground(juce::Graphics &g, void *, int, int, int, bool) override {
    g.fillAll(juce::Colours::white);
  }
  void paintBackground(juce::Graphics &g, int x, int y, int w, int h) override {
    // Kept so that a test can compare the requested area with the viewport. The same rectangle is
    // filled, which makes the area visible in the image too.
    background = {x, y, w, h};
    g.setColour(juce::Colours::red);
    g.fillRect(background);
  }
  void returnKeyPressedInSection(void *, int) override { returnKeys++; }
  // Logged by handle, so "open 1" is the section at index 0.
  void sectionOpeningChanged(void *s) override { changes.push_back("open " + std::to_string((intptr_t)s)); }
  void sectionShowsAllChanged(void *s) override { changes.push_back("all " + std::to_string((intptr_t)s)); }
};

// A table of one column, laid out off the desktop.
struct Table {
  // Member order matters: the toolkit starts before the box is built and ends after it is
  // destroyed, and the model exists before the box takes its address.
  juce::ScopedJuceInitialiser_GUI toolkit;
  Model model;
  HierarchicalTableListBox box{"table", &model};
  explicit Table(Model m) : model(std::move(m)) {
    // Column 1 carries the header components that header_of looks up, so it must exist before the
    // content is updated.
    box.getHeader().addColumn("Name", 1, 180);
    box.setSize(200, 400);
    box.updateContent();
  }
  // Every list row as "hN" for the header of section N or "N:r".
  std::string layout() {
    std::string out;
    for (int r = 0; r < box.getNumRows(); r++) {
      void *s;
      int row = -1;
      bool header;
      box.rowToSectionAndRow(r, s, row, header);
      int n = (int)(intptr_t)s;
      out += (r ? " " : "") + (header ? "h" + std::to_string(n) : std::to_string(n) + ":" + std::to_string(row));
    }
    return out;
  }
  // Gives -1 for no selection, the same value the arrow cases use for it.
  int selected() { return box.getNumSelectedRows() ? box.getSelectedRow(0) : -1; }
};

}  // namespace

TEST(HierarchicalTable, ListRowsFollowTheSectionsHeadersAndOpenness) {
  struct Case {
    const char *what;
    std::vector<Section> sections;
    const char *layout;
  };
  const Case cases[] = {
      {"one open section without a header is a plain table", {{3, true, false}}, "1:0 1:1 1:2"},
      {"visible headers come first", {{2, true, true}, {1, true, true}}, "h1 1:0 1:1 h2 2:0"},
      {"a closed section with a header takes one row", {{2, false, true}, {1, true, false}}, "h1 2:0"},
      {"a closed section without a header takes none", {{2, false, false}, {1, true, true}}, "h2 2:0"},
      {"an empty open section shows its header", {{0, true, true}}, "h1"},
  };
  for (const Case &k : cases) {
    Table t(Model(k.sections));
    EXPECT_EQ(t.layout(), k.layout) << k.what;
  }
  // The first section takes list rows 0 to 2 with its header, the second has none and starts at 3,
  // so its row 1 is list row 4.
  Table t(Model({{2, true, true}, {2, true, false}}));
  int listRow = -1;
  t.box.sectionAndRowToRow(Model::section(1), 1, listRow);
  EXPECT_EQ(listRow, 4);
  t.box.sectionAndRowToRow(Model::section(0), -1, listRow);
  EXPECT_EQ(listRow, 0) << "row -1 is the header";
  t.box.sectionAndRowToRow((void *)99, 0, listRow);
  EXPECT_EQ(listRow, 0) << "a section the model does not list";
  // The out values start different from the expected answers, which shows that the section and
  // header flag are written while the row is not. The table has five list rows, so 5 is the first
  // one past the end.
  void *s = (void *)1;
  int row = -7;
  bool header = true;
  t.box.rowToSectionAndRow(5, s, row, header);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(row, -7) << "past the end the row is left alone";
  EXPECT_FALSE(header);
}

TEST(HierarchicalTable, ShowMoreCutsASectionToItsDefaultCount) {
  Table t(Model({{25, true, true}}));
  void *s = Model::section(0);
  // One header plus the 20 rows of the limit. The other 5 of the 25 are what the button text
  // offers, and showing them makes 26.
  EXPECT_EQ(t.box.sectionRowCount(s), 21);
  EXPECT_EQ(t.model.getSectionHeaderShowMoreText(s), "Show 5 More");
  t.box.toggleMoreOrLess(s);
  EXPECT_EQ(t.box.sectionRowCount(s), 26);
  EXPECT_EQ(t.model.getSectionHeaderShowMoreText(s), "Show First 20 Results");
  t.box.toggleHeaderOpen(s);
  // Closing leaves just the header row, although the section is still set to show all.
  EXPECT_EQ(t.box.getNumRows(), 1);
  EXPECT_EQ(t.model.changes, (std::vector<std::string>{"all 1", "open 1"}));
  t.model.shown = 0;
  EXPECT_EQ(t.model.getNumExtraRowsForSection(s), 0) << "a count of 0 is no limit";
}

TEST(HierarchicalTable, ArrowsUnderBothFlags) {
  struct Case {
    // A start of -1 means nothing is selected beforehand, and an end of -1 means the selection is
    // gone, as happens when the top is chosen.
    const char *what;
    std::vector<Section> sections;
    bool circular, top;
    int from;
    bool up;
    int to;
    int topSelections;
  };
  // Headers that can't be selected are stepped over: with two sections of two rows, list row 3 is
  // the second header, so going up from 4 lands on 2. If nothing selectable lies beyond, the
  // selection stays. When both flags are set, the top wins over wrapping.
  const Case cases[] = {
      {"up from the first row stops", {{3, true, false}}, false, false, 0, true, 0, 0},
      {"up from the first row wraps", {{3, true, false}}, true, false, 0, true, 2, 0},
      {"up from the first row selects the top", {{3, true, false}}, false, true, 0, true, -1, 1},
      {"up onto row 0 without a header", {{3, true, false}}, false, false, 1, true, 0, 0},
      {"up past an unselectable header is past the top", {{3, true, true}}, false, false, 1, true, 1, 0},
      {"up skips a header within the table", {{2, true, true}, {2, true, true}}, false, false, 4, true, 2, 0},
      {"up with nothing selected and circular starts at the end", {{3, true, false}}, true, false, -1, true, 2, 0},
      {"down from the last row stops", {{3, true, false}}, false, false, 2, false, 2, 0},
      {"down from the last row wraps past the header", {{3, true, true}}, true, false, 3, false, 1, 0},
      {"down from the last row selects the top", {{3, true, false}}, true, true, 2, false, -1, 1},
      {"down skips a header", {{1, true, true}, {2, true, true}}, false, false, 1, false, 3, 0},
      {"only unselectable headers stop after one wrap", {{0, true, true}, {0, true, true}}, true, false, 0, false, 0,
       0},
  };
  for (const Case &k : cases) {
    Table t(Model(k.sections, k.circular, k.top));
    // Selecting directly skips the arrow rules, so the last case can start on a header that the
    // arrows would pass by. With two empty sections each list row is such a header, and the search
    // must give up after one wrap or it would run forever.
    if (k.from >= 0) t.box.selectRow(k.from);
    if (k.up)
      t.box.selectPrevious();
    else
      t.box.selectNext();
    EXPECT_EQ(t.selected(), k.to) << k.what;
    EXPECT_EQ(t.model.topSelections, k.topSelections) << k.what;
  }
}

TEST(HierarchicalTable, KeysGoToTheModelWhereTheTableDoesNotUseThem) {
  Table t(Model({{3, true, false}}));
  // Neither flag is set, so the table has nowhere to go from an empty selection and hands the key
  // to the model. The model takes it, and the selection stays empty.
  EXPECT_TRUE(t.box.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
  EXPECT_EQ(t.model.nothingSelectedKeys, 1) << "up with nothing selected";
  EXPECT_EQ(t.selected(), -1);
  t.box.selectRow(1);
  EXPECT_TRUE(t.box.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
  EXPECT_EQ(t.selected(), 2);
  // With a row selected, a key the table has no use for goes to the other-key method instead.
  EXPECT_TRUE(t.box.keyPressed(juce::KeyPress('x')));
  EXPECT_EQ(t.model.otherKeys, 1);
  struct Ignoring : Model {
    using Model::Model;
    // The table must then return false, leaving the key to its parent, and must not move the
    // selection.
    bool ignoreAllKeyPresses() override { return true; }
  };
  // This box is built without the Table helper, so it needs its own toolkit guard. JUCE counts
  // these guards, so it may overlap with the one in t.
  juce::ScopedJuceInitialiser_GUI toolkit;
  Ignoring m({{3, true, false}});
  HierarchicalTableListBox box("ignoring", &m);
  box.selectRow(0);
  EXPECT_FALSE(box.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
  EXPECT_EQ(box.getSelectedRow(0), 0);
}

TEST(HierarchicalTable, ReturnAndSelectAllNeedASelectedRowElseTheModelHasThem) {
  // JUCE maps commandModifier to Command on macOS and to Ctrl elsewhere, so the same key press
  // works on each platform.
  const juce::KeyPress selectAll('a', juce::ModifierKeys::commandModifier, 0);
  const juce::KeyPress enter(juce::KeyPress::returnKey);
  struct Case {
    const char *what;
    juce::KeyPress key;
    bool multiple;
    int selected;
    int returns, others, nothing, rowsSelected;
  };
  // Select all is used by the table when multiple selection is on and a row is selected; with a
  // row but no multiple selection it goes to the other-key method. With no row, both keys go to
  // keyPressedWhenNothingSelected. In the first case no counter moves, and three selected rows are
  // the sign that the table used the key.
  const Case cases[] = {
      {"select all with multiple selection and a row", selectAll, true, 1, 0, 0, 0, 3},
      {"select all without multiple selection", selectAll, false, 1, 0, 1, 0, 1},
      {"select all with nothing selected", selectAll, true, -1, 0, 0, 1, 0},
      {"return on a selected row", enter, false, 1, 1, 0, 0, 1},
      {"return with nothing selected", enter, false, -1, 0, 0, 1, 0},
  };
  for (const Case &k : cases) {
    // A new table for each case, so the counters and the selection start from nothing.
    Table t(Model({{3, true, false}}));
    t.box.setMultipleSelectionEnabled(k.multiple);
    if (k.selected >= 0) t.box.selectRow(k.selected);
    t.box.keyPressed(k.key);
    EXPECT_EQ(t.model.returnKeys, k.returns) << k.what;
    EXPECT_EQ(t.model.otherKeys, k.others) << k.what;
    EXPECT_EQ(t.model.nothingSelectedKeys, k.nothing) << k.what;
    EXPECT_EQ(t.box.getNumSelectedRows(), k.rowsSelected) << k.what;
  }
}

namespace {

// Yields null where the cell in column 1 is not a section header, so callers assert before using
// it.
HTLBSectionHeaderComponent *header_of(Table &t, int listRow) {
  return dynamic_cast<HTLBSectionHeaderComponent *>(t.box.getCellComponent(1, listRow));
}

// Draws the component with its children into an image that starts fully transparent, so no window
// is needed to look at pixels.
juce::Image paint(juce::Component &c) {
  juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
  juce::Graphics g(image);
  c.paintEntireComponent(g, true);
  return image;
}

// Builds an unmodified click at x in the component's own coordinates, halfway down a header 20
// high. The press position equals the event position, so it does not count as a drag.
juce::MouseEvent click_at(juce::Component &c, float x, int clicks = 1) {
  juce::Point<float> p(x, 10.0f);
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false);
}

}  // namespace

TEST(HierarchicalTable, HeaderClicksToggleOpenAtSeventeenAndShowMoreRightOfItsText) {
  Table t(Model({{25, true, true}}));
  HTLBSectionHeaderComponent *h = header_of(t, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->getWidth(), t.box.getWidth()) << "the header spans the row";
  paint(*h);
  int more = h->getMoreOrLessPosition();
  // Keeps the case at x 18 meaningful: that point must lie right of the toggle zone and still left
  // of the show-more text.
  ASSERT_GT(more, 18);
  struct Case {
    const char *what;
    float x;
    int clicks;
    bool open, all;
  };
  // The cases run in order on one table, each starting from the state the last one left. The
  // section is closed, opened, left alone, shown in full and closed again, and the final double
  // click leaves the show-all state untouched.
  const Case cases[] = {
      {"x 17 closes", 17, 1, false, false},
      {"x 17 opens again", 17, 1, true, false},
      {"x 18 left of the text does nothing", 18, 1, true, false},
      {"right of the text shows all", (float)more + 2, 1, true, true},
      {"a double click toggles open", 100, 2, false, true},
  };
  for (const Case &k : cases) {
    HTLBSectionHeaderComponent *now = header_of(t, 0);
    // Toggling changes the rows while the header is still handling the mouse. If the table
    // replaced the component then, h would point to a deleted object in the next round.
    ASSERT_EQ(now, h) << k.what << ": the header survives its own click";
    if (k.clicks == 2)
      h->mouseDoubleClick(click_at(*h, k.x, 2));
    else
      h->mouseDown(click_at(*h, k.x));
    EXPECT_EQ(t.model.sections[0].open, k.open) << k.what;
    EXPECT_EQ(t.model.sections[0].all, k.all) << k.what;
  }
}

TEST(HierarchicalTable, TheDisclosureTrianglePointsDownWhenOpenAndRightWhenClosed) {
  struct Case {
    bool open;
    int x, y;
    bool ink;
  };
  // Height 20: cy = 10.
  const Case cases[] = {
      {true, 13, 8, true},   {true, 13, 16, false}, {true, 10, 7, true}, {true, 20, 7, false},
      {false, 12, 10, true}, {false, 16, 6, false}, {false, 11, 12, true}, {false, 8, 10, false},
  };
  // Two dark points inside the triangle and two light ones outside it settle each direction. Open,
  // (10, 7) lies in the wide top and (13, 16) below the tip; closed, (11, 12) lies near the wide
  // left side and (8, 10) before it.
  for (const Case &k : cases) {
    Table t(Model({{2, k.open, true}}));
    HTLBSectionHeaderComponent *h = header_of(t, 0);
    ASSERT_NE(h, nullptr);
    juce::Image image = paint(*h);
    juce::Colour c = image.getPixelAt(k.x, k.y);
    // Judges by colour and not by alpha. A pixel nobody painted reads as zero in each channel and
    // would pass for ink, so the light points also depend on the header painting its background.
    bool ink = c.getRed() < 120 && c.getGreen() < 120 && c.getBlue() < 120;
    EXPECT_EQ(ink, k.ink) << (k.open ? "open" : "closed") << " at " << k.x << "," << k.y;
  }
}

TEST(HierarchicalTable, ASelectionAcrossSectionsKeepsEachRangeInItsSection) {
  Table t(Model({{3, true, true}, {2, true, true}}, false, false));
  t.box.setMultipleSelectionEnabled(true);
  t.box.selectRangeOfRows(2, 6);  // rows 1, 2 of section 1, header 2, rows 0, 1 of section 2
  // Of the five selected list rows, the second header belongs to no group. The other four are
  // split two and two and counted from the start of their own section.
  auto groups = t.box.getSelectedRowsBySection();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, Model::section(0));
  EXPECT_EQ(groups[0].second.size(), 2);
  EXPECT_EQ(groups[0].second[0], 1);
  EXPECT_EQ(groups[1].first, Model::section(1));
  EXPECT_EQ(groups[1].second.size(), 2);
  EXPECT_EQ(groups[1].second[0], 0);
  juce::SparseSet<int> rows;
  void *section = nullptr;
  // The selection is one unbroken range, so its last range starts at list row 2, in the first
  // section. That section is reported and the two rows of the next one are left out.
  t.box.getSelectedRowsAndSection(rows, section);
  EXPECT_EQ(section, Model::section(0)) << "the section of the last range's start";
  EXPECT_EQ(rows.size(), 2) << "only the rows that lie in that section, not five";
  EXPECT_EQ(rows[0], 1);
  juce::SparseSet<int> dragged;  // a row dragged without being selected
  // JUCE ranges leave out their end, so this holds list row 6 alone. The second header is list row
  // 4, which makes it row 1 of the second section.
  dragged.addRange({6, 7});
  rows = t.box.transformRows(dragged, section);
  EXPECT_EQ(section, Model::section(1));
  EXPECT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0], 1);
}

TEST(HierarchicalTable, TheModelPaintsBehindTheRowsOverTheVisibleArea) {
  Table t(Model({{2, true, false}}));
  juce::Image image = paint(t.box);
  juce::Viewport *vp = t.box.getViewport();
  // The whole visible area, also where no row is.
  EXPECT_EQ(t.model.background, juce::Rectangle<int>(0, 0, vp->getMaximumVisibleWidth(), vp->getMaximumVisibleHeight()));
  // The viewport begins under the column header, so sample points are measured from its top. Ten
  // pixels down is inside the first row, sixty is beyond the second.
  const int top = vp->getY();
  EXPECT_EQ(image.getPixelAt(50, top + 10), juce::Colours::white) << "rows are painted over the background";
  EXPECT_EQ(image.getPixelAt(50, top + 60), juce::Colours::red) << "below the last row";

  Table scrolled(Model({{60, true, false}}));
  // Without a limit all 60 rows are listed, which makes the content taller than the viewport. The
  // table must be updated afterwards, since changing the model does not tell it.
  scrolled.model.shown = 0;
  scrolled.box.updateContent();
  scrolled.box.setVerticalPosition(1.0);
  paint(scrolled.box);
  juce::Viewport *v = scrolled.box.getViewport();
  // If the table had not scrolled, the view position would be 0 and the next check could not tell
  // it from a fixed origin.
  ASSERT_GT(v->getViewPositionY(), 0);
  EXPECT_EQ(scrolled.model.background,
            juce::Rectangle<int>(v->getViewPositionX(), v->getViewPositionY(), v->getMaximumVisibleWidth(),
                                 v->getMaximumVisibleHeight()))
      << "the view position, in the rows' coordinates";
}

TEST(HierarchicalTable, ScrollingToASectionPutsItsHeaderAtTheTop) {
  Table t(Model({{30, true, true}, {30, true, true}, {30, true, false}}));
  t.model.shown = 0;
  t.box.updateContent();
  const int n = t.box.getNumRows(), v = t.box.getNumRowsOnScreen();
  // 31 and 31 for the two sections with headers and 30 for the one without, so the sections start
  // at list rows 0, 31 and 62.
  ASSERT_EQ(n, 92);
  struct Case {
    const char *what;
    void *section;
    int listRow;
  };
  const Case cases[] = {
      {"the second section's header", Model::section(1), 31},
      {"a hidden header: the section's first row", Model::section(2), 62},
      {"the first section", Model::section(0), 0},
      {"a section the model does not list", (void *)99, 0},
  };
  for (const Case &k : cases) {
    t.box.scrollToSectionHeader(k.section);
    // The position is a share of the rows that can scroll off. If 17 rows fit, 75 can scroll off
    // and list row 31 gives 31 / 75, about 0.413. A row too near the end to reach the top is
    // capped at 1. The tolerance allows for scrolling in whole pixels.
    EXPECT_NEAR(t.box.getVerticalPosition(), std::min(1.0, (double)k.listRow / (double)(n - v)), 1e-3) << k.what;
  }
}

TEST(HierarchicalTable, HeaderRowsGetNoCellPaintingTooltipsOrAutoSize) {
  // Answers that carry the section handle and row, so a wrong mapping from list row to section
  // shows in the result.
  struct Cells : Model {
    using Model::Model;
    std::vector<std::string> painted;
    void paintSectionCell(juce::Graphics &, void *s, int row, int, int, int, bool) override {
      painted.push_back(std::to_string((intptr_t)s) + ":" + std::to_string(row));
    }
    juce::String getSectionCellTooltip(void *s, int row, int) override {
      return juce::String((intptr_t)s) + ":" + juce::String(row);
    }
    int getColumnAutoSizeWidthForSection(void *s, int) override { return (int)(intptr_t)s * 10; }
  };
  juce::ScopedJuceInitialiser_GUI toolkit;
  Cells m({{1, true, true}, {1, true, true}});
  HierarchicalTableListBox box("cells", &m);
  juce::Image image(juce::Image::ARGB, 10, 10, true);
  juce::Graphics g(image);
  // The list rows are header, 1:0, header, 2:0, so row 4 is already past the end.
  for (int r = 0; r < 5; r++) box.paintCell(g, r, 1, 10, 10, false);
  EXPECT_EQ(m.painted, (std::vector<std::string>{"1:0", "2:0"})) << "headers and rows past the end paint nothing";
  EXPECT_EQ(box.getCellTooltip(0, 1), "");
  EXPECT_EQ(box.getCellTooltip(3, 1), "2:0");
  // The two sections ask for 10 and 20, and the column takes the larger rather than the sum or the
  // last answer by chance of order.
  EXPECT_EQ(box.getColumnAutoSizeWidth(1), 20) << "the widest section";
}
