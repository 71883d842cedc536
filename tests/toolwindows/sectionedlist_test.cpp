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
  struct Section {
    int rows;
    bool open, header;
  };
  std::vector<Section> sections;
  int getNumSections() override { return (int)sections.size(); }
  void *getSectionAtIndex(int i) override { return (void *)(intptr_t)(i + 1); }
  Section &at(void *s) { return sections[(size_t)((intptr_t)s - 1)]; }
  int getNumRowsForSection(void *s) override { return at(s).rows; }
  bool isSectionOpen(void *s) override { return at(s).open; }
  bool isSectionHeaderVisible(void *s) override { return at(s).header; }
};

}  // namespace

TEST(SectionedList, ListRowsFollowTheSectionsHeadersAndOpenness) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  struct Case {
    const char *what;
    std::vector<Sections::Section> sections;
    int rows;
  };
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
  juce::Colour getSectionItemBackgroundColour(void *, int, bool) override { return juce::Colours::white; }
};

// The columns of the row's picture that hold dark ink.
std::vector<int> inked_columns(HierarchicalListBox &box) {
  juce::Image image(juce::Image::RGB, 300, 20, true);
  {
    juce::Graphics g(image);
    box.getModel()->paintListBoxItem(0, g, 300, 20, false);
  }
  std::vector<int> out;
  for (int x = 0; x < 300; x++)
    for (int y = 0; y < 20; y++)
      if (image.getPixelAt(x, y).getBrightness() < 0.5f) {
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
  const int boldEnd = 36 + m.getSectionItemFont(nullptr, 0).boldened().getStringWidth("Word");
  EXPECT_LE(alone.back(), boldEnd) << "in the bold font; an empty detail draws nothing more";

  m.detail = "more";
  std::vector<int> both = inked_columns(box);
  const int spaceEnd = boldEnd + m.getSectionItemFont(nullptr, 0).getStringWidth(" ");
  EXPECT_GT(both.back(), spaceEnd) << "the detail follows";
  EXPECT_TRUE(std::none_of(both.begin(), both.end(), [&](int x) { return x > boldEnd && x < spaceEnd; }))
      << "after a space";

  m.detail = {};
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
  box.selectRow(5);
  EXPECT_EQ(m.heard, (std::vector<std::string>{"changed 2:1"}));
}
