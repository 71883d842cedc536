// Object box tests on documents written to a temporary folder and opened from
// there; the folder goes with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "../core/temp_folder.h"
#include "core/files/path.h"
#include "core/objects/loader.h"
#include "objectbox_fixture.h"

namespace objectbox_test {

class DocumentFolderTest : public ObjectBoxTest {
 protected:
  explicit DocumentFolderTest(const char *prefix) : prefix_(prefix) {}
  void SetUp() override {
    ObjectBoxTest::SetUp();
    folder_ = std::filesystem::canonical(make_temp_folder(prefix_)).string();
    char file[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, file, sizeof file), 0);
    ASSERT_LT(path_, 0);
  }
  void TearDown() override {
    ObjectBoxTest::TearDown();
    remove_folder(folder_);
  }
  void write(const std::string &name, const std::string &text) { std::ofstream(folder_ + "/" + name) << text; }
  // The top-level patcher loaded from its file in the folder.
  t_jpatcher *open(const std::string &name) {
    p_ = (t_jpatcher *)fileload(name.c_str(), path_);
    return p_;
  }

  const char *prefix_;
  std::string folder_;
  short path_ = 0;
};

}  // namespace objectbox_test
