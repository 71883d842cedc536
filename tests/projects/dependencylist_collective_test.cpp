// Collectives built from dependency lists, read back by the Python reader of
// tests/collective_check.py; the project window's "savecoll" command.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/files/xpcoll.h"
#include "core/objects/atom.h"
#include "core/objects/command_table.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/dependencylist.h"
#include "projects/project_open.h"
#include "settings_fixture.h"

using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// The entries as the Python reader sees them: "name type size flags" each.
std::vector<std::string> python_list(const std::string &file) {
  // Each path is put in single quotes so that the shell passes it as one argument, blanks
  // included. The path itself must therefore hold no single quote.
  const std::string script = std::string(QOR_TESTS_DIR) + "/collective_check.py";
  // The reader's error output goes into the same pipe, so when the reader fails its message
  // becomes the returned lines and shows up in the failed comparison.
  std::string cmd = "python3 '" + script + "' list '" + file + "' 2>&1", out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return {"python3 missing"};
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  std::vector<std::string> lines;
  // getline drops the line ends and gives no extra empty string after the last one, so the vector
  // holds one string per entry printed.
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Joins the captured messages, one per line, so that a test can look for part of a message with
// find whatever was posted before or after it.
std::string console_log() {
  std::string all;
  for (const std::string &t : console_capture::console_texts()) all += t + "\n";
  return all;
}

// Gives each test a temporary folder that is both searched for the sources and written to for the
// collective. A test fills the folder, makes a list with list_of and writes it with build, then
// reads the result back from root.
class CollectiveBuild : public ::testing::Test {
 protected:
  std::string root;
  short folder = 0;
  void SetUp() override {
    root = make_temp_folder("qor-depcoll-");
    ASSERT_FALSE(root.empty());
    folder = folder_id(root);
    path_build(pathlist_search(), folder, 0);
    console_capture::console_lines();
  }
  // The search list is rebuilt with 0 in place of the folder before the folder is deleted, so that
  // the list, which outlives the test, does not go on naming it.
  void TearDown() override {
    path_build(pathlist_search(), 0, 0);
    remove_folder(root);
  }
  // A list of no patcher holding the named files of the folder (0: searched for).
  t_dependencylist *list_of(const std::vector<std::pair<std::string, short>> &files) {
    path_build(pathlist_search(), folder, 0);  // the files written since
    // Entries given with path 0 are found by name, so the search list and the cache are brought up
    // to date before the first file is added.
    path_buildcache();
    t_dependencylist *list = dependencylist_new(nullptr);
    // Files are added in the order given, and tests that read an entry by index count on it.
    for (const auto &[name, path] : files) dependencylist_addfile(list, 0, gensym(name.c_str()), path);
    return list;
  }
  // Runs one whole write: begin, let the list add its files, end. The answer is that of
  // xpcoll_endwrite, or -99 when the write could not begin. The collective object is freed here
  // whatever endwrite answered; the list stays the caller's to free.
  short build(t_dependencylist *list, const char *name, t_qor_int options) {
    t_xpcoll *coll = nullptr;
    if (xpcoll_beginwrite(name, folder, &coll)) return -99;
    dependencylist_buildcollective(list, &coll->c_ob, options);
    short err = xpcoll_endwrite(coll);
    freeobject(&coll->c_ob);
    return err;
  }
};

TEST_F(CollectiveBuild, DependencyBuildWritesTheAbstractionAndTheDeclaredTextFile) {
  // The two files are reached in different ways: collabs through the text of a box, collnotes.txt
  // through the "dependencies" array alone, as no box names it.
  write_file(root + "/colltop.qorpat",
             R"({"patcher":{"fileversion":1,"dependencies":[{"name":"collnotes.txt","type":"TEXT"}],)"
             R"("boxes":[{"box":{"qorclass":"newobj","id":"obj-1","text":"collabs"}}]}})");
  write_file(root + "/collabs.qorpat", R"({"patcher":{"fileversion":1,"boxes":[]}})");
  write_file(root + "/collnotes.txt", "some notes\n");
  auto *top = (t_jpatcher *)primload("colltop.qorpat", folder);
  ASSERT_NE(top, nullptr);
  // Called between loading and building, so that the log read below is about the build and not
  // about the load.
  console_capture::console_lines();
  EXPECT_EQ(jpatcher_dependency_buildcollective(top, "built.qvf", folder), 0);
  const std::string log = console_log();
  EXPECT_NE(log.find("Adding file collabs.qorpat"), std::string::npos) << log;
  EXPECT_NE(log.find("Adding file collnotes.txt"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unable to add"), std::string::npos) << log;
  const auto abs_size = fs::file_size(root + "/collabs.qorpat");
  // No patcher entry: this edition gives no saved form of a patcher.
  std::vector<std::string> lines = python_list(root + "/built.qvf");
  // "some notes" and its line end make 11 bytes. The abstraction's size is taken from the file on
  // disk, so its text can change without touching this line.
  std::vector<std::string> want = {"collnotes.txt TEXT 11 0", "collabs.qorpat JSON " + std::to_string(abs_size) + " 0"};
  // Both sides are sorted because the order of entries in the collective is not part of what is
  // tested.
  std::sort(lines.begin(), lines.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(lines, want);
  object_free(top);
}

TEST_F(CollectiveBuild, DependencyBuildWritesWhereTheSaveDialogAnswers) {
  write_file(root + "/dlgtop.qorpat",
             R"({"patcher":{"fileversion":1,"dependencies":[{"name":"dlgnotes.txt","type":"TEXT"}],"boxes":[]}})");
  write_file(root + "/dlgnotes.txt", "notes\n");
  auto *top = (t_jpatcher *)primload("dlgtop.qorpat", folder);
  ASSERT_NE(top, nullptr);
  // The handler below is a lambda without captures, as it has to become a plain function pointer,
  // so it reads the folder from a static. The static is set anew on each run because its
  // initializer runs only once.
  static short answer_folder = 0;
  answer_folder = folder;
  qor_filedialog_handler previous = filedialog_sethandler(
      [](e_qor_filedialog_kind kind, short, const char *, char *name, short *path, t_qor_uint *,
         const t_qor_uint *, short) -> short {
        // Only the save dialog is answered, with 0 and a name and folder filled in. Any other kind
        // gets 1 and leaves the outputs alone.
        if (kind != QOR_FILEDIALOG_SAVE) return 1;
        snprintf(name, QOR_FILENAME_CHARS, "%s", "fromdialog.qvf");
        *path = answer_folder;
        return 0;
      });
  t_atom a;
  atom_setsym(&a, gensym("build"));
  object_method_typed(top, gensym("dependency"), 1, &a, nullptr);
  // The handler is global, so the previous one goes back as soon as the message has been handled
  // and before any check can fail.
  filedialog_sethandler(previous);
  dialog_setkey(0);
  // The patcher's own files only: no entry for the patcher itself.
  EXPECT_EQ(python_list(root + "/fromdialog.qvf"), std::vector<std::string>{"dlgnotes.txt TEXT 6 0"});
  object_free(top);
}

TEST_F(CollectiveBuild, AMissingFileIsReportedAndTheRestIsWritten) {
  write_file(root + "/here.txt", "here");
  t_dependencylist *list = list_of({{"here.txt", 0}, {"gone.txt", 0}});
  // A name that cannot be found still gets an entry, so the size is 2. It is the build that
  // reports it, and the build as a whole still answers 0.
  ASSERT_EQ(dependencylist_getsize(list), 2);
  EXPECT_EQ(build(list, "partial.qvf", 0), 0);
  const std::string log = console_log();
  EXPECT_NE(log.find("Adding file here.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to add gone.txt!"), std::string::npos) << log;
  EXPECT_EQ(python_list(root + "/partial.qvf"), std::vector<std::string>{"here.txt TEXT 4 0"});
  object_free(list);
}

TEST_F(CollectiveBuild, AFileThatFailsToCopyIsReportedAndTheWriteAnswersAnError) {
  // Reading this file from its start fails: the collective cannot be completed.
  if (!exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  short proc = 0;
  char name[QOR_FILENAME_CHARS];
  // Splits the path into a folder and a name. The entry is then added with that folder instead of
  // 0, so "mem" is not searched for in the test folder.
  ASSERT_EQ(path_frompathname("/proc/self/mem", &proc, name, sizeof name), 0);
  write_file(root + "/fine.txt", "fine");
  t_dependencylist *list = list_of({{"fine.txt", 0}, {"mem", proc}});
  EXPECT_NE(build(list, "broken.qvf", 0), 0);
  const std::string log = console_log();
  EXPECT_NE(log.find("Adding file mem"), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to add mem!"), std::string::npos) << log;
  // The good file was listed first, yet nothing may be left on disk: a collective that fails while
  // being written leaves no partial file.
  EXPECT_FALSE(exists(root + "/broken.qvf"));
  object_free(list);
}

TEST_F(CollectiveBuild, LowPriorityEntriesAndTheFillerOfAnEmptyBuild) {
  write_file(root + "/low.txt", "low");
  // Both cases build with option 2, which shows as 32 in the flags column. In the first, "low" is
  // 3 bytes long; in the second nothing can be added, and a filler entry stands in the otherwise
  // empty collective.
  struct Case {
    std::vector<std::pair<std::string, short>> files;
    std::vector<std::string> want;
  } cases[] = {
      {{{"low.txt", 0}}, {"low.txt TEXT 3 32"}},
      {{{"nowhere.txt", 0}}, {"fff888aaakkkeee bJAM 16 32"}},
  };
  int n = 0;
  for (const Case &c : cases) {
    t_dependencylist *list = list_of(c.files);
    const std::string file = "low" + std::to_string(n++) + ".qvf";
    EXPECT_EQ(build(list, file.c_str(), 2), 0);
    EXPECT_EQ(python_list(root + "/" + file), c.want);
    object_free(list);
  }
}

TEST_F(CollectiveBuild, OptionOneLeavesTheMakersOwnExternalsOut) {
  // The bundles differ only in their Info.json: collmaker says "yes" for the key, while collother
  // does not have the key at all and so counts as an ordinary external.
  write_file(root + "/collmaker.qvo/Contents/Info.json", R"({"K93ObjectProperties":{"k93factoryexternal":"yes"}})");
  write_file(root + "/collother.qvo/Contents/Info.json", R"({"K93ObjectProperties":{"category":"x"}})");
  t_dependencylist *list = list_of({{"collmaker.qvo", 0}, {"collother.qvo", 0}});
  ASSERT_EQ(dependencylist_getsize(list), 2);
  ASSERT_EQ((t_qor_uint)dependencylist_getindex(list, 0)->type, XPCOLL_TYPE_EXTERNAL);
  EXPECT_EQ(dependencylist_getfilteredsize(list, 0), 2);
  EXPECT_EQ(dependencylist_getfilteredsize(list, 1), 1);
  EXPECT_EQ(build(list, "ext.qvf", 1), 0);
  const std::string log = console_log();
  EXPECT_EQ(log.find("collmaker"), std::string::npos) << log;
  std::vector<std::string> lines = python_list(root + "/ext.qvf");
  ASSERT_FALSE(lines.empty());
  // Searching backwards from position 0 only matches at the start, so this checks name and type
  // and leaves the size and flags open.
  EXPECT_EQ(lines[0].rfind("collother.qvo iLaX", 0), 0u) << lines[0];
  for (const std::string &l : lines) EXPECT_EQ(l.find("collmaker"), std::string::npos) << l;
  object_free(list);
}

TEST(ProjectSaveColl, SaveCollAnswersThatItRan) {
  std::string root = make_temp_folder("qor-savecoll-");
  write_file(root + "/Coll.qorproj", R"({"name":"Coll","contents":{}})");
  auto *x = (t_object *)project_load("Coll.qorproj", folder_id(root));
  ASSERT_NE(x, nullptr);
  t_atom rv;
  atom_setlong(&rv, 0);
  // The command's own answer goes into rv, which starts at 0, so the 1 read below must have been
  // set by the command. The return value 0 is checked apart from it.
  EXPECT_EQ(object_handlecommand(x, gensym("savecoll"), 0, nullptr, &rv), 0);
  EXPECT_EQ(atom_getlong(&rv), 1);
  object_free(x);
  remove_folder(root);
}

}  // namespace
