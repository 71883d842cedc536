// The typed-text history: adding and ranking, searching, and the history file
// (written keys and dates, damaged entries lost one by one).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/objects/dictionary.h"
#include "core/files/preferences_path.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/runtime/userhistory.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "patcher/dictionary_file.h"
#include "core/temp_folder.h"
#include "timing/systime.h"

namespace {

// Lists a category's texts in stored order by searching for the empty string, which matches every
// entry. For an unknown category the search leaves its outputs alone, so the zero count and null
// pointers set here give an empty list.
std::vector<std::string> texts_of(t_symbol *category) {
  std::vector<std::string> out;
  t_qor_int count = 0;
  t_symbol **texts = nullptr, **kinds = nullptr;
  userhistory_search(category, "", &count, &texts, &kinds);
  for (t_qor_int i = 0; i < count; i++) out.push_back(texts[i]->s_name);
  sysmem_freeptr(texts);
  sysmem_freeptr(kinds);
  return out;
}

// userhistory_new hands back the list of a category that is already in use, so this reaches the
// stored entry itself: index 0 is the newest, and a change through the pointer changes the
// history.
t_historyentry *entry_at(t_symbol *category, t_qor_int i) {
  return (t_historyentry *)linklist_getindex(userhistory_new(category), i);
}

// Every test runs with a preferences folder of its own under /tmp.
class Userhistory : public ::testing::Test {
 protected:
  // One folder and one in-memory history serve the whole suite. Tests therefore use category names
  // of their own, so that entries from one do not show up in another.
  static std::string home;
  static void SetUpTestSuite() {
    home = make_temp_folder("qor-history-");
    // The variable has to be set before userhistory_init, which would otherwise look for the
    // history in the user's real configuration folder.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    userhistory_init();  // the once-per-run read finds no file
  }
  static void TearDownTestSuite() { remove_folder(home); }
  short prefs() {
    short path = 0;
    EXPECT_EQ(preferences_path("", 1, &path), 0);
    return path;
  }
  void write_file(const std::string &text) {
    // Called for its effect: an ofstream creates no folders, so the preferences folder has to be
    // there first.
    prefs();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // test restores it.
    std::ofstream(home + "/Qor/" USERHISTORY_FILE) << text;
  }
};
std::string Userhistory::home;

TEST_F(Userhistory, AddingAgainMovesATextToTheFront) {
  t_symbol *cat = gensym("uh_newobj_front");
  // Three additions leave two entries: the second "counter" moves the first one ahead of "metro"
  // and adds no duplicate.
  for (const char *t : {"counter", "metro", "counter"}) userhistory_add(cat, gensym(t), gensym("object"), nullptr);
  EXPECT_EQ(texts_of(cat), (std::vector<std::string>{"counter", "metro"}));
  t_historyentry *e = entry_at(cat, 0);
  EXPECT_EQ(e->kind, gensym("object"));
  // A null othertext is kept as the empty symbol.
  EXPECT_EQ(e->othertext, gensym(""));
  EXPECT_LE(e->date, systime_seconds());
  EXPECT_GE(e->date + 5, systime_seconds());
  // A null or empty text is ignored, so the count stays at two.
  userhistory_add(cat, nullptr, gensym("object"), nullptr);
  userhistory_add(cat, gensym(""), gensym("object"), nullptr);
  EXPECT_EQ(texts_of(cat).size(), 2u);
}

TEST_F(Userhistory, SearchFindsSubstringsNewestFirstWithTheirKinds) {
  t_symbol *cat = gensym("uh_newobj_search");
  userhistory_add(cat, gensym("select"), gensym("object"), nullptr);
  userhistory_add(cat, gensym("counter"), gensym("object"), nullptr);
  userhistory_add(cat, gensym("metro"), gensym("message"), nullptr);
  t_qor_int count = 0;
  t_symbol **texts = nullptr, **kinds = nullptr;
  // The letters need only appear in order: "select" matches through its e and later t, while
  // "counter" has no t after its e.
  userhistory_search(cat, "et", &count, &texts, &kinds);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(texts[0], gensym("metro"));
  EXPECT_EQ(kinds[0], gensym("message"));
  EXPECT_EQ(texts[1], gensym("select"));
  EXPECT_EQ(kinds[1], gensym("object"));
  sysmem_freeptr(texts);
  sysmem_freeptr(kinds);

  // These values serve as markers. A used category without a match sets the count to 0 and leaves
  // the arrays alone; a category never used leaves the count alone too. The marker pointers are
  // neither followed nor freed.
  count = 99;
  texts = kinds = (t_symbol **)&count;
  userhistory_search(cat, "zz", &count, &texts, &kinds);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(texts, (t_symbol **)&count);  // untouched
  count = 99;
  userhistory_search(gensym("uh_never_used"), "e", &count, &texts, &kinds);
  EXPECT_EQ(count, 99);
}

// The file: one key per category, each entry's keys in the order kind,
// othertext (only when set), date, text; the date as a long of the same bits.
TEST_F(Userhistory, SavedFileHoldsEntriesNewestFirstInKeyOrder) {
  t_symbol *cat = gensym("uh_saved");
  userhistory_add(cat, gensym("metro"), gensym("object"), nullptr);
  userhistory_add(cat, gensym("pack"), gensym("object"), gensym("pack 0 0"));
  // In 32 signed bits this value reads as -268435455, so it shows whether the date survives the
  // trip through a signed long.
  entry_at(cat, 0)->date = 0xF0000001u;  // beyond a signed 32-bit long
  userhistory_save();
  t_dictionary *d = nullptr;
  ASSERT_EQ(dictionary_read(USERHISTORY_FILE, prefs(), &d), QOR_ERR_NONE);
  ASSERT_NE(d, nullptr);
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  ASSERT_EQ(dictionary_getatoms(d, cat, &count, &atoms), QOR_ERR_NONE);
  ASSERT_EQ(count, 2);
  // "pack" was added last and therefore comes first in the file; "metro" is the second atom.
  auto *first = (t_dictionary *)atoms[0].a_w.w_obj;
  t_qor_int nkeys = 0;
  t_symbol **keys = nullptr;
  // The key array is separate from the dictionary and is given back with dictionary_freekeys.
  dictionary_getkeys_ordered(first, &nkeys, &keys);
  std::vector<std::string> names;
  for (t_qor_int i = 0; i < nkeys; i++) names.push_back(keys[i]->s_name);
  dictionary_freekeys(first, nkeys, keys);
  EXPECT_EQ(names, (std::vector<std::string>{"kind", "othertext", "date", "text"}));
  t_qor_int date = 0;
  dictionary_getlong(first, gensym("date"), &date);
  // The cast back to unsigned restores the bits whatever sign the long had.
  EXPECT_EQ((t_qor_uint)date, 0xF0000001u);
  auto *second = (t_dictionary *)atoms[1].a_w.w_obj;
  EXPECT_FALSE(dictionary_hasentry(second, gensym("othertext")));
  object_free(d);
}

// A damaged file loses only its bad entries and categories.
TEST_F(Userhistory, RestoringADamagedFileKeepsTheGoodEntries) {
  // Of the entries below only "good" with date 5 and "wide" survive. Those that are no
  // dictionaries are dropped, as are those with a wrong type in a key or with no kind; a missing
  // othertext is allowed.
  write_file(R"({
    "uh_damaged" : [
      { "kind" : "object", "date" : 5, "text" : "good" },
      17,
      "loose text",
      { "kind" : "object", "date" : 1, "text" : 3 },
      { "kind" : "object", "date" : "soon", "text" : "baddate" },
      { "kind" : 4, "date" : 1, "text" : "badkind" },
      { "kind" : "object", "date" : 1, "text" : "badother", "othertext" : [ 1, 2 ] },
      { "date" : 1, "text" : "nokind" },
      { "kind" : "object", "date" : -2, "text" : "wide", "othertext" : "o" },
      { "kind" : "object", "date" : 9, "text" : "good" }
    ],
    "uh_not_a_list" : 5,
    "uh_empty" : [ ]
  })");
  userhistory_restore();
  EXPECT_EQ(texts_of(gensym("uh_damaged")), (std::vector<std::string>{"good", "wide"}));
  // The file is in newest-first order, so of two entries with the same text the first one stays
  // and the one with date 9 is dropped.
  EXPECT_EQ(entry_at(gensym("uh_damaged"), 0)->date, 5u);
  t_historyentry *wide = entry_at(gensym("uh_damaged"), 1);
  // The date -2 is taken by its bits, which makes 4294967294 as an unsigned 32-bit value.
  EXPECT_EQ(wide->date, 0xFFFFFFFEu);
  EXPECT_EQ(wide->othertext, gensym("o"));
  EXPECT_TRUE(texts_of(gensym("uh_not_a_list")).empty());
}

TEST_F(Userhistory, AFileThatIsNoJsonObjectRestoresNothing) {
  // Valid JSON with an array at the top, text that does not parse, and an empty file: restoring
  // has to return from each.
  for (const char *text : {"[ 1, 2 ]", "{ broken", ""}) {
    write_file(text);
    userhistory_restore();
  }
  EXPECT_TRUE(texts_of(gensym("uh_nothing")).empty());
}

TEST_F(Userhistory, MatchHelpers) {
  t_historyentry *a = historyentry_new(gensym("metro"), gensym("object"), nullptr, 1);
  t_historyentry *b = historyentry_new(gensym("metro"), gensym("message"), gensym("x"), 2);
  EXPECT_EQ(object_classname(a), gensym("historyentry"));
  // Two entries match by text alone; here kind, othertext and date all differ.
  EXPECT_EQ(userhistory_searchforentry(a, b), 1);
  EXPECT_EQ(userhistory_matchtext(a, gensym("metro")), 1);
  // matchtext wants the whole text, unlike searchtext below, so a prefix is no match.
  EXPECT_EQ(userhistory_matchtext(a, gensym("metr")), 0);
  EXPECT_EQ(userhistory_searchtext(a, "etr"), 1);
  EXPECT_EQ(userhistory_searchtext(a, "xyz"), 0);
  EXPECT_EQ(userhistory_searchtext(a, "mo"), 1);  // in order, not together
  EXPECT_EQ(userhistory_searchtext(a, "om"), 0);
  EXPECT_EQ(userhistory_searchtext(a, ""), 1);
  // These entries were never put in a history list, so the test frees them itself.
  object_free(a);
  object_free(b);
}

}  // namespace
