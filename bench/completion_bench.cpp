// Object box completion per keystroke: the database query over 20,000
// objects (kinds 0 and 1) beside the same statement run by the sqlite3
// program, and the class-namespace query over 5,000 classes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_sqlite.h"
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/dbclient.h"
#include "docs/ezquery.h"
#include "patcher/jnewobj_autocomplete.h"

#include "bench_check.h"

namespace fs = std::filesystem;

namespace {

constexpr int kObjects = 20000, kClasses = 5000;

// The process number in the name keeps two runs at the same time from sharing a file.
std::string file() { return (fs::temp_directory_path() / ("qor_completion_bench_" + std::to_string(getpid()) + ".db3")).string(); }

// The inserts run between the BEGIN of the first statement and the COMMIT at the end. Without
// that, SQLite would commit each of the 40,000 rows on its own.
void build_database(const std::string &path) {
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "BEGIN; CREATE TABLE files (file_id INTEGER PRIMARY KEY NOT NULL, validity INTEGER);"
               "CREATE TABLE roles (role_id INTEGER PRIMARY KEY NOT NULL, rolename VARCHAR(256));"
               "CREATE TABLE objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext INTEGER, name VARCHAR(256),"
               " role_id_ext INTEGER, typed_usage_count INTEGER, flags INTEGER);"
               "CREATE TABLE metadata (metadata_id INTEGER PRIMARY KEY NOT NULL, object_id_ext INTEGER, class "
               "VARCHAR(256), data TEXT, object_name VARCHAR(256), object_role_id_ext INTEGER);"
               "INSERT INTO roles VALUES (1, 'patcher'), (2, 'object');",
               nullptr, nullptr, nullptr);
  sqlite3_stmt *f = nullptr, *o = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO files VALUES (?1, ?2)", -1, &f, nullptr);
  // ?1 is used twice, so object i belongs to file i and takes its validity from that row. The
  // flags are 0 for each object.
  sqlite3_prepare_v2(db, "INSERT INTO objects VALUES (?1, ?1, ?2, ?3, ?4, 0)", -1, &o, nullptr);
  // "tmetro" holds each pattern past its start, for the queries of names containing it.
  const char *stems[] = {"metro", "mtof", "tempo", "timer", "toggle", "line", "pack", "zl", "sel", "route", "tmetro"};
  for (int i = 1; i <= kObjects; i++) {
    sqlite3_bind_int(f, 1, i);
    // Every seventh file has validity 0, which gives the query rows to turn away.
    sqlite3_bind_int(f, 2, i % 7 ? 1 : 0);
    sqlite3_step(f);
    sqlite3_reset(f);
    // The stem follows i % 11: object 1 is "mtof1", object 10 "tmetro10" and object 11 "metro11".
    std::string name = std::string(stems[i % 11]) + std::to_string(i);
    sqlite3_bind_int(o, 1, i);
    // SQLITE_TRANSIENT makes SQLite copy the text, as name is gone at the end of each turn while
    // the binding outlives the reset.
    sqlite3_bind_text(o, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    // Every fourth object is a patcher, the others are objects. With the usage count below, object
    // 36 is a patcher used 0 times, which the statement in BM_Sqlite3Program leaves out.
    sqlite3_bind_int(o, 3, i % 4 ? 2 : 1);
    sqlite3_bind_int(o, 4, i % 9);
    sqlite3_step(o);
    sqlite3_reset(o);
  }
  // Both statements must be finalized before sqlite3_close, which refuses to close a connection
  // that still has some.
  sqlite3_finalize(f);
  sqlite3_finalize(o);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

t_object *s_filedb = nullptr;

// Starts the kernel, builds the database, opens it under its name and registers the classes, once
// for the program. The completion queries are passed no database, so this has to run before them.
void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  bench_sqlite::start_kernel_with_bundle();
  ezquery_initclass();
  // A file left under this name would make the CREATE TABLE statements fail.
  fs::remove(file());
  build_database(file());
  static struct Remover {
    ~Remover() {
      std::error_code ec;
      fs::remove(file(), ec);
    }
  } remover;
  db_open(gensym("__qor5db__"), file().c_str(), &s_filedb);
  for (int i = 0; i < kClasses; i++) {
    // "overtone" holds both patterns past its start.
    const char *stem = i % 3 == 0 ? "pulse" : i % 3 == 1 ? "tone" : "overtone";
    // Class 0 is "pulse0", class 1 "tone1" and class 2 "overtone2". "overtone11" holds "tone1"
    // past its start.
    std::string name = stem + std::to_string(i);
    class_register(gensym("benchns"), class_new(name.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0));
  }
}

// From broad to narrow. "metro1" matches no whole name, since object 1 is "mtof1", but it begins
// "metro11" and "metro110".
const char *const kPatterns[] = {"m", "met", "metro1"};

void BM_DatabaseCompletion(benchmark::State &state) {
  setup_once();
  const char *pattern = kPatterns[state.range(0)];
  t_qor_int count = 0;
  for (auto _ : state) {
    t_symbol **names = nullptr, **roles = nullptr;
    // Zeroed before each query, so the rows reported are those of the last one and not a sum.
    count = 0;
    jnewobj_autocompletion_query(nullptr, gensym(pattern), state.range(1), &count, &names, &roles);
    // The two arrays belong to the caller and are freed on each pass; this is part of the time
    // measured.
    sysmem_freeptr(names);
    sysmem_freeptr(roles);
  }
  state.SetLabel(std::string(pattern) + " kind " + std::to_string(state.range(1)));
  bench_check::each(state, "rows", (double)count);
}
// Three patterns by two kinds, six runs in all.
BENCHMARK(BM_DatabaseCompletion)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The kind-0 statement on the same file by the sqlite3 program; the time of
// an empty statement's run is taken off, leaving the query's own time.
void BM_Sqlite3Program(benchmark::State &state) {
  setup_once();
  std::string like = std::string(kPatterns[state.range(0)]) + "%";
  std::string sql =
      "SELECT DISTINCT name, rolename FROM objects JOIN files ON objects.file_id_ext = files.file_id "
      "JOIN roles ON objects.role_id_ext = roles.role_id WHERE name LIKE '" + like +
      "' ESCAPE '?' AND flags < 8 AND ((( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'object') AND "
      "(validity > 0) OR flags & 2)) OR ( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND "
      "typed_usage_count > 0 AND validity > 0)) ORDER BY typed_usage_count DESC, name ASC;";
  double rows = 0;
  // The seconds of a run; the rows it printed are added to *printed.
  auto run = [&](const std::string &statement, double *printed) {
    // The shell sees the statement in double quotes, so the SQL must use single quotes alone; the
    // path has single quotes of its own.
    std::string command = "sqlite3 -batch '" + file() + "' \"" + statement + "\"";
    auto t0 = std::chrono::steady_clock::now();
    FILE *out = popen(command.c_str(), "r");
    if (!out) {
      state.SkipWithError("sqlite3 failed");
      return 0.0;
    }
    char line[512];
    // Counts line ends and not calls of fgets, which hands back a row longer than the buffer in
    // several pieces.
    double lines = 0;
    while (fgets(line, sizeof line, out)) lines += strchr(line, '\n') != nullptr;
    // pclose waits for the program to end, so the time returned below runs from its start to its
    // exit.
    if (pclose(out) != 0) state.SkipWithError("sqlite3 failed");
    if (printed) *printed += lines;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    double full = run(sql, &rows), empty = run("SELECT 1;", nullptr);
    // A full run of 30 ms and an empty one of 4 ms give 26 ms. For a fast query, noise can make
    // the empty run the longer one, and the time is then set to 0 and not to a negative number.
    state.SetIterationTime(full > empty ? full - empty : 0);
  }
  state.SetLabel(like);
  bench_check::done(state, "rows", rows);
}
// UseManualTime makes the library take the times set in the loop in place of its own clock.
BENCHMARK(BM_Sqlite3Program)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The query of a patcher in that namespace, called directly.
void BM_NamespaceCompletion(benchmark::State &state) {
  setup_once();
  // "t" begins the 1,667 "tone" classes; "tone1" begins fewer of them but also sits inside some of
  // the "overtone" names.
  const char *pattern = state.range(0) ? "tone1" : "t";
  t_qor_int count = 0;
  for (auto _ : state) {
    t_symbol **names = nullptr, **roles = nullptr;
    count = 0;
    jnewobj_patcherdomain_autocompletion_query(nullptr, gensym("benchns"), gensym(pattern), state.range(1), &count,
                                               &names, &roles);
    sysmem_freeptr(names);
    sysmem_freeptr(roles);
  }
  state.SetLabel(pattern);
  bench_check::each(state, "rows", (double)count);
}
// A name contains a pattern of two letters or more: one letter asks for prefixes only.
BENCHMARK(BM_NamespaceCompletion)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace
