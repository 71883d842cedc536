// Each query kind's "execute" on a file database of 5,000 objects, 20,000
// metadata rows and 2,000 files, beside the same statement stepped with the
// SQLite C API copying both columns.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_sqlite.h"
#include "core/objects/linklist.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sysmem.h"
#include "docs/dbclient.h"
#include "docs/querykind.h"
#include "docs/querykind_statements.h"
#include "system/macho/machoglue.h"

#include "bench_check.h"

namespace fs = std::filesystem;

namespace {

// Runs ten query kinds through their own method and the matching SQL directly through SQLite, on
// the same temporary database file. The first benchmark to run builds the file, opens it for the
// kinds and creates their list. The benchmark argument, 0 to 9, picks a kind in one case and a
// statement in the other, so both orders must agree. Each reports its row count, which lets the
// two be compared.
constexpr int kObjects = 5000, kTagsPerObject = 4, kFiles = 2000;
// An object has four tags in a row of these (in a ring), so each tag a kind
// asks for beside "abstraction" is at most three places from it, and "dsp"
// is beside "brov": every kind finds rows.
const char *const kTags[] = {"pfft", "abstraction", "poly", "midi", "zub", "dsp", "brov", "bpatcher", "glimra"};

// The process id keeps parallel runs apart, and each call within one run gives the same path.
std::string file() { return (fs::temp_directory_path() / ("qor_querykind_bench_" + std::to_string(getpid()) + ".db3")).string(); }

void build_database(const std::string &path) {
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // All the inserts run inside this one transaction; without it SQLite would commit each of them
  // to disk on its own.
  sqlite3_exec(db,
               "BEGIN; CREATE TABLE files (file_id INTEGER PRIMARY KEY NOT NULL, validity INTEGER);"
               "CREATE TABLE roles (role_id INTEGER PRIMARY KEY NOT NULL, rolename VARCHAR(256));"
               "CREATE TABLE objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext INTEGER, name VARCHAR(256),"
               " role_id_ext INTEGER, flags INTEGER);"
               "CREATE TABLE metadata (metadata_id INTEGER PRIMARY KEY NOT NULL, object_id_ext INTEGER, class "
               "VARCHAR(256), data TEXT);"
               "CREATE INDEX objects_name ON objects (name); CREATE INDEX metadata_object ON metadata (object_id_ext);"
               "INSERT INTO roles VALUES (1, 'patcher'), (2, 'object');",
               nullptr, nullptr, nullptr);
  char sql[256];
  for (int f = 1; f <= kFiles; f++) {
    // Every third file gets validity 0, which is 666 of the 2,000.
    snprintf(sql, sizeof sql, "INSERT INTO files VALUES (%d, %d)", f, f % 3 ? 1 : 0);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  for (int i = 1; i <= kObjects; i++) {
    // The test for 11 comes first, so 143, a multiple of both, becomes obj00143~, while 26 becomes
    // pirl.obj00026.
    const char *name_form = i % 11 == 0 ? "obj%05d~" : i % 13 == 0 ? "pirl.obj%05d" : "obj%05d";
    char name[64];
    snprintf(name, sizeof name, name_form, i);
    // Multiples of 10 get 8 and the other multiples of 5 get 2, so 500 objects carry each value.
    int flags = i % 10 == 0 ? 8 : i % 5 == 0 ? 2 : 0;
    // The added 1 keeps file ids in 1 to 2,000: object 2,000 belongs to file 1. Odd objects are
    // patchers.
    snprintf(sql, sizeof sql, "INSERT INTO objects VALUES (%d, %d, '%s', %d, %d)", i, i % kFiles + 1, name,
             i % 2 ? 1 : 2, flags);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    for (int t = 0; t < kTagsPerObject; t++) {
      // Object 7 gets places 7, 8, 0 and 1: bpatcher, glimra, pfft and abstraction.
      snprintf(sql, sizeof sql, "INSERT INTO metadata (object_id_ext, class, data) VALUES (%d, 'tag', '%s')", i,
               kTags[(i + t) % 9]);
      sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

t_linklist *s_kinds = nullptr;
t_object *s_filedb = nullptr;

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  bench_sqlite::start_kernel_with_bundle();
  // Clears a file left by an earlier process with the same id, as CREATE TABLE would fail on it.
  fs::remove(file());
  build_database(file());
  // Deletes the database file at exit.
  static struct Remover {
    ~Remover() {
      std::error_code ec;
      fs::remove(file(), ec);
    }
  } remover;
  db_open(gensym("__qor5db__"), file().c_str(), &s_filedb);
  querykind_init(&s_kinds);
}

// Must stay in the order of the list that querykind_init fills, since one index selects from both.
const char *const kFormats[] = {querykind_sql::k_generic, querykind_sql::k_bpatchers, querykind_sql::k_abstractions,
                                querykind_sql::k_pfft,    querykind_sql::k_poly,      querykind_sql::k_midi,
                                querykind_sql::k_zub,     querykind_sql::k_glimra,    querykind_sql::k_dspbrov,
                                querykind_sql::k_vyxbrov};

void BM_KindExecute(benchmark::State &state) {
  setup_once();
  auto *kind = (t_querykind *)linklist_getindex(s_kinds, state.range(0));
  long count = 0;
  for (auto _ : state) {
    // Reset in each pass, because the arrays the call hands back are freed here.
    t_symbol **names = nullptr, **roles = nullptr;
    object_method(kind, gensym("execute"), &count, &names, &roles);
    if (names) sysmem_freeptr(names);
    if (roles) sysmem_freeptr(roles);
  }
  state.SetLabel(kind->name->s_name);
  bench_check::each(state, "rows", (double)count);
}
BENCHMARK(BM_KindExecute)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_SameStatementStepped(benchmark::State &state) {
  setup_once();
  char text[DB_QUERY_CHARS];
  snprintf(text, sizeof text, kFormats[state.range(0)], "patcher");
  sqlite3 *db = nullptr;
  // A read-only connection of its own, opened outside the loop so that opening is not timed.
  sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  long count = 0;
  for (auto _ : state) {
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, text, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      rows.emplace_back((const char *)sqlite3_column_text(st, 0), (const char *)sqlite3_column_text(st, 1));
    // The statement is prepared and finalized in every pass, so compiling the SQL is part of the
    // time.
    sqlite3_finalize(st);
    count = (long)rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  sqlite3_close(db);
  bench_check::each(state, "rows", (double)count);
}
BENCHMARK(BM_SameStatementStepped)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

}  // namespace
