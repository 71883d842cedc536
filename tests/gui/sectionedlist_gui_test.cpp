// The sectioned lists on the display, driven by the pointer: header clicks
// either side of x 17 and double clicks, item clicks and their selection, a
// drag of selected rows described by the model; the table's per-cell reports
// as the pointer moves over rows, headers and the column header, and its
// header component's clicks.
#include <algorithm>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "ui/hierarchicallistbox.h"
#include "ui/hierarchicaltablelistbox.h"

using gui_test::run_until;
using gui_test::xdotool;

namespace {

// Section 1: 3 rows; section 2: 25 rows, 20 shown until it shows all.
struct Model : HierarchicalListBoxModel {
  // Entry 0 of open is section 1 and entry 1 is section 2, while all belongs to section 2 alone.
  // takesClicks is the answer given to every header click.
  bool open[2] = {true, true}, all = false, takesClicks = false;
  std::vector<std::string> heard;
  // The handle is the index plus one, so no section is a null pointer. Names use the handle and a
  // row counted from 0: "1:1" is the second row of section 1.
  static void *section(int i) { return (void *)(intptr_t)(i + 1); }
  static int index(void *s) { return (int)(intptr_t)s - 1; }
  static std::string name(void *s, int row) { return std::to_string((intptr_t)s) + ":" + std::to_string(row); }
  int getNumSections() override { return 2; }
  void *getSectionAtIndex(int i) override { return section(i); }
  int getNumRowsForSection(void *s) override { return index(s) ? 25 : 3; }
  bool isSectionOpen(void *s) override { return open[index(s)]; }
  void sectionSetOpen(void *s, bool o) override { open[index(s)] = o; }
  // Section 1 answers false whatever all holds, since its index is 0.
  bool sectionShowsAll(void *s) override { return index(s) && all; }
  void sectionSetShowsAll(void *, bool a) override { all = a; }
  bool isSectionHeaderVisible(void *) override { return true; }
  bool sectionHeaderClicked(void *, const juce::MouseEvent &) override { return takesClicks; }
  void sectionItemClicked(void *s, int row, const juce::MouseEvent &) override {
    heard.push_back("click " + name(s, row));
  }
  void selectedRowsChangedInSection(void *s, int row) override { heard.push_back("selected " + name(s, row)); }
  // Gives the handle, a colon and the row numbers joined by commas, so rows 1 and 2 of section 1
  // become "1:1,2". The rows count within the section, not within the list.
  juce::String getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) override {
    juce::String text = juce::String((intptr_t)s) + ":";
    for (int i = 0; i < rows.size(); i++) text << (i ? "," : "") << rows[i];
    return text;
  }
};

// A point of a list row, x from the row's left edge, on the screen.
juce::Point<int> at_row(juce::ListBox &list, int listRow, int x) {
  // With true the rectangle is relative to the list itself, scrolling included, which is what
  // localPointToGlobal needs. It supplies the height alone; x is passed on as given.
  const juce::Rectangle<int> r = list.getRowPosition(listRow, true);
  return list.localPointToGlobal(juce::Point<int>(x, r.getCentreY()));
}

// Waits out the double-click time after each, so that the next is a click
// of its own.
void click(juce::Point<int> p, int clicks = 1) {
  gui_test::move_to(p);
  // A condition that never holds turns run_until into a plain wait during which messages still
  // run, here so that the move arrives before the press.
  run_until([] { return false; }, 50);
  xdotool(clicks == 2 ? "click --repeat 2 --delay 60 1" : "click 1");
  run_until([] { return false; }, juce::MouseEvent::getDoubleClickTimeout() + 100);
}

}  // namespace

TEST(SectionedListOnTheDisplay, HeaderAndItemClicksAndADragOfSelectedRows) {
  gui_test::DragWindow window(600, 500);
  Model m;
  HierarchicalListBox list("list", &m);
  list.setMultipleSelectionEnabled(true);
  window.addAndMakeVisible(list);
  list.setBounds(10, 10, 300, 460);
  gui_test::DropTarget drop;
  window.addAndMakeVisible(drop);
  drop.setBounds(380, 100, 150, 150);
  // The window has to be showing before row positions can be turned into screen points for the
  // pointer.
  ASSERT_TRUE(run_until([&] { return window.isShowing(); }));
  run_until([] { return false; }, 100);
  // List rows count headers too: 0 is the first header, 1 to 3 its items, 4 the second header and
  // 5 to 24 the twenty items shown.
  ASSERT_EQ(list.getNumRows(), 1 + 3 + 1 + 20);

  click(at_row(list, 0, 17));
  EXPECT_FALSE(m.open[0]) << "x 17 on the header closes it";
  EXPECT_EQ(list.getNumRows(), 1 + 1 + 20);
  EXPECT_EQ(list.getSelectedRow(), 0) << "the header row is selected like any other";
  // Opening section 1 again also puts the second header back at list row 4, where the next clicks
  // look for it.
  click(at_row(list, 0, 10));
  EXPECT_TRUE(m.open[0]);
  click(at_row(list, 4, 18));
  EXPECT_TRUE(m.open[1]);
  EXPECT_TRUE(m.all) << "x 18 on the second header shows all";
  EXPECT_EQ(list.getNumRows(), 1 + 3 + 1 + 25);
  // Stays true for the rest of the test; the clicks after the double click land on item rows,
  // which don't ask for it.
  m.takesClicks = true;
  click(at_row(list, 4, 100), 2);
  EXPECT_FALSE(m.open[1]) << "a double click closes even when the model takes the clicks";
  EXPECT_TRUE(m.all);

  // Drops what the header clicks reported, so that the comparison sees one item click. List row 2
  // lies two below the first header, hence row 1 of section 1, and its selection is reported
  // before the click.
  m.heard.clear();
  click(at_row(list, 2, 60));
  EXPECT_EQ(m.heard, (std::vector<std::string>{"selected 1:1", "click 1:1"}));
  // The key stays down across the separate click command, which extends the selection from list
  // row 2 to 3. It must be up again before the drag starts.
  xdotool("keydown shift");
  click(at_row(list, 3, 60));
  xdotool("keyup shift");
  EXPECT_EQ(list.getNumSelectedRows(), 2);

  // The drag starts on a row that is already selected, so both selected rows travel with it.
  const juce::Point<int> from = at_row(list, 3, 60), to = drop.getScreenBounds().getCentre();
  gui_test::move_to(from);
  xdotool("mousedown 1");
  for (int i = 1; i <= 10; i++) {
    // Multiplying before dividing makes the tenth step land exactly on the target. Across, the way
    // is 455 - 70 = 385 pixels; dividing first would give 38 a step and end 5 short.
    gui_test::move_to(from + (to - from) * i / 10);
    run_until([] { return false; }, 30);
  }
  xdotool("mouseup 1");
  // The drop is handled by messages that may run after the button is released, so it is waited
  // for.
  EXPECT_TRUE(run_until([&] { return drop.dropped.isNotEmpty(); }));
  EXPECT_EQ(drop.dropped, "1:1,2") << "the selected rows, in their section";
}

namespace {

// Rows 1:0, 1:1, a header, 2:0; each cell report as "enter 1:0 c1".
struct Cells : HierarchicalTableListBoxModel {
  std::vector<std::string> heard;
  Cells() { selectionIsCircular = topIsSelectable = false; }
  int getNumSections() override { return 2; }
  void *getSectionAtIndex(int i) override { return (void *)(intptr_t)(i + 1); }
  int getNumRowsForSection(void *s) override { return s == (void *)1 ? 2 : 1; }
  bool isSectionOpen(void *) override { return true; }
  // Section 1 has no header, so the table's rows are 1:0, 1:1, the header of section 2 and 2:0, at
  // list rows 0 to 3.
  bool isSectionHeaderVisible(void *s) override { return s == (void *)2; }
  void report(const char *what, void *s, int row, int column) {
    heard.push_back(std::string(what) + " " + std::to_string((intptr_t)s) + ":" + std::to_string(row) + " c" +
                    std::to_string(column));
  }
  void mouseEnteredSectionCell(void *s, int row, int column, const juce::MouseEvent &) override {
    report("enter", s, row, column);
  }
  void mouseMovedInSectionCell(void *s, int row, int column, const juce::MouseEvent &) override {
    report("move", s, row, column);
  }
  void mouseExitedSectionCell(void *s, int row, int column, const juce::MouseEvent &) override {
    report("exit", s, row, column);
  }
};

}  // namespace

TEST(SectionedTableOnTheDisplay, ThePointerIsReportedPerCellOfItemRowsOnly) {
  gui_test::DragWindow window(600, 500);
  Cells m;
  HierarchicalTableListBox table("table", &m);
  // Column 1 covers x 0 to 179 and column 2 x 180 to 279, so x 190 in the steps falls in column 2.
  table.getHeader().addColumn("Name", 1, 180);
  table.getHeader().addColumn("Value", 2, 100);
  window.addAndMakeVisible(table);
  table.setBounds(10, 10, 300, 300);
  ASSERT_TRUE(run_until([&] { return window.isShowing(); }));
  // The rows begin where the viewport does, below the column header; every step measures its
  // height from here.
  const int top = table.getViewport()->getY();
  ASSERT_GT(top, 10) << "the column header lies above the rows";
  // Parks the pointer 50 pixels below the table's bottom edge, so that the first step is a real
  // entry into a cell.
  gui_test::move_to(table.localPointToGlobal(juce::Point<int>(10, 350)));
  run_until([] { return false; }, 100);
  struct Step {
    const char *what;
    int x, y;
    std::vector<std::string> heard;  // moves within the same cell left out
    const char *lastMove;
  };
  // The order matters, as each exit names the cell the step before ended in. The offsets need rows
  // 17 to 21 pixels high: at 20 the header row covers 40 to 59 and row 2:0 covers 60 to 79, so 45,
  // 65 and 100 hit the header, that row and the empty space.
  const Step steps[] = {
      {"into the first cell", 10, top + 5, {"enter 1:0 c1"}, nullptr},
      {"within it", 50, top + 8, {}, "move 1:0 c1"},
      {"into the next column", 190, top + 8, {"exit 1:0 c1", "enter 1:0 c2"}, nullptr},
      {"onto a header row", 10, top + 45, {"exit 1:0 c2"}, nullptr},
      {"onto the row under it", 10, top + 65, {"enter 2:0 c1"}, nullptr},
      {"up into the column header", 10, top - 5, {"exit 2:0 c1"}, nullptr},
      {"within the column header", 20, top - 2, {}, nullptr},
      {"back to the first row", 10, top + 5, {"enter 1:0 c1"}, nullptr},
      {"out of the table", -5, top + 5, {"exit 1:0 c1"}, nullptr},
      {"below the last row", 10, top + 100, {}, nullptr},
  };
  for (const Step &k : steps) {
    m.heard.clear();
    gui_test::move_to(table.localPointToGlobal(juce::Point<int>(k.x, k.y)));
    run_until([] { return false; }, 120);
    std::vector<std::string> changes;
    // rfind with position 0 matches at the start of the text alone, so this is a prefix test; it
    // keeps the enter and exit reports in order.
    std::copy_if(m.heard.begin(), m.heard.end(), std::back_inserter(changes),
                 [](const std::string &h) { return h.rfind("move ", 0) != 0; });
    EXPECT_EQ(changes, k.heard) << k.what;
    if (k.lastMove) {
      // Calling back() on an empty vector is undefined, so the test stops here if no report came.
      ASSERT_FALSE(m.heard.empty()) << k.what;
      EXPECT_EQ(m.heard.back(), k.lastMove) << k.what;
    }
  }
}

namespace {

// One section of 25 rows under a visible header, 20 shown until it shows all.
struct Headed : HierarchicalTableListBoxModel {
  bool open = true, all = false;
  Headed() { selectionIsCircular = topIsSelectable = false; }
  int getNumSections() override { return 1; }
  void *getSectionAtIndex(int) override { return (void *)1; }
  int getNumRowsForSection(void *) override { return 25; }
  bool isSectionOpen(void *) override { return open; }
  void sectionSetOpen(void *, bool o) override { open = o; }
  bool sectionShowsAll(void *) override { return all; }
  void sectionSetShowsAll(void *, bool a) override { all = a; }
  bool isSectionHeaderVisible(void *) override { return true; }
  juce::String getSectionHeaderName(void *) override { return "Results"; }
};

}  // namespace

TEST(SectionedTableOnTheDisplay, HeaderClicksToggleOpenAtSeventeenAndShowMoreRightOfItsText) {
  gui_test::DragWindow window(600, 500);
  Headed m;
  HierarchicalTableListBox table("table", &m);
  table.getHeader().addColumn("Name", 1, 280);
  window.addAndMakeVisible(table);
  table.setBounds(10, 10, 300, 300);
  ASSERT_TRUE(run_until([&] { return window.isShowing(); }));
  run_until([] { return false; }, 100);
  // The arguments are the column's id, 1, and the row, 0, which is the section's header. The cast
  // gives null for a component of another type, so the assertion covers that as well.
  auto *header = dynamic_cast<HTLBSectionHeaderComponent *>(table.getCellComponent(1, 0));
  ASSERT_NE(header, nullptr);
  const int more = header->getMoreOrLessPosition();
  ASSERT_GT(more, 40) << "the show-more text was painted";
  struct Case {
    const char *what;
    int x;
    bool open, all;
  };
  // Each case starts from the state the one before left: open goes false, true, true, true, and
  // all turns true in the last. Unlike in the plain list, x 18 changes nothing here.
  const Case cases[] = {
      {"x 17 closes", 17, false, false},
      {"x 17 opens again", 17, true, false},
      {"x 18 left of the text does nothing", 18, true, false},
      {"right of the text shows all", more + 3, true, true},
  };
  for (const Case &k : cases) {
    click(header->localPointToGlobal(juce::Point<int>(k.x, header->getHeight() / 2)));
    EXPECT_EQ(m.open, k.open) << k.what;
    EXPECT_EQ(m.all, k.all) << k.what;
    // In the plain list the same click selects the header row.
    EXPECT_EQ(table.getNumSelectedRows(), 0) << k.what << ": the header takes the click";
  }
  // The last case leaves the section open and showing all: one header and 25 items.
  EXPECT_EQ(table.getNumRows(), 26);
}
