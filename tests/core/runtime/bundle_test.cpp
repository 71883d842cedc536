// External object bundles: found on the search path, made under every name,
// reported once when broken, and refused from folders and files that are not
// safe to load code from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/runtime/bundle.h"
#include "core/objects/class.h"
#include "core/objects/extload.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "core/path_fixture.h"
#include "core/temp_folder.h"

namespace {

using console_capture::console_texts;

const std::string kBundles = QOR_TEST_BUNDLE_DIR;

// Turns a native folder into a path id. A failure is reported with the folder's name, and the test
// goes on.
short folder_id(const std::string &native) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  EXPECT_EQ(path_frompathname(native.c_str(), &id, file, sizeof file), 0) << native;
  return id;
}

// True if the text occurs within one of the lines, so a caller can give just a piece of a message.
bool contains(const std::vector<std::string> &lines, const std::string &text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

t_atom long_atom(t_qor_int v) {
  t_atom a;
  a.a_type = A_INT;
  a.a_w.w_long = v;
  return a;
}

// The test bundles' folder is the search path while a test runs.
class Bundles : public ::testing::Test {
 protected:
  // The console is emptied last, so lines posted before or during the setup are not taken for the
  // test's own.
  void SetUp() override {
    folder_ = folder_id(kBundles);
    lists_.swap_in(folder_, folder_);
    console_texts();
  }
  void TearDown() override {
    sched_dequeue();  // forgets the failures
    lists_.restore();
    console_texts();
  }
  std::string full(const std::string &bundle) const { return kBundles + "/" + bundle; }

  short folder_ = 0;
  SwappedPathLists lists_;
};

// A bundle written in C11 against the public headers loads and runs.
TEST_F(Bundles, ABundleInCReachesTheKernel) {
  t_object *x = (t_object *)object_new_typed(gensym("box"), gensym("cnames"), 0, nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ((intptr_t)object_method(x, gensym("apppath")), QOR_ERR_NONE);
  char folder[QOR_PATH_CHARS];
  // The kernel's own application folder gives the length to compare with, so the test does not
  // depend on where it runs.
  ASSERT_EQ(path_topathname(path_getapppath(), "", folder), 0);
  // object_method hands results back as a pointer, so a number goes through intptr_t before it is
  // compared.
  EXPECT_EQ((size_t)(intptr_t)object_method(x, gensym("namelength")), strlen(folder));
  t_atom n = long_atom(21);
  EXPECT_EQ(object_method_typed(x, gensym("int"), 1, &n, nullptr), QOR_ERR_NONE);
  EXPECT_EQ((intptr_t)object_method(x, gensym("doubled")), 42);
  object_free(x);
}

TEST_F(Bundles, FoundOnTheSearchPathAndMadeUnderEveryName) {
  // Ties another object name to the file testext, so that asking for testextfriend loads that
  // bundle.
  nametab_add(gensym("testextfriend"), gensym("testext"), gensym("?"));
  t_atom five = long_atom(5);
  t_object *x = (t_object *)object_new_typed(gensym("box"), gensym("testext"), 1, &five);
  ASSERT_NE(x, nullptr);
  // Reading the console also empties it. The check at the end of this test relies on that: a
  // "loaded" line found there would be from a second load.
  EXPECT_TRUE(contains(console_texts(), "loaded " + full("testext.qvo/Contents/Linux/testext.so")));
  EXPECT_EQ((intptr_t)object_method(x, gensym("getvalue")), 5);
  t_atom seven = long_atom(7);
  typedmess(x, gensym("int"), 1, &seven);
  EXPECT_EQ((intptr_t)object_method(x, gensym("getvalue")), 7);
  object_free(x);

  // The alias the bundle declares, and another object name of its file.
  for (const char *name : {"testextalias", "testextfriend", "TestExt"}) {
    SCOPED_TRACE(name);
    t_atom one = long_atom(1);
    t_object *y = (t_object *)object_new_typed(gensym("box"), gensym(name), 1, &one);
    if (std::string(name) == "TestExt") {
      EXPECT_EQ(y, nullptr);  // class names keep their letter case here
      continue;
    }
    ASSERT_NE(y, nullptr);
    EXPECT_EQ((intptr_t)object_method(y, gensym("getvalue")), 1);
    object_free(y);
  }
  t_class *c = class_findbyname(gensym("box"), gensym("testext"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->c_filename, gensym("testext"));
  EXPECT_EQ(external_vol(gensym("testext")), folder_);
  EXPECT_TRUE(IsExternal(gensym("testext")));
  EXPECT_TRUE(auxtable_checksym(gensym("testext")));
  short found = 0;
  // This search accepts TESTEXT, although object_new_typed above did not make TestExt.
  t_object *z = (t_object *)auxtable_search(&found, gensym("TESTEXT"), 0, nullptr);
  EXPECT_EQ(found, 1);
  ASSERT_NE(z, nullptr);
  object_free(z);
  // Loaded once: making more objects loads nothing again.
  EXPECT_FALSE(contains(console_texts(), "loaded "));
}

// The first piece has to follow the bundle's path directly; any further ones may stand in any
// line.
struct BrokenCase {
  const char *bundle;
  std::vector<std::string> expected;  // pieces of the lines of the first attempt
};

TEST_F(Bundles, BrokenBundlesAreReportedOnceUntilTheQueueRuns) {
  const BrokenCase cases[] = {
      {"nomain", {": unable to load extern, object has no 'main' function"}},
      {"unresolved", {": unable to load object bundle executable", "qor_test_function_nobody_defines"}},
  };
  for (const BrokenCase &k : cases) {
    SCOPED_TRACE(k.bundle);
    std::string file = std::string(k.bundle) + ".qvo";
    // The second round shows that a failure is forgotten, not just kept quiet: after the queue has
    // run, the same lines come again.
    for (int round = 0; round < 2; round++) {
      EXPECT_NE(external_load(file.c_str(), folder_, gensym(k.bundle)), 0);
      std::vector<std::string> lines = console_texts();
      EXPECT_TRUE(contains(lines, full(file) + k.expected[0])) << ::testing::PrintToString(lines);
      for (const std::string &piece : k.expected) EXPECT_TRUE(contains(lines, piece)) << piece;
      // Tried again at once: nothing is reported, nothing loads.
      EXPECT_NE(external_load(file.c_str(), folder_, gensym(k.bundle)), 0);
      // Making an object would normally load its bundle, so this way in has to stay silent after a
      // failure too.
      EXPECT_EQ(object_new_typed(gensym("box"), gensym(k.bundle), 0, nullptr), nullptr);
      EXPECT_EQ(console_texts(), std::vector<std::string>{});
      // Once the low-priority queue has run, the next attempt reports again.
      sched_dequeue();
    }
    // A failed load must not leave a class behind under the bundle's name.
    EXPECT_EQ(class_findbyname(gensym("box"), gensym(k.bundle)), nullptr);
  }
}

// A copy of the test bundle whose load is refused before any code runs.
class UnsafeBundles : public PathTempTree {
 protected:
  // Works on a copy because a test changes permissions in it. The search path is left alone here,
  // which the first test below needs; the second puts the folder on it itself.
  void SetUp() override {
    PathTempTree::SetUp();
    std::filesystem::copy(kBundles + "/testext.qvo", at("testext.qvo"), std::filesystem::copy_options::recursive);
    console_texts();
  }
  void TearDown() override {
    sched_dequeue();
    console_texts();
    PathTempTree::TearDown();
  }
  // Tries the load, expects it to fail, and returns the lines posted, which empties the console
  // for the next attempt.
  std::vector<std::string> refused_lines() {
    EXPECT_NE(external_load("testext.qvo", root_id_, gensym("testext")), 0);
    return console_texts();
  }
};

TEST_F(UnsafeBundles, OutsideTheSearchPathIsRefused) {
  // The folder's id is passed in directly, so the bundle is found, and the refusal is about where
  // it lies.
  std::vector<std::string> lines = refused_lines();
  EXPECT_TRUE(contains(lines, at("testext.qvo") + ": unable to load object bundle executable"));
  EXPECT_TRUE(contains(lines, "not in a folder of the application or of the search path"));
  EXPECT_FALSE(contains(lines, "loaded "));
}

TEST_F(UnsafeBundles, WorldWritableExecutableOrFolderIsRefused) {
  SwappedPathLists lists;
  // With the folder on the search path, the permissions are what remains to refuse the load for.
  lists.swap_in(root_id_, root_id_);
  const char *items[] = {"testext.qvo/Contents/Linux/testext.so", "testext.qvo/Contents/Linux",
                         "testext.qvo/Contents", "testext.qvo"};
  for (const char *item : items) {
    SCOPED_TRACE(item);
    // One level at a time, from the executable up to the bundle folder. The permission is taken
    // away again after the check, so the next refusal has to name its own item.
    std::filesystem::permissions(at(item), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    std::vector<std::string> lines = refused_lines();
    EXPECT_TRUE(contains(lines, "refusing world-writable " + at(item))) << ::testing::PrintToString(lines);
    EXPECT_FALSE(contains(lines, "loaded "));
    std::filesystem::permissions(at(item), std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    // Without this the failure would still be remembered, and the next round would post no lines
    // to look at.
    sched_dequeue();
  }
  lists.restore();
}

TEST_F(UnsafeBundles, CodeInMemoryAndOldCodeFragmentsAreRefused) {
  char code[4] = {};
  // A bundle of this name does exist in the folder, but being handed code in memory is refused
  // regardless.
  EXPECT_NE(external_bundleload(code, "testext.qvo", gensym("testext"), root_id_), 0);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"can't load extern testext.qvo from memory"});
  put("old", "an old code fragment");
  EXPECT_NE(external_fragload(nullptr, "old", gensym("old"), root_id_, 0), 0);
  EXPECT_EQ(console_texts(), std::vector<std::string>{at("old") + ": loading old CFM externals disabled"});
  put("plain", "not a bundle");
  // A file that exists but is not a bundle fails by its type, with a message of its own.
  EXPECT_NE(external_load("plain", root_id_, gensym("plain")), 0);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"plain: unknown external object type"});
  // Does no more than post its message, and returns 0 all the same.
  EXPECT_EQ(force_install(), 0);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"force_install: no longer supported"});
}

TEST(BundleLayer, FunctionsComeFromTheExecutableItself) {
  // The slash at the end is dropped, as the path compared below shows.
  t_qor_bundle *b = bundle_create((kBundles + "/nomain.qvo/").c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(bundle_getpath(b)), kBundles + "/nomain.qvo");
  // The executable is named after the bundle and lies in Contents/Linux, so nomain.qvo gives
  // nomain.so.
  EXPECT_EQ(std::string(bundle_getexecutablepath(b)), kBundles + "/nomain.qvo/Contents/Linux/nomain.so");
  char why[BUNDLE_ERROR_CHARS];
  ASSERT_EQ(bundle_loadexecutable(b, why, sizeof why), 0) << why;
  EXPECT_TRUE(bundle_isloaded(b));
  using answer_fn = int (*)(void);
  answer_fn answer = (answer_fn)bundle_getfunction(b, "nomain_answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // The application's own functions are visible to the bundle, not its own.
  EXPECT_EQ(bundle_getfunction(b, "main"), nullptr);
  EXPECT_EQ(bundle_getfunction(b, "gensym"), nullptr);
  // Comes after the call to answer, whose code belongs to the bundle.
  bundle_release(b);
  EXPECT_EQ(bundle_create((kBundles + "/missing.qvo").c_str()), nullptr);
}

}  // namespace
