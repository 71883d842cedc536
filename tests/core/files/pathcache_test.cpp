// The search-path file cache over temporary folder trees.
#include <gtest/gtest.h>
#include "core/objects/dispatch.h"
#include <string.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/class.h"
#include "core/runtime/digest.h"
#include "core/files/filetype.h"
#include "core/files/filewatch_private.h"
#include "core/files/locatefile.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathcache_private.h"
#include "core/files/pathlist.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/console_capture.h"
#include "core/path_fixture.h"
#include "core/runtime/console_ring.h"

namespace {

using console_capture::console_texts;

// Each test gets a cache of its own, apart from the system's cache, over a temporary tree. Tests
// make folders with folder(), fill them with put() and only then add them to the cache, then ask
// through find(), which turns the in-and-out buffer of the look-up into a plain string.
class PathCache : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    cache_ = pathcache_fast_new();
    ASSERT_NE(cache_, nullptr);
    // Reading the captured console lines also empties them, so a test sees only what its own
    // look-ups print.
    console_texts();
  }
  void TearDown() override {
    pathcache_fast_free(cache_);
    console_texts();
    PathTempTree::TearDown();
  }
  short folder(const std::string &rel) {
    dir(rel);
    return id_of(at(rel));
  }
  // Looks a name up; the name the cache answered with, or "" when it missed.
  std::string find(const std::string &name, std::vector<t_qor_uint> types = {}, short *path = nullptr,
                   t_qor_uint *type = nullptr) {
    // The look-up writes the name it found over the one it was given, so it needs a writable
    // buffer of full path size and not the caller's string.
    char buf[QOR_PATH_CHARS];
    strcpy(buf, name.c_str());
    short p = 0;
    t_qor_uint t = 0;
    // A nonzero result is a miss. The caller's path and type are then left as they were, so they
    // keep their starting values.
    if (pathcache_fast_locatefile(cache_, buf, &p, &t, types.data(), (short)types.size())) return "";
    if (path) *path = p;
    if (type) *type = t;
    return buf;
  }
  t_pathcache_fast *cache_ = nullptr;
};

TEST_F(PathCache, SameNameInTwoFoldersTheFirstWinsAndWarns) {
  short a = folder("a"), b = folder("b");
  put("a/A.txt", "first");
  put("b/a.TXT", "second");
  ASSERT_EQ(pathcache_fast_addfolder(cache_, a), 0);
  ASSERT_EQ(pathcache_fast_addfolder(cache_, b), 0);
  // The size counts names and not files: A.txt and a.TXT differ only in case and share one entry,
  // which holds both files in the order their folders were added.
  EXPECT_EQ(pathcache_fast_getsize(cache_), 1);
  char full[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(a, "A.txt", full), 0);
  for (const char *name : {"A.txt", "a.TXT", "a.txt"}) {
    short path = 0;
    EXPECT_EQ(find(name, {}, &path), "A.txt") << name;
    EXPECT_EQ(path, a) << name;
    // Each round takes its lines away, so two lines every time means that the warning is repeated
    // for each look-up and not printed once per name.
    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 2u) << name;
    EXPECT_EQ(lines[0], "Warning: you have multiple files in your search path with the name A.txt");
    EXPECT_EQ(lines[1], std::string("  using this file: ") + full);
  }
  // Once the first folder leaves, the other file answers for the name, without a warning.
  pathcache_fast_removefolder(cache_, a);
  short path = 0;
  EXPECT_EQ(find("a.txt", {}, &path), "a.TXT");
  EXPECT_EQ(path, b);
  EXPECT_TRUE(console_texts().empty());
}

// A bare name is matched against the types in the order given, so foo with JSON before TEXT finds
// foo.qorpat, and with the order turned round foo.txt. A name with its extension needs only to
// match, wherever its type stands in the list. Without a type list a bare name finds nothing,
// while a full name is still found.
TEST_F(PathCache, BareNamesTakeTheEarliestTypeOfTheList) {
  short a = folder("a");
  put("a/foo.txt", "text");
  put("a/foo.qorpat", "{}");
  put("a/.hidden", "x");
  dir("a/.git");
  ASSERT_EQ(pathcache_fast_addfolder(cache_, a), 0);
  EXPECT_EQ(pathcache_fast_getsize(cache_), 2);  // names beginning with '.' are never cached
  struct {
    const char *name;
    std::vector<t_qor_uint> types;
    const char *found;
    t_qor_uint type;
  } cases[] = {
      {"foo", {FILETYPE_JSON, FILETYPE_TEXT}, "foo.qorpat", FILETYPE_JSON},
      {"foo", {FILETYPE_TEXT, FILETYPE_JSON}, "foo.txt", FILETYPE_TEXT},
      {"FOO", {FILETYPE_TEXT}, "foo.txt", FILETYPE_TEXT},
      {"foo.txt", {FILETYPE_JSON, FILETYPE_TEXT}, "foo.txt", FILETYPE_TEXT},
      {"foo.qorpat", {}, "foo.qorpat", FILETYPE_JSON},
      {"foo", {}, "", 0},
      {".hidden", {}, "", 0},
      {"bar", {FILETYPE_TEXT}, "", 0},
  };
  for (auto &c : cases) {
    t_qor_uint type = 0;
    short path = 0;
    EXPECT_EQ(find(c.name, c.types, &path, &type), c.found) << c.name;
    // On a miss find() leaves type and path alone, so there is nothing to compare.
    if (*c.found) {
      EXPECT_EQ(type, c.type) << c.name;
      EXPECT_EQ(path, a) << c.name;
    }
  }
}

TEST_F(PathCache, FilesDeletedSinceTheyWereCachedAreSkippedAndDropped) {
  short a = folder("a"), b = folder("b");
  put("a/foo.txt", "a");
  put("a/gone.txt", "a");
  put("b/foo.txt", "b");
  ASSERT_EQ(pathcache_fast_addfolder(cache_, a), 0);
  ASSERT_EQ(pathcache_fast_addfolder(cache_, b), 0);
  console_texts();
  // The files vanish without any notice to the cache, so it can learn of it only when a look-up
  // checks the disk.
  std::filesystem::remove(at("a/gone.txt"));
  std::filesystem::remove(at("a/foo.txt"));
  EXPECT_EQ(find("gone.txt"), "");
  // A bare name goes on to the next file of its base name in the same look-up.
  short path = 0;
  EXPECT_EQ(find("foo", {FILETYPE_TEXT}, &path), "foo.txt");
  EXPECT_EQ(path, b);
  // Two names were cached, foo.txt and gone.txt. The second lost its only file and was dropped;
  // the first still has the file in b, so one name is left.
  EXPECT_EQ(pathcache_fast_getsize(cache_), 1);
  EXPECT_EQ(find("foo.txt", {}, &path), "foo.txt");
  EXPECT_EQ(path, b);
}

TEST_F(PathCache, FolderSignaturesAndLatestDates) {
  short a = folder("a"), empty = folder("empty");
  put("a/one.txt", "1");
  put("a/two.txt", "22");
  // The dates are fixed before the folder is added, so the cache reads known values when it scans.
  // Both lie above 2147483647, the largest signed 32-bit number, and would turn negative if they
  // were handled as signed.
  ASSERT_EQ(path_setfilemoddate("one.txt", a, 3000000000u), 0);
  ASSERT_EQ(path_setfilemoddate("two.txt", a, 3000000500u), 0);
  ASSERT_EQ(pathcache_fast_addfolder(cache_, a), 0);
  ASSERT_EQ(pathcache_fast_addfolder(cache_, empty), 0);
  EXPECT_EQ(pathcache_fast_addfolder(cache_, -32000), -1);  // no such folder

  t_qor_uint date = 0;
  ASSERT_EQ(pathcache_fast_getfolderlatestmoddate(cache_, a, &date), 0);
  EXPECT_EQ(date, 3000000500u);
  t_folder_entry *entry = pathcache_fast_getfolderentry(cache_, a);
  ASSERT_NE(entry, nullptr);
  folder_entry_getlatestmoddate(entry, &date);
  EXPECT_EQ(date, 3000000500u);

  char *sig = nullptr;
  ASSERT_EQ(pathcache_fast_getfoldersignature(cache_, a, &sig), 0);
  // The folder lists its files in directory order; the digest follows it.
  std::string text;
  t_pathfolder *f = path_openfolder(a);
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type;
  // Each value is the date followed directly by the size in bytes: 3000000000 and 1 for one.txt,
  // 3000000500 and 2 for two.txt. The signed text for one.txt is therefore "one.txt30000000001".
  const std::map<std::string, std::string> date_and_size = {{"one.txt", "30000000001"}, {"two.txt", "30000005002"}};
  while (path_foldernextfile(f, &type, name, 0)) text += name + date_and_size.at(name);
  path_closefolder(f);
  char *expected = nullptr;
  ASSERT_EQ(md5_hash(text.data(), text.size(), &expected), 0);
  EXPECT_STREQ(sig, expected);
  EXPECT_EQ(strlen(sig), 32u);
  // Both strings are handed over to the caller, who has to free them.
  sysmem_freeptr(sig);
  sysmem_freeptr(expected);
  // An empty folder is in the cache but has no signature, so it fails just like a folder that was
  // never added.
  EXPECT_EQ(pathcache_fast_getfoldersignature(cache_, empty, &sig), -1);
  EXPECT_EQ(pathcache_fast_getfoldersignature(cache_, -32000, &sig), -1);
}

TEST_F(PathCache, ReadersOnOtherThreadsWhileFoldersChange) {
  short a = folder("a");
  for (int i = 0; i < 20; i++) put("a/f" + std::to_string(i) + ".txt", "x");
  ASSERT_EQ(pathcache_fast_addfolder(cache_, a), 0);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      t_qor_uint date;
      char *sig = nullptr;
      pathcache_fast_getfolderlatestmoddate(cache_, a, &date);
      // The folder may be out of the cache at this moment, so a failure is expected and not
      // checked; a signature exists, and has to be freed, only after a result of 0.
      if (!pathcache_fast_getfoldersignature(cache_, a, &sig)) sysmem_freeptr(sig);
    }
  });
  for (int i = 0; i < 50; i++) {
    pathcache_fast_removefolder(cache_, a);
    // EXPECT and not ASSERT: leaving the test here would destroy a std::thread that has not been
    // joined, which ends the process.
    EXPECT_EQ(pathcache_fast_addfolder(cache_, a), 0);
    EXPECT_EQ(find("f7.txt"), "f7.txt");
  }
  stop.store(true);
  reader.join();
}

TEST_F(PathCache, CachesAndFoldersAreObjectsOfNoboxClasses) {
  for (const char *name : {"pathcache_fast", "folder_entry", "file_entry", "basename_entry"})
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
  EXPECT_EQ(object_class(cache_), class_findbyname(gensym("nobox"), gensym("pathcache_fast")));
  short a = folder("a");
  put("a/one.txt", "1");
  ASSERT_EQ(pathcache_fast_addfolder(cache_, a), 0);
  t_folder_entry *entry = pathcache_fast_getfolderentry(cache_, a);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(object_class(entry), class_findbyname(gensym("nobox"), gensym("folder_entry")));
  // "filechanged" from the folder's watcher reaches the cache's callback.
  short seen = 0;
  // The callback is a plain function pointer, so the lambda captures nothing and reaches its
  // result through the data pointer.
  pathacache_fast_setfolderchangedcallback(
      cache_, [](void *data, short path) { *static_cast<short *>(data) = path; }, &seen);
  method m = object_getmethod(entry, gensym("filechanged"));
  ASSERT_NE(m, nullptr);
  dispatch_call(m, (void *)entry, "", (long)a);
  // Nothing runs between the message and this check, so the callback has to be called within the
  // message itself.
  EXPECT_EQ(seen, a);
}

TEST_F(PathCache, AChangeOnDiskReachesTheFolderChangedCallback) {
  t_scheduler *sched = scheduler_new();
  scheduler_settime(sched, 1.0);  // its own time, not the global scheduler's
  // This comes before the folder is added, so that the folder's watcher is set up on the test's
  // scheduler and runs only when the loop below runs it.
  qor_filewatch::set_scheduler(sched);
  short a = folder("a");
  put("a/one.txt", "1");
  ASSERT_EQ(pathcache_fast_addfolder(cache_, a), 0);
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<short> path{0};
  } seen;
  pathacache_fast_setfolderchangedcallback(
      cache_,
      [](void *data, short path) {
        auto *s = static_cast<Seen *>(data);
        // The path is stored before the count goes up, so whoever sees a nonzero count also sees
        // the path that belongs to it.
        s->path.store(path);
        s->calls.fetch_add(1);
      },
      &seen);
  put("a/two.txt", "2");
  // The system's notice arrives at its own pace: wait for it (bounded),
  // running the watcher's scheduler far ahead each time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (double t = 10000.0; seen.calls.load() == 0 && std::chrono::steady_clock::now() < deadline; t += 10000.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    scheduler_run(sched, t);
  }
  // One new file may be reported more than once by the system, so only a lower bound holds.
  EXPECT_GE(seen.calls.load(), 1);
  EXPECT_EQ(seen.path.load(), a);
  pathcache_fast_removefolder(cache_, a);  // its watcher goes before the scheduler
  qor_filewatch::set_scheduler(nullptr);
  scheduler_free(sched);
}

// The system's cache, built from the search list and asked by the file search.
class PathCacheSearch : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    dir("home");
    dir("lib/deep");
    put("lib/deep/tool.txt", "tool");
    home_ = id_of(at("home"));
    lib_ = id_of(at("lib"));
    // The lists must be in place before path_buildcache, which fills the system's cache from the
    // search list. Building first would cache the folders of the process and not those of this
    // tree.
    lists_.swap_in(home_, lib_);
    path_buildcache();
    console_texts();
  }
  void TearDown() override {
    // The cache goes while the test's lists are still in place, so that it does not outlive the
    // search list it was built from.
    qor_pathcache::free_system_cache();
    lists_.restore();
    console_texts();
    PathTempTree::TearDown();
  }
  // Returns the search's own result, 0 for found and 1 for missing. The name is copied out in both
  // cases; after a miss it is still the text that was asked for.
  short locate(const char *text, std::vector<t_qor_uint> types, short *path, std::string *found) {
    char name[QOR_PATH_CHARS];
    strcpy(name, text);
    t_qor_uint type = 0;
    short r = locatefile_extended(name, path, &type, types.data(), (short)types.size());
    *found = name;
    return r;
  }
  short home_ = 0, lib_ = 0;
  SwappedPathLists lists_;
};

TEST_F(PathCacheSearch, TheSearchPathIsReachedThroughTheCache) {
  short deep = id_of(at("lib/deep")), path = 0;
  std::string found;
  ASSERT_NE(path_getcache(), nullptr);
  EXPECT_EQ(locate("tool", {FILETYPE_TEXT}, &path, &found), 0);
  EXPECT_EQ(found, "tool.txt");
  EXPECT_EQ(path, deep);
  // A file deleted on disk is not returned, and the search reports it missing.
  std::filesystem::remove(at("lib/deep/tool.txt"));
  EXPECT_EQ(locate("tool.txt", {}, &path, &found), 1);
  EXPECT_EQ(found, "tool.txt");
  // Without the cache and without complete searching only the default folder is searched.
  put("lib/deep/tool.txt", "tool");
  qor_pathcache::free_system_cache();
  // The file is back on disk and its folder is still in the search list, so this miss comes from
  // the absent cache alone.
  EXPECT_EQ(locate("tool.txt", {}, &path, &found), 1);
}

TEST_F(PathCacheSearch, AChangedFolderIsRescannedAndReloaded) {
  t_pathcache_fast *cache = path_getcache();
  dir("lib/new");
  put("lib/new/fresh.txt", "f");
  put("lib/late.txt", "l");
  short path = 0;
  std::string found;
  // Files made after the cache was built stay unknown until the change of their folder is
  // reported. The next line makes that report directly, without waiting for a watcher.
  EXPECT_EQ(locate("fresh.txt", {}, &path, &found), 1);
  pathcache_fast_folderchanged(cache, lib_);
  const short fresh = id_of(at("lib/new"));
  EXPECT_EQ(locate("fresh.txt", {}, &path, &found), 0);
  EXPECT_EQ(path, fresh);
  EXPECT_EQ(locate("late.txt", {}, &path, &found), 0);
  EXPECT_EQ(path, lib_);
  // A subfolder that disappears leaves the search list and the cache.
  std::filesystem::remove_all(at("lib/new"));
  pathcache_fast_folderchanged(cache, lib_);
  EXPECT_FALSE(path_inlist(pathlist_search(), fresh));
  EXPECT_EQ(pathcache_fast_getfolderentry(cache, fresh), nullptr);
  EXPECT_NE(pathcache_fast_getfolderentry(cache, id_of(at("lib/deep"))), nullptr);
  EXPECT_EQ(pathcache_fast_getsize(cache), 3);  // deep and late.txt in lib, tool.txt in deep
}

TEST_F(PathCacheSearch, FoldersAddedToOrRemovedFromTheSearchListFollowIntoTheCache) {
  t_pathcache_fast *cache = path_getcache();
  dir("extra/inner");
  put("extra/inner/more.txt", "m");
  const short extra = id_of(at("extra")), inner = id_of(at("extra/inner"));
  ASSERT_EQ(pathcache_fast_getfolderentry(cache, inner), nullptr);
  // Adding with subfolders must enter the inner folder into the cache as well, since more.txt lies
  // there and not in extra itself.
  path_addpath(extra, 1, 0);
  EXPECT_NE(pathcache_fast_getfolderentry(cache, extra), nullptr);
  EXPECT_NE(pathcache_fast_getfolderentry(cache, inner), nullptr);
  short path = 0;
  std::string found;
  EXPECT_EQ(locate("more.txt", {}, &path, &found), 0);
  EXPECT_EQ(path, inner);
  // Removing by root, and removing one node with its children.
  path_removepath(extra);
  EXPECT_EQ(pathcache_fast_getfolderentry(cache, extra), nullptr);
  EXPECT_EQ(pathcache_fast_getfolderentry(cache, inner), nullptr);
  const short deep = id_of(at("lib/deep"));
  path_remove(pathlist_search(), lib_, 1);
  EXPECT_EQ(pathcache_fast_getfolderentry(cache, lib_), nullptr);
  EXPECT_EQ(pathcache_fast_getfolderentry(cache, deep), nullptr);
  EXPECT_EQ(pathcache_fast_getsize(cache), 0);
  // Other lists leave the cache alone.
  t_pathlink *other = nullptr;
  // The cache follows the search list only: building another list with the same folder must not
  // bring that folder back into it.
  path_build(&other, extra, 0);
  EXPECT_EQ(pathcache_fast_getfolderentry(cache, extra), nullptr);
  path_freelist(&other);
}

}  // namespace
