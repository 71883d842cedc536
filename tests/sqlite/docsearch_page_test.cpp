// The documentation search's result page over a fixture database, read by
// Python's html.parser: bound queries, escaped texts, encoded links, counts
// of what is listed and excerpts cut at character boundaries.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/path_fixture.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/sysmem.h"
#include "docs/docwindow.h"
#include "docs/docwindow_private.h"
#include "sqlite_cli.h"
#include "sqlite_fixture.h"

namespace fs = std::filesystem;
using sqlitecli::command_output;
using sqlitecli::shq;

namespace {

// The script's error output is merged into its result, so a Python failure shows up in the
// compared text instead of as an empty page. One trailing newline is dropped, which lets expected
// pages end without one.
std::string read_page(const std::string &path) {
  std::string out = command_output("python3 " + shq(std::string(QOR_SQLITE_TEST_DIR) + "/resultpage_read.py") + " " +
                                   shq(path) + " 2>&1");
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The tests never pass db_ to docwindow_result_page: it gets the search text alone, so the
// database, the path lists and the slow-search flag must all be in place before the call. SetUp
// changes the latter two for the whole process, and TearDown puts them back.
class DocSearchPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    root_ = fs::temp_directory_path() / ("qor_docsearch_" + std::to_string(getpid()));
    fs::create_directories(root_);
    // These files need only exist. A row that names a file not in this list, such as
    // missing.qortut.xml, plays the part of a document lost from disk.
    for (const char *f : {"intro.qorvig.xml", "ru.qorvig.xml", "metro.qorref.xml"})
      std::ofstream(root_ / f) << "<x/>";
    short id = 0;
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(root_.c_str(), &id, name, sizeof name), 0);
    lists_.swap_in(id, id);
    // The old setting is read before it is changed, as TearDown restores it from slow_.
    slow_ = locatefile_getslowsearch();
    locatefile_setslowsearch(1);
    db_ = sqlitetest::make({{"db", "__qor5db__"}, {"rambased", "1"}});
    ASSERT_NE(db_, nullptr);
    // The tables hold just the columns that add() and the tests use. The role numbers given here
    // are the ones passed to add() as its role argument.
    for (const char *s : {
             "CREATE TABLE files (file_id INTEGER PRIMARY KEY, filename TEXT, validity INTEGER)",
             "CREATE TABLE objects (object_id INTEGER PRIMARY KEY, file_id_ext INTEGER, name TEXT, role_id_ext INTEGER)",
             "CREATE TABLE roles (role_id INTEGER PRIMARY KEY, rolename TEXT)",
             "CREATE TABLE docs (doc_id INTEGER PRIMARY KEY, object_id_ext INTEGER, doc_title TEXT, doc_content TEXT)",
             "INSERT INTO roles VALUES (1, 'vignette'), (2, 'tutorial'), (3, 'reffile'), (4, 'helpfile')"})
      ASSERT_EQ(sqlitetest::exec(db_, s), 0) << s;
  }
  void TearDown() override {
    object_free(db_);
    locatefile_setslowsearch(slow_);
    lists_.restore();
    fs::remove_all(root_);
  }
  // Files, objects and docs get the same id, so their rows join one to one. Values are bound
  // rather than pasted, which lets names and texts hold quotes of both kinds. The title stays
  // empty, so the link text expected on a page is the object's name.
  void add(int id, const char *file, const char *name, int role, const std::string &content, int validity = 1) {
    t_qorsqlite_value f[3] = {sqlitetest::integer(id), sqlitetest::text(file), sqlitetest::integer(validity)};
    t_qorsqlite_query qf{"INSERT INTO files VALUES (?, ?, ?)", 3, f, nullptr, 0, 0, nullptr};
    ASSERT_EQ(sqlitetest::bound(db_, &qf), 0);
    t_qorsqlite_value o[4] = {sqlitetest::integer(id), sqlitetest::integer(id), sqlitetest::text(name),
                              sqlitetest::integer(role)};
    t_qorsqlite_query qo{"INSERT INTO objects VALUES (?, ?, ?, ?)", 4, o, nullptr, 0, 0, nullptr};
    ASSERT_EQ(sqlitetest::bound(db_, &qo), 0);
    t_qorsqlite_value d[3] = {sqlitetest::integer(id), sqlitetest::integer(id), sqlitetest::text(content.c_str())};
    t_qorsqlite_query qd{"INSERT INTO docs VALUES (?, ?, '', ?)", 3, d, nullptr, 0, 0, nullptr};
    ASSERT_EQ(sqlitetest::bound(db_, &qd), 0);
  }
  // Nothing is percent-encoded here, so this fits plain file names; the encoded link of the help
  // patcher is written out in its test.
  std::string url(const char *file) { return "file://" + (root_ / file).string(); }

  fs::path root_;
  SwappedPathLists lists_;
  short slow_ = 0;
  t_object *db_ = nullptr;
};

}  // namespace

TEST_F(DocSearchPage, ListsWhatItFindsWithEscapedTextsAndCountsWhatItLists) {
  // The excerpt goes back from the match to the nearest capital, the S of "Say", and so leaves out
  // "Words before." The tab reads back as a space.
  add(1, "intro.qorvig.xml", "Intro <b>&amp;</b>", 1, "Words before. Say \"hi\" <now> to the\tmetronome.");
  add(2, "missing.qortut.xml", "Lost tutorial", 2, "Say \"hi\" <now> here too");  // no such file
  // No capital stands before the match, so the excerpt starts at the match itself and "the metro
  // says" is lost.
  add(3, "metro.qorref.xml", "metro", 3, "the metro says \"hi\" <now>; it ticks");
  // No such file is made in the fixture folder, yet the help patcher is listed. Its entry is a
  // qor: link with space, double quote and single quote written as %20, %22 and %27, and it has no
  // excerpt.
  add(4, "x y\"z'.qorhelp", "x y\"z'", 4, "help: \"hi\" <now>");
  add(5, "intro.qorvig.xml", "Stale", 1, "Say \"hi\" <now> stale", 0);  // an invalid file
  // The search text ends inside "<now>", so the marked part must stop in mid-word and both halves
  // must still be escaped.
  t_symbol *page = docwindow_result_page("\"hi\" <no");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(fs::status(page->s_name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The total is 3 out of five rows: row 2 has no file and row 5 is invalid. As row 2 was the one
  // tutorial, that section is missing altogether. Square brackets show what the page marks as the
  // match.
  EXPECT_EQ(read_page(page->s_name),
            "bodytext 3 total search results\n"
            "header2 Vignettes (1 results)\n"
            "a " + url("intro.qorvig.xml") + " | Intro <b>&amp;</b>\n"
            "p Say [\"hi\" <no]w> to the metronome.\n"
            "header2 Reference Pages (1 results)\n"
            "a " + url("metro.qorref.xml") + " | metro\n"
            "p [\"hi\" <no]w>; it ticks\n"
            "header2 Help Patchers (1 results)\n"
            "a qor:openfilefront/x%20y%22z%27.qorhelp/x%20y%22z%27.qorhelp | x y\"z'");
  // Each search writes a page of its own; a search that finds nothing has a
  // zero total and no sections; wildcards of LIKE are plain characters.
  t_symbol *none = docwindow_result_page("50%_off");
  ASSERT_NE(none, nullptr);
  EXPECT_NE(none, page);
  EXPECT_EQ(read_page(none->s_name), "bodytext 0 total search results");
}

TEST_F(DocSearchPage, OneSectionIsWrittenLineByLineAndItsBytesAreCounted) {
  add(1, "intro.qorvig.xml", "Intro", 1, "All about the metro");
  add(2, "missing.qorvig.xml", "Lost", 1, "metro nowhere");  // no such file
  t_object *rows = nullptr;
  ASSERT_EQ(sqlitetest::exec(db_, "SELECT name, filename, doc_content FROM docs JOIN objects ON object_id_ext = "
                                  "object_id JOIN files ON file_id_ext = file_id ORDER BY doc_id",
                             &rows),
            0);
  // Both rows go in, so the single list item expected below shows that docwindow_writeresults
  // itself leaves out the row whose file is missing.
  ASSERT_EQ(sqlitetest::numrecords(rows), 2);
  t_handle h = sysmem_newhandle(0);
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWABLE, &fh), 0);
  t_qor_size count = 3;  // the count goes on from where it was
  docwindow_writeresults(fh, &count, rows, "metro");
  docwindow_writeline(fh, &count, "end");
  EXPECT_EQ(sysfile_close(fh), 0);
  // The handle's size sets the length, so stray bytes after the last line would also be seen.
  std::string written(*h, sysmem_handlesize(h));
  EXPECT_EQ(written, "\t<ul>\n\t\t<li><a href=\"" + url("intro.qorvig.xml") +
                         "\">Intro</a>\n\t\t<p>All about the <strong>metro</strong></p></li>\n\t</ul>\nend\n");
  // The 3 is the starting value of count; the rest must equal the bytes written by both calls,
  // tabs and newlines included.
  EXPECT_EQ(count, written.size() + 3);
  sysmem_freehandle(h);
  object_free(rows);
}

TEST_F(DocSearchPage, ExcerptsStartAtACapitalAndCutAtCharacterBoundaries) {
  // Cyrillic text: two bytes a letter, capitals outside A to Z.
  std::string ru = "Вступление. ";
  // Twelve repeats make the text more than 500 bytes long, enough for the excerpt to be cut at its
  // end.
  for (int i = 0; i < 12; i++) ru += "метроном тикает громко ";
  add(1, "ru.qorvig.xml", "Русский", 1, ru);
  // A capital 30 bytes before the match starts the excerpt; one 60 bytes back does not.
  add(2, "intro.qorvig.xml", "Near", 1, "Capital" + std::string(23, 'x') + " needle and more");
  add(3, "metro.qorref.xml", "Far", 3, "Capital" + std::string(53, 'x') + " needle and more");
  t_symbol *page = docwindow_result_page("тикает");
  ASSERT_NE(page, nullptr);
  std::string lines = read_page(page->s_name);
  EXPECT_NE(lines.find("header2 Vignettes (1 results)"), std::string::npos) << lines;
  // The one hit has one paragraph line. Skipping the three characters of "\np " leaves the excerpt
  // alone.
  size_t p = lines.find("\np ");
  ASSERT_NE(p, std::string::npos) << lines;
  std::string excerpt = lines.substr(p + 3);
  // The walk back of 50 characters meets no A to Z: the excerpt starts at the match.
  EXPECT_EQ(excerpt.rfind("[тикает] громко метроном", 0), 0u) << excerpt;
  EXPECT_EQ(excerpt.substr(excerpt.size() - 4), " ...") << excerpt;
  page = docwindow_result_page("needle");
  ASSERT_NE(page, nullptr);
  lines = read_page(page->s_name);
  // The two rows have different roles and so land in different sections. In the second check the
  // leading newline proves that nothing comes before the match in its paragraph.
  EXPECT_NE(lines.find("p Capital" + std::string(23, 'x') + " [needle] and more"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\np [needle] and more"), std::string::npos) << lines;
}

TEST_F(DocSearchPage, AFailedQueryWritesNoPage) {
  // Without the docs table the search cannot run. The null result differs from a search without
  // hits, which still gives a page with a zero total.
  ASSERT_EQ(sqlitetest::exec(db_, "DROP TABLE docs"), 0);
  EXPECT_EQ(docwindow_result_page("anything"), nullptr);
}

TEST_F(DocSearchPage, PagesAndTheirFoldersAreRemovedAtQuit) {
  add(1, "intro.qorvig.xml", "Intro", 1, "Say hi");
  t_symbol *page = docwindow_result_page("hi");
  ASSERT_NE(page, nullptr);
  // The private folder holds qor/docwindow/search/results/PAGE.
  fs::path results = fs::path(page->s_name).parent_path();
  // Four steps up from results pass search, docwindow and qor and reach the private folder itself.
  fs::path mine = results.parent_path().parent_path().parent_path().parent_path();
  EXPECT_EQ(results.lexically_relative(mine), fs::path("qor/docwindow/search/results"));
  EXPECT_EQ(fs::status(results).permissions() & fs::perms::all, fs::perms::owner_all);
  // This call does the clean-up of quitting while the test goes on running, so the folder can be
  // checked afterwards and a new page asked for.
  path_deletetempfiles();
  EXPECT_FALSE(fs::exists(mine)) << mine;
  // A later page makes its folders again.
  t_symbol *again = docwindow_result_page("hi");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(fs::exists(again->s_name));
}
