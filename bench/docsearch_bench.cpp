// A documentation result page over 2,000 matching documents, against its four
// bound queries alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_sqlite.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/docwindow.h"
#include "docs/filedatabase_private.h"

#include "bench_check.h"
#include "bench_tmp.h"

namespace fs = std::filesystem;

namespace {

// Both the number of rows in the tables and the number of page files on disk. It also scales the
// items figure of BM_ResultPage, so that its rate reads as documents per second.
constexpr int kDocuments = 2000;

// Set by setup() and shared by both benchmarks. A non-null value also marks the set-up as done.
t_object *s_db = nullptr;

// Sends the SQL by message name, with a null last argument since no statement run through here
// needs a result object.
long exec(const char *sql) { return (long)(intptr_t)object_method(s_db, gensym("execstring"), sql, nullptr); }

// 2,000 reference pages, every one holding the search word, their files on the
// search path.
void setup() {
  // Both benchmarks call this, and whichever runs second reuses the database, the files and the
  // search path.
  if (s_db) return;
  const fs::path root = bench_tmp::make("qor-docsearch-bench");
  // Must come before the first gensym and the creation of the database object.
  bench_sqlite::start_kernel_with_bundle();
  atexit(path_deletetempfiles);  // the kernel's own temporary folder, which holds the pages
  // Two attributes, each a name followed by its value.
  t_atom a[4];
  atom_setsym(a, gensym("@db"));
  atom_setsym(a + 1, gensym("__qor5db__"));
  atom_setsym(a + 2, gensym("@rambased"));
  atom_setlong(a + 3, 1);
  s_db = (t_object *)object_new_typed(gensym("nobox"), gensym("sqlite"), 4, a);
  exec("CREATE TABLE files (file_id INTEGER PRIMARY KEY, filename TEXT, validity INTEGER)");
  exec("CREATE TABLE objects (object_id INTEGER PRIMARY KEY, file_id_ext INTEGER, name TEXT, role_id_ext INTEGER)");
  exec("CREATE TABLE roles (role_id INTEGER PRIMARY KEY, rolename TEXT)");
  exec("CREATE TABLE docs (doc_id INTEGER PRIMARY KEY, object_id_ext INTEGER, doc_title TEXT, doc_content TEXT)");
  exec("INSERT INTO roles VALUES (1, 'vignette'), (2, 'tutorial'), (3, 'reffile'), (4, 'helpfile')");
  // A single transaction around all inserts spares SQLite a commit for every statement.
  exec("BEGIN");
  // Roles go round in turn through 1 + i % 4, so page 6 gets role 3, "reffile", and each role ends
  // up with 500 documents.
  for (int i = 0; i < kDocuments; i++) {
    std::string file = "page" + std::to_string(i) + ".qorref.xml";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // cache is built.
    std::ofstream(root / file) << "<x/>";
    char sql[1024];
    snprintf(sql, sizeof sql,
             "INSERT INTO files VALUES (%d, '%s', 1); INSERT INTO objects VALUES (%d, %d, 'page %d', %d); "
             "INSERT INTO docs VALUES (%d, %d, '', 'Some words about the metronome object number %d, which ticks "
             "at a steady tempo and outputs bangs for every beat of the bar, with many more words after it "
             "so that the excerpt is cut at a blank somewhere past the match.')",
             i, file.c_str(), i, i, i, 1 + i % 4, i, i, i);
    exec(sql);
  }
  exec("COMMIT");
  short id = 0;
  char name[QOR_FILENAME_CHARS];
  path_frompathname(root.c_str(), &id, name, sizeof name);
  // The search path is emptied first so that it holds just the folder of pages. The cache is built
  // last because it has to reflect this new list.
  path_freelist(pathlist_search());
  path_build(pathlist_search(), id, 1);
  path_buildcache();  // the application's file cache of the search path
}

void BM_ResultPage(benchmark::State &state) {
  setup();
  double pages = 0;
  for (auto _ : state) {
    t_symbol *page = docwindow_result_page("metronome");
    // Checking and deleting the page are kept out of the time.
    state.PauseTiming();
    std::error_code ec;
    if (page && fs::file_size(page->s_name, ec) > 0) pages++;
    if (page) unlink(page->s_name);  // pages of 600 kB each would fill the disk
    state.ResumeTiming();
  }
  bench_check::done(state, "pages", pages);
  state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_ResultPage)->Unit(benchmark::kMillisecond);

void BM_FourQueriesAlone(benchmark::State &state) {
  setup();
  // Built once outside the loop, so the loop times the queries and not the making of the pattern.
  std::string pattern = filedb::contains_pattern("metronome");
  double rows_found = 0;
  for (auto _ : state) {
    // One query for each role; "helpfile" alone selects the other form of the SQL.
    for (const char *role : {"vignette", "tutorial", "reffile", "helpfile"}) {
      t_qorsqlite_value v[2] = {filedb::text(pattern), filedb::text(role)};
      // Reset for every query, so one that yields no result object adds nothing to the count.
      t_object *rows = nullptr;
      t_qorsqlite_query q{filedb::search_sql(!strcmp(role, "helpfile"), false), 2, v, &rows, 0, 0, nullptr};
      object_method(s_db, gensym("execbound"), &q);
      if (rows) rows_found += (double)filedb::numrecords(rows);
      // Freeing the records is timed along with the query.
      if (rows) object_free(rows);
    }
  }
  bench_check::done(state, "rows", rows_found);
}

BENCHMARK(BM_FourQueriesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
