// Finding files by name in temporary folder trees.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/runtime/console.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/runtime/sysmem.h"
#include "core/console_capture.h"
#include "core/path_fixture.h"
#include "core/runtime/console_ring.h"

namespace {

using console_capture::console_texts;

// root/home holds the default folder's files, root/lib the search path's.
class LocateFile : public PathTempTree {
 protected:
  // Builds a tree in which each file can be reached in one way only: home is the default folder,
  // lib with its subfolders is the search list, and other is in neither, so a hit there must come
  // from a full path or through the link.
  void SetUp() override {
    PathTempTree::SetUp();
    dir("home");
    dir("lib/deep");
    dir("other");
    put("home/song.txt", "text");
    put("home/foo.qorhelp", "{}");
    put("home/foo.qorpat", "{}");
    put("lib/deep/tool.txt", "tool");
    put("lib/both.txt", "lib");
    put("other/target.txt", "t");
    ASSERT_EQ(symlink(at("other/target.txt").c_str(), at("home/link.txt").c_str()), 0);
    home_ = id_of(at("home"));
    lib_ = id_of(at("lib"));
    lists_.swap_in(home_, lib_);
    console_texts();
  }
  // Slow searching and collective-only mode are settings shared by the whole process; left on,
  // they would change the results of later tests.
  void TearDown() override {
    locatefile_setslowsearch(0);
    locatefile_setcollectiveonly(0);
    lists_.restore();
    console_texts();
    PathTempTree::TearDown();
  }
  // Runs the search on a full-size buffer holding text.
  short find(const std::string &text, const std::vector<t_qor_uint> &types, short count, long flags = 0) {
    // strncpy adds no terminator when the text fills the buffer, so the last byte is set by hand.
    strncpy(name_, text.c_str(), sizeof name_ - 1);
    name_[sizeof name_ - 1] = 0;
    // Path and type are cleared so that what a test reads afterwards comes from this search and
    // not from the one before.
    path_ = 0;
    type_ = 0;
    return locatefile_extended_flags(name_, &path_, &type_, types.empty() ? nullptr : types.data(), count, flags);
  }

  short home_ = 0, lib_ = 0;
  SwappedPathLists lists_;
  // Both input and output: a successful search replaces the text with the name of the file found,
  // and a failed one leaves it as given.
  char name_[QOR_PATH_CHARS];
  short path_ = 0;
  t_qor_uint type_ = 0;
};

TEST_F(LocateFile, FullPathToAWantedFileIsFoundWithoutTheLists) {
  // The search returns 0 for found and 1 for not found. On success the full path is split into the
  // last name in the buffer and the folder's id in the path.
  ASSERT_EQ(find(at("other/target.txt"), {FILETYPE_TEXT}, 1), 0);
  EXPECT_STREQ(name_, "target.txt");
  EXPECT_EQ(path_, id_of(at("other")));
  EXPECT_EQ(type_, FILETYPE_TEXT);
}

TEST_F(LocateFile, FullPathToAMissingFileIsNotLookedForByItsLastName) {
  // "song.txt" is in the default folder, but a path that does not exist is
  // looked for only in the collectives.
  std::string missing = at("nowhere/song.txt");
  EXPECT_EQ(find(missing, {}, 0), 1);
  EXPECT_EQ(std::string(name_), missing);
  EXPECT_EQ(path_, 0);
}

TEST_F(LocateFile, FullPathOfAnUnwantedTypeGoesOnWithItsName) {
  // other/both.txt exists but is not a patcher: the search goes on with
  // "both.txt" and does not find it in the default folder.
  put("other/both.txt", "x");
  // lib/both.txt exists as well, but the search list is not consulted while slow searching is off.
  EXPECT_EQ(find(at("other/both.txt"), {FILETYPE_JSON}, 1), 1);
  EXPECT_EQ(std::string(name_), at("other/both.txt"));
  EXPECT_EQ(path_, id_of(at("other")));  // the folder of the rejected item stays
}

TEST_F(LocateFile, PlainNamesInTheDefaultFolder) {
  struct Case {
    const char *name;
    std::vector<t_qor_uint> types;
    short count;
    short result;
    const char *found;
    t_qor_uint type;
  } cases[] = {
      {"song.txt", {}, 0, 0, "song.txt", FILETYPE_TEXT},
      {"song.txt", {}, -1, 0, "song.txt", FILETYPE_TEXT},  // no filter
      {"song.txt", {FILETYPE_TEXT}, 1, 0, "song.txt", FILETYPE_TEXT},
      {"song.txt", {FILETYPE_JSON}, 1, 1, "song.txt", 0},
      {"Song.txt", {}, 0, 1, "Song.txt", 0},  // names are case-sensitive
      {"missing", {}, 0, 1, "missing", 0},
      // Suffix tries: the first suffix of the first type that exists.
      {"foo", {FILETYPE_JSON}, 1, 0, "foo.qorpat", FILETYPE_JSON},
      {"song", {FILETYPE_JSON, FILETYPE_TEXT}, 2, 0, "song.txt", FILETYPE_TEXT},
      {"song", {}, 0, 1, "song", 0},  // no types, no tries
  };
  // A row with count 0 or -1 passes no type array and accepts any type. For "foo" both .qorhelp
  // and .qorpat exist and .qorpat wins; for "song" no JSON suffix matches, so the search moves on
  // to TEXT and finds song.txt. Misses must leave path and type at 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find(c.name, c.types, c.count), c.result);
    EXPECT_STREQ(name_, c.found);
    EXPECT_EQ(path_, c.result ? 0 : home_);
    EXPECT_EQ(type_, c.type);
  }
}

TEST_F(LocateFile, TheMainEntryIsTheSearchWithoutFlags) {
  char name[QOR_PATH_CHARS] = "foo";
  short path = 0;
  t_qor_uint type = 0;
  const t_qor_uint types[] = {FILETYPE_JSON};
  ASSERT_EQ(locatefile_extended(name, &path, &type, types, 1), 0);
  EXPECT_STREQ(name, "foo.qorpat");
  EXPECT_EQ(path, home_);
  EXPECT_EQ(type, FILETYPE_JSON);
}

TEST_F(LocateFile, SuffixTriesFollowTheRegistrysOrder) {
  t_symbol *suffixes[FILEFORMAT_MAX_SUFFIXES];
  long count = 0;
  fileformat_typetosuffix(FILETYPE_JSON, suffixes, &count);
  ASSERT_GT(count, 0);
  std::string first = std::string("foo") + suffixes[0]->s_name;
  // The fixture's own foo files have to go first, otherwise one of them could answer in place of
  // the file built from the registry's first suffix.
  std::filesystem::remove(at("home/foo.qorpat"));
  std::filesystem::remove(at("home/foo.qorhelp"));
  put("home/" + first, "{}");
  ASSERT_EQ(find("foo", {FILETYPE_JSON}, 1), 0);
  EXPECT_EQ(std::string(name_), first);
}

TEST_F(LocateFile, TheSearchListIsWalkedOnlyWithSlowSearching) {
  // The file is in lib/deep, which the search list covers, so this miss is due only to slow
  // searching being off.
  EXPECT_EQ(find("tool.txt", {}, 0), 1);
  locatefile_setslowsearch(1);
  ASSERT_EQ(find("tool.txt", {}, 0), 0);
  EXPECT_EQ(path_, id_of(at("lib/deep")));
  ASSERT_EQ(find("tool", {FILETYPE_TEXT}, 1), 0);
  EXPECT_STREQ(name_, "tool.txt");
  // The default folder answers before the search list.
  put("home/both.txt", "home");
  ASSERT_EQ(find("both.txt", {}, 0), 0);
  EXPECT_EQ(path_, home_);
}

TEST_F(LocateFile, CollectiveOnlyModeFindsNothingOutsideTheSupportFolders) {
  // With slow searching on, tool.txt would normally be found in lib/deep, so the misses below come
  // from collective-only mode alone.
  locatefile_setslowsearch(1);
  struct Mode {
    const char *what;
    bool option;
    long flags;
  } modes[] = {{"option", true, 0}, {"flag", false, LOCATEFILE_COLLECTIVE_ONLY}};
  for (const Mode &m : modes) {
    SCOPED_TRACE(m.what);
    // The option stays set between searches while the flag applies to one call; the second round
    // turns the option off so that the flag is tested by itself.
    locatefile_setcollectiveonly(m.option);
    console_texts();
    EXPECT_EQ(find("tool.txt", {}, 0, m.flags), 1);
    EXPECT_STREQ(name_, "tool.txt");
    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("tool.txt: no such file in collective"), std::string::npos) << lines[0];
  }
  // The support list answers in collective-only mode.
  locatefile_setcollectiveonly(1);
  // The last argument 1 takes in subfolders, which is why a file in lib/deep can be found through
  // lib.
  path_build(pathlist_support(), lib_, 1);
  EXPECT_EQ(find("tool.txt", {}, 0), 0);
  EXPECT_EQ(path_, id_of(at("lib/deep")));
  // The support list is shared by the process, so it is emptied again before other tests search
  // it.
  path_freelist(pathlist_support());
}

TEST_F(LocateFile, AliasesAreFollowedOnlyWhereAsked) {
  ASSERT_EQ(find("link.txt", {}, 0), 0);
  // The result names the link's target: its folder and its own name, not home and link.txt.
  EXPECT_EQ(path_, id_of(at("other")));
  EXPECT_STREQ(name_, "target.txt");
  char name[QOR_PATH_CHARS] = "link.txt";
  short path = 0;
  t_qor_uint type = 0;
  // locatefilelist does not follow the link and does not accept it as a file either, so the search
  // fails even though link.txt is in the default folder.
  EXPECT_EQ(locatefilelist(name, &path, &type, nullptr, 0), 1);
  EXPECT_STREQ(name, "link.txt");
}

TEST_F(LocateFile, OlderSearchesUseTheDefaultThenTheSearchList) {
  char name[QOR_PATH_CHARS] = "tool.txt";
  short path = 0;
  t_qor_uint type = 0;
  // Slow searching is off here, yet the file in lib/deep is found: these older functions walk the
  // search list regardless of that setting.
  ASSERT_EQ(locatefilelist(name, &path, &type, nullptr, 0), 0);
  EXPECT_EQ(path, id_of(at("lib/deep")));
  path = 0;
  EXPECT_EQ(locatefiletype(name, &path, FILETYPE_TEXT, 0), 0);
  EXPECT_EQ(locatefiletype(name, &path, FILETYPE_JSON, 0), 1);
  EXPECT_EQ(locatefiletype(name, &path, FILETYPE_TEXT, 0x51525354u), 1);  // no such creator
  strcpy(name, "foo.qorpat");
  // Starts at a value that is neither 0 nor 1, so the later check for 0 proves that locatefile
  // wrote it.
  short binary = 5;
  EXPECT_EQ(locatefile(name, &path, &binary), 1);  // neither qorb nor TEXT
  put("home/p.txt", "text patcher");
  strcpy(name, "p.txt");
  ASSERT_EQ(locatefile(name, &path, &binary), 0);
  EXPECT_EQ(binary, 0);
  EXPECT_EQ(path, home_);
  t_pathlink *only_home = nullptr;
  // A list holding only home shows that the caller's list is used: tool.txt, which the standard
  // lists found above, is now missed, while song.txt is found.
  path_build(&only_home, home_, 0);
  strcpy(name, "tool.txt");
  EXPECT_EQ(locatefile_pathlist(&only_home, name, &path, &type, nullptr, 0), 1);
  strcpy(name, "song.txt");
  EXPECT_EQ(locatefile_pathlist(&only_home, name, &path, &type, nullptr, 0), 0);
  path_freelist(&only_home);
}

TEST_F(LocateFile, OverLongNamesAreRefusedUntouched) {
  char name[QOR_PATH_CHARS];
  // The length check must stop at the buffer's size; a plain strlen would read past the end.
  memset(name, 'a', sizeof name);  // no terminator within the buffer
  short path = 0;
  t_qor_uint type = 0;
  EXPECT_EQ(locatefile_extended_flags(name, &path, &type, nullptr, 0, 0), 1);
  for (char ch : name) ASSERT_EQ(ch, 'a');
  // A name that fits but whose suffixed form would not is simply not found.
  std::string longname(QOR_PATH_CHARS - 2, 'b');
  // The name takes QOR_PATH_CHARS - 2 characters plus the terminator, leaving one byte free, too
  // little for a suffix such as .qorpat. The try is given up and the name stays whole, not cut
  // short.
  EXPECT_EQ(find(longname, {FILETYPE_JSON}, 1), 1);
  EXPECT_EQ(std::string(name_), longname);
}

}  // namespace
