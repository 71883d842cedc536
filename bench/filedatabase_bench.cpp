// The file database: initial index of 10,000 files in 500 folders against a
// plain prepared-insert loop, an unchanged rescan (statements counted in the
// SQL log), the document search against the same LIKE queries run directly,
// and typed-use latency while indexing.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_check.h"
#include "bench_sqlite.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/tick.h"
#include "docs/filedatabase.h"
#include "docs/filedatabase_handlers.h"
#include "system/macho/machoglue.h"

namespace fs = std::filesystem;

namespace {

// Builds a tree of small files, lets the file database index it through the application's own
// tick, and times that index and its searches beside plain SQLite code. Each benchmark calls
// setup_once() first, and whichever comes first pays for the tree, the search path and a first
// complete index. The indexing work advances through qor_tick(), so settle() must follow a reset
// or a rescan before results are read. The database, the folder ids and the inserted documents are
// shared, which makes order matter: a reset drops the tables, while the documents are inserted
// once per process.
constexpr int kFolders = 500, kFilesPerFolder = 20, kDocs = 2000;

// The process id keeps simultaneous runs apart, and the path comes out the same on each call, so
// the exit clean-up finds the tree that the set-up made.
fs::path root() { return fs::temp_directory_path() / ("qor_filedb_bench_" + std::to_string(getpid())); }

// Ticks until the cache has been idle five times in a row. One busy reading starts the count
// again, since a single idle reading may fall between two pieces of work. The sleeps mean a settle
// takes at least 5 ms, which is part of the time where it is called inside a timed loop.
void settle() {
  int quiet = 0;
  while (quiet < 5) {
    qor_tick();
    quiet = pathcache_busy() ? 0 : quiet + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Folder ids copied from the search path by setup_once(); the rescan adds these again and divides
// its statement count by their number.
std::vector<short> s_folders;

// Made before the kernel starts, so it goes after the kernel's exit work,
// taking the tree, the databases and their logs with it.
struct RemoveAtExit {
  ~RemoveAtExit() {
    // The error_code overload reports failure without throwing, because an exception leaving a
    // destructor at exit would end the process abruptly.
    std::error_code ec;
    fs::remove_all(root(), ec);
  }
};

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  static RemoveAtExit remove_at_exit;
  bench_sqlite::start_kernel_with_bundle();
  // A process id can come round again, so a tree left by an earlier run is cleared before the new
  // one is made.
  fs::remove_all(root());
  // Set before the database is created, so that its files and log land under root(); log_lines()
  // reads the log from this state folder.
  setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root() / "state").c_str(), 1);
  for (int i = 0; i < kFolders; i++) {
    fs::path d = root() / "tree" / ("f" + std::to_string(i));
    fs::create_directories(d);
    // The unnamed stream closes its file at the end of the statement, so one handle at most is
    // open. The names file0.txt to file19.txt repeat in each folder, so a look-up of file3.txt has
    // 500 candidates.
    for (int j = 0; j < kFilesPerFolder; j++) std::ofstream(d / ("file" + std::to_string(j) + ".txt")) << "x";
  }
  m_obj_init();
  t_atom on;
  atom_setlong(&on, 1);
  typedmess((t_object *)qor_receiver(), gensym("db.enable"), 1, &on);
  // Emptying the search path first leaves the generated tree as the only thing added to it before
  // indexing starts.
  path_freelist(pathlist_search());
  short id = 0;
  char name[QOR_PATH_CHARS];
  path_frompathname((root() / "tree").c_str(), &id, name, sizeof name);
  path_build(pathlist_search(), id, 1);
  // The ids are taken after path_build has filled the list and before the cache is made.
  for (t_pathlink *l = *pathlist_search(); l; l = l->l_next) s_folders.push_back(l->l_id);
  pathcache_new();
  settle();
}

void BM_InitialIndex(benchmark::State &state) {
  setup_once();
  for (auto _ : state) {
    pathcache_reset(nullptr, nullptr, 0, nullptr);  // drops the tables: the next scan is an initial build
    settle();
  }
  // A separate read-only connection counts the rows of the last build. If opening or preparing
  // fails, files stays 0 and that is what gets reported.
  sqlite3 *db = nullptr;
  double files = 0;
  if (sqlite3_open_v2(pathcache_dbpath()->s_name, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM files", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      files = (double)sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  // Closed outside the test because SQLite usually hands back a handle even when opening fails;
  // finalizing or closing null does nothing.
  sqlite3_close(db);
  bench_check::each(state, "files", files);
}
// Wall-clock time is used because the sleeps in settle() use next to no processor time.
BENCHMARK(BM_InitialIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainPreparedInserts(benchmark::State &state) {
  setup_once();
  double rows = 0;
  for (auto _ : state) {
    fs::path file = root() / "plain.db3";
    // Each iteration starts from an absent file, so it pays for creating the database and its
    // tables as well.
    fs::remove(file);
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return state.SkipWithError(sqlite3_errmsg(db));
    // The journal mode must be set before BEGIN, as SQLite can't switch to or from WAL inside a
    // transaction. The single transaction makes 10,000 files cost one commit instead of one each.
    if (sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                     "CREATE TABLE files (file_id INTEGER PRIMARY KEY, path_id_ext INTEGER, filename TEXT, "
                     "date_modified TEXT, size INTEGER, validity INTEGER);"
                     "CREATE TABLE objects (object_id INTEGER PRIMARY KEY, file_id_ext INTEGER, name TEXT);"
                     "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
      return state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_stmt *f = nullptr, *o = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO files (path_id_ext, filename, date_modified, size, validity) VALUES (?, ?, ?, ?, 1)", -1, &f, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO objects (file_id_ext, name) VALUES (?, ?)", -1, &o, nullptr);
    for (int i = 0; i < kFolders; i++)
      for (int j = 0; j < kFilesPerFolder; j++) {
        std::string name = "file" + std::to_string(j) + ".txt";
        sqlite3_bind_int(f, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the name, since the string dies at the end of this
        // pass; the date is a literal and needs no copy.
        sqlite3_bind_text(f, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(f, 3, "2026-01-01 00:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_int(f, 4, 1);
        rows += sqlite3_step(f) == SQLITE_DONE;
        // A stepped statement has to be reset before its parameters can be bound again.
        sqlite3_reset(f);
        // Links the object to the file row just inserted, so the id has to be read before the next
        // insert replaces it. Folder 2, file 3 has row id 2 * 20 + 3 + 1 = 44.
        sqlite3_bind_int64(o, 1, sqlite3_last_insert_rowid(db));
        sqlite3_bind_text(o, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(o);
        sqlite3_reset(o);
      }
    // Both statements go before the close, which SQLite refuses while any remain.
    sqlite3_finalize(f);
    sqlite3_finalize(o);
    // Rows of a failed commit aren't in the file, so the total drops to zero. Three good
    // iterations add up to 30,000.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) rows = 0;
    sqlite3_close(db);
  }
  fs::remove(root() / "plain.db3");
  bench_check::done(state, "files", rows);
}
BENCHMARK(BM_PlainPreparedInserts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Counts newline characters, so a last line still being written isn't included. A log that doesn't
// exist yet reads as empty and gives 0.
size_t log_lines() {
  std::ifstream in(root() / "state" / "Qor" / "QorSQLite.log");
  return (size_t)std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

void BM_UnchangedRescan(benchmark::State &state) {
  setup_once();
  t_atom on;
  atom_setlong(&on, 1);
  pathcache_db_log(nullptr, nullptr, 1, &on);
  size_t before = log_lines(), statements = 0;
  for (auto _ : state) {
    size_t start = log_lines();
    // These folders are already indexed and their files haven't changed, so the statements logged
    // are the price of finding that out.
    for (short f : s_folders) pathcache_addfolder(f);
    settle();
    // Overwritten each time, so the counter describes the last iteration: 1,000 new lines over 500
    // folders would give 2 per folder.
    statements = log_lines() - start;
  }
  // Logging is switched off again so the later benchmarks don't carry its cost.
  atom_setlong(&on, 0);
  pathcache_db_log(nullptr, nullptr, 1, &on);
  state.counters["statements_per_folder"] = (double)statements / (double)s_folders.size();
  bench_check::each(state, "folders", (double)s_folders.size());
  (void)before;
}
BENCHMARK(BM_UnchangedRescan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Made by add_docs_once() and kept for the rest of the process.
t_object *s_writer = nullptr;

void add_docs_once() {
  static bool done = false;
  if (done) return;
  done = true;
  t_atom a[2];
  atom_setsym(a, gensym("@db"));
  atom_setsym(a + 1, gensym("__qor5db__"));
  s_writer = (t_object *)object_new_typed(gensym("nobox"), gensym("sqlite"), 2, a);
  object_method(s_writer, gensym("starttransaction"));
  // Object ids run from 1 to 1000, so each gets two documents: doc0 and doc1000 both go to object
  // 1. Each text contains "oscillators", the word both searches look for.
  for (int i = 0; i < kDocs; i++) {
    std::string sql = "INSERT INTO docs (object_id_ext, doc_title, doc_type, doc_content) VALUES (" +
                      std::to_string(i % 1000 + 1) + ", 'doc" + std::to_string(i) +
                      "', 'reffile', 'some reference text about oscillators and filters number " +
                      std::to_string(i) + "')";
    object_method(s_writer, gensym("execstring"), sql.c_str(), nullptr);
  }
  object_method(s_writer, gensym("flush"));
  // The documents belong to objects of a role the search asks for.
  pathcache_role_add(gensym("reffile"), 0);
  // Gives the role to every object, so the role must exist first; without it the subquery yields
  // NULL and the role condition would match nothing.
  object_method(s_writer, gensym("execstring"),
                "UPDATE objects SET role_id_ext = (SELECT role_id FROM roles WHERE rolename = 'reffile')", nullptr);
}

// The hits of a search file ("name" begins each).
double hits_in(const std::string &file) {
  // Counts matching lines, so two names on one line would be one hit. A file that can't be opened
  // gives 0.
  std::ifstream in(file);
  std::string line;
  double hits = 0;
  while (std::getline(in, line)) hits += line.find("\"name\" : ") != std::string::npos;
  return hits;
}

void BM_SimpleDocSearch(benchmark::State &state) {
  setup_once();
  add_docs_once();
  std::string out = (root() / "search.json").string();
  t_atom a[2];
  atom_setsym(a, gensym(out.c_str()));
  atom_setsym(a + 1, gensym("oscillators"));
  double hits = 0;
  for (auto _ : state) {
    // The old result is removed so that a search that writes nothing counts as no hits instead of
    // repeating the previous ones.
    fs::remove(out);
    pathcache_db_simpledocsearch(nullptr, nullptr, 2, a);
    // Reading the result file back is a check on the search, so it is kept out of the time.
    state.PauseTiming();
    hits += hits_in(out);
    state.ResumeTiming();
  }
  fs::remove(out);
  bench_check::done(state, "hits", hits);
}
BENCHMARK(BM_SimpleDocSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectLikeQueries(benchmark::State &state) {
  setup_once();
  add_docs_once();
  sqlite3 *db = nullptr;
  sqlite3_open(pathcache_dbpath()->s_name, &db);
  const char *sql =
      "SELECT DISTINCT name, filename, doc_content FROM docs JOIN objects ON docs.object_id_ext = objects.object_id "
      "JOIN files ON objects.file_id_ext = files.file_id WHERE ((doc_content LIKE ? ESCAPE '#') OR (doc_title LIKE ? "
      "ESCAPE '#')) AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename = ?) AND validity = 1";
  double hits = 0;
  for (auto _ : state) {
    // One query per role, prepared afresh each time so that parsing is part of the cost.
    // add_docs_once() gave all objects the reffile role, so the other three roles cost a search
    // but return no rows.
    for (const char *role : {"reffile", "tutorial", "vignette", "helpfile"}) {
      sqlite3_stmt *s = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
      sqlite3_bind_text(s, 1, "%oscillators%", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, "%oscillators%", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 3, role, -1, SQLITE_STATIC);
      while (sqlite3_step(s) == SQLITE_ROW) {
        // Fetching the text makes SQLite really load the content. Result columns count from 0, so
        // 2 is doc_content, while the parameters above count from 1.
        benchmark::DoNotOptimize(sqlite3_column_text(s, 2));
        hits++;
      }
      sqlite3_finalize(s);
    }
  }
  sqlite3_close(db);
  bench_check::done(state, "hits", hits);
}
BENCHMARK(BM_DirectLikeQueries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjectTypedWhileIndexing(benchmark::State &state) {
  setup_once();
  std::vector<double> ms;
  for (auto _ : state) {
    pathcache_reset(nullptr, nullptr, 0, nullptr);
    // One look-up is timed between ticks for as long as indexing goes on, so the samples cover the
    // whole build. The tick stays outside the sample but is what lets the loop end.
    while (pathcache_busy()) {
      auto t0 = std::chrono::steady_clock::now();
      pathcache_object_typed(nullptr, gensym("file3.txt"));
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      qor_tick();
    }
    settle();
  }
  std::sort(ms.begin(), ms.end());
  // The index is cut down to a whole number: 250 samples give 247, the third largest. It stays
  // below the size, and no samples at all report 0.
  state.counters["p99_ms"] = ms.empty() ? 0 : ms[(size_t)(ms.size() * 0.99)];
  bench_check::done(state, "calls", (double)ms.size());
}
BENCHMARK(BM_ObjectTypedWhileIndexing)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
