// Patcher documents written by the fixture writer (Python) load through the
// loader's JSON road, run their load-bangs and print the lines each expects.
#include "patcher_read_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/objects/loader.h"
#include "core/files/path.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// The fixture writer: beside this source, found from the build tree when
// the compiler gave a relative name.
fs::path writer() {
  fs::path here = fs::path(__FILE__).parent_path();
  if (here.is_relative()) {
    char exe[4096];
    // readlink writes no terminator, so one byte is held back for the zero stored below. If the
    // call fails, the path stays relative and is resolved against the current directory.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      here = fs::path(exe).parent_path().parent_path() / here;  // <build>/tests/<exe> -> <build>
    }
  }
  return here / ".." / "fixtures" / "patchers" / "write_fixtures.py";
}

// A file that cannot be opened reads as an empty string, so a document without its expected file
// is held to printing nothing.
std::string read_file(const fs::path &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  // A newline at the end adds no empty entry: "a\nb\n" gives two lines, while "a\n\nb" gives
  // three.
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

}  // namespace

TEST_F(DocTest, FixturesFromTheWriterPrintTheirExpectedLines) {
  const fs::path script = writer();
  ASSERT_TRUE(fs::exists(script)) << script;
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/qor_docfixtures_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string cmd = "python3 '" + script.string() + "' '" + dir.string() + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  int count = 0;
  for (const auto &e : fs::directory_iterator(dir)) {
    // The folder also holds the expected outputs; each is reached through its document, which has
    // the same name and another extension.
    if (e.path().extension() != ".qorpat") continue;
    SCOPED_TRACE(e.path().filename().string());
    count++;
    const std::string text = read_file(e.path());
    fs::path expected = e.path();
    expected.replace_extension(".expected");
    // Empties the captured console, so the texts compared below come from this document alone.
    console_capture::console_lines();
    void *p = lowload_jpatcher_frombuffer(text.c_str(), (t_qor_int)text.size());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(console_capture::console_texts(), lines_of(read_file(expected)));
    object_free(p);
  }
  // Without this check a writer that produced no documents would let the test pass with nothing
  // compared.
  EXPECT_GT(count, 0);
  fs::remove_all(dir);
}

TEST_F(DocTest, ATextThatIsNotJsonIsReportedAndMakesNothing) {
  const t_qor_int before = jpatcher_instancecount();
  const char text[] = "{\"patcher\": {\"boxes\": [ nope";
  console_capture::console_lines();
  // The length leaves out the terminating zero, which is part of the array but not of the text.
  EXPECT_EQ(lowload_jpatcher_frombuffer(text, (t_qor_int)sizeof text - 1), nullptr);
  EXPECT_TRUE(has_line(console_capture::console_texts(), "error parsing patcher file"));
  EXPECT_EQ(jpatcher_instancecount(), before);
}

namespace {

// A folder of its own with the named documents in it; its path id.
struct docfolder {
  fs::path dir;
  short path = 0;
  explicit docfolder(const std::vector<std::pair<std::string, std::string>> &files) {
    char tmpl[] = "/tmp/qor_docfolder_XXXXXX";
    // On failure dir stays empty and path stays 0. The test checks for 0, and the destructor then
    // has nothing to remove.
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    // The stream is a temporary, so each file is flushed and closed at the end of its statement,
    // before the folder is looked up and loaded from.
    for (const auto &f : files) std::ofstream(dir / f.first) << f.second;
    char name[QOR_PATH_CHARS];
    path_frompathname(dir.c_str(), &path, name, sizeof name);
  }
  ~docfolder() {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

}  // namespace

TEST_F(DocTest, ADocumentNamingItselfEndsAndTakesTheLoadersFile) {
  // The box text is the document's own file name without the extension, so making the box could
  // load the same document again without end. The extra keys name another file and folder, to be
  // overruled by the loader's.
  const std::string self = document({"{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-1\",\"text\":\"selfdoc\","
                                     "\"patching_rect\":[10,10,60,22]}}"},
                                    {}, "\"filename\":\"elsewhere.qorpat\",\"vol\":1");
  docfolder folder({{"selfdoc.qorpat", self}});
  ASSERT_NE(folder.path, 0);
  const t_qor_int before = jpatcher_instancecount();
  t_jpatcher *p = (t_jpatcher *)jpatcher_load("selfdoc.qorpat", folder.path, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(jpatcher_getcount(p), 1);
  // The loader's file and folder are the patcher's own, not the document's keys.
  EXPECT_EQ(p->p_filename, gensym("selfdoc.qorpat"));
  EXPECT_EQ(p->p_path, folder.path);
  // The queue is emptied before the patcher is freed, so no load-bang still waiting can refer to
  // it.
  loadbang_clearqueue();
  object_free(p);
  // A count back at its start shows that no patcher made on the way through the self-reference was
  // left behind.
  EXPECT_EQ(jpatcher_instancecount(), before);
}
