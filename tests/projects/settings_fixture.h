// The settings tests: one test program's own preferences folder (through
// XDG_CONFIG_HOME) and a support folder on the search path holding
// "default-definitions", "default-settings", "preference-editors" and
// "interfaces/fileicons"; the qor receiver and the patcher classes made once.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../core/console_capture.h"
#include "../core/temp_folder.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "patcher/jpatcher.h"

namespace settings_test {

inline std::string &config_home() {
  static std::string folder;
  return folder;
}

inline std::string &support_folder() {
  static std::string folder;
  return folder;
}

// The preferences folder of this test program.
inline std::string prefs_folder() { return config_home() + "/Qor"; }
inline std::string support(const std::string &rel) { return support_folder() + "/" + rel; }

inline void write_file(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string &path) { return std::filesystem::exists(path); }

inline ino_t inode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Names in the folder that begin with a dot (temporary files of a write).
inline std::vector<std::string> hidden_files(const std::string &folder) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name[0] == '.') out.push_back(name);
  }
  return out;
}

// The path id of a native folder.
inline short folder_id(const std::string &native) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  EXPECT_EQ(path_frompathname(native.c_str(), &id, file, sizeof file), 0) << native;
  return id;
}

class SettingsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    config_home() = make_temp_folder("qor-settings-config-");
    support_folder() = make_temp_folder("qor-settings-support-");
    ASSERT_FALSE(config_home().empty());
    ASSERT_FALSE(support_folder().empty());
    setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
    for (const char *sub : {"default-definitions", "default-settings", "preference-editors", "interfaces/fileicons"})
      std::filesystem::create_directories(support(sub));
    std::filesystem::create_directories(prefs_folder());
    // As the application's start-up does.
    jsonreader_initclass();
    jsonwriter_initclass();
    m_obj_init();
    jpatcher_api_init();
  }
  void TearDown() override {
    remove_folder(config_home());
    remove_folder(support_folder());
  }
};

inline ::testing::Environment *const settings_environment =
    ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// Puts the support folder (with its subfolders) on the search path.
inline void search_support_folder() {
  static bool done = [] {
    path_build(pathlist_search(), folder_id(support_folder()), 1);
    return true;
  }();
  (void)done;
}

inline t_object *qor() { return (t_object *)qor_receiver(); }

}  // namespace settings_test
