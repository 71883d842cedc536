// Path ids: the table of folders, its growth, role folders and name styles.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <thread>
#include <vector>

#include "core/files/path_private.h"
#include "tests/core/path_fixture.h"

using PathTable = PathTempTree;

// Ids follow the real folder, not its spelling: "..", a symbolic link and a trailing slash must
// all lead to the same table entry, or one folder would hold several ids.
TEST_F(PathTable, AFolderKeepsOneIdWhateverNameReachesIt) {
  dir("a/b");
  std::filesystem::create_directory_symlink(at("a"), at("link"));
  short a = id_of(at("a"));
  EXPECT_EQ(id_of(at("a")), a);
  EXPECT_EQ(id_of(at("a/b/..")), a);
  EXPECT_EQ(id_of(at("link")), a);
  EXPECT_EQ(id_of(at("a/")), a);
  t_pathobject copy;
  ASSERT_EQ(pathobject_frompath(&copy, a), 0);
  EXPECT_EQ(copy.p_id, a);
  EXPECT_EQ(std::string(copy.p_ref.p_native), at("a"));
  // With p_id cleared, the look-up can go only by the folder reference left in the object, and it
  // still finds the id.
  copy.p_id = 0;
  EXPECT_EQ(pathobject_lookup(&copy), a);
  EXPECT_EQ(path_indexlookup(a), path_indexlookup(a));  // entries never move

  // Invalid ids: beyond the table, positive (no collectives exist yet).
  EXPECT_EQ(path_indexlookup(-30000), nullptr);
  EXPECT_EQ(path_indexlookup(7), nullptr);
  EXPECT_EQ(pathobject_frompath(&copy, 7), -1);
  EXPECT_EQ(pathobject_newfrompath(-30000), nullptr);
}

TEST_F(PathTable, FoldersByNameAndParent) {
  dir("a/b");
  short a = id_of(at("a")), b = 0, parent = 0;
  ASSERT_EQ(path_getpath(a, "b", &b), 0);
  EXPECT_EQ(b, id_of(at("a/b")));
  EXPECT_EQ(path_getpath(a, "missing", &b), -1);
  // "../a" leads back to a folder that exists, yet it is refused because it is not the name of a
  // subfolder of a.
  EXPECT_EQ(path_getpath(a, "../a", &b), -1);
  char name[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_getname(b, name, &parent), 0);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(parent, a);
  EXPECT_EQ(path_isroot(a), 0);
  short root = id_of("/");
  EXPECT_EQ(path_isroot(root), -1);
  EXPECT_EQ(path_getname(root, name, &parent), -1);
  // The answer -1 covers both a root folder and a number that names no folder, so a nonzero result
  // does not prove the id valid.
  EXPECT_EQ(path_isroot(9), -1);

  t_pathref ref = {};
  snprintf(ref.p_native, sizeof ref.p_native, "%s", at("a/b").c_str());
  EXPECT_EQ(path_fromfsref(&ref), b);
  put("a/f.txt", "x");
  snprintf(ref.p_native, sizeof ref.p_native, "%s", at("a/f.txt").c_str());
  // A file has no path id, so the answer is 0; pathname_fromfsref splits the same reference into
  // the id of the holding folder and the file's name.
  EXPECT_EQ(path_fromfsref(&ref), 0);
  short holder = 0;
  ASSERT_EQ(pathname_fromfsref(&holder, name, &ref), 0);
  EXPECT_EQ(holder, a);
  EXPECT_STREQ(name, "f.txt");
}

TEST_F(PathTable, RoleFoldersFollowTheEnvironment) {
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  dir("home/Desktop");
  // HOME belongs to the whole process. The checks below use EXPECT, so a failed one still reaches
  // the lines that put the old value back.
  setenv("HOME", at("home").c_str(), 1);
  EXPECT_EQ(path_userfolder(), id_of(at("home")));
  EXPECT_EQ(path_desktopfolder(), id_of(at("home/Desktop")));
  std::filesystem::remove(at("home/Desktop"));
  EXPECT_EQ(path_desktopfolder(), 0);
  if (home.empty()) unsetenv("HOME");
  else setenv("HOME", home.c_str(), 1);

  EXPECT_LT(path_getapppath(), 0);
  EXPECT_EQ(path_getsupportpath(), path_getapppath());  // no support folder beside the binary
  EXPECT_LT(path_tempfolder(), 0);
}

TEST_F(PathTable, TheDefaultPathTakesOnlyFoldersOfTheTable) {
  short before = path_getdefault();
  path_setdefault(root_id_, 0);
  EXPECT_EQ(path_getdefault(), root_id_);
  EXPECT_EQ(path_indexlookup(0), path_indexlookup(root_id_));
  path_setdefault(0, 0);
  path_setdefault(5, 0);
  path_setdefault(-32000, 0);
  EXPECT_EQ(path_getdefault(), root_id_);
  // A zero from path_getdefault means that no default was set, and path_setdefault ignores zero,
  // so only a nonzero id can be put back.
  if (before) path_setdefault(before, 0);
}

TEST_F(PathTable, ThreadsEnteringTheSameFoldersGetTheSameIds) {
  const int kFolders = 40, kThreads = 4;
  for (int i = 0; i < kFolders; i++) dir("t" + std::to_string(i));
  std::vector<std::vector<short>> ids(kThreads, std::vector<short>(kFolders));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFolders; i++) {
        // Each thread visits all 40 folders but starts 7 further on than the one before: thread 0
        // begins at t0, thread 3 at t21. New folders are thus entered by several threads in
        // different orders. Each thread writes only its own row of ids, so the results need no
        // lock.
        int k = (i + t * 7) % kFolders;
        short id = 0;
        char file[QOR_FILENAME_CHARS];
        if (!path_frompathname(at("t" + std::to_string(k)).c_str(), &id, file, sizeof file)) ids[t][k] = id;
      }
    });
  for (auto &th : threads) th.join();
  for (int i = 0; i < kFolders; i++) {
    EXPECT_LT(ids[0][i], 0);
    for (int t = 1; t < kThreads; t++) EXPECT_EQ(ids[t][i], ids[0][i]);
  }
}

// A fresh table, in a process of its own: the first folder is -1, an empty
// default path names nothing, and the 1,025th folder grows the table.
static int fresh_table_checks() {
  char tmpl[] = "/tmp/qor-path-fresh-XXXXXX";
  if (!mkdtemp(tmpl)) return 99;
  std::string root = std::filesystem::canonical(tmpl).string();
  // The destructor runs when fresh_table_checks returns, before its result is handed to exit(),
  // which would not destroy local objects.
  struct Cleanup {
    std::string root;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  } cleanup{root};
  int bad = 0;
  // A failed check is printed and counted and the run goes on; the count becomes the exit code,
  // while 99 and 100 report that the set-up itself failed.
  auto check = [&bad](bool ok, const char *what) {
    if (!ok) {
      fprintf(stderr, "failed: %s\n", what);
      bad++;
    }
  };
  check(qor_path::table_slots() == 0, "no table before the first folder");
  check(path_getdefault() == 0 && path_indexlookup(0) == nullptr, "empty default names nothing");
  t_filehandle fh = nullptr;
  check(path_opensysfile("x", 0, &fh, QOR_PERM_READ) == -1, "id 0 fails with an empty default");
  std::vector<short> ids;
  for (int i = 0; i < 1025; i++) {
    std::string folder = root + "/g" + std::to_string(i);
    std::filesystem::create_directory(folder);
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    if (path_frompathname(folder.c_str(), &id, file, sizeof file)) return 100;
    ids.push_back(id);
    // At i = 1023 the 1,024th folder has just taken the last slot. The next one, i = 1024, needs
    // id -1025 and makes the table grow to 1024 + 512 = 1536.
    if (i == 1023) check(qor_path::table_slots() == 1024, "1,024 slots hold ids -1 to -1024");
  }
  check(ids[0] == -1, "first id -1");
  check(ids[1024] == -1025, "1,025th folder gets -1025");
  check(qor_path::table_slots() == 1536, "table grew by 512");
  for (int i = 0; i < 1025; i++) {
    t_pathobject *p = path_indexlookup(ids[i]);
    std::string want = root + "/g" + std::to_string(i);
    check(p && p->p_id == -(i + 1) && want == p->p_ref.p_native, "earlier ids still resolve");
  }
  path_setdefault(ids[3], 0);
  check(path_getdefault() == ids[3], "default set");
  return bad;
}

TEST(PathTableFresh, GrowsAtThe1025thFolder) {
  // The "threadsafe" style runs the test binary again for the child. A plain fork would inherit
  // the table already filled by earlier tests, and the first check would fail.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(fresh_table_checks()), ::testing::ExitedWithCode(0), "");
}

TEST(PathStyle, StylesAndSeparatorsOfNames) {
  struct Case {
    const char *name;
    short style;
    char sep;
    short has, full;
  } cases[] = {
      {"HD:/a", 3, '/', 1, 1}, {"HD:\\a", 4, ':', 1, 1}, {"HD:a", 2, ':', 1, 1}, {"/a", 3, '/', 1, 1},
      {"a\\b", -1, '\\', 1, 1}, {"abc", -1, 0, 0, 0},       {"a/b", 3, '/', 1, 0},  {"a:b", 2, ':', 1, 1},
      {"./a", 3, '/', 1, 1},    {":a", 2, ':', 1, 1},        {"", -1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(path_getstyle(c.name), c.style) << c.name;
    EXPECT_EQ(path_getseparator(c.name), c.sep) << c.name;
    // 9 is no expected answer, so a result the function forgot to write shows up; kind below
    // starts the same way.
    short full = 9;
    EXPECT_EQ(path_namehasseparators(c.name, &full), c.has) << c.name;
    EXPECT_EQ(full, c.full) << c.name;
  }
  struct Rel {
    const char *name;
    short result, kind;
  } rels[] = {{":a", 1, 1}, {"./a", 1, 2}, {".\\a", 1, 2}, {"../a", 0, 0}, {"a", 0, 0}, {nullptr, 0, 0}};
  for (const Rel &r : rels) {
    short kind = 9;
    EXPECT_EQ(path_nameisrelative(r.name, &kind), r.result) << (r.name ? r.name : "null");
    EXPECT_EQ(kind, r.kind);
  }
}
