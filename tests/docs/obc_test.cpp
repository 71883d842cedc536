// The explorer's category list over the fixture catalogue: titles and counts
// as sections switch between all rows and ten, clicks and their notices,
// drags, open states kept across refilters and views, the skin's pixels, and
// the explorer's text test.
#include <stdint.h>

#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object_registry.h"
#include "core/runtime/sysmem.h"
#include "docs/obc.h"
#include "docs/obc_view.h"
#include "docs/objectinfo.h"
#include "heap_in_use.h"
#include "notice_client.h"
#include "patcher/accessors.h"
#include "patcher/jdrag.h"
#include "patcher/refpage.h"

namespace {

using docs_test::mouse_event;
using docs_test::refilter;

// rfind from position 0 can match nowhere but at the start, so this is a prefix test that does not
// scan the rest of the name.
bool starts(const std::string &name, const char *prefix) { return name.rfind(prefix, 0) == 0; }

// Runs the category list box with its component and a client that logs the box's notices. The
// helpers turn a section and row into the list's flat row numbers, so tests can click by category
// name.
class ObcTest : public docs_test::DocsTest {
 protected:
  // The order counts: the catalogue is loaded before the box is made, and the component is there
  // before the refilter fills its list. The empty category name then opens every section, and the
  // client is attached last so that it hears nothing of the set-up.
  void SetUp() override {
    DocsTest::SetUp();
    ASSERT_TRUE(docs_test::load_catalogue());
    box_ = make_box("obc", "@patching_rect 0 0 300 400 @fontname Arial");
    ASSERT_TRUE(box_);
    view_component();
    refilter(box_, [](const std::string &) { return true; });
    object_method(box_, gensym("disclosecategory"), gensym(""));
    client_ = docs_test::new_notice_client(box_);
  }
  // The client detaches from the box, so it has to go while the box still exists; the component
  // follows, and the base class comes last.
  void TearDown() override {
    docs_test::free_notice_client(client_);
    list_.reset();
    DocsTest::TearDown();
  }
  // Kept apart from SetUp because one test drops the component and makes a new one for the same
  // box.
  void view_component() {
    list_ = new_component<ObjectsByCategoryComponent>(box_, 300, 400);
    ASSERT_TRUE(list_);
  }
  // The reference belongs to the component in list_, so it must not be used between list_.reset()
  // and the next view_component().
  ObjectsByCategory &model() { return list_->getModel(); }
  HierarchicalListBox &box() { return list_->getListBox(); }
  // Finds a section by its name, or null if the filter left it out. Look it up again after each
  // refilter, since the lists and their entries are then replaced.
  void *section(const char *name) {
    for (int i = 0; i < model().getNumSections(); i++)
      if (model().getSectionHeaderName(model().getSectionAtIndex(i)) == name) return model().getSectionAtIndex(i);
    return nullptr;
  }
  // Row -1 stands for the section's header and 0 for its first entry. The result stays -1 if the
  // list box finds no such row.
  int list_row(void *s, int row) {
    int r = -1;
    box().sectionAndRowToRow(s, row, r);
    return r;
  }
  // A click on a header at x (the triangle up to 17, the show-more text beyond) or on a row.
  void click(void *s, int row, float x = 100, juce::ModifierKeys mods = {}) {
    box().listBoxItemClicked(list_row(s, row), mouse_event(&box(), {x, 5}, mods));
  }
  t_qor_int count() { return (t_qor_int)(intptr_t)object_method(box_, gensym("count")); }
  std::vector<std::string> heard() { return client_->heard; }

  t_object *box_ = nullptr;
  std::unique_ptr<ObjectsByCategoryComponent> list_;
  docs_test::NoticeClient *client_ = nullptr;
};

TEST_F(ObcTest, CategoriesComeInCatalogueOrderAndAnEmptyFilterLeavesNone) {
  long n = -1;
  t_symbol **names = nullptr;
  // The box hands over an array that the caller frees. With no categories it gives a count of 0
  // and a null pointer, so nothing is left to free.
  object_method(box_, gensym("getcategories"), &n, &names);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(names[0]->s_name, "Data");
  EXPECT_STREQ(names[1]->s_name, "Lists");
  EXPECT_STREQ(names[2]->s_name, "Math");
  sysmem_freeptr(names);
  refilter(box_, [](const std::string &) { return false; });
  names = nullptr;
  object_method(box_, gensym("getcategories"), &n, &names);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(box().getNumRows(), 0);
}

TEST_F(ObcTest, ShowMoreSwitchesMathFrom57To10Of57AndNotifiesCountChanged) {
  void *math = section("Math");
  ASSERT_TRUE(math);
  EXPECT_EQ(model().getSectionTitle(math), "Math (57)");
  // 57 entries and the header make 58. The click at x 250 lands on the show-more text and cuts the
  // section to ten entries, 11 rows with the header.
  EXPECT_EQ(box().sectionRowCount(math), 58) << "header and every row";
  click(math, -1, 250);
  EXPECT_EQ(model().getSectionTitle(math), "Math (10 of 57)");
  EXPECT_EQ(box().sectionRowCount(math), 11);
  EXPECT_EQ(heard(), std::vector<std::string>{"countchanged"});
  // Left at its default count, a section of 5 after a refilter shows them all.
  refilter(box_, [](const std::string &n) { return starts(n, "math0") && n < "math05"; });
  math = section("Math");
  ASSERT_TRUE(math);
  EXPECT_EQ(model().getSectionTitle(math), "Math (5)");
  EXPECT_EQ(box().sectionRowCount(math), 6);
  EXPECT_FALSE(model().sectionShowsAll(math)) << "taken over by name";
}

TEST_F(ObcTest, CountIsThirteenForSectionsOfThreeAndFifteenTheLargerCut) {
  // Data has 15 entries and Lists 3, together 18. Cutting Data to ten gives 13, and closing Lists
  // takes off its 3 and leaves 10.
  refilter(box_, [](const std::string &n) { return starts(n, "list") || starts(n, "data"); });
  EXPECT_EQ(count(), 18);
  click(section("Data"), -1, 250);
  EXPECT_EQ(count(), 13);
  click(section("Lists"), -1, 5);
  EXPECT_EQ(count(), 10) << "a closed section shows no rows";
  // These two clicks open Lists and show all of Data again, undoing the ones above.
  click(section("Lists"), -1, 5);
  click(section("Data"), -1, 250);
}

TEST_F(ObcTest, ClicksSelectThenNotify) {
  void *math = section("Math");
  const struct {
    const char *what;
    juce::ModifierKeys mods;
    std::vector<std::string> heard;
  } cases[] = {
      {"plain", {}, {"selectedname math03"}},
      {"option", juce::ModifierKeys::altModifier, {"selectedname math03", "iconaltclicked math03"}},
  };
  for (const auto &c : cases) {
    client_->heard.clear();
    // The selection is emptied so that clicking math03 is a change in both cases and is notified
    // again. The log is cleared once more afterwards, so a notice from this reset does not count
    // as one from the click.
    object_attr_setsym(box_, gensym("selectedname"), gensym(""));
    client_->heard.clear();
    click(math, 3, 100, c.mods);
    EXPECT_EQ(heard(), c.heard) << c.what;
    t_symbol *name = nullptr;
    object_method(box_, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("math03")) << c.what;
  }
  client_->heard.clear();
  // A double click sends "action" and, as math03 is already selected, no new selectedname notice.
  box().listBoxItemDoubleClicked(list_row(math, 3), mouse_event(&box(), {100, 5}));
  EXPECT_EQ(heard(), std::vector<std::string>{"action makeone"});
}

TEST_F(ObcTest, ADragNamesItsEntryAndAHeaderStartsNone) {
  void *lists = section("Lists");
  juce::SparseSet<int> header, row;
  // The end of a juce range is exclusive, so row to row + 1 holds exactly one row.
  header.addRange({list_row(lists, -1), list_row(lists, -1) + 1});
  row.addRange({list_row(lists, 1), list_row(lists, 1) + 1});
  // An empty description is how the list box is told that no drag starts.
  EXPECT_TRUE(box().getDragSourceDescription(header).toString().isEmpty());
  const juce::String text = box().getDragSourceDescription(row).toString();
  // The description is text that leads back to a live drag object, the same one the model keeps as
  // its last drag.
  t_object *drag = jdrag_fromstring(text.toRawUTF8());
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag, model().getLastDrag());
  EXPECT_EQ(jdrag_itemcount(drag), 1);
  EXPECT_STREQ(jdrag_getitemstring(drag, 0, 0, 0), "list01");
  t_object *entry = jdrag_getobject(drag, 0);
  t_symbol *name = nullptr, *msgname = nullptr;
  object_method(entry, gensym("getname"), &name);
  object_method(entry, gensym("getmsgname"), &msgname);
  EXPECT_EQ(name, gensym("list01"));
  EXPECT_EQ(msgname, gensym("list01"));
  EXPECT_EQ(object_attr_getsym(entry, gensym("dragrole")), gensym("object"));
  EXPECT_EQ(jdrag_matchdragrole(drag, gensym("object"), 0), 1);
  // The refilter replaces the entries, and the drag goes with them. The saved text then resolves
  // to null rather than to a freed object.
  refilter(box_, [](const std::string &) { return true; });
  EXPECT_EQ(jdrag_fromstring(text.toRawUTF8()), nullptr) << "its entry is gone: a late drop finds no drag";
}

TEST_F(ObcTest, AfterARefilterTheHighlightStaysOnTheSelectedObject) {
  click(section("Math"), 3);
  t_symbol *name = nullptr;
  ASSERT_EQ(object_method(box_, gensym("getname"), &name), gensym("math03"));
  // Two rows above it are filtered out: the highlight moves with the object.
  refilter(box_, [](const std::string &n) { return n != "math00" && n != "math01"; });
  void *math = section("Math");
  EXPECT_TRUE(box().isRowSelectedInSection(math, 1));
  EXPECT_FALSE(box().isRowSelectedInSection(math, 3));
  EXPECT_EQ(box().getNumSelectedRows(), 1);
  EXPECT_EQ(object_method(box_, gensym("getname"), &name), gensym("math03"));
  // Filtered out itself, it is no longer highlighted nor selected.
  refilter(box_, [](const std::string &n) { return n != "math03"; });
  EXPECT_EQ(box().getNumSelectedRows(), 0);
  EXPECT_EQ(object_method(box_, gensym("getname"), &name), gensym(""));
}

TEST_F(ObcTest, AClosedSectionStaysClosedAcrossRefiltersAndANewView) {
  auto all = [](const std::string &) { return true; };
  // An x of 5 falls on the triangle, which closes the section; the same click further right would
  // change its row count instead.
  click(section("Lists"), -1, 5);
  EXPECT_FALSE(model().isSectionOpen(section("Lists")));
  // Done twice so that the closed state has to pass through a list that was itself rebuilt.
  refilter(box_, all);
  refilter(box_, all);
  EXPECT_FALSE(model().isSectionOpen(section("Lists")));
  EXPECT_TRUE(model().isSectionOpen(section("Math")));
  // A category missing from one filter comes back from the table.
  refilter(box_, [](const std::string &n) { return !starts(n, "list"); });
  EXPECT_EQ(section("Lists"), nullptr);
  refilter(box_, all);
  EXPECT_FALSE(model().isSectionOpen(section("Lists")));
  // The box is told that its view is going before the component is deleted, and it then answers
  // count with 0.
  object_method(box_, gensym("freepatcherview"), view_);
  list_.reset();
  EXPECT_EQ(count(), 0) << "no component";
  view_component();
  refilter(box_, all);
  EXPECT_FALSE(model().isSectionOpen(section("Lists")));
  // Math gives 57 and Data 15; the 3 of Lists are missing since it is still closed in the new
  // view.
  EXPECT_EQ(count(), 57 + 15);
  // Naming a category opens it and closes the others, an unknown name leaves everything as it is,
  // and the empty name opens all, which brings the 3 rows of Lists back.
  object_method(box_, gensym("disclosecategory"), gensym("Data"));
  EXPECT_TRUE(model().isSectionOpen(section("Data")));
  EXPECT_FALSE(model().isSectionOpen(section("Math")));
  object_method(box_, gensym("disclosecategory"), gensym("Nowhere"));
  EXPECT_TRUE(model().isSectionOpen(section("Data"))) << "an unknown name changes nothing";
  object_method(box_, gensym("disclosecategory"), gensym(""));
  EXPECT_EQ(count(), 57 + 15 + 3);
}

TEST_F(ObcTest, RowsAndHeadersPaintThroughTheSkin) {
  // Room for six rows of 22 pixels: the Data header and data00 to data04. The middle of list row n
  // is at 22 * n + 11, so the selected data01, at list row 2, is probed at y 55.
  list_->setSize(300, 22 * 6);
  void *data = section("Data");
  box().selectRowInSection(data, 1, true, true);
  const juce::Image shot = list_->createComponentSnapshot(list_->getLocalBounds(), true, 1.0f);
  // Allows a difference of 4 in each colour channel. It is used for the two header background
  // pixels; the header line and the row colours must match exactly.
  const auto near = [](juce::Colour a, juce::Colour b) {
    return std::abs(a.getRed() - b.getRed()) <= 4 && std::abs(a.getGreen() - b.getGreen()) <= 4 &&
           std::abs(a.getBlue() - b.getBlue()) <= 4;
  };
  EXPECT_TRUE(near(shot.getPixelAt(250, 1), juce::Colour(236, 237, 250))) << shot.getPixelAt(250, 1).toString();
  EXPECT_TRUE(near(shot.getPixelAt(250, 20), juce::Colour(189, 192, 212))) << shot.getPixelAt(250, 20).toString();
  EXPECT_EQ(shot.getPixelAt(150, 21), juce::Colour(153, 153, 153)) << "an open header's bottom line";
  EXPECT_EQ(shot.getPixelAt(250, 22 * 2 + 11), juce::Colour(70, 136, 197)) << "the selected row";
  EXPECT_EQ(shot.getPixelAt(250, 22 * 1 + 11), juce::Colour(243, 246, 249)) << "an even row (data00)";
  EXPECT_EQ(shot.getPixelAt(250, 22 * 4 + 11), juce::Colours::white) << "an odd row (data03)";
}

// Kept at file level because the information source is a plain function pointer and cannot capture
// a test's local variable.
t_dictionary *s_info = nullptr;

t_dictionary *info_for_math00(t_symbol *, t_symbol *name) { return name == gensym("math00") ? s_info : nullptr; }

TEST_F(ObcTest, AnEntryWithoutDigestTakesTheClassInformationDigest) {
  s_info = dictionary_new();
  dictionary_appendsym(s_info, gensym("digest"), gensym("From the reference"));
  object_refpage_set_class_info_source(info_for_math00);
  void *math = section("Math");
  juce::Image icon;
  juce::String name, description;
  // The three cases are an entry without a digest that the source knows, one with its own digest,
  // and one that has neither and gets an empty description.
  const struct {
    int row;
    const char *name, *description;
  } cases[] = {{0, "math00", "From the reference"}, {1, "math01", "About math01"}, {5, "math05", ""}};
  for (const auto &c : cases) {
    model().getSectionItem(math, c.row, icon, name, description);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(description, c.description) << c.name;
  }
  // With the source gone, math00 still shows the digest, so it was stored in the entry by the
  // first read and is not fetched each time.
  object_refpage_set_class_info_source(nullptr);
  model().getSectionItem(math, 0, icon, name, description);
  EXPECT_EQ(description, "From the reference") << "kept in the entry";
  refilter(box_, [](const std::string &) { return true; });
  object_free(s_info);
}

TEST_F(ObcTest, RefiltersFreeTheCataloguePassAndThePreviousEntries) {
  auto all = [](const std::string &) { return true; };
  t_objectinfo *before = (t_objectinfo *)nullptr;
  {
    // Asking for an item first makes sure the entry has been used by the display before its
    // lifetime is checked.
    juce::Image icon;
    juce::String name, description;
    model().getSectionItem(section("Lists"), 0, icon, name, description);
    before = ((t_catinfo *)section("Lists"))->entries[0];
  }
  ASSERT_TRUE(object_islive(before));
  refilter(box_, all);
  EXPECT_FALSE(object_islive(before)) << "the previous entries go with their list";
  // Measured after one refilter, so the passes compared start from a settled state. Each must free
  // as much as it allocates, or five of them would raise the figure.
  const int64_t held = heap_in_use();
  for (int i = 0; i < 5; i++) refilter(box_, all);
  EXPECT_EQ(heap_in_use(), held) << "nothing of five passes is left behind";
}

// With the rule on, a single lower-case letter must match the first letter of the part after the
// dot, or of the whole text if nothing follows a dot; with it off, "m" does not even find "mixer".
// Longer patterns match anywhere and ignore case, so "XER" finds "abc.mixer" under either setting.
// An empty pattern or text finds nothing.
TEST(ObcSearchText, FirstLetterRuleAndContainment) {
  const struct {
    const char *text, *pattern;
    t_qor_int rule, found;
  } cases[] = {
      {"abc.mixer", "m", 1, 1}, {"abc.mixer", "M", 1, 0}, {"Mixer", "m", 1, 1},    {"mixer", "m", 0, 0},
      {"abc.mixer", "XER", 1, 1}, {"abc.mixer", "XER", 0, 1}, {"abc.", "a", 1, 1}, {"abc.", "x", 1, 0},
      {"mixer", "ab", 1, 0},    {"mixer", "", 1, 0},       {"", "m", 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(obc_searchtext(c.text, c.pattern, c.rule), c.found) << c.text << " " << c.pattern << " " << c.rule;
}

}  // namespace

// A patcher holding the explorer's list boxes frees them with itself, with no
// view ever shown.
TEST(ExplorerBoxes, APatcherHoldingTheListBoxesIsFreedHeadless) {
  jpatcher_api_init();
  t_object *patcher = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(patcher);
  for (const char *text : {"@qorclass obc @patching_rect 0 0 300 400", "@qorclass iconpalette @patching_rect 0 0 300 400",
                           "@qorclass querylist @patching_rect 0 0 300 400",
                           "@qorclass refbar @patching_rect 0 0 300 600 @objectname print"})
    EXPECT_TRUE(newobject_sprintf(patcher, "%s", text)) << text;
  // Each box is asked what it answers, with a component made without a view.
  for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
    t_object *o = jbox_get_object(b);
    // A null view is passed on purpose: each box has to cope with being asked for a component when
    // there is no view.
    object_method(o, gensym("newpatcherview"), nullptr);
    long n = 0;
    t_symbol **names = nullptr;
    // The same questions go to all four kinds of box, whether or not they know them. The pointer
    // starts as null and is freed only if a box filled it in.
    object_method(o, gensym("getcategories"), &n, &names);
    if (names) sysmem_freeptr(names);
    object_method(o, gensym("count"));
    object_method(o, gensym("scrolltocategory"), gensym("Math"));
  }
  // Freeing the patcher takes its boxes along. Getting past this line without a crash is what the
  // test is after.
  object_free(patcher);
  SUCCEED();
}
