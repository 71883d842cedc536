// The sectioned list model's defaults and the rows a sectioned list lays out
// from a model: extra rows past the default count, the more-or-less text,
// closed sections, and selection round the ends and through the top.
#include <gtest/gtest.h>

#include <vector>

#include "ui/hierarchicallistboxmodel.h"
#include "ui/hierarchicallistbox.h"

namespace {

// Sections "a" and "b" of the given row counts; everything else the defaults
// unless set here.
struct Model : HierarchicalListBoxModel {
  // Index 0 is section "a" and index 1 is section "b"; index() picks the slot, so a test sets a
  // section's rows or open state here before the list reads it.
  int rows[2] = {0, 0};
  bool open[2] = {true, true};
  int shown = 20;
  bool all = false, top = false, headers = true;
  int topSelections = 0;
  // The handle is the index plus one, so section "a" is not a null pointer: section(1) is 2 as a
  // pointer, and index() takes the one off again. No memory stands behind a handle, so it must not
  // be dereferenced.
  static void *section(int i) { return (void *)(intptr_t)(i + 1); }
  static int index(void *s) { return (int)(intptr_t)s - 1; }
  int getNumSections() override { return 2; }
  void *getSectionAtIndex(int i) override { return section(i); }
  int getNumRowsForSection(void *s) override { return rows[index(s)]; }
  int getSectionDefaultShowingItemCount(void *) override { return shown; }
  bool sectionShowsAll(void *) override { return all; }
  bool isSectionOpen(void *s) override { return open[index(s)]; }
  void sectionSetOpen(void *s, bool o) override { open[index(s)] = o; }
  bool isSectionHeaderVisible(void *) override { return headers; }
  bool getTopIsSelectable() override { return top; }
  void topWasSelected() override { topSelections++; }
};

TEST(SectionedListModel, ExtraRowsAndTheMoreOrLessTextFollowTheDefaultCount) {
  struct Case {
    const char *what;
    int rows, shown;
    bool all;
    int extra;
    bool moreOrLess;
    const char *text;
  };
  // Extra rows are counted against the default whether or not the section shows all: 25 - 20 = 5
  // in both of the first two cases, and only the text changes.
  const Case cases[] = {
      {"25 rows, the default 20 shown", 25, 20, false, 5, true, "Show More"},
      {"25 rows showing all", 25, 20, true, 5, true, "Show Less"},
      {"20 rows fit", 20, 20, false, 0, false, "Show More"},
      {"a count of 0 is no limit", 25, 0, false, 0, false, "Show More"},
  };
  for (const Case &k : cases) {
    Model m;
    m.rows[0] = k.rows;
    m.shown = k.shown;
    m.all = k.all;
    EXPECT_EQ(m.getNumExtraRowsForSection(Model::section(0)), k.extra) << k.what;
    EXPECT_EQ(m.sectionShowsMoreOrLess(Model::section(0)), k.moreOrLess) << k.what;
    EXPECT_EQ(m.getSectionHeaderShowMoreText(Model::section(0)), k.text) << k.what;
  }
}

TEST(SectionedListModel, TheUntouchedDefaults) {
  // The base class is used directly here, so these are its own answers, and a null section is
  // enough to ask for them.
  HierarchicalListBoxModel m;
  EXPECT_EQ(m.getNumSections(), 0);
  EXPECT_EQ(m.getSectionDefaultShowingItemCount(nullptr), 20);
  EXPECT_EQ(m.getRowHeight(), 20);
  EXPECT_TRUE(m.getSelectionIsCircular());
  EXPECT_FALSE(m.getTopIsSelectable());
  EXPECT_TRUE(m.getSectionHeaderShowItemCount(nullptr));
  EXPECT_EQ(m.getSectionHeaderFont(nullptr).getHeight(), 13.0f);
  EXPECT_TRUE(m.getSectionHeaderFont(nullptr).isBold());
  // The last argument is the selected state, which gives light blue; unselected rows alternate,
  // with odd row 1 white and even row 2 white smoke.
  EXPECT_EQ(m.getSectionItemBackgroundColour(nullptr, 0, true), juce::Colours::lightblue);
  EXPECT_EQ(m.getSectionItemBackgroundColour(nullptr, 1, false), juce::Colours::white);
  EXPECT_EQ(m.getSectionItemBackgroundColour(nullptr, 2, false), juce::Colours::whitesmoke);
}

TEST(SectionedList, RowsAreHeadersAndTheRowsOfOpenSectionsUpToTheDefaultCount) {
  struct Case {
    const char *what;
    int rowsA, rowsB;
    bool openA, all, headers;
    int expected;
  };
  // Each sum starts with the visible headers and goes on with the rows of the open sections. In
  // the last case no header counts and "a" is closed, so just the 2 rows of "b" remain.
  const Case cases[] = {
      {"both open", 3, 2, true, false, true, 2 + 3 + 2},
      {"a closed", 3, 2, false, false, true, 2 + 2},
      {"25 rows cut to 20", 25, 0, true, false, true, 2 + 20},
      {"25 rows showing all", 25, 0, true, true, true, 2 + 25},
      {"no headers: a closed section takes no rows", 3, 2, false, false, false, 2},
  };
  for (const Case &k : cases) {
    Model m;
    m.rows[0] = k.rowsA;
    m.rows[1] = k.rowsB;
    m.open[0] = k.openA;
    m.all = k.all;
    m.headers = k.headers;
    // The model is filled before the list is made, and the count is read without a call to
    // updateContent().
    HierarchicalListBox list({}, &m);
    EXPECT_EQ(list.getNumRows(), k.expected) << k.what;
  }
}

TEST(SectionedList, SelectionSkipsHeadersAndGoesRoundTheEndsOrThroughTheTop) {
  Model m;
  m.rows[0] = 2;
  m.rows[1] = 1;
  HierarchicalListBox list({}, &m);
  list.updateContent();  // rows: header a, a0, a1, header b, b0
  std::vector<int> visited;
  for (int i = 0; i < 4; ++i) {
    list.selectNext();
    visited.push_back(list.getSelectedRow());
  }
  // Rows 0 and 3 are headers and are stepped over; the fourth step leaves row 4, the last, and
  // comes back to row 1.
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 4, 1})) << "round to the first item";
  list.selectPrevious();
  EXPECT_EQ(list.getSelectedRow(), 4) << "back round to the last";
  // With a selectable top the same step from row 4 gives -1 and one topWasSelected() call, and the
  // step after it enters the list at row 1.
  m.top = true;
  list.selectNext();
  EXPECT_EQ(list.getSelectedRow(), -1) << "past the last item: the top";
  EXPECT_EQ(m.topSelections, 1);
  list.selectNext();
  EXPECT_EQ(list.getSelectedRow(), 1);
  void *section = nullptr;
  int row = 0;
  bool header = true;
  // Row 4 is b0, so the answer is section "b" and row 0 within it. The header flag starts as true
  // so that the false must come from the call.
  list.rowToSectionAndRow(4, section, row, header);
  EXPECT_EQ(section, Model::section(1));
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(header);
  list.setHeaderOpen(Model::section(0), false);
  EXPECT_FALSE(m.open[0]);
  // Closing "a" leaves header a, header b and b0.
  EXPECT_EQ(list.getNumRows(), 3);
}

}  // namespace
