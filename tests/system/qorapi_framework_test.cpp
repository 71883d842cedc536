// The framework itself: an entry point reaches the function its setter was
// given (a stand-in where the kernel has none yet), and before that (or after
// a null one) it names itself and aborts.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/console.h"
#include "core/console_capture.h"
#include "core/objects/symbol.h"
#include "core/temp_folder.h"
#include "kernel_fixture.h"
#include "system/macho/machoglue.h"
#include "system/macho/machoglue_standin.h"

namespace {

typedef t_symbol *(*gensym_fn)(const char *);
typedef void (*setter_fn)(void *);

TEST(QorApiFramework, EntryPointsOfTheBoundFrameworkReachTheKernel) {
  ASSERT_EQ(machoglue_state(), MACHOGLUE_BOUND);
  void *framework = dlopen(QOR_FRAMEWORK_EXECUTABLE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(framework) << "the build's framework is the bound one";
  EXPECT_EQ(framework, machoglue_executable());
  auto entry = (gensym_fn)dlsym(framework, "gensym");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry("qorapi-entry"), gensym("qorapi-entry"));
  auto clock_entry = (double (*)(void))dlsym(framework, "clock_gettime");
  ASSERT_TRUE(clock_entry);
  EXPECT_GE(clock_entry(), 0.0);
  dlclose(framework);
}

// The bundle that takes the address of every function the umbrella header
// declares loads with every one bound, and each is the framework's entry
// point of that name (not the C library's, nor the application's).
TEST(QorApiFramework, EveryFunctionTheHeaderDeclaresIsTheFrameworksEntryPoint) {
  void *framework = machoglue_executable();
  ASSERT_TRUE(framework);
  void *bundle = dlopen(QOR_EVERY_CALL_BUNDLE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(bundle) << dlerror();
  auto count = (const int *)dlsym(bundle, "qorapi_every_call_count");
  auto names = (const char *const *)dlsym(bundle, "qorapi_every_call_names");
  auto functions = (void (*const *)(void))dlsym(bundle, "qorapi_every_call_functions");
  ASSERT_TRUE(count && names && functions);
  EXPECT_GT(*count, 0);
  for (int i = 0; i < *count; i++)
    EXPECT_EQ((void *)functions[i], dlsym(framework, names[i])) << names[i];
  dlclose(bundle);
}

// The first name of the stand-in list.
std::string first_standin() {
  std::ifstream in(QOR_EXPORT_STANDINS);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') return line;
  return {};
}

TEST(QorApiFramework, AStandInPostsOnceThatItIsNotBuiltAndGivesZero) {
  const std::string name = first_standin();
  if (name.empty()) {
    // Every exported name is built: the stand-in itself, under a name of its own.
    int posted = 0;
    console_capture::console_lines();
    t_machoglue_zero first = machoglue_standin("qor_unbuilt_name", &posted);
    t_machoglue_zero second = machoglue_standin("qor_unbuilt_name", &posted);
    EXPECT_EQ(first.integer, 0);
    EXPECT_EQ(first.real, 0.0);
    EXPECT_EQ(second.integer, 0);
    EXPECT_EQ(console_capture::console_kind_texts(),
              std::vector<std::string>{std::to_string(POST_KIND_ERROR) + ":qor_unbuilt_name is not built yet"});
    return;
  }
  void *framework = machoglue_executable();
  ASSERT_TRUE(framework);
  auto as_integer = (intptr_t (*)(void))dlsym(framework, name.c_str());
  auto as_real = (double (*)(void))dlsym(framework, name.c_str());
  ASSERT_TRUE(as_integer) << name;
  console_capture::console_lines();
  EXPECT_EQ(as_integer(), 0);
  EXPECT_EQ(as_real(), 0.0);
  EXPECT_EQ(as_integer(), 0);
  EXPECT_EQ(console_capture::console_kind_texts(),
            std::vector<std::string>{std::to_string(POST_KIND_ERROR) + ":" + name + " is not built yet"});
}

// A fresh image of the framework, whose slots nothing has filled.
class QorApiFrameworkDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_temp_folder("qor-qorapi-");
    ASSERT_FALSE(folder_.empty());
    std::filesystem::copy_file(QOR_FRAMEWORK_EXECUTABLE, folder_ + "/QorAPI");
    image_ = dlopen((folder_ + "/QorAPI").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(image_) << dlerror();
    ASSERT_NE(image_, machoglue_executable());
  }
  void TearDown() override {
    if (image_) dlclose(image_);
    remove_folder(folder_);
  }
  std::string folder_;
  void *image_ = nullptr;
};

t_symbol *fake_gensym(const char *) { return nullptr; }

TEST_F(QorApiFrameworkDeathTest, AnUnboundEntryPointNamesItselfAndAborts) {
  auto entry = (gensym_fn)dlsym(image_, "gensym");
  auto set = (setter_fn)dlsym(image_, "fset_gensym");
  ASSERT_TRUE(entry && set);
  EXPECT_DEATH(entry("x"), "QorAPI: gensym was called before the application bound it");
  set((void *)&fake_gensym);
  EXPECT_EQ(entry("x"), nullptr);
  set(nullptr);
  EXPECT_DEATH(entry("x"), "QorAPI: gensym was called before the application bound it");
  auto variadic = (void (*)(const char *, ...))dlsym(image_, "post");
  ASSERT_TRUE(variadic);
  EXPECT_DEATH(variadic("%d %f", 1, 2.0), "QorAPI: post was called before");
}

}  // namespace
