// The clue texts: the clue file of the "interfaces" folder, the shipped
// file, and the remembered kind of text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/objects/symbol.h"
#include "core/temp_folder.h"
#include "docs_fixture.h"
#include "docs/clue.h"

namespace {

// Gives "head|text" for a clue, or "none" when jclue_getmessage returns nonzero. The "(kept)"
// markers would show up in the result if a successful call left one of its outputs unset.
std::string lookup(const char *classname, const char *id) {
  t_symbol *head = gensym("(kept)"), *text = gensym("(kept)");
  if (jclue_getmessage(gensym(classname), gensym(id), &head, &text)) return "none";
  return std::string(head->s_name) + "|" + text->s_name;
}

TEST(ClueTexts, ClueFileEntries) {
  const std::string root = make_temp_folder("qor-clues-");
  // With an empty root the paths below would start at "/interfaces" in the file system's root.
  ASSERT_FALSE(root.empty());
  std::filesystem::create_directories(root + "/interfaces");
  std::ofstream(root + "/interfaces/qorclues.json") << R"({"clues": [
    {"class": "probe", "elements": [
      {"id": "inlet", "head": "Inlet", "text": "Send here"},
      {"id": "nohead", "text": "Only a text"},
      {"head": "No id"},
      7
    ]},
    "not a dictionary",
    {"class": "twice", "elements": [{"id": "first", "head": "A", "text": "B"}]},
    {"class": "twice", "elements": [{"id": "second", "head": "C", "text": "D"}]}
  ]})";
  {
    // Lives only in this block, so the folder leaves the search path before it is deleted.
    docs_test::FolderOnThePath on_path(root.c_str());
    jclue_initclass();
    // An entry without a head is found with an empty one. Of two "twice" classes the later
    // replaces the earlier as a whole, so "first" is gone.
    const struct {
      const char *classname, *id, *found;
    } cases[] = {{"probe", "inlet", "Inlet|Send here"}, {"probe", "nohead", "|Only a text"},
                 {"probe", "missing", "none"},          {"unknown", "inlet", "none"},
                 {"twice", "first", "none"},            {"twice", "second", "C|D"}};
    for (const auto &c : cases) EXPECT_EQ(lookup(c.classname, c.id), c.found) << c.classname << " " << c.id;
  }
  remove_folder(root);
  // Without the file nothing is found.
  jclue_initclass();
  // Initialising again also drops the clues read before.
  EXPECT_EQ(lookup("probe", "inlet"), "none");
}

TEST(ClueTexts, ShippedClueFileReads) {
  docs_test::FolderOnThePath on_path(QOR_APP_SOURCE_DIR);
  jclue_initclass();
  EXPECT_NE(lookup("jpatcher", "growbox"), "none");
  EXPECT_NE(lookup("jbox", "inlet"), "none");
  jclue_writemessage(gensym("jpatcher"), gensym("growbox"));
  EXPECT_STREQ(jclue_getheading(), "Resize");
  EXPECT_EQ(jclue_isusertext(), 0);
}

TEST(ClueTexts, ClearKeepsTheRememberedKind) {
  // The steps run in order on shared state; -1 stands for a clear. Clearing after the user text
  // still reports 1, and only the next write with 0 changes that.
  const struct {
    t_qor_int which;
    const char *heading;
    t_qor_int usertext_after;
  } steps[] = {{0, "from the file", 0}, {1, "a user text", 1}, {-1, "", 1}, {0, "again", 0}, {-1, "", 0}};
  for (const auto &s : steps) {
    if (s.which == -1) jclue_clear();
    else jclue_writetext(s.which, s.heading, "text");
    EXPECT_EQ(jclue_isusertext(), s.usertext_after) << s.heading;
    EXPECT_STREQ(jclue_getheading(), s.heading);
  }
  // The last step was a clear, which empties the text along with the heading.
  EXPECT_STREQ(jclue_gettext(), "");
}

}  // namespace
