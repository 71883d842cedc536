// The one-column sectioned list's header clicks: x 17 and left of it opens
// or closes, right of it toggles the show-more, a model that takes the click
// keeps the header as it is, and a double click always opens or closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/hierarchicallistbox.h"
#include "ui/hierarchicallistboxmodel.h"

namespace {

// A model with a few sections is handed to a HierarchicalListBox, which is driven by clicks, keys
// or direct calls and judged by row count, selection, recorded callbacks or painted pixels.
// Section handles are plain numbers cast to pointers, starting at 1 because null stands for no
// section. The box counts its rows when setModel or updateContent runs, so a test changes the
// sections first and calls one of them after. The JUCE initialiser is declared before the
// components, so it is destroyed after them. Later models build on Sections; Full adds a log of
// callbacks and a count of live row components.
struct Model : HierarchicalListBoxModel {
  bool open = true, all = false, takesClicks = false;
  int getNumSections() override { return 1; }
  void *getSectionAtIndex(int) override { return (void *)1; }
  int getNumRowsForSection(void *) override { return 30; }
  bool isSectionOpen(void *) override { return open; }
  void sectionSetOpen(void *, bool o) override { open = o; }
  bool sectionShowsAll(void *) override { return all; }
  void sectionSetShowsAll(void *, bool a) override { all = a; }
  bool isSectionHeaderVisible(void *) override { return true; }
  bool sectionHeaderClicked(void *, const juce::MouseEvent &) override { return takesClicks; }
};

// Builds a click without a window: c is both the event's component and its originator, the press
// position equals the current one, and the final false says the mouse was not dragged. y is fixed
// at 5, so only x and the click count differ between cases.
juce::MouseEvent at(juce::Component &c, float x, int clicks) {
  juce::Point<float> p(x, 5.0f);
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false);
}

}  // namespace

TEST(SectionedList, HeaderClicksEitherSideOfSeventeen) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  struct Case {
    const char *what;
    bool takesClicks;
    float x;
    int clicks;
    bool open, all;
    int rows;
  };
  // Row counts include the header: 1 when closed, 1 + 20 with the default cut and 1 + 30 when all
  // show. The double click cases use x 100, where a single click would toggle the show-more, and
  // both close the section, even when the model takes clicks.
  const Case cases[] = {
      {"x 17 closes", false, 17, 1, false, false, 1},
      {"x 18 shows all", false, 18, 1, true, true, 31},
      {"a model that takes the click", true, 10, 1, true, false, 21},
      {"a double click closes", false, 100, 2, false, false, 1},
      {"a double click when the model takes clicks", true, 100, 2, false, false, 1},
  };
  for (const Case &k : cases) {
    Model m;
    m.takesClicks = k.takesClicks;
    HierarchicalListBox box("list", &m);
    box.setSize(300, 400);
    box.updateContent();
    ASSERT_EQ(box.getNumRows(), 21) << k.what;
    juce::ListBoxModel *lm = box.getModel();
    if (k.clicks == 2)
      lm->listBoxItemDoubleClicked(0, at(box, k.x, 2));
    else
      lm->listBoxItemClicked(0, at(box, k.x, 1));
    EXPECT_EQ(m.open, k.open) << k.what;
    EXPECT_EQ(m.all, k.all) << k.what;
    EXPECT_EQ(box.getNumRows(), k.rows) << k.what;
  }
}

namespace {

struct Sections : HierarchicalListBoxModel {
  // Brace lists fill rows, open and header in this order; a fourth value sets all, which is false
  // when left out.
  struct Section {
    int rows;
    bool open, header;
    bool all = false;
  };
  std::vector<Section> sections;
  int getNumSections() override { return (int)sections.size(); }
  void *getSectionAtIndex(int i) override { return (void *)(intptr_t)(i + 1); }
  // Turns a handle back into its index, 1 to 0 and 2 to 1. Nothing checks the range, so s must be
  // a handle from getSectionAtIndex.
  Section &at(void *s) { return sections[(size_t)((intptr_t)s - 1)]; }
  int getNumRowsForSection(void *s) override { return at(s).rows; }
  bool isSectionOpen(void *s) override { return at(s).open; }
  bool isSectionHeaderVisible(void *s) override { return at(s).header; }
  bool sectionShowsAll(void *s) override { return at(s).all; }
  void sectionSetShowsAll(void *s, bool all) override { at(s).all = all; }
  void sectionSetOpen(void *s, bool open) override { at(s).open = open; }
};

}  // namespace

TEST(SectionedList, ListRowsFollowTheSectionsHeadersAndOpenness) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  struct Case {
    const char *what;
    std::vector<Sections::Section> sections;
    int rows;
  };
  // A section takes one row for a visible header plus, when open, its rows up to 20. A closed
  // section of 3 and an open one of 2, both under headers, make 1 + (1 + 2) = 4 rows; 25 open rows
  // under a header make 1 + 20 = 21.
  const Case cases[] = {
      {"an open section without a header", {{3, true, false}}, 3},
      {"an open section with its header", {{3, true, true}}, 4},
      {"a closed section shows its header alone", {{3, false, true}, {2, true, true}}, 1 + 3},
      {"a closed section without a header takes none", {{3, false, false}, {2, true, true}}, 3},
      {"the default count cuts a long section", {{25, true, true}}, 21},
  };
  for (const Case &k : cases) {
    Sections m;
    m.sections = k.sections;
    HierarchicalListBox box("list", &m);
    box.setSize(300, 400);
    box.updateContent();
    EXPECT_EQ(box.getNumRows(), k.rows) << k.what;
  }
}

namespace {

// One open section without a header, its one item as the test sets it.
struct Items : HierarchicalListBoxModel {
  // Read at each paint: the test changes them between paints without calling updateContent.
  juce::String text, detail;
  juce::Image icon;
  int getNumSections() override { return 1; }
  void *getSectionAtIndex(int) override { return (void *)1; }
  int getNumRowsForSection(void *) override { return 1; }
  bool isSectionOpen(void *) override { return true; }
  void getSectionItem(void *, int, juce::Image &i, juce::String &t, juce::String &d) override {
    i = icon;
    t = text;
    d = detail;
  }
  // White keeps the background out of the dark pixels that inked_columns looks for.
  juce::Colour getSectionItemBackgroundColour(void *, int, bool) override { return juce::Colours::white; }
};

// The columns of the row's picture that hold dark ink.
std::vector<int> inked_columns(HierarchicalListBox &box) {
  juce::Image image(juce::Image::RGB, 300, 20, true);
  {
    // The inner block ends the Graphics before the pixels are read, so the drawing is complete by
    // then.
    juce::Graphics g(image);
    box.getModel()->paintListBoxItem(0, g, 300, 20, false);
  }
  std::vector<int> out;
  for (int x = 0; x < 300; x++)
    for (int y = 0; y < 20; y++)
      if (image.getPixelAt(x, y).getBrightness() < 0.5f) {
        // One dark pixel is enough for a column. Leaving the inner loop here lists each column
        // once and in ascending order, so front and back are the left and right edges of the ink.
        out.push_back(x);
        break;
      }
  return out;
}

}  // namespace

TEST(SectionedList, AnItemShowsItsIconTextInBoldAndDetailInPlace) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  Items m;
  HierarchicalListBox box("list", &m);
  box.setSize(300, 400);
  box.updateContent();
  m.text = "Word";
  std::vector<int> alone = inked_columns(box);
  ASSERT_FALSE(alone.empty());
  EXPECT_GE(alone.front(), 36) << "the text starts at x 36";
  // The name is drawn in the bold form of the item font, so its end is measured with that, while
  // the space after it is measured in the plain font.
  const int boldEnd = 36 + m.getSectionItemFont(nullptr, 0).boldened().getStringWidth("Word");
  EXPECT_LE(alone.back(), boldEnd) << "in the bold font; an empty detail draws nothing more";

  m.detail = "more";
  std::vector<int> both = inked_columns(box);
  const int spaceEnd = boldEnd + m.getSectionItemFont(nullptr, 0).getStringWidth(" ");
  EXPECT_GT(both.back(), spaceEnd) << "the detail follows";
  EXPECT_TRUE(std::none_of(both.begin(), both.end(), [&](int x) { return x > boldEnd && x < spaceEnd; }))
      << "after a space";

  m.detail = {};
  // A black 4 by 4 icon fills columns 16 to 19, so four inked columns lie left of the text at 36;
  // an icon scaled in width would give another number.
  m.icon = juce::Image(juce::Image::RGB, 4, 4, true);
  m.icon.clear(m.icon.getBounds(), juce::Colours::black);
  std::vector<int> icon = inked_columns(box);
  EXPECT_EQ(icon.front(), 16) << "the icon's left edge";
  EXPECT_EQ(std::count_if(icon.begin(), icon.end(), [](int x) { return x < 36; }), 4) << "unscaled";
}

namespace {

// Two sections of two rows under headers that may be selectable.
struct Keys : Sections {
  bool circular = true, top = false, selectableHeaders = false;
  int topSelections = 0;
  Keys() { sections = {{2, true, true}, {2, true, true}}; }
  bool getSelectionIsCircular() override { return circular; }
  bool getTopIsSelectable() override { return top; }
  bool sectionHeaderIsSelectable(void *) override { return selectableHeaders; }
  void topWasSelected() override { topSelections++; }
};

}  // namespace

TEST(SectionedList, ArrowsSkipUnselectableHeadersAndWrapOnce) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  // List rows: h1 0, 1:0 1, 1:1 2, h2 3, 2:0 4, 2:1 5.
  struct Case {
    const char *what;
    bool circular, top, headers;
    int from;
    bool up;
    int to, topSelections;
  };
  // -1 stands for no selected row, both before and after the key. Up from row 1 meets only the
  // header at 0: it wraps to row 5 when circular, stays at 1 when not, and with a selectable top
  // clears the selection and reports the top once.
  const Case cases[] = {
      {"down from the last row wraps to the first selectable", true, false, false, 5, false, 1, 0},
      {"down over a header", true, false, false, 2, false, 4, 0},
      {"down onto a selectable header", true, false, true, 2, false, 3, 0},
      {"up from the first row wraps to the end", true, false, false, 1, true, 5, 0},
      {"up from the first row without wrapping stays", false, false, false, 1, true, 1, 0},
      {"up from the first row to the top", false, true, false, 1, true, -1, 1},
      {"up with nothing selected and circular", true, false, false, -1, true, 5, 0},
      {"up with nothing selected, not circular", false, false, false, -1, true, -1, 0},
      {"down with nothing selected", false, false, false, -1, false, 1, 0},
  };
  for (const Case &k : cases) {
    Keys m;
    m.circular = k.circular;
    m.top = k.top;
    m.selectableHeaders = k.headers;
    HierarchicalListBox box("list", &m);
    box.setSize(300, 400);
    box.updateContent();
    if (k.from >= 0) box.selectRow(k.from);
    box.keyPressed(juce::KeyPress(k.up ? juce::KeyPress::upKey : juce::KeyPress::downKey));
    EXPECT_EQ(box.getSelectedRow(), k.to) << k.what;
    EXPECT_EQ(m.topSelections, k.topSelections) << k.what;
  }
}

TEST(SectionedList, OnlyAnItemRowReportsTheSelection) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  struct Selections : Keys {
    std::vector<std::string> heard;
    void selectedRowsChangedInSection(void *s, int row) override {
      heard.push_back("changed " + std::to_string((intptr_t)s) + ":" + std::to_string(row));
    }
    void sectionItemSelected(void *, int) override { heard.push_back("item"); }
    void sectionHeaderSelected(void *) override { heard.push_back("header"); }
  };
  Selections m;
  m.selectableHeaders = true;
  HierarchicalListBox box("list", &m);
  box.setSize(300, 400);
  box.updateContent();
  box.selectRow(3);  // the header of section 2
  // Row 5 is row 1 of section 2, hence 2:1. The whole log is compared, so a report for the header
  // selected before it, or an item or header callback, would fail the test.
  box.selectRow(5);
  EXPECT_EQ(m.heard, (std::vector<std::string>{"changed 2:1"}));
}

namespace {

// Sections of named rows, each reporting what the list tells it.
struct Full : Sections {
  std::vector<std::string> heard;
  bool keys = false;  // otherKeyPressed answers this
  bool takesPaging = false;
  int components = 0;  // row components alive
  static std::string name(void *s, int row) { return std::to_string((intptr_t)s) + ":" + std::to_string(row); }
  juce::String getSectionHeaderName(void *s) override { return "Section " + juce::String((intptr_t)s); }
  bool otherKeyPressed(const juce::KeyPress &key, int listRow) override {
    // Logged before the answer is decided, so a key the model declines is heard as well.
    heard.push_back("key " + key.getTextDescription().toStdString() + " " + std::to_string(listRow));
    return keys || (takesPaging && key.isKeyCode(juce::KeyPress::pageDownKey));
  }
  juce::String getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) override {
    juce::String text = juce::String((intptr_t)s) + ":";
    for (int i = 0; i < rows.size(); i++) text << (i ? "," : "") << rows[i];
    return text;
  }
  struct RowComponent : juce::Component {
    // The owner's count goes up in the constructor and down in the destructor, so a row component
    // that is never deleted shows in it. The reference means the model must outlive its rows.
    Full &owner;
    std::string row;
    RowComponent(Full &o, std::string r) : owner(o), row(std::move(r)) { owner.components++; }
    ~RowComponent() override { owner.components--; }
  };
  // The method owns existing once it is called: it hands back the same component under a new name,
  // or deletes it and returns a new one. A null existing fails the cast, and deleting null does
  // nothing.
  juce::Component *refreshComponentForSectionRow(void *s, int row, bool, juce::Component *existing) override {
    if (auto *c = dynamic_cast<RowComponent *>(existing)) {
      c->row = name(s, row);
      return c;
    }
    delete existing;
    return new RowComponent(*this, name(s, row));
  }
};

// A list of 300 x 400 over the model, laid out off the desktop.
struct List {
  // The order of the members matters: destruction runs backwards, so the box and its row
  // components go while the model they refer to and the toolkit still exist.
  juce::ScopedJuceInitialiser_GUI toolkit;
  Full model;
  HierarchicalListBox box{"list", nullptr};
  explicit List(std::vector<Sections::Section> sections) {
    model.sections = std::move(sections);
    box.setModel(&model);
    box.setMultipleSelectionEnabled(true);
    box.setSize(300, 400);
    box.updateContent();
  }
  // Every list row as "hN" for the header of section N or "N:r".
  std::string layout() {
    std::string out;
    for (int r = 0; r < box.getNumRows(); r++) {
      void *s;
      // -7 is no row of a section, so an unwritten row would show in the text, where a header
      // prints its row too, as in h1/-1.
      int row = -7;
      bool header;
      box.rowToSectionAndRow(r, s, row, header);
      out += (r ? " " : "") + (header ? "h" + std::to_string((intptr_t)s) + "/" + std::to_string(row)
                                      : Full::name(s, row));
    }
    return out;
  }
};

}  // namespace

TEST(SectionedList, RowMappingWithHiddenVisibleOpenAndClosedHeaders) {
  struct Case {
    const char *what;
    std::vector<Sections::Section> sections;
    const char *layout;
  };
  const Case cases[] = {
      {"one open section without a header is a plain list", {{3, true, false}}, "1:0 1:1 1:2"},
      {"a visible header is row -1 of its section", {{2, true, true}, {1, true, true}}, "h1/-1 1:0 1:1 h2/-1 2:0"},
      {"a closed section with a header takes one row", {{2, false, true}, {1, true, false}}, "h1/-1 2:0"},
      {"a closed section without a header takes none", {{2, false, false}, {1, true, true}}, "h2/-1 2:0"},
      {"an empty open section shows its header", {{0, true, true}}, "h1/-1"},
  };
  for (const Case &k : cases) {
    List l(k.sections);
    EXPECT_EQ(l.layout(), k.layout) << k.what;
  }
  // Section 1 takes list rows 0 to 2 with its header, and section 2, cut from 25 to 20 rows and
  // without a header, takes 3 to 22. Row 4 of section 2 is therefore list row 3 + 4 = 7.
  List l({{2, true, true}, {25, true, false}});
  void *second = (void *)2;
  EXPECT_EQ(l.box.sectionRowCount((void *)1), 3);
  EXPECT_EQ(l.box.sectionRowCount(second), 20) << "cut to the default count";
  int listRow = -1;
  l.box.sectionAndRowToRow(second, 4, listRow);
  EXPECT_EQ(listRow, 7);
  l.box.sectionAndRowToRow((void *)1, -1, listRow);
  EXPECT_EQ(listRow, 0) << "row -1 is the header";
  l.box.sectionAndRowToRow((void *)99, 0, listRow);
  EXPECT_EQ(listRow, 0) << "a section the model does not list";
  // s and header are preset to values the call must overwrite, a real handle and true, while row
  // has to keep its -7. List row 23 is the first one past the end.
  void *s = (void *)1;
  int row = -7;
  bool header = true;
  l.box.rowToSectionAndRow(23, s, row, header);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(row, -7) << "past the end the row is left alone";
  EXPECT_FALSE(header);
  l.box.selectRowInSection(second, 2, false, true);
  EXPECT_EQ(l.box.getSelectedRow(), 5);
  EXPECT_TRUE(l.box.isRowSelectedInSection(second, 2));
  EXPECT_FALSE(l.box.isRowSelectedInSection(second, 1));
}

TEST(SectionedList, ShowMoreTogglesBetweenTheDefaultCountAndAll) {
  struct Counting : Full {
    int changes = 0;
    void sectionShowingAllChanged(void *) override { changes++; }
  };
  juce::ScopedJuceInitialiser_GUI toolkit;
  Counting m;
  m.sections = {{30, true, true}};
  HierarchicalListBox box("list", &m);
  box.updateContent();
  void *s = (void *)1;
  EXPECT_EQ(box.getNumRows(), 21);
  EXPECT_TRUE(m.sectionShowsMoreOrLess(s));
  EXPECT_EQ(m.getSectionHeaderShowMoreText(s), "Show More");
  box.toggleMoreOrLess(s);
  EXPECT_EQ(m.changes, 1);
  EXPECT_EQ(box.getNumRows(), 31);
  EXPECT_EQ(m.getSectionHeaderShowMoreText(s), "Show Less");
  // Closing wins over showing all: only the header is left of the 31 rows.
  box.toggleHeaderOpen(s);
  EXPECT_EQ(box.getNumRows(), 1);
}

TEST(SectionedList, KeysKeepTheStockHandlingForReturnAndDeleteWithTheLastSelectedRow) {
  const juce::KeyPress enter(juce::KeyPress::returnKey), del(juce::KeyPress::deleteKey), x('x');
  struct Case {
    const char *what;
    juce::KeyPress key;
    std::vector<int> select;  // in order; the last one is the last selected
    bool takesPaging;
    std::vector<std::string> heard;
    int selectedAfter;
  };
  // List rows are h1 0, 1:0 1, 1:1 2, h2 3, 2:0 4. With 1 and then 4 selected, the key is reported
  // with 4, the last one selected, while getSelectedRow answers 1, the lowest. Page down from 1
  // moves by two to row 3, which is the header of section 2.
  const Case cases[] = {
      {"return on a selected row stays with the list", enter, {1, 4}, false, {}, 1},
      {"delete on a selected row stays with the list", del, {1}, false, {}, 1},
      {"return with nothing selected goes to the model", enter, {}, false, {"key return -1"}, -1},
      {"any other key goes with the last selected row", x, {1, 4}, false, {"key X 4"}, 1},
      {"page down is offered to the model first", juce::KeyPress(juce::KeyPress::pageDownKey), {1}, true,
       {"key page down 1"}, 1},
      {"and moves the list when the model leaves it", juce::KeyPress(juce::KeyPress::pageDownKey), {1}, false,
       {"key page down 1"}, 3},
      {"the arrows never reach the model", juce::KeyPress(juce::KeyPress::downKey), {1}, false, {}, 2},
  };
  for (const Case &k : cases) {
    List l({{2, true, true}, {3, true, true}});
    l.box.setSize(300, 40);  // two rows on screen: a page moves by two
    l.model.takesPaging = k.takesPaging;
    for (int r : k.select) l.box.selectRow(r, false, false);
    // Drops what selecting may have logged, so only the key is compared.
    l.model.heard.clear();
    l.box.keyPressed(k.key);
    EXPECT_EQ(l.model.heard, k.heard) << k.what;
    EXPECT_EQ(l.box.getSelectedRow(), k.selectedAfter) << k.what;
  }
}

TEST(SectionedList, ItemRowsGetTheModelsComponentsAndHeadersNone) {
  List l({{2, true, true}, {1, true, true}});  // h1 1:0 1:1 h2 2:0
  auto custom = [&](int listRow) {
    return dynamic_cast<Full::RowComponent *>(l.box.getComponentForRowNumber(listRow));
  };
  EXPECT_EQ(custom(0), nullptr) << "the header";
  ASSERT_NE(custom(2), nullptr);
  EXPECT_EQ(custom(2)->row, "1:1");
  EXPECT_EQ(custom(3), nullptr) << "the second header";
  EXPECT_EQ(custom(4)->row, "2:0");
  EXPECT_EQ(l.box.getSectionRowComponent((void *)2, 0), l.box.getComponentForRowNumber(4));
  EXPECT_EQ(l.model.components, 3);
  l.box.toggleHeaderOpen((void *)1);  // h1 h2 2:0: row 1 turns from an item into the header
  EXPECT_EQ(custom(1), nullptr);
  EXPECT_EQ(custom(2)->row, "2:0");
  EXPECT_EQ(l.model.components, 1) << "a header row deletes the component it is handed";
  // Without sections the list has no rows, so the refresh hands the leftover component to a row
  // past the end.
  l.model.sections.clear();
  l.box.updateContent();
  EXPECT_EQ(l.model.components, 0) << "a row past the end deletes it too";
}

TEST(SectionedList, SelectionsAndDragsAreReportedAsRowsOfTheLastRangesSection) {
  List l({{3, true, true}, {2, true, true}});  // h1 1:0 1:1 1:2 h2 2:0 2:1
  struct Case {
    const char *what;
    std::vector<juce::Range<int>> ranges;
    const char *description;
  };
  // Ranges exclude their end: {1, 3} is list rows 1 and 2, which are 1:0 and 1:1. {3, 7} holds
  // 1:2, h2, 2:0 and 2:1 but starts in section 1, so only 1:2 is kept. A header gives its section
  // without a row.
  const Case cases[] = {
      {"rows of one section", {{1, 3}}, "1:0,1"},
      {"a range over a header keeps to the last range's section", {{3, 7}}, "1:2"},
      {"two ranges: the last one's section", {{1, 2}, {5, 7}}, "2:0,1"},
      {"a header alone", {{4, 5}}, "2:"},
  };
  for (const Case &k : cases) {
    juce::SparseSet<int> rows;
    for (auto r : k.ranges) rows.addRange(r);
    EXPECT_EQ(l.box.getDragSourceDescription(rows).toString(), k.description) << k.what;
  }
  // Selects list rows 2 to 6, both included. The range begins at 1:1, so section 1 is answered
  // with its rows 1 and 2, and what lies from the second header on is dropped.
  l.box.selectRangeOfRows(2, 6);
  juce::SparseSet<int> rows;
  void *section = nullptr;
  l.box.getSelectedRowsAndSection(rows, section);
  EXPECT_EQ(section, (void *)1);
  EXPECT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0], 1);
}

namespace {

// One section whose header shows "Section 1 (n)" in black on yellow (blue
// when selected), its triangle in red.
struct Header : Full {
  bool selectable = false;
  bool sectionHeaderIsSelectable(void *) override { return selectable; }
  // Two fills let the test see which selected state the list passes on; a header that cannot be
  // selected must be painted as unselected.
  juce::Colour getSectionHeaderBackgroundColour(void *, bool selected) override {
    return selected ? juce::Colours::blue : juce::Colours::yellow;
  }
  juce::Colour getSectionHeaderTextColour(void *, bool) override { return juce::Colours::black; }
  void drawDisclosureTriangle(void *s, juce::Graphics &g, int w, int h, bool open, bool selected, bool) override {
    // The base method draws in the colour set here, so red sets the triangle apart from the black
    // title.
    g.setColour(juce::Colours::red);
    HierarchicalListBoxModel::drawDisclosureTriangle(s, g, w, h, open, selected, true);
  }
};

juce::Image paint_row(HierarchicalListBox &box, int listRow, bool selected) {
  juce::Image image(juce::Image::RGB, 300, 20, true);
  juce::Graphics g(image);
  box.paintListBoxItem(listRow, g, 300, 20, selected);
  return image;
}

bool red(juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 100 && c.getBlue() < 100; }
// Brightness follows the strongest colour channel, so the yellow, blue and red used here all count
// as bright and only dark text is ink.
bool ink(juce::Colour c) { return c.getBrightness() < 0.4f; }

// The columns from `from` on that hold pixels the test picks.
juce::Range<int> columns_of(const juce::Image &image, bool (*picks)(juce::Colour), int from = 0) {
  int first = -1, last = -1;
  for (int x = from; x < image.getWidth(); x++)
    for (int y = 0; y < image.getHeight(); y++)
      if (picks(image.getPixelAt(x, y))) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  // The end lies one past the last column found: pixels up to column 18 give an end of 19.
  return {first, last + 1};
}

}  // namespace

TEST(SectionedList, AHeaderPaintsItsFillTriangleTitleWithCountAndShowMore) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  struct Case {
    const char *what;
    int rows;
    bool open, selectable, selected;
    juce::Colour fill;
    const char *title;
    bool showMore;
  };
  // The number in brackets is the section's full 30 even when 20 rows are listed, and show-more is
  // offered only to the open long section.
  const Case cases[] = {
      {"an open section of 3 rows", 3, true, false, false, juce::Colours::yellow, "Section 1 (3)", false},
      {"a selected header that cannot be selected keeps its fill", 3, true, false, true, juce::Colours::yellow,
       "Section 1 (3)", false},
      {"a selectable selected header", 3, true, true, true, juce::Colours::blue, "Section 1 (3)", false},
      {"30 rows count all and offer more", 30, true, false, false, juce::Colours::yellow, "Section 1 (30)", true},
      {"closed, no show-more", 30, false, false, false, juce::Colours::yellow, "Section 1 (30)", false},
  };
  for (const Case &k : cases) {
    Header m;
    m.sections = {{k.rows, k.open, true}};
    m.selectable = k.selectable;
    HierarchicalListBox box("list", &m);
    box.updateContent();
    const juce::Image image = paint_row(box, 0, k.selected);
    // Two spots the drawing leaves free: the right edge beyond the show-more text, and the gap
    // between triangle and title.
    EXPECT_EQ(image.getPixelAt(299, 0), k.fill) << k.what;
    EXPECT_EQ(image.getPixelAt(22, 19), k.fill) << k.what;
    // The triangle between x 9 and 18, pointing down when open.
    const juce::Range<int> triangle = columns_of(image, red);
    EXPECT_GE(triangle.getStart(), 9) << k.what;
    EXPECT_LE(triangle.getEnd(), 19) << k.what;
    // At x 13 an open triangle is filled at y 7 and empty at y 14; a closed one is filled at mid
    // height and empty at y 5.
    EXPECT_TRUE(red(image.getPixelAt(13, k.open ? 7 : 10))) << k.what;
    EXPECT_FALSE(red(image.getPixelAt(13, k.open ? 14 : 5))) << k.what;
    // The title from x 23 in the header font; the show-more text 5 px from the right.
    const juce::Font font = m.getSectionHeaderFont(nullptr);
    const int titleEnd = 23 + font.getStringWidth(k.title);
    const juce::Range<int> text = columns_of(image, ink, 19);
    ASSERT_FALSE(text.isEmpty()) << k.what;
    EXPECT_GE(text.getStart(), 23) << k.what;
    EXPECT_LE(text.getStart(), 26) << k.what;
    // Cut off just after the measured title, so show-more ink cannot pass for its end; starting
    // the cut at x 0 keeps the column numbers.
    const juce::Range<int> title = columns_of(image.getClippedImage({0, 0, titleEnd + 2, 20}), ink, 19);
    EXPECT_GT(title.getEnd(), titleEnd - 4) << k.what << ": the count in brackets follows the name";
    const int moreStart = 300 - 5 - font.getStringWidth("Show More");
    if (k.showMore) {
      EXPECT_GT(text.getEnd(), 300 - 10) << k.what;
      EXPECT_GE(columns_of(image, ink, titleEnd + 2).getStart(), moreStart) << k.what;
    } else {
      EXPECT_LE(text.getEnd(), titleEnd + 1) << k.what;
    }
  }
}

TEST(SectionedList, ScrollingToASectionPutsItsHeaderAtTheTop) {
  // With all rows shown the sections take 31, 31 and 30 list rows, 92 in all, so section 2 starts
  // at 31 and section 3, which has no header, at 62.
  List l({{30, true, true, true}, {30, true, true, true}, {30, true, false, true}});
  const int n = l.box.getNumRows(), v = l.box.getNumRowsOnScreen();
  ASSERT_EQ(n, 92);
  struct Case {
    const char *what;
    void *section;
    int listRow;
  };
  const Case cases[] = {
      {"the second section's header", (void *)2, 31},
      {"a hidden header: the section's first row", (void *)3, 62},
      {"the first section", (void *)1, 0},
      {"a section the model does not list", (void *)99, 0},
  };
  for (const Case &k : cases) {
    l.box.scrollToSectionHeader(k.section);
    // The position is a fraction of the rows that can scroll, n less those on screen; with 20 on
    // screen the second section gives 31 / 72, about 0.431. It is capped at 1 for a target too
    // near the end to reach the top.
    EXPECT_NEAR(l.box.getVerticalPosition(), std::min(1.0, (double)k.listRow / (double)(n - v)), 1e-3) << k.what;
  }
}

TEST(SectionedList, AnotherModelBringsItsRowHeightAndRows) {
  struct Tall : Full {
    int getRowHeight() override { return 30; }
  };
  List l({{3, true, false}});
  EXPECT_EQ(l.box.getRowHeight(), 20);
  Tall tall;
  tall.sections = {{5, true, true}};
  // setModel alone has to bring the new height and the 1 + 5 rows; updateContent is not called.
  l.box.setModel(&tall);
  EXPECT_EQ(l.box.getHierarchicalModel(), &tall);
  EXPECT_EQ(l.box.getRowHeight(), 30);
  EXPECT_EQ(l.box.getNumRows(), 6);
  // Also takes tall out of the box before tall is destroyed, which happens ahead of l because tall
  // was declared later.
  l.box.setModel(nullptr);
  EXPECT_EQ(l.box.getNumRows(), 0) << "no model, no rows";
  EXPECT_EQ(l.box.getRowHeight(), 30) << "kept without a model";
}
