// The object palette's model: filing items into categories in sort order,
// and the Recent category.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/objectpalette.h"
#include "kernel_fixture.h"

namespace {

// Each test here starts with a new, empty palette and drives the model through plain text: file()
// turns attribute strings into item dictionaries and hands them to objectpalette_append, and
// actions() and category_names() turn the resulting lists back into strings to compare. The
// dictionaries belong to the fixture, which keeps them in items_ so that tests can also refer to
// an item by its filing position.
class PaletteModel : public ::testing::Test {
 protected:
  void SetUp() override {
    palette_ = objectpalette_new();
    ASSERT_TRUE(palette_);
  }
  // The palette goes first, while the items its categories list still exist. The fixture then
  // frees each dictionary itself, which relies on freeing the palette leaving the items alone.
  void TearDown() override {
    object_free(palette_);
    for (t_dictionary *d : items_) object_free(d);
  }
  // An item from attribute text, e.g. "@palette_action metro @palette_order first".
  t_dictionary *item(const char *text) {
    t_dictionary *d = dictionary_fromtext(text);
    items_.push_back(d);
    return d;
  }
  // Passes the whole batch in one append call. item() records each dictionary as it is made, so
  // items_[0] is the first text of a test's first call.
  void file(std::initializer_list<const char *> texts) {
    std::vector<t_atom> atoms;
    for (const char *t : texts) {
      t_atom a;
      atom_setobj(&a, item(t));
      atoms.push_back(a);
    }
    objectpalette_append(palette_, (t_qor_int)atoms.size(), atoms.data());
  }
  // A null category reads as an empty list and an item without an action as "?", so a failed
  // lookup shows up as a difference in the compared lists instead of a crash.
  static std::vector<std::string> actions(t_palettecategory *c) {
    std::vector<std::string> out;
    for (t_qor_int i = 0, n = c ? linklist_getsize(c->items) : 0; i < n; i++) {
      t_symbol *s = nullptr;
      dictionary_getsym((t_dictionary *)linklist_getindex(c->items, i), gensym("palette_action"), &s);
      out.push_back(s ? s->s_name : "?");
    }
    return out;
  }
  std::vector<std::string> category_names() const {
    std::vector<std::string> out;
    for (t_qor_int i = 0, n = linklist_getsize(palette_->categories); i < n; i++)
      out.push_back(((t_palettecategory *)linklist_getindex(palette_->categories, i))->name->s_name);
    return out;
  }
  t_objectpalette *palette_ = nullptr;
  std::vector<t_dictionary *> items_;
};

// The filing order is mixed on purpose, so that no group comes out right by accident. The two
// items numbered 2 show the tie rule: num2b is filed after num2 yet ends up before it.
TEST_F(PaletteModel, SortOrderOfItems) {
  file({"@palette_action zeta", "@palette_action toggle @palette_order last", "@palette_action alpha",
        "@palette_action num5 @palette_numerical_order 5", "@palette_action button @palette_order first",
        "@palette_action num2 @palette_numerical_order 2", "@palette_action dial @palette_order last",
        "@palette_action aaa @palette_order first", "@palette_action num2b @palette_numerical_order 2"});
  // First ones (numbers and names among themselves), numbered, named, last ones.
  EXPECT_EQ(actions(palette_->allcategory),
            (std::vector<std::string>{"aaa", "button", "num2b", "num2", "num5", "alpha", "zeta", "dial", "toggle"}));
  EXPECT_EQ(palette_->itemcount, 9);
}

// The text after @palette_category is a list, so slider is filed under both Sliders and Interface.
// Naming "All", as metro does, adds no second category of that name.
TEST_F(PaletteModel, CategoriesInOrderOfFirstMention) {
  file({"@palette_action slider @palette_category Sliders Interface", "@palette_action dial @palette_category Interface",
        "@palette_action metro @palette_category All Timing"});
  EXPECT_EQ(category_names(), (std::vector<std::string>{"All", "Recent", "Sliders", "Interface", "Timing"}));
  EXPECT_EQ(actions(palette_->allcategory), (std::vector<std::string>{"dial", "metro", "slider"}));
  EXPECT_EQ(actions(objectpalette_findcategory(palette_, gensym("Interface"), 0, 0)),
            (std::vector<std::string>{"dial", "slider"}));
  // With the last two arguments 0, the lookup returns an existing category or null and creates
  // nothing.
  EXPECT_EQ(objectpalette_findcategory(palette_, gensym("All"), 0, 0), palette_->allcategory);
  EXPECT_EQ(objectpalette_findcategory(palette_, gensym("Nothing"), 0, 0), nullptr);
  // The count is two more than the five names listed above, so it can't be used as the length of
  // palette_->categories.
  EXPECT_EQ(objectpalette_numcategories(palette_), 7);
  EXPECT_TRUE(objectpalette_objincategory(palette_, items_[0], gensym("Sliders")));
  EXPECT_FALSE(objectpalette_objincategory(palette_, items_[1], gensym("Sliders")));
  // The third argument asks for a prototype category and the fourth lets the call create it. The
  // new one goes to the end of the list.
  t_palettecategory *made = objectpalette_findcategory(palette_, gensym("metro"), 1, 1);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->prototypes, 1);
  EXPECT_EQ(category_names().back(), "metro");
}

// The steps share one palette, so each expected list builds on the one before. Using b twice keeps
// a single entry, using it again later moves it from last to first, and an action that no item has
// changes nothing.
TEST_F(PaletteModel, RecentByUseMostRecentFirst) {
  file({"@palette_action a", "@palette_action b", "@palette_action c"});
  const struct {
    const char *used;
    std::vector<std::string> recent;
  } steps[] = {{"b", {"b"}},           {"b", {"b"}},           {"a", {"a", "b"}}, {"c", {"c", "a", "b"}},
               {"b", {"b", "c", "a"}}, {"nosuch", {"b", "c", "a"}}};
  for (const auto &s : steps) {
    objectpalette_addrecent(palette_, gensym(s.used));
    EXPECT_EQ(actions(palette_->recentcategory), s.recent) << s.used;
  }
}

}  // namespace

namespace {

// These tests file no items: the layout and key functions take the item count as an argument.
// objectpalette_calcspacing has to run before the rectangle and arrow functions, as it sets the
// columns and steps they work from.
class PaletteView : public ::testing::Test {
 protected:
  void SetUp() override { palette_ = objectpalette_new(); }
  void TearDown() override { object_free(palette_); }
  t_objectpalette *palette_ = nullptr;
};

// More items give more columns and a smaller step. The icon is the step less a gap of 12, so a
// step of 64 gives icons of 52 and a step of 39.2 gives 27.2.
TEST_F(PaletteView, GridForTheItemCount) {
  const struct {
    t_qor_int items;
    t_qor_int columns;
    double step;
  } cases[] = {{7, 8, 64}, {30, 10, 54}, {60, 13, 39.2}};
  for (const auto &c : cases) {
    objectpalette_calcspacing(palette_, c.items);
    EXPECT_EQ(palette_->columns, c.columns) << c.items;
    EXPECT_NEAR(palette_->columnstep, c.step, 1e-9) << c.items;
    EXPECT_NEAR(palette_->rowstep, c.step, 1e-9) << c.items;
    EXPECT_NEAR(palette_->iconsize, c.step - 12, 1e-9) << c.items;
  }
  // Seven items fit in one row of eight columns, so y stays at 40 while x grows by the step: index
  // 6 lies at 12 + 64 * 6 = 396.
  objectpalette_calcspacing(palette_, 7);
  for (t_qor_int i = 0; i < 7; i++) {
    double r[4] = {};
    objectpalette_calcobjrect(palette_, i, r);
    EXPECT_DOUBLE_EQ(r[0], 12 + 64.0 * i);
    EXPECT_DOUBLE_EQ(r[1], 40);
    EXPECT_DOUBLE_EQ(r[2], 52);
    EXPECT_DOUBLE_EQ(r[3], 52);
  }
}

// A current index of -1 means no selection: right and down then enter at the first item, left and
// up at the last. A move that would leave the grid keeps the index, as 25 + 10 is past 29, but
// left and right do cross row ends, as from 9 to 10.
TEST_F(PaletteView, ArrowsStopAtTheEdges) {
  objectpalette_calcspacing(palette_, 30);  // 10 columns, 3 rows
  const struct {
    t_qor_int current, key, next;
  } cases[] = {{-1, QOR_PALETTE_KEY_RIGHT, 0}, {-1, QOR_PALETTE_KEY_DOWN, 0}, {-1, QOR_PALETTE_KEY_LEFT, 29},
               {-1, QOR_PALETTE_KEY_UP, 29},   {29, QOR_PALETTE_KEY_RIGHT, 29}, {0, QOR_PALETTE_KEY_LEFT, 0},
               {5, QOR_PALETTE_KEY_UP, 5},     {25, QOR_PALETTE_KEY_DOWN, 25}, {5, QOR_PALETTE_KEY_DOWN, 15},
               {15, QOR_PALETTE_KEY_UP, 5},    {9, QOR_PALETTE_KEY_RIGHT, 10}, {10, QOR_PALETTE_KEY_LEFT, 9}};
  for (const auto &c : cases)
    EXPECT_EQ(objectpalette_getadjacent(palette_, c.current, 30, c.key), c.next) << c.current << " " << c.key;
}

// The gap from 5400 to 6400 is exactly 1000 and still extends the text; the 1001 up to 7401 starts
// it again. Letters are stored in lower case. The key -12 leaves the text as it was but ends it,
// so x replaces e after only 199.
TEST_F(PaletteView, TypeAheadRestartsAfterASecond) {
  const struct {
    t_qor_int key, now;
    const char *text;
  } steps[] = {{'g', 5000, "g"}, {'A', 5400, "ga"}, {'t', 6400, "gat"}, {'e', 7401, "e"}, {-12, 7500, "e"},
               {'x', 7600, "x"}};
  for (const auto &s : steps) {
    objectpalette_typeahead_key(palette_, s.key, s.now);
    EXPECT_STREQ(palette_->typeahead, s.text) << s.now;
  }
  const char *const captions[] = {"toggle", nullptr, "gain~", "gate", "button"};
  for (const auto &s : {std::pair<const char *, t_qor_int>{"ga", 2}, {"gat", 3}, {"b", 4}, {"z", -1}, {"c", -1}}) {
    // The text is written straight into the palette's buffer, so the search is tested apart from
    // the key timing. Null captions are skipped, and -1 means that no caption starts with the
    // text.
    std::strcpy(palette_->typeahead, s.first);
    EXPECT_EQ(objectpalette_stringsearch(palette_, 5, captions), s.second) << s.first;
  }
  const char *const none[] = {nullptr, nullptr};
  EXPECT_EQ(objectpalette_stringsearch(palette_, 2, none), -1);
}

}  // namespace
