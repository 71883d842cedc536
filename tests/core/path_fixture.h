// A temporary folder for path tests, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "temp_folder.h"

class PathTempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string made = make_temp_folder("qor-path-");
    ASSERT_FALSE(made.empty());
    root_ = std::filesystem::canonical(made).string();
    root_id_ = id_of(root_);
    ASSERT_LT(root_id_, 0);
  }
  void TearDown() override {
    remove_folder(root_);
  }
  // The id of a native folder (made when new).
  static short id_of(const std::string &folder) {
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    EXPECT_EQ(path_frompathname(folder.c_str(), &id, file, sizeof file), 0) << folder;
    EXPECT_STREQ(file, "");
    return id;
  }
  std::string at(const std::string &rel) const { return root_ + "/" + rel; }
  void put(const std::string &rel, const std::string &bytes) const { std::ofstream(at(rel), std::ios::binary) << bytes; }
  std::string get(const std::string &rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void dir(const std::string &rel) const { std::filesystem::create_directories(at(rel)); }
  bool exists(const std::string &rel) const { return std::filesystem::exists(std::filesystem::symlink_status(at(rel))); }

  std::string root_;
  short root_id_ = 0;
};

// The same folder as a member of another fixture, which sets it up and tears it down.
struct PathTempTreeMember : PathTempTree {
  void TestBody() override {}
  using PathTempTree::SetUp;
  using PathTempTree::TearDown;
  using PathTempTree::at;
  using PathTempTree::dir;
  using PathTempTree::get;
  using PathTempTree::put;
  using PathTempTree::root_;
  using PathTempTree::root_id_;
};

// Puts a default list of just `home` and a search list of `search` (with its
// subfolders) in place of the system's lists, and the old ones back afterwards.
class SwappedPathLists {
 public:
  void swap_in(short home, short search) {
    path_copylist(pathlist_default(), &saved_default_);
    saved_search_ = *pathlist_search();
    *pathlist_search() = nullptr;
    t_pathlink *list = nullptr;
    path_build(&list, home, 0);
    path_setdefaultlist(&list);
    path_freelist(&list);
    path_build(pathlist_search(), search, 1);
  }
  void restore() {
    path_setdefaultlist(&saved_default_);
    path_freelist(&saved_default_);
    path_freelist(pathlist_search());
    *pathlist_search() = saved_search_;
    saved_search_ = nullptr;
  }

 private:
  t_pathlink *saved_default_ = nullptr, *saved_search_ = nullptr;
};
