// Properties declared in bundles, read once per file; finding bundles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/bundle_find.h"
#include "core/runtime/bundle_find_private.h"
#include "core/runtime/bundle_properties.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "core/path_fixture.h"

namespace {

// The built test bundles. The tests alter copies of them and leave this folder as it is.
const std::string kBundles = QOR_TEST_BUNDLE_DIR;

// Copies of the test bundles under names of their own, on the search path.
class BundleProperties : public PathTempTree {
 protected:
  // The base class comes first, since it makes the folder whose id becomes the search path.
  // TearDown goes the opposite way.
  void SetUp() override {
    PathTempTree::SetUp();
    lists_.swap_in(root_id_, root_id_);
  }
  void TearDown() override {
    lists_.restore();
    PathTempTree::TearDown();
  }
  // Recursive because a bundle is a folder with its contents below it.
  void copy(const std::string &from, const std::string &to) {
    std::filesystem::copy(kBundles + "/" + from + ".qvo", at(to + ".qvo"), std::filesystem::copy_options::recursive);
  }
  SwappedPathLists lists_;
};

// What is read is kept under the file's name, so each test that asks for properties uses a name no
// other one has.
TEST_F(BundleProperties, AFileIsReadOnceForAllItsProperties) {
  copy("testext", "bpone");
  EXPECT_EQ(classfilename_getproperty(gensym("bpone"), gensym("category")), gensym("testing"));
  // With the file gone, the author asked for next can come only from what the first question read.
  std::filesystem::remove(at("bpone.qvo/Contents/Info.json"));
  EXPECT_EQ(classfilename_getproperty(gensym("bpone"), gensym("author")), gensym("qor tests"));
  EXPECT_EQ(classfilename_getproperty(gensym("bpone"), gensym("nothing")), nullptr);
}

TEST_F(BundleProperties, WithoutPropertiesEveryAnswerIsNullAndStaysSo) {
  copy("nomain", "bptwo");
  EXPECT_EQ(classfilename_getproperty(gensym("bptwo"), gensym("category")), nullptr);
  // The bundle now has a category, but the earlier lack of an answer was kept too, so the file is
  // not looked at again.
  std::filesystem::copy_file(kBundles + "/testext.qvo/Contents/Info.json", at("bptwo.qvo/Contents/Info.json"),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(classfilename_getproperty(gensym("bptwo"), gensym("category")), nullptr);
  // A file that is not on the search path has none either.
  EXPECT_EQ(classfilename_getproperty(gensym("bpmissing"), gensym("category")), nullptr);
}

TEST_F(BundleProperties, ReadingReportsMissingBundlesAndDictionaries) {
  copy("nomain", "bpthree");
  std::filesystem::remove(at("bpthree.qvo/Contents/Info.json"));
  put("bpfour.qvo", "");  // not even a folder
  // A bundle that is not found counts as no error, while one without its Info.json does. The table
  // stays empty in both cases.
  struct Case {
    const char *file;
    t_qor_err result;
  } cases[] = {{"bpmissing", QOR_ERR_NONE}, {"bpthree", QOR_ERR_GENERIC}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.file);
    // The table belongs to the test, which frees it after each case.
    t_hashtab *table = hashtab_new(0);
    EXPECT_EQ(classfilename_readproperties(gensym(k.file), table), k.result);
    EXPECT_EQ(hashtab_getsize(table), 0);
    object_free(table);
  }
}

TEST_F(BundleProperties, PluginLibraryFallsBackToTheDefaultFolder) {
  dir("chosen/empty");
  dir("default/plug.qvo/Contents");
  // The first line alone names the folder; what follows it is ignored.
  put("location.txt", at("chosen") + "\nsecond line\n");
  char line[kPluginLocationChars];
  EXPECT_EQ(pluginlib_getlocation_from(at("location.txt").c_str(), line), 1);
  EXPECT_EQ(std::string(line), at("chosen"));
  // A missing file gives 0 and also empties the buffer, which still held the folder from the call
  // before.
  EXPECT_EQ(pluginlib_getlocation_from(at("nolocation.txt").c_str(), line), 0);
  EXPECT_STREQ(line, "");

  // The chosen folder exists but has no plug.qvo yet, so the default one answers. Once a folder of
  // that name is made there, the chosen one wins.
  t_qor_bundle *b = pluginlib_find_in(at("location.txt").c_str(), at("default").c_str(), "plug.qvo");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(bundle_getpath(b)), at("default/plug.qvo"));
  bundle_release(b);
  dir("chosen/plug.qvo");
  b = pluginlib_find_in(at("location.txt").c_str(), at("default").c_str(), "plug.qvo");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(bundle_getpath(b)), at("chosen/plug.qvo"));
  bundle_release(b);
  EXPECT_EQ(pluginlib_find_in(at("location.txt").c_str(), at("default").c_str(), "none.qvo"), nullptr);
}

TEST(BundleFind, TheBundleOfRunningCode) {
  // The test program is no bundle; a test bundle's code is in its bundle.
  EXPECT_EQ(GetCurrentlyExecutingBundle(), nullptr);
  t_qor_bundle *b = bundle_create((kBundles + "/nomain.qvo").c_str());
  char why[BUNDLE_ERROR_CHARS];
  ASSERT_EQ(bundle_loadexecutable(b, why, sizeof why), 0) << why;
  // The bundle is found from the address of a function inside it, which is why its code has to be
  // loaded first.
  t_qor_bundle *found = GetCurrentlyExecutingBundleOfFunction(bundle_getfunction(b, "nomain_answer"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(bundle_getpath(found)), kBundles + "/nomain.qvo");
  // The bundle found is released separately from b, although both stand for the same folder.
  bundle_release(found);
  bundle_release(b);
  EXPECT_EQ(GetCurrentlyExecutingBundleOfFunction(nullptr), nullptr);

  // A non-null mark, so the null below shows that the failed call cleared it.
  t_qor_bundle *framework = (t_qor_bundle *)1;
  EXPECT_NE(LoadFrameworkBundle("NoSuchFramework", &framework), QOR_ERR_NONE);
  EXPECT_EQ(framework, nullptr);
  EXPECT_NE(LoadFrameworkBundle("NoSuchFramework", nullptr), QOR_ERR_NONE);
}

}  // namespace
