// The file database over a generated tree: schema and seeds, valid files as
// find lists them, rescans, orphans, harvesting, exchange files and search
// files. Every file is read back by Python, never by the code under test.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/tick.h"
#include "docs/filedatabase.h"
#include "docs/filedatabase_handlers.h"
#include "sqlite_cli.h"
#include "sqlite_fixture.h"

namespace fs = std::filesystem;

namespace {

using sqlitecli::command_output;
using sqlitecli::shq;

// Rows of a query read by Python's sqlite3: values joined by "|", rows by "\n".
std::string query(const std::string &sql) {
  // The database path is asked for at each call. The script's final newline is kept, so expected
  // values here end in "\n".
  return command_output("python3 " + shq(std::string(QOR_SQLITE_TEST_DIR) + "/dbread.py") + " " +
             shq(pathcache_dbpath()->s_name) + " " + shq(sql));
}

// Missing parent folders are made first. Binary mode keeps the bytes as given, which matters for
// the UTF-8 and backslash texts.
void write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Turns words into the atoms of a typed message for the receiver.
void send(t_object *qor, const char *message, std::initializer_list<const char *> words) {
  std::vector<t_atom> av;
  for (const char *w : words) {
    t_atom a;
    char *end = nullptr;
    long n = strtol(w, &end, 10);
    // A word becomes a number only if strtol reads it to its end: "1" is sent as a long,
    // ".qorref.xml" as a symbol. The test of *w keeps an empty word a symbol.
    if (*w && !*end) atom_setlong(&a, n);
    else atom_setsym(&a, gensym(w));
    av.push_back(a);
  }
  typedmess(qor, gensym(message), (t_qor_int)av.size(), av.data());
}

// Runs the main-thread queues until no scan runs (bounded).
void settle() {
  // Running out of time is not reported here; the caller's next check fails instead.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int quiet = 0;
  // Twenty idle rounds in a row are needed, about 200 milliseconds. One idle moment is not enough,
  // because a queued task run by qor_tick may start another scan; a busy round sets the count back
  // to 0.
  while (std::chrono::steady_clock::now() < until && quiet < 20) {
    qor_tick();
    quiet = pathcache_busy() ? 0 : quiet + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The tree and the database are built once and shared by the whole suite, and tests leave their
// changes behind: one deletes a clip.txt, another adds a folder, the last ones reset and close the
// database. The tests therefore depend on the order in which they are written.
class FileDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("qor_filedb_" + std::to_string(getpid()));
    fs::remove_all(root_);
    // Must be set before the runtime starts, so that the configuration folder lies inside root_.
    // The metadata test looks for its export there.
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    tree_ = root_ / "tree";
    // Case twins, dot-files and names that would break pasted SQL.
    for (const char *name : {"clip.txt", "quo\"te's.txt", "semi;colon.txt", "dash--x.txt", "pct%_#.txt",
                             "name.txt", "x'); DROP TABLE files; --.txt", ".dot.txt"})
      write(tree_ / "Media" / name, "data");
    // Media and media differ in case alone, so the tree needs a file system that tells them apart.
    write(tree_ / "media" / "clip.txt", "twin");
    write(tree_ / ".hidden" / "secret.txt", "no");
    // Filters: only patchers in "only", no patchers anywhere below "deep".
    write(tree_ / "only" / "keep.qorpat", "{}");
    // The include filter set below for "only" admits patchers, so this text file must not be
    // listed.
    write(tree_ / "only" / "drop.txt", "x");
    write(tree_ / "deep" / "top.txt", "x");
    write(tree_ / "deep" / "top.qorpat", "{}");  // "deep/*" is below "deep", not "deep" itself
    write(tree_ / "deep" / "sub" / "low.txt", "x");
    write(tree_ / "deep" / "sub" / "low.qorpat", "{}");
    write(tree_ / ".dotfile", "no");
    write(tree_ / "patchers" / "fx.qorpat",
          R"({"patcher":{"boxes":[{"box":{"qorclass":"inlet","text":""}},)"
          R"({"box":{"qorclass":"newobj","text":"fftin~ 1"}},{"box":{"qorclass":"newobj","text":"notein"}}]}})");
    // A sub-patcher sets only the midi, glimra and zub flags and names its other classes.
    write(tree_ / "patchers" / "outer.qorpat",
          R"({"patcher":{"boxes":[{"box":{"qorclass":"newobj","text":"p inside","patcher":{"boxes":[)"
          R"({"box":{"qorclass":"newobj","text":"fftin~ 1"}},{"box":{"qorclass":"newobj","text":"notein"}},)"
          R"({"box":{"qorclass":"toggle"}}]}}}]}})");
    // The quotes in the digest are expected back as single quotes in the object's description. The
    // backslash and the accented letter in the description test the escaping and the encoding of
    // the search files.
    write(tree_ / "refs" / "thing.qorref.xml",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<k93object name=\"thing\"><digest>Makes \"things\"</digest>"
          "<description>A back\\slash and caf\xc3\xa9 text</description>"
          "<metadatalist><metadata name=\"tag\">Tools</metadata></metadatalist></k93object>\n");
    // Help patchers whose names hold a double quote or a backslash.
    for (const char *name : {"plain.qorhelp", "say\"hi\".qorhelp", "back\\slash.qorhelp"})
      write(tree_ / "help" / name, R"({"patcher":{"boxes":[{"box":{"qorclass":"newobj","text":"helpneedle"}}]}})");
    write(tree_ / "refs" / "hidden.qorref.xml", "<k93object name=\"hid\" private=\"1\"><digest>x</digest></k93object>");

    m_obj_init();
    t_object *qor = (t_object *)qor_receiver();
    // Formats, kinds and filters are all sent before pathcache_new, so that the first scan already
    // works with them.
    send(qor, "fileformat", {"TEXT", ".qorref.xml", "0", "Reference", "reffile"});
    for (const char *kind : {"patcher", "reffile", "helpfile", "tutorial", "vignette"})
      send(qor, "definekind", {kind, "@showextension", kind == std::string("helpfile") ? "1" : "0"});
    send(qor, "db.enable", {"1"});
    send(qor, "db.filter", {"include", (tree_ / "only").c_str(), "patcher"});
    send(qor, "db.filter", {"ignore", (tree_ / "deep" / "*").c_str(), "patcher"});
    send(qor, "db.addvirtual", {"internal", "thing"});  // the object the reference page describes

    // The search path is emptied first, so that the generated tree is all that gets scanned.
    path_freelist(pathlist_search());
    short id = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(tree_.c_str(), &id, name, sizeof name), 0);
    path_build(pathlist_search(), id, 1);
    pathcache_new();
    // The tests read the database straight away, so set-up must not return before the first scan
    // has ended.
    settle();
  }
  static void TearDownTestSuite() {
    pathcache_free();
    // Setting QOR_KEEP_FILEDB in the environment leaves the tree and the database on disk for a
    // look after the run.
    if (!getenv("QOR_KEEP_FILEDB")) fs::remove_all(root_);
  }
  // path_frompathname may return the id of a parent folder and leave the last part in name;
  // path_getpath then resolves that part to the folder's own id. An id that is never set stays 0,
  // which the caller checks for.
  static short folder_id(const fs::path &p) {
    short id = 0;
    char name[QOR_PATH_CHARS];
    path_frompathname(p.c_str(), &id, name, sizeof name);
    short sub = 0;
    if (*name && path_getpath(id, name, &sub) == 0) id = sub;
    return id;
  }
  static fs::path root_, tree_;
};

fs::path FileDatabase::root_, FileDatabase::tree_;

TEST_F(FileDatabase, HasItsVersionSeedsAndAnIntactWalFile) {
  EXPECT_EQ(query("SELECT value FROM environment WHERE key = 'version'"), "6.0.1\n");
  // In the second row the code is empty, and in the third it is four spaces, which the bars around
  // it make visible.
  EXPECT_EQ(query("SELECT type_id, fcc, description FROM types WHERE type_id <= 4 ORDER BY type_id"),
            "1|fold|Folder\n2||None\n3|    |None\n4|iLaI|Internal Object\n");
  EXPECT_EQ(query("SELECT role_id, rolename, show_suffix FROM roles WHERE role_id <= 3 ORDER BY role_id"),
            "1|file|1\n2|folder|1\n3|object|0\n");
  EXPECT_EQ(query("PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(query("PRAGMA journal_mode"), "wal\n");
}

TEST_F(FileDatabase, ValidFilesAreTheOnesFindLists) {
  // The expected list comes from find, independently of the code under test. It leaves out the
  // root, whatever has a part starting with a dot, and the two files that the filters reject.
  // Folders stay in, as the database lists them as files too. Sorting by bytes gives both lists
  // the same order.
  std::string found = command_output("cd " + shq(tree_.string()) +
                          " && find . -mindepth 1 -not -path '*/.*' | sed 's|^\\./||' |"
                          " grep -v -e '^only/drop.txt$' -e '^deep/sub/low.qorpat$' | LC_ALL=C sort");
  // Paths are cut to what follows "/tree/": instr gives where that text starts, and adding its 6
  // characters gives the first one after it, so ".../tree/only/keep.qorpat" becomes
  // "only/keep.qorpat". The query is run directly because its output goes on through sort.
  std::string listed =
      command_output("python3 " + shq(std::string(QOR_SQLITE_TEST_DIR) + "/dbread.py") + " " +
          shq(pathcache_dbpath()->s_name) + " " +
          shq("SELECT substr(p.fullpath || '/' || f.filename, instr(p.fullpath || '/', '/tree/') + 6) "
              "FROM files f JOIN paths p ON f.path_id_ext = p.path_id WHERE f.validity = 1") +
          " | LC_ALL=C sort");
  EXPECT_EQ(listed, found);
  // Comparing the lists would not show a name missing from both, so the most hostile name is
  // looked for by itself.
  EXPECT_NE(found.find("Media/x'); DROP TABLE files; --.txt"), std::string::npos);
  EXPECT_EQ(query("SELECT count(*) FROM files WHERE filename LIKE '.%'"), "0\n");
}

TEST_F(FileDatabase, RescansKeepRowIdsAndMarkDeletedFilesUntilOrphansAreFlushed) {
  const std::string ids = "SELECT f.file_id, p.pathname, f.filename FROM files f JOIN paths p ON f.path_id_ext = "
                          "p.path_id ORDER BY f.file_id";
  // Row ids, folders and names are kept as one text; comparing it again after the rescan shows at
  // once any row that was added, dropped or renumbered.
  std::string before = query(ids);
  fs::remove(tree_ / "Media" / "clip.txt");
  // The folder's date changes by at least a second, as dates are kept to the second.
  fs::last_write_time(tree_ / "Media", fs::last_write_time(tree_ / "Media") + std::chrono::seconds(2));
  short media = folder_id(tree_ / "Media");
  ASSERT_NE(media, 0);
  // Asks for a scan of the changed folder alone, not of the whole tree.
  pathcache_addfolder(media);
  settle();
  EXPECT_EQ(query(ids), before);
  const std::string clips = "SELECT p.pathname, f.validity FROM files f JOIN paths p ON f.path_id_ext = p.path_id "
                            "WHERE f.filename = 'clip.txt' ORDER BY p.pathname";
  // The deleted file keeps its row with validity -1, while its twin in the other folder stays at
  // 1. Capitals sort before small letters, hence Media first.
  EXPECT_EQ(query(clips), "Media|-1\nmedia|1\n");
  pathcache_flushorphans(nullptr, nullptr, 0, nullptr);
  settle();
  EXPECT_EQ(query(clips), "media|1\n");
  // Flushing must also take the objects that belonged to the removed files, or they would point at
  // rows that no longer exist.
  EXPECT_EQ(query("SELECT count(*) FROM objects WHERE file_id_ext NOT IN (SELECT file_id FROM files) AND flags = 1"),
            "0\n");
}

TEST_F(FileDatabase, HarvestsPatchersAndReferenceDocumentsWithTags) {
  // The tag pfft comes from "fftin~ 1" and midi from "notein", both at the top level of the
  // patcher.
  EXPECT_EQ(query("SELECT tags FROM objects WHERE name = 'fx'"), "pfft, midi\n");
  EXPECT_EQ(query("SELECT tags FROM objects WHERE name = 'outer'"), "midi, zub\n");  // zub from "~"
  // The toggle sits inside the sub-patcher, so finding it shows that nested class names reach the
  // searchable text.
  EXPECT_EQ(query("SELECT instr(doc_content, 'toggle') > 0 FROM docs WHERE doc_title = 'outer'"), "1\n");
  // Role 3 is "object" in the seeds, so this row is the object added with db.addvirtual. It has
  // taken its tag and its description from the reference page, the latter from the digest.
  EXPECT_EQ(query("SELECT tags, description FROM objects WHERE name = 'thing' AND role_id_ext = 3"), "Tools|Makes 'things'\n");
  EXPECT_EQ(query("SELECT doc_title FROM docs WHERE doc_type = 'reffile'"), "thing Reference\n");
  EXPECT_EQ(query("SELECT count(*) FROM docs WHERE doc_title LIKE 'hid%'"), "0\n");  // private
}

TEST_F(FileDatabase, HelpPatchersWithQuotesAndBackslashesInTheirNamesAreHarvested) {
  // Finding the files and harvesting them are checked apart: a name that breaks harvesting would
  // still be counted here but be missing from docs below.
  EXPECT_EQ(query("SELECT count(*) FROM files WHERE filename LIKE '%.qorhelp'"), "3\n");
  EXPECT_EQ(query("SELECT count(*) FROM docs WHERE doc_type = 'helpfile' AND instr(doc_content, 'helpneedle') > 0"),
            "3\n")
      << query("SELECT doc_title FROM docs WHERE doc_type = 'helpfile'");
}

TEST_F(FileDatabase, TypedUsesCountHostileNamesAsNames) {
  t_qor_int before = pathcache_typedcount(gensym("fx"));
  pathcache_object_typed(nullptr, gensym("fx"));
  pathcache_object_typed(nullptr, gensym("fx\" OR 1=1 --"));
  EXPECT_EQ(pathcache_typedcount(gensym("fx")), before + 1);
  // If the second name were pasted into the statement, its OR 1=1 would match all objects and
  // raise the sum far more. A sum equal to the count of "fx" shows that no other object was
  // touched.
  EXPECT_EQ(query("SELECT sum(typed_usage_count) FROM objects"), std::to_string(before + 1) + "\n");
}

TEST_F(FileDatabase, MetadataExportsAsTheTableAndReimportsWithoutDuplicates) {
  pathcache_exportmetadata(nullptr, nullptr, 0, nullptr);
  fs::path exported = root_ / "config" / "Qor" / "exported-metadata.json";
  ASSERT_TRUE(fs::exists(exported));
  // Python reads the table itself and builds what the export should hold: all values as strings,
  // with NULL as "0". Rows must come in the same order, while the order of columns does not
  // matter.
  std::string check = command_output(
      "python3 -c " +
      shq("import json,sqlite3,sys\n"
             "rows=json.load(open(sys.argv[1]))['sqlite_result']\n"
             "con=sqlite3.connect(sys.argv[2])\ncur=con.execute('SELECT * FROM metadata')\n"
             "names=[d[0] for d in cur.description]\n"
             "table=[{n:('0' if v is None else str(v)) for n,v in zip(names,r)} for r in cur]\n"
             "print('same' if rows==table else 'differ %r %r' % (rows, table))") +
      " " + shq(exported.string()) + " " + shq(pathcache_dbpath()->s_name));
  EXPECT_EQ(check, "same\n");
  std::string count = query("SELECT count(*) FROM metadata");
  // The import takes no path and follows the export directly, so the rows it meets are already in
  // the table and must not be added twice.
  pathcache_importmetadata(nullptr, nullptr, 0, nullptr);
  settle();
  EXPECT_EQ(query("SELECT count(*) FROM metadata"), count);
}

TEST_F(FileDatabase, DumpsSevenTables) {
  t_atom a;
  // The path is a prefix, not a file: "dump" gives dump.environment.qordbtable and so on, one file
  // for each table.
  atom_setsym(&a, gensym((root_ / "dump").c_str()));
  pathcache_dump(nullptr, nullptr, 1, &a);
  for (const char *t : {"environment", "files", "metadata", "objects", "paths", "roles", "types"}) {
    fs::path file = root_ / (std::string("dump.") + t + ".qordbtable");
    EXPECT_EQ(command_output("python3 -c " + shq("import json,sys; print(type(json.load(open(sys.argv[1]))['sqlite_result']).__name__)") +
                  " " + shq(file.string())),
              "list\n")
        << t;
  }
}

TEST_F(FileDatabase, DumpWithoutAPathAsksForOneAndReportsACancel) {
  // The save dialog is cancelled here: nothing is written and the error is posted.
  t_qor_int errors = errorcount_get();
  pathcache_dump(nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(errorcount_get(), errors + 1);
  EXPECT_FALSE(fs::exists(root_ / ".environment.qordbtable"));
}

TEST_F(FileDatabase, FoldersJoiningAndLeavingTheSearchPathReachTheDatabase) {
  path_buildcache();
  // The new folder lies beside the tree, outside the search path, so no earlier scan can have
  // entered it.
  write(tree_ / ".." / "late" / "late.txt", "x");
  short late = 0;
  char name[QOR_PATH_CHARS];
  ASSERT_EQ(path_frompathname((root_ / "late").c_str(), &late, name, sizeof name), 0);
  short sub = 0;
  // The same two steps as in folder_id: a part left in name is resolved to the folder's own id.
  if (*name && path_getpath(late, name, &sub) == 0) late = sub;
  // Changing the search path must be enough to start the scan; the test does not call
  // pathcache_addfolder itself.
  path_build(pathlist_search(), late, 0);
  settle();
  const std::string row = "SELECT f.validity FROM files f JOIN paths p ON f.path_id_ext = p.path_id "
                          "WHERE f.filename = 'late.txt'";
  EXPECT_EQ(query(row), "1\n");
  path_remove(pathlist_search(), late, 0);
  settle();
  // The file is still on disk. Its row turns to -1 because its folder has left the search path.
  EXPECT_EQ(query(row), "-1\n");
}

TEST_F(FileDatabase, SearchFilesAreValidJson) {
  t_atom a[2];
  std::string out = (root_ / "search.json").string();
  atom_setsym(a, gensym(out.c_str()));
  // The searched word is in UTF-8, as in the reference page's description, so a hit needs the same
  // encoding on both sides.
  atom_setsym(a + 1, gensym("caf\xc3\xa9"));
  pathcache_db_simpledocsearch(nullptr, nullptr, 2, a);
  // Four backslashes here become two in the Python source and one in the text compared, the single
  // backslash of the description. Sorting the results gives their keys, so "reffile" must be the
  // only kind with a hit.
  EXPECT_EQ(command_output("python3 -c " +
                shq("import json,sys\nr=json.load(open(sys.argv[1], encoding='utf-8'))['results']\n"
                       "print(sorted(r), r['reffile'][0]['name'], 'back\\\\slash' in r['reffile'][0]['text'])") +
                " " + shq(out)),
            "['reffile'] thing True\n");
  std::ifstream in(out, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parsing does not show the layout, so tabs, newlines and the spaces around the colon are
  // checked in the raw text.
  EXPECT_NE(body.find("\t\t\"reffile\" : [\n\t\t{\n\t\t\t\"name\" : \"thing\",\n"), std::string::npos) << body;
  atom_setsym(a + 1, gensym("no such words"));
  pathcache_db_simpledocsearch(nullptr, nullptr, 2, a);
  EXPECT_EQ(command_output("python3 -c " + shq("import json,sys; print(json.load(open(sys.argv[1])))") + " " + shq(out)),
            "{'results': {}}\n");
  t_atom s[3];
  atom_setsym(s, gensym(out.c_str()));
  atom_setsym(s + 1, gensym("helpfile"));
  atom_setsym(s + 2, gensym("\"quoted\" 50%"));
  // This search takes a kind between the file and the text. Without hits its results are an empty
  // list, while the simple search writes an empty object.
  pathcache_db_search(nullptr, nullptr, 3, s);
  EXPECT_EQ(command_output("python3 -c " + shq("import json,sys; print(json.load(open(sys.argv[1])))") + " " + shq(out)),
            "{'results': []}\n");
}

// The format's values are bound: hostile text is stored as it is.
TEST_F(FileDatabase, PathcacheSqlBindsTheValuesOfItsFormat) {
  const std::string hostile = "x'); DROP TABLE files; --";
  // The format quotes one value with single and one with double quotes, and both must be taken as
  // places for bound values.
  EXPECT_EQ(pathcache_sql(nullptr, "INSERT INTO environment ('key', 'value') VALUES ('%s', \"%s\")", "probe",
                          hostile.c_str()),
            0);
  EXPECT_EQ(query("SELECT value FROM environment WHERE key = 'probe'"), hostile + "\n");
  EXPECT_NE(query("SELECT count(*) FROM files"), "0\n");
  t_object *rows = nullptr;
  // The value is written 0L because %ld reads a long from the variable arguments.
  EXPECT_EQ(pathcache_sql(&rows, "SELECT count(*) FROM environment WHERE key = '%s' AND id > %ld", "probe", 0L), 0);
  ASSERT_NE(rows, nullptr);
  // The count is compared as text, since valuebyindex hands back a string. Both indexes are passed
  // as pointers to suit the untyped method call.
  EXPECT_STREQ((const char *)object_method(rows, gensym("valuebyindex"), (void *)0, (void *)0), "1");
  object_free(rows);
  // The value alone passes the limit of 4,095 bytes, so the statement must be refused with -1 and
  // not cut short.
  const std::string big(4100, 'a');
  EXPECT_EQ(pathcache_sql(nullptr, "SELECT '%s'", big.c_str()), -1) << "longer than 4,095 bytes as printed";
  EXPECT_EQ(pathcache_sql(nullptr, "SELECT '%s reference'", "x"), -1) << "a text inside a longer literal";
  // The database is shared with the tests that follow, so the probe row is taken out again.
  pathcache_sql(nullptr, "DELETE FROM environment WHERE key = '%s'", "probe");
}

// A failed statement writes its number and its statement as they are, then
// the number in words.
TEST_F(FileDatabase, AFailedStatementIsReportedWithItsErrorInWords) {
  testing::internal::CaptureStdout();
  // The result is the error number 1 from SQLite, unlike the -1 with which pathcache_sql refuses a
  // format or a length.
  EXPECT_EQ(pathcache_sql(nullptr, "SELECT value FROM no_such_table WHERE key = '%s'", "x"), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const size_t error = out.find("   ERROR: 1\n     SQL: SELECT value FROM no_such_table");
  ASSERT_NE(error, std::string::npos) << out;
  // The search starts at the number found above, so the words must come after it and not just
  // anywhere in the output.
  EXPECT_NE(out.find("\n     (SQL logic error)\n", error), std::string::npos) << out;
}

// Near the end: a reset asked for during a scan waits for it, then rebuilds.
TEST_F(FileDatabase, ResetDuringAScanRunsWhenTheScanEnds) {
  t_object *qor = (t_object *)qor_receiver();
  send(qor, "db.reset", {});
  EXPECT_TRUE(pathcache_busy()) << "the reset started a scan";
  // The marker goes into the database that the first reset made. Only a further rebuild can remove
  // it, so its absence at the end proves that the second reset was kept and not dropped.
  pathcache_sql(nullptr, "INSERT INTO environment ('key', 'value') VALUES ('%s', '%s')", "marker", "1");
  send(qor, "db.reset", {});
  settle();
  EXPECT_EQ(query("SELECT count(*) FROM environment WHERE key = 'marker'"), "0\n") << "the second reset ran";
  EXPECT_EQ(query("SELECT value FROM environment WHERE key = 'version'"), "6.0.1\n");
  // The tables must also be filled again: a rebuild that stopped at the seeds would pass the
  // version check.
  EXPECT_NE(query("SELECT count(*) FROM files"), "0\n");
}

// Runs last: at quit the log goes into the file, so the ".db3" copied alone
// holds the tables.
TEST_F(FileDatabase, AfterQuitTheFileAloneHoldsTheTables) {
  // The path is copied before the database is closed, as it is needed for the checks afterwards.
  const std::string db = pathcache_dbpath()->s_name;
  // TearDownTestSuite calls this again after the last test, so a second call must do no harm.
  pathcache_free();
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(db + "-wal") || fs::file_size(db + "-wal") == 0) << "no log is left";
  const fs::path alone = root_ / "alone.db3";
  fs::copy_file(db, alone, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  // The query helper always reads the live path, so the script is run here on the copy. The
  // comparison in the SQL gives 1 if at least one file row came along.
  std::string files = command_output("python3 " + shq(std::string(QOR_SQLITE_TEST_DIR) + "/dbread.py") + " " +
                                     shq(alone.string()) + " " + shq("SELECT count(*) > 0 FROM files"));
  EXPECT_EQ(files, "1\n");
}

}  // namespace
