// Projects as a whole: consolidating and deconsolidating the folder, a
// patcher refusing to close, snapshots read by Python's zipfile, unpacking
// archives (hostile entries refused), and dependency scans that reuse
// unchanged results and keep nested file-usage lines.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/files/fileusage.h"
#include "core/files/path.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/loader.h"
#include "core/objects/obex.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/tick.h"
#include "patcher/dependencylist.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "settings_fixture.h"

using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// Sends a project one of its commands by name with no arguments. Whatever lands in rv is ignored,
// so the tests judge a command by the files and item fields it leaves behind.
void run_command(t_project *x, const char *name) {
  t_atom rv;
  object_handlecommand(&x->ob, gensym(name), 0, nullptr, &rv);
}

// Runs a script through the shell and returns what it printed. The script and the argument each
// sit inside single quotes on the command line, so neither may contain a single quote; the scripts
// below use double quotes for that reason. Error output is merged in, so a traceback shows up in
// the returned text and fails the comparison.
std::string python(const std::string &script, const std::string &arg) {
  std::string cmd = "python3 -c '" + script + "' '" + arg + "' 2>&1", out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "python3 missing";
  // A line longer than the buffer arrives in several pieces, which the loop joins again by
  // appending.
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// The console lines posted since the last call, one text.
std::string console_log() {
  std::string all;
  for (const std::string &t : console_capture::console_texts()) all += t + "\n";
  return all;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string &log, const std::string &word) {
  size_t n = 0;
  for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) n++;
  return n;
}

// Gives each test a fresh folder that serves as HOME, holding one global search folder and the
// place where a project will be written. Nothing exists at proj until a test writes there.
class ProjectArchiveTest : public ::testing::Test {
 protected:
  std::string root, global, proj;
  // HOME has to point into the temporary folder before anything is unpacked, because
  // projects_folder() expects the results beneath it. The last call throws away console lines left
  // from earlier, so counts start at zero.
  void SetUp() override {
    root = make_temp_folder("qor-projarch-");
    ASSERT_FALSE(root.empty());
    setenv("HOME", root.c_str(), 1);
    global = root + "/global";
    proj = root + "/work/Zeta";
    fs::create_directories(global);
    path_build(pathlist_search(), folder_id(global), 0);
    path_buildcache();
    console_capture::console_lines();
  }
  // Deferred work runs first, while the files it may touch still exist; the folder goes last,
  // after the search path has been rebuilt without it.
  void TearDown() override {
    drain();
    path_build(pathlist_search(), 0, 0);
    remove_folder(root);
  }
  // Several ticks rather than one, since work run in one tick may put off more work to the next.
  // The number is fixed: it does not wait for a queue to empty.
  static void drain() {
    for (int i = 0; i < 5; i++) qor_tick();
  }
  std::string projects_folder() { return root + "/Documents/Qor 6 Projects"; }
  // A local patcher at the top, a local sound nested deeper, a global sound,
  // a file that is no item and a ".git" folder.
  t_project *zeta() {
    // "g.txt" has no "local" mark, so it is to be found through the search path. With autoorganize
    // at 0 the scattered files stay where they are put until a command moves them.
    write_file(proj + "/Zeta.qorproj",
               R"({"name":"Zeta","autoorganize":0,"contents":{"patchers":{"main.qorpat":{"kind":"patcher","local":1}},)"
               R"("data":{"x.txt":{"kind":"textfile","local":1},"g.txt":{"kind":"textfile"}}}})");
    write_file(proj + "/main.qorpat", R"({"patcher":{"boxes":[]}})");
    write_file(proj + "/nested/deep/x.txt", "x");
    write_file(proj + "/junk.bin", "junk");
    write_file(proj + "/.git/config", "git");
    write_file(global + "/g.txt", "g");
    // The files were written after SetUp built the cache, so it is built again before the load
    // looks for them. The caller receives the project, or null, and frees it.
    path_buildcache();
    return (t_project *)project_load("Zeta.qorproj", folder_id(proj));
  }
  // The lookup hands the item back through its last argument, which is what matters here; its
  // result is ignored. The pointer stays null if no item is stored there. The item belongs to the
  // project and must not be used after the project is freed.
  static t_project_dataspec *item(t_project *x, const char *name) {
    t_project_dataspec *it = nullptr;
    project_itemname_is_unique(x, gensym(name), &it);
    return it;
  }
};

// Runs consolidate twice and then deconsolidate on one project. Each step starts from the folder
// the step before it left, so the order of the blocks matters.
TEST_F(ProjectArchiveTest, ConsolidatingGathersItemsAndCopiesSharedFiles) {
  t_project *x = zeta();
  ASSERT_NE(x, nullptr);
  // Makes sure the file starts out shared; otherwise the copy in "data" would prove nothing.
  ASSERT_FALSE(item(x, "g.txt")->local);
  run_command(x, "consolidate");
  // Files go to a subfolder by kind: the patcher from the top to "patchers", the text file from
  // "nested/deep" to "data".
  EXPECT_TRUE(exists(proj + "/patchers/main.qorpat"));
  EXPECT_TRUE(exists(proj + "/data/x.txt"));
  EXPECT_TRUE(exists(proj + "/data/g.txt"));
  EXPECT_TRUE(exists(global + "/g.txt"));  // a shared file is copied, never moved
  EXPECT_TRUE(item(x, "g.txt")->local);
  // A file that belongs to no item is set aside, not erased.
  EXPECT_TRUE(exists(proj + "/_DeletedItems/junk.bin"));
  EXPECT_FALSE(exists(proj + "/main.qorpat"));
  // Its one file has moved to "data", so the emptied chain of folders goes too.
  EXPECT_FALSE(exists(proj + "/nested"));
  EXPECT_TRUE(exists(proj + "/.git/config"));
  EXPECT_TRUE(exists(proj + "/Zeta.qorproj"));
  // The working folder used during the command must not outlive it.
  EXPECT_FALSE(exists(proj + "/_ConsolidateTemp"));
  // The item's file has a new place, and it must still be watched there afterwards.
  EXPECT_NE(item(x, "x.txt")->watcher, nullptr);
  // A second consolidation adds its leftovers to "_DeletedItems".
  write_file(proj + "/junk2.bin", "junk");
  // "junk.bin" now lies inside "_DeletedItems" itself, so this run also shows that the folder is
  // neither emptied nor gathered again.
  run_command(x, "consolidate");
  EXPECT_TRUE(exists(proj + "/_DeletedItems/junk.bin"));
  EXPECT_TRUE(exists(proj + "/_DeletedItems/junk2.bin"));
  EXPECT_TRUE(exists(proj + "/data/x.txt"));
  // Deconsolidating: a file found globally is used from there, and the
  // project's copy goes to "_DeletedItems"; what exists nowhere else stays.
  run_command(x, "deconsolidate");
  // The item turns shared again and is not missing, because the original in the global folder was
  // left in place.
  EXPECT_FALSE(item(x, "g.txt")->local);
  EXPECT_FALSE(item(x, "g.txt")->missing);
  // The path below the project folder is kept under "_DeletedItems": "data/g.txt" becomes
  // "_DeletedItems/data/g.txt".
  EXPECT_TRUE(exists(proj + "/_DeletedItems/data/g.txt"));
  EXPECT_FALSE(exists(proj + "/data/g.txt"));
  EXPECT_TRUE(exists(proj + "/data/x.txt"));
  EXPECT_TRUE(item(x, "x.txt")->local);
  EXPECT_TRUE(exists(proj + "/patchers/main.qorpat"));
  EXPECT_FALSE(exists(proj + "/_ConsolidateTemp"));
  // Entry 0 is the project's own folder; it must be enabled once the command is over, or the local
  // items could not be found.
  auto *self = (t_project_searchpath_entry *)linklist_getindex(x->searchpaths, 0);
  EXPECT_TRUE(self->enabled);
  object_free(x);
}

// An item patcher whose window stays open after "wclose".
struct t_keeper {
  // The object header has to come first, because a t_keeper pointer and a t_object pointer are
  // used for the same address.
  t_object ob;
  // Points back at the keeper itself, so it acts as its own window.
  t_object *firstview;
};
t_class *s_keeper = nullptr;
void *keeper_new() {
  auto *k = (t_keeper *)object_alloc(s_keeper);
  if (k) k->firstview = &k->ob;
  return k;
}
// Accepts the close message and does nothing, which leaves the patcher open and makes the project
// give up.
void keeper_wclose(t_keeper *) {}

TEST_F(ProjectArchiveTest, APatcherThatStaysOpenLeavesEveryItemOpenAndWatched) {
  // The class pointer is static and outlives the test, so a repeated run in the same process does
  // not register the class twice.
  if (!s_keeper) {
    s_keeper = class_new("projtest_keeper", QOR_METHOD(keeper_new), nullptr, sizeof(t_keeper), nullptr, 0);
    // Makes the field readable as an attribute under the name "firstview", at its offset in the
    // struct.
    class_addattr(s_keeper,
                  attr_offset_new("firstview", gensym("object"), 0, nullptr, nullptr, offsetof(t_keeper, firstview)));
    class_addmethod(s_keeper, QOR_METHOD(keeper_wclose), "wclose", 0);
    class_register(gensym("nobox"), s_keeper);
  }
  write_file(proj + "/Zeta.qorproj",
             R"({"name":"Zeta","autoorganize":0,"contents":{"patchers":{"a.qorpat":{"kind":"patcher","local":1},)"
             R"("b.qorpat":{"kind":"patcher","local":1}}}})");
  write_file(proj + "/a.qorpat", R"({"patcher":{"boxes":[]}})");
  write_file(proj + "/b.qorpat", R"({"patcher":{"boxes":[]}})");
  auto *x = (t_project *)project_load("Zeta.qorproj", folder_id(proj));
  ASSERT_NE(x, nullptr);
  // Two items are needed: one that closes and has to be opened again, and one that refuses.
  t_project_dataspec *a = item(x, "a.qorpat"), *b = item(x, "b.qorpat");
  // The walk visits b first: it closes, then a refuses.
  ASSERT_EQ(project_open_dataspec(x, b), 1);
  ASSERT_NE(b->patcher, nullptr);
  auto *keeper = (t_object *)object_new(gensym("nobox"), gensym("projtest_keeper"));
  ASSERT_NE(keeper, nullptr);
  // These three steps set up by hand what an opened item has: the pointer, the project's count of
  // open patchers and the attachment. The lines after the checks undo the same three.
  a->patcher = keeper;
  x->openpatchercount++;
  object_attach_byptr_register(x, keeper, gensym("nobox"));
  run_command(x, "consolidate");
  EXPECT_EQ(a->patcher, keeper);
  EXPECT_TRUE(exists(proj + "/a.qorpat"));  // nothing was moved
  EXPECT_FALSE(exists(proj + "/_ConsolidateTemp"));
  // Opening b again is put off to a later tick, so its state can be checked only after the ticks
  // have run.
  drain();
  EXPECT_NE(b->patcher, nullptr);  // opened again
  // The mark must be cleared once it has been acted on, or b would still be waiting to open.
  EXPECT_FALSE(b->reopen);
  EXPECT_NE(b->watcher, nullptr);
  EXPECT_NE(a->watcher, nullptr);
  // The keeper was made by the test, so it is taken out of the project before either is freed. The
  // project then holds no pointer to it and its count is right again.
  object_detach_byptr(x, keeper);
  a->patcher = nullptr;
  x->openpatchercount--;
  object_free(keeper);
  object_free(x);
}

// Checks the default name, the archive's contents and unpacking, in that order. The archive's name
// takes what follows the 13 characters of "qor-projarch-" in the temporary folder's name, so
// parallel runs do not share a copy.
TEST_F(ProjectArchiveTest, SnapshotIsAZipOfAConsolidatedCopy) {
  // Parts below ten are padded with a zero: month 2, day 3 and 9:05:07 give "20120203_090507".
  struct Case {
    int y, mo, d, h, mi, s;
    const char *name;
  } cases[] = {{2012, 2, 3, 9, 5, 7, "Zeta_20120203_090507.qorzip"}, {2026, 12, 31, 23, 59, 0, "Zeta_20261231_235900.qorzip"}};
  t_project *x = zeta();
  ASSERT_NE(x, nullptr);
  for (const Case &c : cases) {
    t_datetime when = {(t_qor_uint)c.y, (t_qor_uint)c.mo, (t_qor_uint)c.d, (t_qor_uint)c.h,
                       (t_qor_uint)c.mi, (t_qor_uint)c.s, 0};
    char name[QOR_PATH_CHARS];
    project_snapshot_name(x, &when, name);
    EXPECT_STREQ(name, c.name);
  }
  fs::create_directories(root + "/out");
  // The copy is made in the system's temporary folder: a name of this test's own.
  const std::string snap = "Snap" + fs::path(root).filename().string().substr(13);
  // A chosen name without the suffix gets it.
  ASSERT_EQ(project_snapshot_write(x, snap.c_str(), folder_id(root + "/out")), 0);
  const std::string archive = root + "/out/" + snap + ".qorzip";
  ASSERT_TRUE(exists(archive));
  const char *script =
      "import zipfile,sys\n"
      "print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\n";
  // Starts with a quote because Python prints a list of names with each one in single quotes.
  const std::string s = "'" + snap + "/";
  // The brackets at both ends make this the whole listing, so an extra entry, even one for a
  // folder, would fail. Sorting follows character codes: "." comes before "S", then "_", then the
  // small letters.
  EXPECT_NE(python(script, archive).find("[" + s + ".git/config', " + s + snap + ".qorproj', " + s + "_DeletedItems/junk.bin', " + s +
                                         "data/g.txt', " + s + "data/x.txt', " + s + "patchers/main.qorpat']"),
            std::string::npos)
      << python(script, archive);
  // The copy's project file names the copy; the project itself is unchanged.
  const std::string names = "import zipfile,sys,json\n"
                            "z=zipfile.ZipFile(sys.argv[1])\n"
                            "print(json.loads(z.read([n for n in z.namelist() if n.endswith(\".qorproj\")][0]))[\"name\"])\n";
  EXPECT_EQ(python(names, archive), snap + "\n");
  // These two files are still in their unsorted places, so the consolidating was done on the copy.
  EXPECT_TRUE(exists(proj + "/main.qorpat"));
  EXPECT_TRUE(exists(proj + "/junk.bin"));
  // The temporary copy is removed after the archive is written.
  EXPECT_FALSE(exists(fs::temp_directory_path().string() + "/" + snap));
  // Unpacked twice: each into a fresh folder, nothing replaced.
  t_object *first = project_unpack((snap + ".qorzip").c_str(), folder_id(root + "/out"));
  ASSERT_NE(first, nullptr);
  t_object *second = project_unpack((snap + ".qorzip").c_str(), folder_id(root + "/out"));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The first unpacking takes the plain name, and the second finds it in use and gets "-1".
  EXPECT_TRUE(exists(projects_folder() + "/" + snap + "/" + snap + ".qorproj"));
  EXPECT_TRUE(exists(projects_folder() + "/" + snap + "-1/data/x.txt"));
  EXPECT_TRUE(((t_project *)first)->fromarchive);
  object_free(first);
  object_free(second);
  object_free(x);
}

TEST_F(ProjectArchiveTest, HostileArchivesAreRefusedAndWriteNothing) {
  const std::string out = root + "/in";
  fs::create_directories(out);
  // Writes four archives, each with a valid project file, so a refusal must come from the other
  // entries. A link is made by putting the Unix link mode in the upper 16 bits of external_attr.
  // In "linkfirst" the link comes before a file stored beneath it, and the project file comes
  // last.
  const std::string script =
      "import zipfile,sys,stat\n"
      "d=sys.argv[1]\n"
      "def mk(name,entries):\n"
      "  z=zipfile.ZipFile(d+\"/in/\"+name,\"w\")\n"
      "  for n,data,link in entries:\n"
      "    i=zipfile.ZipInfo(n)\n"
      "    if link: i.external_attr=(stat.S_IFLNK|0o777)<<16\n"
      "    z.writestr(i,data)\n"
      "  z.close()\n"
      "p=(\"Evil/Evil.qorproj\",\"{\\\"name\\\":\\\"Evil\\\"}\",0)\n"
      "mk(\"dots.qorzip\",[p,(\"Evil/../../escaped.txt\",\"x\",0)])\n"
      "mk(\"abs.qorzip\",[p,(d+\"/abs-escaped.txt\",\"x\",0)])\n"
      "mk(\"link.qorzip\",[p,(\"Evil/link\",\"/etc\",1)])\n"
      "mk(\"linkfirst.qorzip\",[(\"Evil/link\",d,1),(\"Evil/link/inside.txt\",\"x\",0),p])\n";
  // Empty output means the script ran without an error, so the archives exist.
  ASSERT_EQ(python(script, root), "");
  for (const char *name : {"dots.qorzip", "abs.qorzip", "link.qorzip", "linkfirst.qorzip"}) {
    EXPECT_EQ(project_unpack(name, folder_id(out)), nullptr) << name;
    // Reading the log also empties it, so each count belongs to one archive.
    EXPECT_GE(count_of(console_log(), "refused the archive entry"), 1u) << name;
  }
  // Refusing may leave this folder unmade, and is_empty throws on a missing path; creating a
  // folder that exists changes nothing.
  fs::create_directories(projects_folder());
  EXPECT_TRUE(fs::is_empty(projects_folder()));
  EXPECT_FALSE(exists(root + "/escaped.txt"));
  // Where the dotted entry would land from the projects folder: "Evil" and ".." cancel out, and
  // the second ".." climbs to "Documents".
  EXPECT_FALSE(exists(root + "/Documents/escaped.txt"));
  EXPECT_FALSE(exists(root + "/abs-escaped.txt"));
  // The link names the test's root, so a file written through it would appear here.
  EXPECT_FALSE(exists(root + "/inside.txt"));
}

TEST_F(ProjectArchiveTest, AnUnpackedProjectStaysInItsFolderAndAsksBeforeItsOpenActions) {
  // Entry "0" names a folder that does not exist here, while entry "1" names the global folder,
  // which does. Dropping the second is therefore a decision and not a failed lookup.
  const std::string script =
      "import zipfile,sys,json\n"
      "d=sys.argv[1]\n"
      "p={\"name\":\"Arch\",\"searchpath\":{\"0\":{\"bootpath\":\"/gone\",\"recursive\":1,\"enabled\":1},"
      "\"1\":{\"bootpath\":d+\"/global\",\"projectrelativepath\":\"\",\"label\":\"\",\"recursive\":0,\"enabled\":1}}}\n"
      "z=zipfile.ZipFile(d+\"/Arch.qorzip\",\"w\")\n"
      "z.writestr(\"Arch/Arch.qorproj\",json.dumps(p))\n"
      "z.writestr(\"Arch/openactions.txt\",\"qor openactions_ran;\")\n"
      "z.close()\n";
  ASSERT_EQ(python(script, root), "");
  t_qor *q = qor_receiver();
  ASSERT_NE(q, nullptr);
  q->openqorzip = 0;
  EXPECT_EQ(project_unpack("Arch.qorzip", folder_id(root)), nullptr);
  EXPECT_TRUE(exists(projects_folder() + "/Arch/Arch.qorproj"));  // unpacked, not opened
  q->openqorzip = 1;
  auto *x = (t_project *)project_unpack("Arch.qorzip", folder_id(root));
  ASSERT_NE(x, nullptr);
  // The first unpacking left "Arch" behind without opening it, so this one gets the next free
  // name.
  EXPECT_EQ(project_getprojectfolder(x), folder_id(projects_folder() + "/Arch-1"));
  EXPECT_EQ(linklist_getsize(x->searchpaths), 1);  // the outside folder is dropped
  // Clears the lines from unpacking, so the counts below cover what the ticks say.
  console_capture::console_lines();
  drain();
  const std::string log = console_log();
  EXPECT_EQ(count_of(log, "not run: the project came from an archive"), 1u) << log;
  EXPECT_EQ(count_of(log, "openactions_ran"), 0u) << log;
  object_free(x);
}

// A box that declares the files named by its arguments.
struct t_usage {
  t_object ob;
  t_qor_int count;
  // Room for four names; count tells how many are in use.
  t_symbol *names[4];
};
t_class *s_usage = nullptr;
// Arguments past the fourth are dropped. The count is not set here, so it has to start at zero in
// the memory from object_alloc. If that returns null, the loop does not run and null is returned.
void *usage_new(t_symbol *, long ac, t_atom *av) {
  auto *u = (t_usage *)object_alloc(s_usage);
  for (long i = 0; u && i < ac && i < 4; i++) u->names[u->count++] = atom_getsym(av + i);
  return u;
}
// Answers a dependency scan by adding each stored name to the list it is given.
void usage_fileusage(t_usage *u, void *list) {
  for (t_qor_int i = 0; i < u->count; i++) fileusage_addfilename(list, 0, u->names[i]->s_name);
}

TEST_F(ProjectArchiveTest, DependencyScansKeepNestedUsageAndReuseUnchangedFiles) {
  if (!s_usage) {
    // A_GIMME goes with the signature of usage_new, which takes a symbol, a count and an array of
    // atoms.
    s_usage = class_new("projtest_usage", QOR_METHOD(usage_new), nullptr, sizeof(t_usage), nullptr, A_GIMME, 0);
    class_addmethod(s_usage, QOR_METHOD(usage_fileusage), "fileusage", A_CANT, 0);
    class_register(gensym("box"), s_usage);
  }
  // The text is put in without escaping, so it must hold no quotes or backslashes. Its first word
  // is the class of the box and the rest are its arguments.
  auto box = [](int id, const std::string &text) {
    return R"({"box":{"qorclass":"newobj","id":"obj-)" + std::to_string(id) + R"(","text":")" + text + R"("}})";
  };
  auto patcher = [](const std::string &boxes) { return R"({"patcher":{"fileversion":1,"boxes":[)" + boxes + "]}}"; };
  // The order of the names matters: "after.txt" follows "inner.qorpat", whose own scan runs in
  // between.
  write_file(global + "/usetop.qorpat", patcher(box(1, "projtest_usage inner.qorpat after.txt other.qorpat")));
  // No class has the name "projtest_missing_a", so each load of this file leaves a console line
  // with that word. The test counts those lines to count loads.
  write_file(global + "/inner.qorpat", patcher(box(1, "projtest_usage deep.txt") + "," + box(2, "projtest_missing_a")));
  write_file(global + "/other.qorpat", patcher(box(1, "projtest_missing_b")));
  write_file(global + "/deep.txt", "d");
  write_file(global + "/after.txt", "a");
  path_buildcache();
  auto *top = (t_object *)primload("usetop.qorpat", folder_id(global));
  ASSERT_NE(top, nullptr);
  // Drops what loading the top patcher said, so the counts begin with the scan.
  console_capture::console_lines();
  t_dependencylist *list = dependencylist_new(top);
  ASSERT_NE(list, nullptr);
  // Scanning inner.qorpat evaluates its own usage lines; "after.txt", the
  // outer line after it, still reaches the list.
  const char *const all[] = {"inner.qorpat", "deep.txt", "after.txt", "other.qorpat"};
  for (const char *name : all) EXPECT_NE(dependencylist_getnamed(list, gensym(name), nullptr, 0), nullptr) << name;
  std::string log = console_log();  // each patcher file loaded says so once
  EXPECT_EQ(count_of(log, "projtest_missing_a"), 1u) << log;
  EXPECT_EQ(count_of(log, "projtest_missing_b"), 1u) << log;
  const t_qor_int size = dependencylist_getsize(list);
  // Nothing changed: no patcher file is loaded again, the same entries.
  dependencylist_refresh(list);
  log = console_log();
  EXPECT_EQ(count_of(log, "projtest_missing_a"), 0u) << log;
  EXPECT_EQ(count_of(log, "projtest_missing_b"), 0u) << log;
  EXPECT_EQ(dependencylist_getsize(list), size);
  for (const char *name : all) EXPECT_NE(dependencylist_getnamed(list, gensym(name), nullptr, 0), nullptr) << name;
  // One file touched: only that one is loaded again.
  fs::last_write_time(global + "/inner.qorpat", fs::last_write_time(global + "/inner.qorpat") - std::chrono::hours(1));
  dependencylist_refresh(list);
  log = console_log();
  // Inner's stored time moved back an hour, so it is loaded again, while the unchanged
  // "other.qorpat" adds no line. A changed time is enough, even an older one.
  EXPECT_EQ(count_of(log, "projtest_missing_a"), 1u) << log;
  EXPECT_EQ(count_of(log, "projtest_missing_b"), 0u) << log;
  EXPECT_EQ(dependencylist_getsize(list), size);
  // The list was built from the top patcher, so it is freed first.
  object_free(list);
  object_free(top);
}

}  // namespace
