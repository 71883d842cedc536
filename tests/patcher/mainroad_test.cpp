// Patcher documents written by the fixture writer (Python) load through the
// loader's JSON road, run their load-bangs and print the lines each expects.
#include "patcher_read_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/loader.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// The fixture writer: beside this source, found from the build tree when
// the compiler gave a relative name.
fs::path writer() {
  fs::path here = fs::path(__FILE__).parent_path();
  if (here.is_relative()) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      here = fs::path(exe).parent_path().parent_path() / here;  // <build>/tests/<exe> -> <build>
    }
  }
  return here / ".." / "fixtures" / "patchers" / "write_fixtures.py";
}

std::string read_file(const fs::path &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

}  // namespace

TEST_F(DocTest, FixturesFromTheWriterPrintTheirExpectedLines) {
  const fs::path script = writer();
  ASSERT_TRUE(fs::exists(script)) << script;
  char tmpl[] = "/tmp/qor_docfixtures_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string cmd = "python3 '" + script.string() + "' '" + dir.string() + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  int count = 0;
  for (const auto &e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".qorpat") continue;
    SCOPED_TRACE(e.path().filename().string());
    count++;
    const std::string text = read_file(e.path());
    fs::path expected = e.path();
    expected.replace_extension(".expected");
    console_capture::console_lines();
    void *p = lowload_jpatcher_frombuffer(text.c_str(), (t_atom_long)text.size());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(console_capture::console_texts(), lines_of(read_file(expected)));
    object_free(p);
  }
  EXPECT_GT(count, 0);
  fs::remove_all(dir);
}

TEST_F(DocTest, ATextThatIsNotJsonIsReportedAndMakesNothing) {
  const t_atom_long before = jpatcher_instancecount();
  const char text[] = "{\"patcher\": {\"boxes\": [ nope";
  console_capture::console_lines();
  EXPECT_EQ(lowload_jpatcher_frombuffer(text, (t_atom_long)sizeof text - 1), nullptr);
  EXPECT_TRUE(has_line(console_capture::console_texts(), "error parsing patcher file"));
  EXPECT_EQ(jpatcher_instancecount(), before);
}
