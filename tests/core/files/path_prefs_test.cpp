// Search-path preference slots, the full names of a list as text, and the
// temporary files recorded for deletion at shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console_capture.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/path_fixture.h"

namespace {

using console_capture::console_texts;

class PathPrefs : public PathTempTree {
 protected:
  void TearDown() override {
    path_freelist(&list_);
    PathTempTree::TearDown();
  }
  static std::string name_of(t_qor_int slot) {
    t_symbol *s = nullptr;
    EXPECT_EQ(path_getprefstring(PATH_PREF_SEARCH, slot, &s), 0);
    return s ? s->s_name : "";
  }
  t_pathlink *list_ = nullptr;
};

TEST_F(PathPrefs, SlotsFillGrowAndClamp) {
  t_symbol *none = gensym(PATH_PREF_NONE);
  // Adding a folder with a slot number records its full name there.
  dir("lib");
  const short lib = id_of(at("lib"));
  char full[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(lib, "", full), 0);
  t_pathlink *saved = *pathlist_search();
  *pathlist_search() = nullptr;
  path_addpath(lib, 1, 3);
  path_freelist(pathlist_search());
  *pathlist_search() = saved;
  EXPECT_EQ(name_of(3), std::string(full));
  t_qor_int flags = -1;
  t_symbol *label = nullptr;
  EXPECT_EQ(path_getprefflags(PATH_PREF_SEARCH, 3, &flags), 0);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(path_getpreflabel(PATH_PREF_SEARCH, 3, &label), 0);
  EXPECT_EQ(label, none);

  EXPECT_EQ(path_setprefstring(PATH_PREF_SEARCH, 1, gensym("Root:/tmp/one"), 0, gensym("first")), 1);
  EXPECT_EQ(path_getprefsize(PATH_PREF_SEARCH), 3);  // slots 1 and 3 in use
  EXPECT_EQ(path_getprefsize(PATH_PREF_HELP), 1);
  EXPECT_EQ(name_of(0), "Root:/tmp/one");  // below 1 reads slot 1
  EXPECT_EQ(name_of(2), PATH_PREF_NONE);
  EXPECT_EQ(path_setprefstring(PATH_PREF_SEARCH, 0, gensym("Root:/tmp/zero"), 0, none), 0);  // sets nothing

  // A free slot is the first empty one; with all 16 in use the slots grow by
  // ten and the last new one is taken.
  EXPECT_EQ(path_setprefstring(PATH_PREF_SEARCH, -1, gensym("Root:/tmp/two"), 0, none), 0);
  EXPECT_EQ(name_of(2), "Root:/tmp/two");
  for (int i = 4; i <= 16; i++)
    path_setprefstring(PATH_PREF_SEARCH, i, gensym(("Root:/tmp/s" + std::to_string(i)).c_str()), 0, none);
  path_setprefstring(PATH_PREF_SEARCH, -1, gensym("Root:/tmp/grown"), 1, gensym("last"));
  EXPECT_EQ(path_getprefsize(PATH_PREF_SEARCH), 26);
  EXPECT_EQ(name_of(26), "Root:/tmp/grown");
  EXPECT_EQ(name_of(99), "Root:/tmp/grown");  // past the end reads the last slot
  EXPECT_EQ(name_of(17), PATH_PREF_NONE);
  // A number past the end grows the slots to it.
  path_setprefstring(PATH_PREF_SEARCH, 30, gensym("Root:/tmp/thirty"), 0, none);
  EXPECT_EQ(path_getprefsize(PATH_PREF_SEARCH), 30);

  t_symbol *s = nullptr;
  EXPECT_EQ(path_getprefstring(PATH_PREF_STARTUP, 1, &s), 0);
  EXPECT_EQ(s, gensym("qor-startup"));
  path_setprefstring(PATH_PREF_HELP, 0, gensym("Root:/tmp/help"), 0, none);
  EXPECT_EQ(path_getprefstring(PATH_PREF_HELP, 0, &s), 0);
  EXPECT_EQ(s, gensym("Root:/tmp/help"));
  for (int i = 1; i <= 30; i++) path_setprefstring(PATH_PREF_SEARCH, i, none, 0, none);
  EXPECT_EQ(path_getprefsize(PATH_PREF_SEARCH), 1);
}

TEST_F(PathPrefs, ListsAsTextOneFullNameALine) {
  dir("a");
  dir("b");
  path_build(&list_, id_of(at("a")), 0);
  path_build(&list_, id_of(at("b")), 0);
  char **h = path_tobuffer(&list_);
  ASSERT_NE(h, nullptr);
  char a[QOR_PATH_CHARS], b[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(id_of(at("a")), "", a), 0);
  ASSERT_EQ(path_topathname(id_of(at("b")), "", b), 0);
  const std::string want = std::string(a) + "\n" + b + "\n";
  ASSERT_EQ(sysmem_handlesize(h), want.size() + 1);
  EXPECT_EQ(std::string(*h), want);
  sysmem_freehandle(h);
  t_pathlink *empty = nullptr;
  h = path_tobuffer(&empty);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(sysmem_handlesize(h), 1u);
  sysmem_freehandle(h);
}

TEST_F(PathPrefs, TemporaryFilesLiveInAPrivateFolderAndGoAtShutdown) {
  char name[QOR_FILENAME_CHARS];
  short temp = 0;
  ASSERT_EQ(path_tempfilename("..txt", name, &temp), 0);
  EXPECT_TRUE(symbol_is_unique(gensym(std::string(name, strlen(name) - 4).c_str())));
  EXPECT_STREQ(name + strlen(name) - 4, ".txt");
  char folder[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(temp, "", folder), 0);
  const std::string volume = std::string(PATH_BOOTVOLUME) + ":";
  ASSERT_EQ(std::string(folder).rfind(volume, 0), 0u);
  const std::string native = folder + volume.size();
  struct stat st;
  ASSERT_EQ(stat(native.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the user's own
  EXPECT_NE(native.find("/qor-"), std::string::npos);

  put("song.mid", "MThd-data");
  char copied[QOR_FILENAME_CHARS];
  short where = 0;
  ASSERT_EQ(path_copytotempfile(root_id_, "song.mid", &where, copied), 0);
  EXPECT_EQ(where, temp);
  EXPECT_STREQ(copied + strlen(copied) - 4, ".mid");
  const std::string copy = native + "/" + copied;
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 9);
  EXPECT_EQ(path_copytotempfile(root_id_, "missing.mid", &where, copied), -1);

  put("keep.txt", "k");
  put("scratch.txt", "s");
  path_appendtempfile(root_id_, "scratch.txt");
  path_deletetempfiles();
  EXPECT_NE(stat(copy.c_str(), &st), 0);
  EXPECT_FALSE(exists("scratch.txt"));
  EXPECT_TRUE(exists("keep.txt"));
  EXPECT_NE(stat(native.c_str(), &st), 0);  // the emptied private folder is gone
  path_deletetempfiles();                    // nothing left: nothing happens
  // A later name makes a new private folder.
  ASSERT_EQ(path_tempfilename("wav", name, &temp), 0);
  path_deletetempfiles();
}

// Private folders of runs that were killed go at the next start; those of
// live runs, of unknown runs and this run's own stay.
TEST_F(PathPrefs, StaleTemporaryFoldersOfEndedRunsAreRemoved) {
  char name[QOR_FILENAME_CHARS];
  short temp = 0;
  ASSERT_EQ(path_tempfilename("txt", name, &temp), 0);
  char folder[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(temp, "", folder), 0);
  const std::string own = folder + std::string(PATH_BOOTVOLUME).size() + 1;
  const std::string base = own.substr(0, own.rfind('/'));
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const struct {
    const char *name;
    long owner;  // 0: no owner file
    bool stays;
  } folders[] = {{"qor-Stale1", ended, false}, {"qor-Alive1", getppid(), true}, {"qor-NoOwn1", 0, true}};
  for (const auto &f : folders) {
    const std::string path = base + "/" + f.name;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    std::ofstream(path + "/left.html") << "x";
    if (f.owner) std::ofstream(path + "/.qor-owner") << f.owner << "\n";
  }
  path_removestaletempfolders();
  struct stat st;
  for (const auto &f : folders) {
    const std::string path = base + "/" + f.name;
    EXPECT_EQ(stat(path.c_str(), &st) == 0, f.stays) << f.name;
    std::filesystem::remove_all(path);
  }
  EXPECT_EQ(stat(own.c_str(), &st), 0) << "this run's own folder stays";
  path_deletetempfiles();
}

}  // namespace
