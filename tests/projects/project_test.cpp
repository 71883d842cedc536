// Projects: relative paths, the project file, opening a fixture project
// headless, project-first search, organising the folder.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <chrono>
#include <thread>

#include "core/files/filewatch_private.h"
#include "core/files/path.h"
#include "core/runtime/scheduler.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/eventcontext.h"
#include "core/runtime/tick.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "timing/systime.h"
#include "settings_fixture.h"

using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// Builds a patcher whose loadbang is wired to a box holding the given text, so opening it prints a
// bang. The inner text is pasted straight after the second box: it must be empty or begin with a
// comma. Neither argument is escaped.
std::string patcher_printing(const std::string &inner, const std::string &text) {
  return R"({"patcher":{"fileversion":1,"boxes":[)"
         R"({"box":{"qorclass":"newobj","id":"obj-1","text":"loadbang","numinlets":1,"numoutlets":1}},)"
         R"({"box":{"qorclass":"newobj","id":"obj-2","text":")" +
         text + R"(","numinlets":1,"numoutlets":0}})" + inner +
         R"(],"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";
}

// The script goes to the shell in single quotes, so it must contain none itself. Errors are
// returned with the output, which makes a failed script visible in the compared text.
std::string run_python(const std::string &script, const std::string &arg) {
  std::string cmd = "python3 -c '" + script + "' '" + arg + "' 2>&1";
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "python3 missing";
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Console lines as "name: text".
std::vector<std::string> printed() {
  // Empties the console ring. A dequeue returns zero while it has a line to give, which is why the
  // loop runs on the negated result.
  std::vector<std::string> out;
  void *x;
  t_symbol *name;
  char kind, flags;
  char *text;
  while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
    // Both the name and the text may be null, and each then counts as empty. The text is copied
    // here because the next line frees it.
    out.push_back(std::string(name ? name->s_name : "") + ": " + (text ? text : ""));
    sysmem_freeptr(text);
  }
  return out;
}

// Each test works in its own temporary folder, which is HOME as well. The search path is not
// touched here, so a test that changes it has to set it back.
class ProjectTest : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    root = make_temp_folder("qor-project-");
    ASSERT_FALSE(root.empty());
    setenv("HOME", root.c_str(), 1);
    console_capture::console_lines();
  }
  // No ticks are run here: a test that leaves deferred work drains it itself, before the folder
  // disappears.
  void TearDown() override { remove_folder(root); }
  // Five ticks, so that work which puts off further work gets its turn as well.
  static void drain() {
    for (int i = 0; i < 5; i++) qor_tick();
  }
};

TEST_F(ProjectTest, RelativePathsBothWays) {
  // The cases cover a target below the base, one beside it, the base itself and one above it. From
  // "/Users/a/P" to "/Users/a/Q/x.wav" the path climbs out of "P" once and goes down into "Q".
  struct Case {
    const char *base, *target, *rel;
  } cases[] = {
      {"/Users/a/P", "/Users/a/P/media/x.wav", "media/x.wav"},
      {"/Users/a/P", "/Users/a/Q/x.wav", "../Q/x.wav"},
      {"/Users/a/P", "/Users/a/P", ""},
      {"/Users/a/P/x", "/Users/a", "../../"},
  };
  for (const Case &c : cases) {
    char out[QOR_PATH_CHARS];
    path_torelativepath(c.base, c.target, out);
    std::string got = out;
    // For the target above the base, just the two climbs are compared, so the rest of the result
    // is left open.
    if (std::string(c.rel) == "../../") EXPECT_EQ(got.substr(0, 6), "../../") << c.target;
    else EXPECT_EQ(got, c.rel) << c.target;
  }
  fs::create_directories(root + "/P/media");
  fs::create_directories(root + "/Q");
  write_file(root + "/Q/x.wav", "x");
  write_file(root + "/P/x", "x");
  // The way back works on folder ids, so the folders have to exist on disk first.
  const short p = folder_id(root + "/P"), q = folder_id(root + "/Q");
  char name[QOR_PATH_CHARS];
  short found = 0;
  // The result comes in two parts: ".." leaves "P" and "Q" is entered, which gives the folder q,
  // and the last part remains as the name "x.wav".
  ASSERT_EQ(path_fromrelativepath(p, "../Q/x.wav", name, &found), 0);
  EXPECT_EQ(found, q);
  EXPECT_STREQ(name, "x.wav");
  // ".." inside the text undoes the name before it instead of climbing.
  ASSERT_EQ(path_fromrelativepath(p, "media/../x", name, &found), 0);
  // In "media/../x" the ".." cancels "media", so the folder is "P" itself and not its parent.
  EXPECT_EQ(found, p);
  EXPECT_STREQ(name, "x");
}

TEST_F(ProjectTest, NewProjectWritesItsFile) {
  fs::create_directories(root + "/work");
  // A writable buffer of full path size, because project_newatpath may change the name it is
  // given.
  char name[QOR_PATH_CHARS] = "Alpha";
  // The project gets a folder of its own name inside "work", with the project file in it.
  t_project *x = project_newatpath(name, folder_id(root + "/work"), 1, 0);
  ASSERT_NE(x, nullptr);
  const std::string file = root + "/work/Alpha/Alpha.qorproj";
  ASSERT_TRUE(exists(file));
  // Set to 0 so that the value in the saved file can be seen to come from the project.
  x->preferlocal = 0;
  project_save(x);
  // Saving must leave no hidden working file beside the project file.
  EXPECT_TRUE(hidden_files(root + "/work/Alpha").empty());
  const char *script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "print(list(d.keys()))\n"
      "print(d[\"layout\"], list(d[\"searchpath\"].keys()), d[\"preferlocal\"], d[\"contents\"])\n";
  // Python keeps the keys of an object in the order they were read, so this compares the order in
  // the file as well as the names.
  std::string out = run_python(script, file);
  EXPECT_NE(out.find("['name', 'version', 'creationdate', 'modificationdate', 'viewrect', 'autoorganize', "
                     "'preferlocal', 'hideprojectwindow', 'showdependencies', 'autolocalize', 'contents', 'layout', "
                     "'searchpath', 'detailsvisible']"),
            std::string::npos)
      << out;
  // Printed in the script's order: an empty layout, one search path keyed "0", preferlocal 0 and
  // no contents.
  EXPECT_NE(out.find("{} ['0'] 0 {}"), std::string::npos) << out;
  // The search path list holds the project folder alone, read-only.
  t_symbol *slot = nullptr;
  // The name comes back through the pointer, so slot is filled by the call and its return value is
  // not needed.
  object_method(x, gensym("pathslot_getname"), (t_qor_int)1, &slot);
  EXPECT_EQ(slot, gensym("project default"));
  // The method's result arrives as a pointer and is cast back to the number it carries.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(x, gensym("pathslot_getprefsize")), 1);
  object_free(x);
}

// Dates are seconds since 1904, past 2147483647 since 1972: a project file
// holding one opens with its items and writes it back the same.
TEST_F(ProjectTest, DatesPast32BitsOpenWithTheItemsAndAreWrittenBack) {
  // The test runs on a copy of the fixture, since each round rewrites the project file.
  const std::string proj = root + "/work/Later";
  fs::create_directories(root + "/work");
  fs::copy(std::string(QOR_TESTS_DIR) + "/fixtures/projects/Later", proj, fs::copy_options::recursive);
  // 4265438400 is above 2147483647, so a signed 32-bit number cannot hold it and shows it less
  // 4294967296, which is -29528896. Both texts must therefore read as the same date.
  struct Case {
    const char *text;        // the creation date as the file holds it
    t_qor_uint seconds;      // and as the project reads it
  } cases[] = {
      {"4265438400", 4265438400u},  // 1 March 2039, 12:00
      {"-29528896", 4265438400u},   // the same date as a 32-bit writer left it
  };
  std::string fixture;
  {
    // Read once into memory inside a block of its own, so the file is closed before the loop
    // writes to the same path.
    std::ifstream in(proj + "/Later.qorproj");
    fixture.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Each round starts from the untouched text, because saving in the round before has changed
    // the file on disk.
    std::string text = fixture;
    // The number is ten characters long and is replaced where it first occurs. If the fixture lost
    // it, find would return npos and replace would throw.
    text.replace(text.find("4265438400"), 10, c.text);
    write_file(proj + "/Later.qorproj", text);
    auto *x = (t_project *)project_load("Later.qorproj", folder_id(proj));
    ASSERT_NE(x, nullptr);
    t_project_dataspec *item = nullptr;
    // Zero means the name is taken, so here it says that the item was loaded.
    EXPECT_EQ(project_itemname_is_unique(x, gensym("song.qorpat"), &item), 0);
    EXPECT_NE(item, nullptr);
    EXPECT_EQ(systime_datetoseconds(&x->creationdate), c.seconds);
    EXPECT_EQ(x->creationdate.datetime_year, 2039u);
    // 4294967295 is the largest value 32 unsigned bits can hold, so this is the far edge of the
    // range.
    EXPECT_EQ(systime_datetoseconds(&x->modificationdate), 4294967295u);
    project_save(x);
    const char *script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "print(d[\"creationdate\"], d[\"modificationdate\"] > 2**31, list(d[\"contents\"][\"patchers\"]))\n";
    // Both rounds expect the positive number, so a date read from the negative form is not written
    // back that way. For the modification date just a lower bound is checked.
    EXPECT_EQ(run_python(script, proj + "/Later.qorproj"), "4265438400 True ['song.qorpat']\n");
    object_free(x);
    drain();
  }
}

TEST_F(ProjectTest, WrongNameLoadsEmpty) {
  fs::create_directories(root + "/work/Beta");
  // The name inside the file differs from the file's own, and the file lists an item to show that
  // its contents are not taken over.
  write_file(root + "/work/Beta/Beta.qorproj",
             R"({"name":"Other","contents":{"patchers":{"a.qorpat":{"kind":"patcher"}}}})");
  t_object *p = project_load("Beta.qorproj", folder_id(root + "/work/Beta"));
  ASSERT_NE(p, nullptr);
  auto *x = (t_project *)p;
  // A wrong name still yields a project, but with every one of its item lists empty.
  for (t_linklist *l : x->items) EXPECT_EQ(linklist_getsize(l), 0);
  // The one entry left is for the project's own folder.
  EXPECT_EQ(linklist_getsize(x->searchpaths), 1);
  bool said = false;
  // Other lines may stand before or after the message, so the whole log is searched.
  for (const std::string &t : console_capture::console_texts()) said = said || t.find("wrong name") != std::string::npos;
  EXPECT_TRUE(said);
  // Loading again brings the same project forward.
  EXPECT_EQ(project_load("Beta.qorproj", folder_id(root + "/work/Beta")), p);
  object_free(p);
}

// Neither project file is ever written, so the refusal rests on the folder alone: HOME itself and
// its Desktop.
TEST_F(ProjectTest, RefusedLocationsSayBothLines) {
  fs::create_directories(root + "/Desktop");
  EXPECT_EQ(project_load("Home.qorproj", folder_id(root)), nullptr);
  EXPECT_EQ(project_load("Desk.qorproj", folder_id(root + "/Desktop")), nullptr);
  auto lines = console_capture::console_texts();
  // Two refusals with two lines each make at least four; the first two belong to "Home.qorproj".
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find("appears to have been moved to an inappropriate location"), std::string::npos);
  EXPECT_NE(lines[1].find("Please put the Home.qorproj file back"), std::string::npos);
}

TEST_F(ProjectTest, TopLevelPatcherLoadsTheProjectCopy) {
  const std::string global = root + "/global", proj = root + "/work/Gamma";
  // Two patchers share the name "greet" and print different words, so the console tells which one
  // was loaded.
  write_file(global + "/greet.qorpat", patcher_printing("", "print global-copy"));
  write_file(proj + "/patchers/greet.qorpat", patcher_printing("", "print project-copy"));
  // Main has a third box naming "greet", passed with its leading comma. "greet" is not listed as
  // an item, so it has to be found by searching.
  write_file(proj + "/patchers/main.qorpat",
             patcher_printing(R"(,{"box":{"qorclass":"newobj","id":"obj-3","text":"greet","numinlets":0,)"
                              R"("numoutlets":0}})",
                              "print main"));
  write_file(proj + "/Gamma.qorproj",
             R"({"name":"Gamma","version":1,"contents":{"patchers":{"main.qorpat":{"kind":"patcher","local":1,)"
             R"("toplevel":1}}}})");
  // The global folder goes on the search path before loading, so that both copies could be found.
  path_build(pathlist_search(), folder_id(global), 0);
  path_buildcache();
  auto *x = (t_project *)project_load("Gamma.qorproj", folder_id(proj));
  ASSERT_NE(x, nullptr);
  // The top-level patcher is opened by deferred work and its loadbang fires after that, so nothing
  // can be checked before the ticks.
  drain();
  auto *item = (t_project_dataspec *)linklist_getindex(x->items[0], 0);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->patcher, nullptr);
  // The patcher carries a link to its project; the searches below start from it.
  EXPECT_EQ(object_attr_getobj(item->patcher, gensym("project")), &x->ob);
  std::string all;
  for (const std::string &t : printed()) all += t + "\n";
  EXPECT_NE(all.find("project-copy: bang"), std::string::npos) << all;
  EXPECT_EQ(all.find("global-copy: bang"), std::string::npos) << all;
  // While an event belongs to the patcher, the search asks the project first.
  eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, item->patcher);
  // The event's owner is the patcher, and its project is reached through that link.
  EXPECT_EQ(event_getproject(), &x->ob);
  // The lookup takes a writable buffer of full path size, so a literal cannot be passed.
  char name[QOR_PATH_CHARS] = "greet.qorpat";
  short path = 0;
  t_qor_uint type = 0;
  EXPECT_EQ(locatefile_extended(name, &path, &type, nullptr, 0), 0);
  // The global folder holds the same name, so this folder shows that the project was asked first.
  EXPECT_EQ(path, folder_id(proj + "/patchers"));
  eventcontext_end();
  // Kept aside because the item belongs to the project and is gone once that is freed; the patcher
  // itself lives on.
  t_object *patcher = item->patcher;
  object_free(x);
  // The patcher no longer names the freed project.
  EXPECT_EQ(object_attr_getobj(patcher, gensym("project")), nullptr);
  eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, patcher);
  // With the link cleared, an event of this patcher leads to no project and not to freed memory.
  EXPECT_EQ(event_getproject(), nullptr);
  eventcontext_end();
  object_free(patcher);
  // Takes the global folder off the search path again, since TearDown does not do it.
  path_build(pathlist_search(), 0, 0);
  drain();
}

TEST_F(ProjectTest, MovedProjectFindsItsFilesRelatively) {
  const std::string proj = root + "/work/Delta";
  // The full paths name nothing on this disk, so the relative ones must serve: from "work/Delta",
  // "../shared" leads to "work/shared". Entry "0" has an empty relative path, which stands for the
  // project folder.
  write_file(proj + "/Delta.qorproj",
             R"({"name":"Delta","contents":{"media":{"x.wav":{"kind":"audiofile","local":1,"singleton":)"
             R"({"bootpath":"/no/such/place/x.wav","projectrelativepath":"../shared/x.wav"}}}},)"
             R"("searchpath":{"0":{"bootpath":"/gone","projectrelativepath":"","label":"","recursive":1,)"
             R"("enabled":1},"1":{"bootpath":"/no/such/shared","projectrelativepath":"../shared","label":"s",)"
             R"("recursive":0,"enabled":1}}})");
  write_file(root + "/work/shared/x.wav", "RIFF");
  auto *x = (t_project *)project_load("Delta.qorproj", folder_id(proj));
  ASSERT_NE(x, nullptr);
  // Both entries are kept: the project's own folder and the shared one.
  ASSERT_EQ(linklist_getsize(x->searchpaths), 2);
  auto *e = (t_project_searchpath_entry *)linklist_getindex(x->searchpaths, 1);
  EXPECT_EQ(e->folder, folder_id(root + "/work/shared"));
  EXPECT_EQ(e->label, gensym("s"));
  t_project_dataspec *item = nullptr;
  ASSERT_EQ(project_itemname_is_unique(x, gensym("x.wav"), &item), 0);
  // The file exists only under "work/shared", so the item counts as present through its relative
  // path.
  EXPECT_FALSE(item->missing);
  object_free(x);
  drain();
}

TEST_F(ProjectTest, OrganisingSortsItemFilesAndTidiesFolders) {
  const std::string proj = root + "/work/Eps";
  // Organising is off at first, so nothing moves while the files and the item are being set up.
  write_file(proj + "/Eps.qorproj", R"({"name":"Eps","autoorganize":0})");
  auto *x = (t_project *)project_load("Eps.qorproj", folder_id(proj));
  ASSERT_NE(x, nullptr);
  write_file(proj + "/song.qorpat", R"({"patcher":{"boxes":[]}})");
  write_file(proj + "/notes.qorpat", R"({"patcher":{"boxes":[]}})");  // not an item: stays
  t_project_dataspec *item = nullptr;
  // A result of 1 means the file was added, and the new item comes back through the last argument.
  ASSERT_EQ(project_add_file(x, "song.qorpat", folder_id(proj), -1, &item), 1);
  EXPECT_TRUE(item->toplevel);  // the first patcher opens on load
  // Set directly in the field, which by itself moves nothing; the change notice that follows does
  // the sorting.
  x->autoorganize = 1;
  // A folder watcher reports a change with an empty name.
  object_method(x, gensym("filechanged"), "", (long)folder_id(proj));
  // The item's file goes to the folder for its kind, while "notes.qorpat" lies beside it and is
  // left alone because it is no item.
  EXPECT_TRUE(exists(proj + "/patchers/song.qorpat"));
  EXPECT_FALSE(exists(proj + "/song.qorpat"));
  EXPECT_TRUE(exists(proj + "/notes.qorpat"));
  // One folder is left empty and the other gets a hidden file. Saving removes the first and must
  // keep the second, since it holds something.
  fs::create_directories(proj + "/code");
  fs::create_directories(proj + "/data");
  write_file(proj + "/data/.keep", "");
  project_save(x);
  EXPECT_FALSE(exists(proj + "/code"));
  EXPECT_TRUE(exists(proj + "/data/.keep"));
  const char *script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "print(d[\"contents\"][\"patchers\"][\"song.qorpat\"])\n";
  // Just the marks that are set are written, and the new place "patchers" is not among them.
  std::string out = run_python(script, proj + "/Eps.qorproj");
  EXPECT_NE(out.find("{'kind': 'patcher', 'local': 1, 'toplevel': 1}"), std::string::npos) << out;
  object_free(x);
  drain();
}

TEST_F(ProjectTest, ADroppedItemFileIsSortedByTheWatcherAndAChangedItemSaves) {
  // A scheduler of the test's own, moved on by hand, so delays in the watcher do not have to be
  // waited out in real time.
  t_scheduler *sched = scheduler_new();
  scheduler_settime(sched, 1.0);
  qor_filewatch::set_scheduler(sched);
  const std::string proj = root + "/work/Eta";
  // The item is listed but its file does not exist yet. It is written after loading, so the move
  // must come from the watcher.
  write_file(proj + "/Eta.qorproj",
             R"({"name":"Eta","autoorganize":1,"contents":{"patchers":{"song.qorpat":{"kind":"patcher","local":1}}}})");
  auto *x = (t_project *)project_load("Eta.qorproj", folder_id(proj));
  ASSERT_NE(x, nullptr);
  // Without a watcher on the folder the loop below would run to its limit for nothing.
  ASSERT_NE(x->watchers[0], nullptr);
  write_file(proj + "/song.qorpat", R"({"patcher":{"boxes":[]}})");
  // The notice comes from the system's thread: wait for it (bounded).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Each round sleeps for real, so the system's notice can arrive, and then moves the scheduler
  // far ahead so that waiting work falls due. The loop ends when the file has moved or after ten
  // seconds; the checks after it tell which.
  for (double t = 0; !exists(proj + "/patchers/song.qorpat") && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    scheduler_run(sched, t += 10000.0);
  }
  EXPECT_TRUE(exists(proj + "/patchers/song.qorpat"));
  EXPECT_FALSE(exists(proj + "/song.qorpat"));
  // A changed item file saves the project: a new file renamed into place.
  const ino_t before = inode_of(proj + "/Eta.qorproj");
  object_method(x, gensym("filechanged"), "song.qorpat", (long)folder_id(proj + "/patchers"));
  // A file rewritten in place would keep its inode; a different one shows that a new file took its
  // name.
  EXPECT_NE(inode_of(proj + "/Eta.qorproj"), before);
  EXPECT_TRUE(hidden_files(proj).empty());
  // The project goes first, while its watchers still have a scheduler. The scheduler is then taken
  // away from the watcher code before it is freed, so no pointer to freed memory remains.
  object_free(x);
  qor_filewatch::set_scheduler(nullptr);
  scheduler_free(sched);
  drain();
}

TEST_F(ProjectTest, AMovedProjectFindsItsOutsideFilesThroughRelativePaths) {
  // "shared" and "lib" lie beside the project's folder, so they are outside it but move along with
  // it.
  fs::create_directories(root + "/work/shared");
  write_file(root + "/work/shared/x.txt", "x");
  write_file(root + "/work/lib/l.txt", "l");
  char name[QOR_PATH_CHARS] = "Theta";
  t_project *x = project_newatpath(name, folder_id(root + "/work"), 1, 0);
  ASSERT_NE(x, nullptr);
  t_atom a;
  atom_setsym(&a, gensym((root + "/work/lib").c_str()));
  // The method returns a number through a pointer; zero or more counts as success here.
  EXPECT_GE((t_qor_int)(intptr_t)object_method_typed(x, gensym("addsearchpath"), 1, &a, nullptr), 0);
  // The edit takes effect at once: the search cache was rebuilt.
  for (const char *file : {"l.txt", "nosuch.txt"}) {
    char buf[QOR_PATH_CHARS];
    snprintf(buf, sizeof buf, "%s", file);
    short path = 0;
    t_qor_uint type = 0;
    // Passed by address together with the other results, so it is a variable and is set afresh for
    // each file.
    t_qor_int local = 1;  // a project file wanted
    const bool there = !strcmp(file, "l.txt");
    // A result of 0 means found. The second name exists nowhere and shows that a miss is reported
    // as one.
    EXPECT_EQ(project_locatefile(x, buf, &path, &type, nullptr, 0, &local) == 0, there) << file;
    if (there) EXPECT_EQ(path, folder_id(root + "/work/lib"));
  }
  t_project_dataspec *item = nullptr;
  ASSERT_EQ(project_add_file(x, "x.txt", folder_id(root + "/work/shared"), -1, &item), 1);
  // The file lies on none of the project's search paths, so the item remembers its folder by
  // itself.
  EXPECT_EQ(item->singleton, folder_id(root + "/work/shared"));
  object_free(x);
  drain();
  // The whole tree moves; the full paths in the file name nothing now.
  fs::rename(root + "/work", root + "/moved");
  // The test never saves the project itself, so what is read here was written by the edits or when
  // the project was freed.
  auto *y = (t_project *)project_load("Theta.qorproj", folder_id(root + "/moved/Theta"));
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(linklist_getsize(y->searchpaths), 2);
  // From "moved/Theta" the relative path leads to "moved/lib"; the stored full path still says
  // "work".
  EXPECT_EQ(((t_project_searchpath_entry *)linklist_getindex(y->searchpaths, 1))->folder,
            folder_id(root + "/moved/lib"));
  ASSERT_EQ(project_itemname_is_unique(y, gensym("x.txt"), &item), 0);
  EXPECT_FALSE(item->missing);
  // The remembered folder is worked out anew as well, and it is the moved one.
  EXPECT_EQ(item->singleton, folder_id(root + "/moved/shared"));
  object_free(y);
  drain();
}

TEST_F(ProjectTest, ReplacingAProjectFolderThatHoldsFilesAsksFirst) {
  // The folder already exists with a file of the user's, which must survive.
  write_file(root + "/work/Iota/keep.txt", "mine");
  char name[QOR_PATH_CHARS] = "Iota";
  // The last argument is 1 here and 0 in the tests above; with it, a folder of the same name leads
  // to the question.
  t_project *x = project_newatpath(name, folder_id(root + "/work"), 1, 1);
  ASSERT_NE(x, nullptr);
  // Without a display the alert keeps both.
  EXPECT_STREQ(name, "Iota-1");
  EXPECT_TRUE(exists(root + "/work/Iota/keep.txt"));
  object_free(x);
  drain();
}

}  // namespace
