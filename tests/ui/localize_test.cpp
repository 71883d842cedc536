// Element labels read from a label file in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "ui/localize.h"

namespace {

namespace fs = std::filesystem;

// Writes small label files into a temporary folder named after the process id and checks what
// lookups by category and id answer after loading them. SetUp creates the folder and turns it into
// the short id the loader takes, and TearDown deletes it with its contents. label() checks the
// lookup's error code and returns the text, which is the id itself when no label was read.
class LabelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor_localize_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    char file[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(dir.c_str(), &folder, file, sizeof file), 0);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the loader opens it.
  void write(const char *name, const std::string &text) { std::ofstream(dir / name) << text; }

  std::string label(const char *category, const char *id, t_qor_err expected) {
    const char *text = nullptr;
    EXPECT_EQ(localize_lookupstring(gensym(category), gensym(id), &text), expected) << category << "/" << id;
    return text ? text : "";
  }

  fs::path dir;
  short folder = 0;
};

TEST_F(LabelFile, AnswersLabelsByCategoryAndIdAndTheIdOtherwise) {
  write("labels.json", R"({"qorelements": [
      {"class": "loctest_transactions", "elements": [
        {"id": "sizebox", "label": "Resize"}, {"label": "no id"}, 7, {"id": "nolabel"}]},
      "not a category",
      {"class": "loctest_things", "elements": [{"id": "box", "label": "box"}]},
      {"class": "loctest_things", "elements": [{"id": "boxes", "label": "boxes"}]}]})");
  ASSERT_EQ(localize_interface_fromfile("labels.json", folder), 0);
  EXPECT_EQ(label("loctest_transactions", "sizebox", 0), "Resize");
  EXPECT_EQ(label("loctest_transactions", "nolabel", -1), "nolabel");
  // The later entry of a category replaces the whole earlier table.
  EXPECT_EQ(label("loctest_things", "boxes", 0), "boxes");
  // Label and id are both "box" here, so the text would be the same either way; only the error
  // code -1 shows that the earlier table is gone.
  EXPECT_EQ(label("loctest_things", "box", -1), "box");
  EXPECT_EQ(label("loctest_unknown", "sizebox", -1), "sizebox");
}

TEST_F(LabelFile, MissingFilesAndOverlongNamesReadNothing) {
  EXPECT_EQ(localize_interface_fromfile("absent.json", folder), -1);
  // A name longer than the name buffer fails instead of opening a shorter one.
  std::string overlong(520, 'n');
  overlong += ".json";
  EXPECT_EQ(localize_interface_fromfile(overlong.c_str(), folder), -1);
  EXPECT_EQ(localize_interface_fromfile(nullptr, folder), -1);
}

}  // namespace
