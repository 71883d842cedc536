// The database client over the sqlite extension: handles by name and path,
// the statement length limit in both forms, result readers, tables and
// columns read back by the sqlite3 program, views, and date texts.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/dbclient.h"
#include "sqlite_cli.h"
#include "sqlite_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Handle {
  t_object *db = nullptr;
  explicit Handle(const char *name, const char *path = nullptr) { db_open(gensym(name), path, &db); }
  ~Handle() { db_close(&db); }
};

struct Result {
  t_object *r = nullptr;
  ~Result() {
    if (r) object_free(r);
  }
};

fs::path temp_dir() {
  fs::path dir = fs::temp_directory_path() / ("qor_dbclient_" + std::to_string(getpid()));
  fs::create_directories(dir);
  static struct Remover {
    fs::path p;
    ~Remover() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } remover{dir};
  return dir;
}

TEST(DbClient, HandleWithoutPathSharesTheOpenConnectionOfItsName) {
  fs::path file = temp_dir() / "shared.db3";
  Handle a("dbclient_shared", file.c_str());
  ASSERT_NE(a.db, nullptr);
  EXPECT_EQ(object_attr_getsym(a.db, gensym("filename")), gensym(file.c_str()));
  Handle b("dbclient_shared");
  ASSERT_EQ(db_query(a.db, nullptr, "CREATE TABLE t (v TEXT)"), 0);
  ASSERT_EQ(db_query(b.db, nullptr, "INSERT INTO t VALUES ('%s')", "through b"), 0);
  Result r;
  ASSERT_EQ(db_query(a.db, &r.r, "SELECT v FROM t"), 0);
  ASSERT_EQ(db_result_numrecords(r.r), 1);
  EXPECT_STREQ(db_result_string(r.r, 0, 0), "through b");
  EXPECT_EQ(sqlitecli::rows(file, "SELECT v FROM t"), "through b\n");
}

TEST(DbClient, PathOfAnotherVolumeLiesUnderVolumes) {
  Handle h("dbclient_volume", "Data:/Users/a/files.db3");
  ASSERT_NE(h.db, nullptr);  // the folder does not exist: the handle has no connection
  EXPECT_EQ(object_attr_getsym(h.db, gensym("filename")), gensym("/Volumes/Data/Users/a/files.db3"));
  EXPECT_EQ(db_query(h.db, nullptr, "SELECT 1"), -1);
}

TEST(DbClient, NameWithoutOpenConnectionGetsAnEmptyMemoryDatabase) {
  Handle h("dbclient_fresh");
  ASSERT_NE(h.db, nullptr);
  Result r;
  EXPECT_NE(db_query(h.db, &r.r, "SELECT * FROM missing"), 0);
  EXPECT_EQ(db_result_numrecords(r.r), 0);
}

TEST(DbClient, OpenOnAHeldHandleFreesIt) {
  t_object *db = nullptr;
  ASSERT_EQ(db_open(gensym("dbclient_held"), nullptr, &db), 0);
  ASSERT_EQ(db_query(db, nullptr, "CREATE TABLE t (v)"), 0);
  // The held handle was the connection's last: reopening the name finds it gone.
  ASSERT_EQ(db_open(gensym("dbclient_held"), nullptr, &db), 0);
  EXPECT_NE(db_query(db, nullptr, "SELECT * FROM t"), 0);
  db_close(&db);
  EXPECT_EQ(db, nullptr);
}

TEST(DbClient, StatementsOfFourThousandNinetySixCharactersAreNotRun) {
  Handle h("dbclient_overrun");
  ASSERT_EQ(db_query(h.db, nullptr, "CREATE TABLE t (v TEXT)"), 0);
  const std::string prefix = "INSERT INTO t VALUES ('')";  // the value goes between the quotes
  using Query = t_qor_err (*)(t_object *, t_object **, const char *, ...);
  for (Query q : {(Query)db_query, (Query)db_query_silent}) {
    db_query(h.db, nullptr, "DELETE FROM t");
    std::string fits(DB_QUERY_CHARS - 1 - prefix.size(), 'x');
    EXPECT_EQ(q(h.db, nullptr, "INSERT INTO t VALUES ('%s')", fits.c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(q(h.db, nullptr, "INSERT INTO t VALUES ('%s')", (fits + "x").c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DB: Query Overrun!\n"), std::string::npos);
    Result r;
    db_query(h.db, &r.r, "SELECT length(v) FROM t");
    ASSERT_EQ(db_result_numrecords(r.r), 1);
    EXPECT_EQ(db_result_long(r.r, 0, 0), (long)fits.size());
  }
}

TEST(DbClient, ACutSilentStatementDoesNotLoseItsCondition) {
  Handle h("dbclient_cut");
  db_query(h.db, nullptr, "CREATE TABLE t (v INTEGER)");
  db_query(h.db, nullptr, "INSERT INTO t VALUES (1), (2)");
  std::string pad(DB_QUERY_CHARS, ' ');  // cut at 4,095 characters the text would delete every row
  EXPECT_EQ(db_query_silent(h.db, nullptr, "DELETE FROM t%s WHERE v = 1", pad.c_str()), -1);
  Result r;
  db_query(h.db, &r.r, "SELECT v FROM t ORDER BY v");
  EXPECT_EQ(db_result_numrecords(r.r), 2);
}

TEST(DbClient, NullHandleFailsAndRunsNothing) {
  Result r;
  EXPECT_EQ(db_query(nullptr, &r.r, "SELECT 1"), -1);
  EXPECT_EQ(db_query_silent(nullptr, &r.r, "SELECT 1"), -1);
  EXPECT_EQ(r.r, nullptr);
  EXPECT_EQ(db_query_table_new(nullptr, "files"), -1);
  EXPECT_EQ(db_result_numrecords(nullptr), 0);
  EXPECT_EQ(db_result_nextrecord(nullptr), nullptr);
}

TEST(DbClient, ReadersOfNullValuesAndIndexesPastTheEnd) {
  Handle h("dbclient_readers");
  db_query(h.db, nullptr, "CREATE TABLE t (s TEXT, n INTEGER, f REAL)");
  db_query(h.db, nullptr, "INSERT INTO t VALUES (NULL, NULL, NULL), ('%s', 42, 2.5)", "plain");
  Result r;
  ASSERT_EQ(db_query(h.db, &r.r, "SELECT s, n, f FROM t ORDER BY rowid"), 0);
  ASSERT_EQ(db_result_numrecords(r.r), 2);
  ASSERT_EQ(db_result_numfields(r.r), 3);
  EXPECT_STREQ(db_result_fieldname(r.r, 1), "n");
  struct Case {
    long row, field;
    const char *text;
    long n;
    float f;
  } cases[] = {
      {0, 0, "0", 0, 0.0f},    {0, 1, "0", 0, 0.0f},     {0, 2, "0", 0, 0.0f},  // NULL reads "0"
      {1, 0, "plain", 0, 0.0f}, {1, 1, "42", 42, 42.0f}, {1, 2, "2.5", 2, 2.5f},
      {2, 0, nullptr, 0, 0.0f}, {-1, 0, nullptr, 0, 0.0f}, {1, 3, nullptr, 0, 0.0f},  // past the ends
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.field);
    const char *text = db_result_string(r.r, c.row, c.field);
    if (c.text) EXPECT_STREQ(text, c.text);
    else EXPECT_EQ(text, nullptr);
    EXPECT_EQ(db_result_long(r.r, c.row, c.field), c.n);
    EXPECT_FLOAT_EQ(db_result_float(r.r, c.row, c.field), c.f);
    if (!c.text) EXPECT_EQ(db_result_datetimeinseconds(r.r, c.row, c.field), 0u);
  }
}

TEST(DbClient, NextRecordWalksTheRowsAndResetStartsAgain) {
  Handle h("dbclient_walk");
  db_query(h.db, nullptr, "CREATE TABLE t (a TEXT, b TEXT)");
  db_query(h.db, nullptr, "INSERT INTO t VALUES ('a1', 'b1'), ('a2', 'b2')");
  Result r;
  db_query(h.db, &r.r, "SELECT a, b FROM t ORDER BY a");
  for (int pass = 0; pass < 2; pass++) {
    char **row = db_result_nextrecord(r.r);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[0], "a1");
    EXPECT_STREQ(row[1], "b1");
    row = db_result_nextrecord(r.r);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[1], "b2");
    EXPECT_EQ(db_result_nextrecord(r.r), nullptr);
    db_result_reset(r.r);
  }
  db_result_clear(r.r);
  EXPECT_EQ(db_result_numrecords(r.r), 0);
  EXPECT_EQ(db_result_numfields(r.r), 0);
  EXPECT_EQ(db_result_fieldname(r.r, 0), nullptr);
}

TEST(DbClient, NewTablesAndColumnsReadBackWithTheSqlite3Program) {
  setenv("XDG_STATE_HOME", (temp_dir() / "state").c_str(), 1);  // the connection's log file
  fs::path file = temp_dir() / "tables.db3";
  Handle h("dbclient_tables", file.c_str());
  for (const char *t : {"files", "metadata", "status", "s"}) EXPECT_EQ(db_query_table_new(h.db, t), 0) << t;
  EXPECT_EQ(db_query_table_addcolumn(h.db, "files", "size", "INTEGER", nullptr), 0);
  EXPECT_EQ(db_query_table_addcolumn(h.db, "files", "name", "VARCHAR(256)", "DEFAULT 0"), 0);
  object_attr_setlong(h.db, gensym("log"), 1);
  testing::internal::CaptureStdout();
  EXPECT_NE(db_query_table_addcolumn(h.db, "files", "size", "INTEGER", nullptr), 0);  // already there
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(object_attr_getlong(h.db, gensym("log")), 1);
  object_attr_setlong(h.db, gensym("log"), 0);
  EXPECT_EQ(sqlitecli::rows(file, ".schema"),
            "CREATE TABLE files ( file_id INTEGER PRIMARY KEY NOT NULL , size INTEGER, name VARCHAR(256) DEFAULT "
            "0);\n"
            "CREATE TABLE metadata ( metadata_id INTEGER PRIMARY KEY NOT NULL );\n"
            "CREATE TABLE status ( statu_id INTEGER PRIMARY KEY NOT NULL );\n"
            "CREATE TABLE s ( _id INTEGER PRIMARY KEY NOT NULL );\n");
}

TEST(DbClient, TableAndColumnNamesMustBeIdentifiers) {
  Handle h("dbclient_names");
  ASSERT_EQ(db_query_table_new(h.db, "kept"), 0);
  const char *tables[] = {"", "kept; DROP TABLE kept", "x'y", "1abc", "a b"};
  for (const char *t : tables) EXPECT_EQ(db_query_table_new(h.db, t), -1) << t;
  struct Column {
    const char *table, *column, *type, *constraint;
  } columns[] = {
      {"kept", "c; DROP TABLE kept", "TEXT", nullptr}, {"kept", "c", "TEXT; DROP TABLE kept", nullptr},
      {"kept", "c", "TEXT", "DEFAULT 'x'"},            {"kept", "c", "TEXT", "NOT NULL; DROP TABLE kept"},
      {"kept", "c", nullptr, nullptr},                 {"kept; x", "c", "TEXT", nullptr},
      {"kept", "c", "TEXT -- x", nullptr},
  };
  for (const Column &c : columns) EXPECT_EQ(db_query_table_addcolumn(h.db, c.table, c.column, c.type, c.constraint), -1);
  Result r;
  EXPECT_EQ(db_query(h.db, &r.r, "SELECT * FROM kept"), 0);
  EXPECT_EQ(db_result_numfields(r.r), 0);  // no rows
  db_query(h.db, &r.r, "PRAGMA table_info(kept)");
  EXPECT_EQ(db_result_numrecords(r.r), 1);  // only the key column
}

TEST(DbClient, LastInsertIdAndTransactions) {
  Handle h("dbclient_lastid");
  db_query(h.db, nullptr, "CREATE TABLE t (id INTEGER PRIMARY KEY, v)");
  db_transaction_start(h.db);
  db_query(h.db, nullptr, "INSERT INTO t (id, v) VALUES (41, 'a')");
  db_query(h.db, nullptr, "INSERT INTO t (v) VALUES ('b')");
  db_transaction_end(h.db);
  db_transaction_flush(h.db);
  long id = 0;
  EXPECT_EQ(db_query_getlastinsertid(h.db, &id), 0);
  EXPECT_EQ(id, 42);
  t_object *none = nullptr;
  EXPECT_EQ(db_query_getlastinsertid(none, &id), 0);
}

TEST(DbClient, ViewsRunTheirQueryAndFollowChanges) {
  Handle h("dbclient_views");
  db_query(h.db, nullptr, "CREATE TABLE t (v INTEGER)");
  db_query(h.db, nullptr, "INSERT INTO t VALUES (1)");
  t_object *view = (t_object *)1;
  ASSERT_EQ(db_view_create(h.db, "SELECT v FROM t", &view), 0);
  ASSERT_NE(view, nullptr);
  t_object *r = nullptr;
  ASSERT_EQ(db_view_getresult(view, &r), 0);
  EXPECT_EQ(db_result_numrecords(r), 1);
  EXPECT_EQ(db_view_getresult(view, nullptr), -1);
  EXPECT_EQ(db_view_setquery(view, "SELECT v FROM t WHERE v > 5"), 0);
  db_view_getresult(view, &r);
  EXPECT_EQ(db_result_numrecords(r), 0);
  EXPECT_EQ(db_view_setquery(nullptr, "SELECT 1"), -1);
  EXPECT_EQ(db_view_remove(h.db, &view), 0);
  EXPECT_EQ(view, nullptr);
}

// Date texts against the sqlite3 program's local time, under a zone with summer time.
TEST(DbClient, DateTextsAgreeWithSqliteLocalTimeAndReadBack) {
  const char *zone = "EST5EDT,M3.2.0,M11.1.0";
  setenv("TZ", zone, 1);
  tzset();
  const long kEpoch1904 = 2082844800L;  // seconds from 1904 to 1970
  for (time_t unix_time : {(time_t)1709647623, (time_t)1720000000, (time_t)946684799, (time_t)0}) {
    struct tm local;
    localtime_r(&unix_time, &local);
    t_qor_uint seconds = (t_qor_uint)(unix_time + local.tm_gmtoff + kEpoch1904);
    char text[DB_DATE_CHARS];
    EXPECT_EQ(db_util_datetostring(seconds, text), 19);
    std::string expect = sqlitecli::run(std::string("TZ=") + sqlitecli::shq(zone) +
                                        " sqlite3 :memory: \"SELECT strftime('%Y-%m-%d %H:%M:%S', " +
                                        std::to_string((long)unix_time) + ", 'unixepoch', 'localtime')\"");
    EXPECT_EQ(std::string(text) + "\n", expect);
    t_qor_uint back = 0;
    EXPECT_EQ(db_util_stringtodate(text, &back), seconds);
    EXPECT_EQ(back, seconds);
  }
  char text[DB_DATE_CHARS];
  t_qor_uint seconds = 0;
  db_util_stringtodate("2024-03-05 09:07:03", &seconds);
  db_util_datetostring(seconds, text);
  EXPECT_STREQ(text, "2024-03-05 09:07:03");
  Handle h("dbclient_dates");
  db_query(h.db, nullptr, "CREATE TABLE t (d TEXT)");
  db_query(h.db, nullptr, "INSERT INTO t VALUES ('%s')", text);
  Result r;
  db_query(h.db, &r.r, "SELECT d FROM t");
  EXPECT_EQ(db_result_datetimeinseconds(r.r, 0, 0), seconds);
}

TEST(DbClient, DateTextsThatDoNotMatchReadAsTheEpochFields) {
  t_qor_uint epoch = 0, s = 1;
  db_util_stringtodate("1904-01-01 00:00:00", &epoch);
  for (const char *text : {"", "garbage", "9999-99-99 99:99:99", "-1-1-1"}) EXPECT_EQ(db_util_stringtodate(text, &s), epoch) << text;
  db_util_stringtodate("2001-02", &s);  // the fields given, the rest from the epoch
  char back[DB_DATE_CHARS];
  db_util_datetostring(s, back);
  EXPECT_STREQ(back, "2001-02-01 00:00:00");
  EXPECT_EQ(db_util_stringtodate(nullptr, nullptr), epoch);
}

}  // namespace
