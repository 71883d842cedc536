// Framework folders laid out in a fresh temporary folder, a private and a
// system one, with the binding pointed at them; afterwards the binding is
// pointed back at the build's framework and bound again.
#pragma once

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/temp_folder.h"
#include "kernel_fixture.h"
#include "machoglue_recorder.h"
#include "system/macho/machoglue.h"

namespace fs = std::filesystem;

class MachoglueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machoglue_close();
    root_ = make_temp_folder("qor-machoglue-");
    ASSERT_FALSE(root_.empty());
    private_ = root_ + "/app/Frameworks";
    system_ = root_ + "/Library/Frameworks";
    machoglue_setfolders(private_.c_str(), system_.c_str());
  }

  void TearDown() override {
    machoglue_close();
    machoglue_setfolders(nullptr, nullptr);
    machoglue_init();
    EXPECT_EQ(machoglue_state(), MACHOGLUE_BOUND);
    remove_folder(root_);
  }

  // Copies `library` in as the framework's executable below `folder`; its path.
  static std::string install(const std::string &folder, const std::string &library) {
    std::string versions = folder + "/QorAPI.framework/Versions/A";
    fs::create_directories(versions);
    std::string executable = versions + "/QorAPI";
    fs::copy_file(library, executable, fs::copy_options::overwrite_existing);
    for (std::string p = executable; p.size() >= folder.size(); p = fs::path(p).parent_path().string())
      chmod(p.c_str(), 0755);
    return executable;
  }

  // The calls recorded by the held fake framework.
  static std::vector<t_recorder_call> calls() {
    typedef const t_recorder_call *(*calls_fn)(int *);
    void *executable = machoglue_executable();
    if (!executable) return {};
    auto get = (calls_fn)dlsym(executable, "recorder_calls");
    if (!get) return {};
    int n = 0;
    const t_recorder_call *c = get(&n);
    return std::vector<t_recorder_call>(c, c + n);
  }

  static void clear_calls() {
    if (auto clear = (void (*)(void))dlsym(machoglue_executable(), "recorder_clear")) clear();
  }

  // The file the held framework was loaded from.
  static std::string loaded_path() {
    struct link_map *map = nullptr;
    void *executable = machoglue_executable();
    if (!executable || dlinfo(executable, RTLD_DI_LINKMAP, &map) || !map) return {};
    return map->l_name;
  }

  // Whether any object loaded in the process lies below `folder`.
  static bool any_loaded_below(const std::string &folder) {
    struct probe {
      std::string folder;
      bool found;
    } p{folder, false};
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
          auto *pr = (probe *)data;
          if (info->dlpi_name && std::string(info->dlpi_name).rfind(pr->folder, 0) == 0) pr->found = true;
          return 0;
        },
        &p);
    return p.found;
  }

  std::string root_, private_, system_;
};
