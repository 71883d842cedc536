// The application-builder helpers that prepare a built application's folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/appbuilder.h"
#include "core/path_fixture.h"

namespace {

using console_capture::console_texts;

using AppBuilder = PathTempTree;

// Checks appbuilder_enabledatabase on a temporary folder tree, naming the built folder by path id.
// Success must replace the old database file with one enabling line, and a missing init folder
// must give an error and one console line.
TEST_F(AppBuilder, EnableDatabaseLeavesOneLineAndReplacesAnOldFile) {
  dir("built/init");
  put("built/init/database.txt", "qor db.enable 0;\nqor something else;\nmore\n");
  ASSERT_EQ(appbuilder_enabledatabase(id_of(at("built"))), 0);
  std::ifstream in(at("built/init/database.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines, std::vector<std::string>{"qor db.enable 1;"});
}

TEST_F(AppBuilder, EnableDatabaseWithoutAnInitFolderSaysSo) {
  dir("bare");
  // Drops earlier lines, so the count below covers this call alone.
  console_texts();
  EXPECT_NE(appbuilder_enabledatabase(id_of(at("bare"))), 0);
  const std::vector<std::string> texts = console_texts();
  ASSERT_EQ(texts.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(texts[0].rfind("error ", 0), 0u);
  EXPECT_NE(texts[0].find(" creating init folder"), std::string::npos);
  EXPECT_FALSE(exists("bare/init"));
}

}  // namespace
