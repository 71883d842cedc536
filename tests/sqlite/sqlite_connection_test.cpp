// Connections on files: nested transactions with a deferred commit, the SQL
// log, backup and recovery from a corrupt file, result-set files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/runtime/tick.h"
#include "sqlite_fixture.h"

using namespace sqlitetest;
namespace fs = std::filesystem;

namespace {

// Exercises databases kept on disk and checks them from outside, by the log text and by the files
// left beside the database. Each test gets a folder named after the process and the test, and the
// state folder is pointed into it before any object is made, so that logs do not mix. Tests open
// the data file through open_file, send transaction or backup messages, then read back the log,
// the ".bak" and ".corrupt" files or the rows. Objects are freed before the folder is removed.
class SqliteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qor_sqlite_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, since old log text or an old
    // backup would spoil the checks.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    file_ = (dir_ / "data.db3").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  t_object *open_file(const std::string &name, bool log = false) {
    return make({{"log", log ? "1" : "0"}, {"rambased", "0"}, {"filename", file_}, {"db", name}});
  }
  // Gives an empty string when the log does not exist, so counts on it are simply 0.
  std::string logtext() {
    std::ifstream in(dir_ / "state" / "Qor" / "QorSQLite.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Moves on by one character after a match, so overlapping matches count too. Searching for "END
  // TRANSACTION" does not hit the BEGIN line, which has no "END " in it.
  static int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(SqliteFiles, NestedTransactionsShareOneBeginAndOneQueuedEnd) {
  t_object *x = open_file("tx_file", true);
  ASSERT_NE(x, nullptr);
  exec(x, "CREATE TABLE t (v)");
  auto send = [&](const char *m) { object_method(x, gensym(m)); };
  send("endtransaction");  // at depth 0: ignored, nothing queued
  // Depth goes 0, 1, 2 and back to 0 below. Only the step from 0 to 1 writes a BEGIN, and reaching
  // 0 again only queues the END.
  send("starttransaction");
  send("starttransaction");
  exec(x, "INSERT INTO t VALUES (1)");
  send("endtransaction");
  send("endtransaction");
  EXPECT_EQ(count(logtext(), "BEGIN IMMEDIATE TRANSACTION"), 1);
  EXPECT_EQ(count(logtext(), "END TRANSACTION"), 0);  // deferred to the queue
  send("starttransaction");  // before the queue runs: the open transaction goes on
  send("endtransaction");
  // Runs the queue. Depth reached 0 twice by now, but a single END is written because the second
  // start joined the transaction that was still open.
  qor_tick();
  EXPECT_EQ(count(logtext(), "BEGIN IMMEDIATE TRANSACTION"), 1);
  EXPECT_EQ(count(logtext(), "END TRANSACTION"), 1);

  send("starttransaction");
  send("endtransaction");
  send("flush");  // commits at once, leaves nothing queued
  EXPECT_EQ(count(logtext(), "END TRANSACTION"), 2);
  // A tick after the flush would write a third END if the flush had left its queued commit behind.
  qor_tick();
  EXPECT_EQ(count(logtext(), "END TRANSACTION"), 2);
  EXPECT_EQ(logtext().find("error"), std::string::npos);
  object_free(x);
}

TEST_F(SqliteFiles, LogOpensWithABannerAndCutsLongLines) {
  t_object *x = open_file("log_file", true);
  // The statement is 5009 characters long (8 before the letters, 5000 letters and the closing
  // quote), but adds only 4095 bytes to the log.
  std::string longsql = "SELECT '" + std::string(5000, 'a') + "'";
  exec(x, "SELECT 1");
  exec(x, longsql);
  std::string text = logtext();
  const std::string banner =
      "\n\n********************************** NEW SESSION **********************************\n\nSELECT 1\n";
  // The expected text runs straight from the banner into the first statement, so anything logged
  // while opening the file would fail this check.
  EXPECT_EQ(text.substr(0, banner.size()), banner);
  EXPECT_EQ(text.size(), banner.size() + 4095);
  object_free(x);
}

TEST_F(SqliteFiles, SyntaxErrorsAreLoggedWhenTheLogIsOn) {
  t_object *x = open_file("logerr_file", true);
  testing::internal::CaptureStdout();
  EXPECT_EQ(exec(x, "SELEC 1"), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("error in sqlite_exec: 1"), std::string::npos);
  EXPECT_NE(out.find("offending SQL query: SELEC 1"), std::string::npos);
  EXPECT_NE(logtext().find("!!! ERROR !!!\n"), std::string::npos);
  object_free(x);
}

// Overwrites the first 512 bytes, which include the SQLite file header. Opening for both reading
// and writing keeps the rest of the file, where writing alone would truncate it.
void corrupt_first_page(const std::string &file) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  std::string junk(512, '\x5a');
  f.write(junk.data(), (std::streamsize)junk.size());
}

TEST_F(SqliteFiles, ACorruptFileIsSetAsideAndRestoredFromItsBackup) {
  t_object *x = open_file("restore_file");
  exec(x, "CREATE TABLE t (v)");
  exec(x, "INSERT INTO t VALUES ('kept')");
  object_method(x, gensym("create_backup"));
  ASSERT_TRUE(fs::exists(file_ + ".bak"));
  // Freed before the damage is done, so that the next object opens the file anew and meets the bad
  // header.
  object_free(x);

  corrupt_first_page(file_);
  x = open_file("restore_file");
  // The first statement meets the corruption and answers -1974: the backup has been put in place,
  // but the caller gets no rows and has to run the statement again, as the next query does.
  EXPECT_EQ(exec(x, "SELECT v FROM t"), -1974);
  EXPECT_TRUE(fs::exists(file_ + ".corrupt"));
  EXPECT_TRUE(fs::exists(file_ + ".bak"));  // kept for a later restore
  EXPECT_EQ(rows(x, "SELECT v FROM t"), "kept");
  // The reopened connection is registered again: a second object shares it.
  t_object *y = open_file("restore_file");
  exec(y, "INSERT INTO t VALUES ('more')");
  EXPECT_EQ(rows(x, "SELECT count(*) FROM t"), "2");
  object_free(y);
  object_free(x);
}

TEST_F(SqliteFiles, ACorruptFileWithoutBackupDisablesTheDatabase) {
  t_object *x = open_file("disable_file");
  exec(x, "CREATE TABLE t (v)");
  object_free(x);
  corrupt_first_page(file_);
  x = open_file("disable_file");
  // With no ".bak" to restore from, the answer is -1 and the handle stays closed for later
  // statements.
  EXPECT_EQ(exec(x, "SELECT v FROM t"), -1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(exec(x, "SELECT 1"), -1);  // a closed handle answers -1, not success
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sqlite: no database open, cannot execute query\n");
  EXPECT_TRUE(fs::exists(file_ + ".corrupt"));
  object_free(x);
}

TEST_F(SqliteFiles, BackupCommitsPendingWorkFirst) {
  t_object *x = open_file("backup_file");
  exec(x, "CREATE TABLE t (v)");
  object_method(x, gensym("starttransaction"));
  exec(x, "INSERT INTO t VALUES (1)");
  // The transaction is still open here, and the row must be in the copy all the same.
  object_method(x, gensym("create_backup"));
  object_free(x);
  // A connection name of its own makes this object open the ".bak" file and not share the
  // connection of another database.
  t_object *b = make({{"rambased", "0"}, {"filename", file_ + ".bak"}, {"db", "backup_copy"}});
  EXPECT_EQ(rows(b, "SELECT count(*) FROM t"), "1");
  EXPECT_EQ(rows(b, "PRAGMA integrity_check"), "ok");
  object_free(b);
}

// Sends a message with a path as its one symbol argument and returns the error code of the call;
// the value left in rv is not used.
long send_path(t_object *r, const char *message, const std::string &path) {
  t_atom a, rv;
  atom_setsym(&a, gensym(path.c_str()));
  return object_method_typed(r, gensym(message), 1, &a, &rv);
}

TEST_F(SqliteFiles, ResultSetsExportAndImportTheirRows) {
  t_object *x = make({{"db", "export_mem"}});
  exec(x, "CREATE TABLE t (name TEXT, n INTEGER)");
  exec(x, "INSERT INTO t VALUES ('say \"hi\"', 1), ('b', NULL)");
  t_object *r = nullptr;
  exec(x, "SELECT name, n FROM t", &r);
  std::string path = (dir_ / "rows.json").string();
  EXPECT_EQ(send_path(r, "export", path), 0);
  EXPECT_EQ(send_path(r, "export", "no-slash.json"), -1);
  t_object *back = (t_object *)object_new(gensym("nobox"), gensym("sqlite_result"));
  EXPECT_EQ(send_path(back, "import", path), 0);
  ASSERT_EQ(numrecords(back), 2);
  EXPECT_EQ(value(back, 0, 0), "say \"hi\"");
  // The NULL that was exported still reads as "0" after the import.
  EXPECT_EQ(value(back, 1, 1), "0");
  EXPECT_STREQ((const char *)object_method(back, gensym("fieldnamebyindex"), (void *)1), "n");

  std::ofstream((dir_ / "number.json").string()) << "{\"sqlite_result\":[{\"a\":5,\"b\":\"x\"}]}";
  EXPECT_EQ(send_path(back, "import", (dir_ / "number.json").string()), 0);
  // A JSON number such as 5 is not kept as text and reads as "0", while the string beside it comes
  // through.
  EXPECT_EQ(value(back, 0, 0), "0");
  EXPECT_EQ(value(back, 0, 1), "x");
  // Importing a missing file reports success but empties the set, so the rows of the previous
  // import do not linger.
  EXPECT_EQ(send_path(back, "import", (dir_ / "missing.json").string()), 0);
  EXPECT_EQ(numrecords(back), 0);
  object_free(back);
  object_free(r);
  object_free(x);
}

}  // namespace
