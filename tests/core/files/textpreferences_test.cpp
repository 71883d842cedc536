// Text preference files: the lines written, the files read and refused, and
// the preferences folder's subfolders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/path.h"
#include "core/files/preferences_path.h"
#include "core/files/textpreferences.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/temp_folder.h"
#include "kernel_fixture.h"

namespace {

using console_capture::console_texts;

// The object header comes first, so the same address serves as a prefs_probe and as a t_object;
// SetUp and object_free rely on that.
struct prefs_probe {
  t_object ob;
};

// The list lives for the whole process, because the method that fills it has no other way to reach
// the running test. SetUp empties it, so a test sees just its own values.
std::vector<t_qor_int> &heard() {
  static std::vector<t_qor_int> h;
  return h;
}

void *prefs_probe_hello(prefs_probe *, t_qor_int v) {
  heard().push_back(v);
  return nullptr;
}

t_class *prefs_probe_class() {
  // The static initialiser runs once, so the class is registered a single time however many tests
  // ask for it.
  static t_class *c = [] {
    t_class *k = class_new("textprefs_probe", nullptr, nullptr, sizeof(prefs_probe), nullptr, 0);
    class_addmethod(k, QOR_METHOD(prefs_probe_hello), "hello", A_INT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

std::vector<std::string> lines_of(const std::string &file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  // Blank lines are dropped, so the line counts in the tests don't depend on empty lines in the
  // file.
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

class TextPreferences : public ::testing::Test {
 protected:
  static std::string home;
  // The variable must be set before SetUp asks for the preferences folder: that is what places the
  // folder at home/Qor, where file() looks. The folder is shared by the suite, so files written by
  // one test are still there for the next.
  static void SetUpTestSuite() {
    home = make_temp_folder("qor-textprefs-");
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  static void TearDownTestSuite() { remove_folder(home); }
  void SetUp() override {
    ASSERT_EQ(preferences_path("", 1, &folder_), 0);
    probe_ = (t_object *)object_alloc(prefs_probe_class());
    heard().clear();
    // Reading the console also empties it, so later reads return just what the test itself caused.
    console_texts();
  }
  void TearDown() override { object_free(probe_); }
  static std::string file(const char *name) { return home + "/Qor/" + name; }
  // The stream is a temporary and closes at the end of its statement, so the text is on disk
  // before the mode changes. The explicit chmod is needed because the umask may strip bits such as
  // the group write bit of 0620 when a file is created.
  static void write(const char *name, const std::string &text, mode_t mode = 0600) {
    std::ofstream(file(name)) << text;
    chmod(file(name).c_str(), mode);
  }
  short folder_ = 0;
  t_object *probe_ = nullptr;
};
std::string TextPreferences::home;

TEST_F(TextPreferences, LinesWrittenByEachKindOfAdd) {
  t_binbuf *b = textpreferences_open();
  textpreferences_add(b, "sl", gensym("fontmap"), (t_qor_int)7);
  textpreferences_add(b, "sxf", gensym("zoom"), 1.5);  // 'x' is skipped
  textpreferences_addoption(b, "sl", gensym("grid"), (t_qor_int)1);
  textpreferences_addrect(b, "window", 1, 2, 30, 40);
  // The raw form puts no "qor" in front: the line starts with its first value.
  textpreferences_addraw(b, "ss", gensym("other"), gensym("go"));
  ASSERT_EQ(textpreferences_close(b, "two.txt", 0), 0);
  const std::vector<std::string> lines = lines_of(file("two.txt"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "qor fontmap 7;");
  // Only the start is compared, which leaves open how many digits follow 1.5; the loop below
  // checks the semicolon.
  EXPECT_EQ(lines[1].rfind("qor zoom 1.5", 0), 0u);
  EXPECT_EQ(lines[2], "qor setoption grid 1;");
  EXPECT_EQ(lines[3], "qor window 1 2 30 40;");
  EXPECT_EQ(lines[4], "other go;");
  for (const std::string &l : lines) EXPECT_EQ(l.back(), ';');
}

TEST_F(TextPreferences, MoreThan4096ValuesAreCutWithAWarning) {
  t_binbuf *b = textpreferences_open();
  std::string format(4100, 'l');
  // The values are read from the variable arguments: pass enough of them.
#define L4 (t_qor_int)1, (t_qor_int)1, (t_qor_int)1, (t_qor_int)1
#define L20 L4, L4, L4, L4, L4
#define L100 L20, L20, L20, L20, L20
#define L1000 L100, L100, L100, L100, L100, L100, L100, L100, L100, L100
  // This passes 4 * 1000 + 100 + 4 = 4104 values for 4100 format letters, so each letter has an
  // argument to read. The limit is 4096, so the last four letters are cut.
  textpreferences_add(b, format.c_str(), L1000, L1000, L1000, L1000, L100, L4);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"message too long"});
  t_handle h = nullptr;
  t_qor_int length = 0;
  ASSERT_EQ(textpreferences_closetohandle(b, &h, &length), 0);
  std::istringstream words(std::string(*h, (size_t)length));
  size_t count = 0;
  for (std::string w; words >> w;) ++count;
  sysmem_freehandle(h);
  EXPECT_EQ(count, 1u + 4096u);  // "qor" and the values, the last ending in ";"
}

TEST_F(TextPreferences, ReadingRunsTheLinesAndKeepsTheDefaultPath) {
  // A default path other than the preferences folder is set first; otherwise a read that left the
  // default changed could go unnoticed.
  path_setdefault(path_tempfolder(), 0);
  const short before = path_getdefault();
  write("run.txt", "qor hello 3;\nqor hello 4;\n");
  EXPECT_EQ(textpreferences_read("run.txt", probe_, 0), 0);
  EXPECT_EQ(heard(), (std::vector<t_qor_int>{3, 4}));
  EXPECT_EQ(path_getdefault(), before);

  EXPECT_EQ(textpreferences_read("missing.txt", probe_, 0), -1);
  EXPECT_EQ(path_getdefault(), before);
  EXPECT_EQ(heard().size(), 2u);
}

TEST_F(TextPreferences, FilesOthersMayWriteAreRefusedWithOneLine) {
  struct {
    const char *name;
    mode_t file_mode;
    // Each case opens one way in: group write on the file (0620), write for others (0602), or
    // group write on the folder around a private file (0770 with 0600).
    mode_t folder_mode;
  } cases[] = {{"group.txt", 0620, 0700}, {"world.txt", 0602, 0700}, {"infolder.txt", 0600, 0770}};
  const std::string folder = home + "/Qor";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, "qor hello 9;\n", c.file_mode);
    chmod(folder.c_str(), c.folder_mode);
    console_texts();
    EXPECT_EQ(textpreferences_read(c.name, probe_, 0), -1);
    EXPECT_EQ(console_texts().size(), 1u);
    EXPECT_TRUE(heard().empty());
    // The folder is closed again so that the next case, and later tests, are judged by their own
    // modes.
    chmod(folder.c_str(), 0700);
  }
}

TEST_F(TextPreferences, DefaultIsGone) {
  EXPECT_EQ(textpreferences_default(), -1);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"textprefernces_default: not longer supported"});
}

TEST_F(TextPreferences, SubfoldersAreMadeOnlyWhenAsked) {
  short sub = 0;
  // This has to run before the creating call below: once "midi" exists, a call with 0 succeeds and
  // returns the same path number.
  EXPECT_EQ(preferences_subpath("midi", folder_, 0, &sub), -1);
  ASSERT_EQ(preferences_subpath("midi", folder_, 1, &sub), 0);
  short again = 0;
  EXPECT_EQ(preferences_subpath("midi", folder_, 0, &again), 0);
  EXPECT_EQ(again, sub);
  EXPECT_EQ(preferences_subpath("../up", folder_, 1, &again), -1);
  EXPECT_EQ(preferences_oldpath("", &again), -1);
}

}  // namespace
