// The sqlite class: shared connections, statements, result sets, bound
// values against hostile text, blobs, change notices and views.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/sysmem.h"
#include "core/objects/obex.h"
#include "core/runtime/qelem.h"
#include "core/runtime/tick.h"
#include "sqlite_fixture.h"

using namespace sqlitetest;

namespace {

// Drives sqlite objects purely by messages and attributes, through the helpers of
// sqlite_fixture.h. Objects that give the same db name share one connection, so the tests use
// different names to keep their tables apart, and use two objects on one name where sharing is the
// point. Result sets and objects belong to the test and are released here, in list order with
// nulls skipped. The view tests add a small client class that counts notices, and run both with
// immediate and with queued notification.
void free_all(std::initializer_list<t_object *> objects) {
  for (t_object *o : objects)
    if (o) object_free(o);
}

TEST(SqliteClass, ObjectsNamingOneDatabaseShareItsConnectionUntilBothClose) {
  t_object *a = make({{"db", "shared_mem"}});
  t_object *b = make({{"db", "shared_mem"}});
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(exec(a, "CREATE TABLE t (v INTEGER)"), 0);
  ASSERT_EQ(exec(b, "INSERT INTO t VALUES (7)"), 0);  // an in-memory table: only one connection sees it
  EXPECT_EQ(rows(a, "SELECT v FROM t"), "7");
  // Closing gives up a's hold alone: its next statement answers -1, while b goes on reading the
  // same table.
  object_method(a, gensym("close"));
  EXPECT_EQ(exec(a, "SELECT 1"), -1);  // "no database is currently open"
  EXPECT_EQ(rows(b, "SELECT v FROM t"), "7");
  free_all({a, b});
  t_object *c = make({{"db", "shared_mem"}});  // the last close freed the connection
  // A new in-memory database has no table t, so the failure shows that the name did not bring the
  // old connection back.
  EXPECT_NE(exec(c, "SELECT v FROM t"), 0);
  free_all({c});
}

TEST(SqliteClass, DbAttributeSwitchesConnectionsAndDefaultsToMemory) {
  t_object *x = make({{"db", "first_mem"}});
  ASSERT_EQ(exec(x, "CREATE TABLE t (v)"), 0);
  t_atom a;
  atom_setsym(&a, gensym("first_mem"));
  object_attr_setvalueof(x, gensym("db"), 1, &a);  // the same name: nothing happens
  EXPECT_EQ(exec(x, "SELECT * FROM t"), 0);
  // Setting db with no atoms selects ":memory:", a different connection, which is why table t can
  // no longer be found afterwards.
  object_attr_setvalueof(x, gensym("db"), 0, nullptr);
  EXPECT_EQ(object_attr_getsym(x, gensym("db")), gensym(":memory:"));
  EXPECT_NE(exec(x, "SELECT * FROM t"), 0);
  free_all({x});
}

TEST(SqliteClass, ResultSlotsAreMadeReusedAndReadByIndex) {
  t_object *x = make({{"db", "results_mem"}});
  exec(x, "CREATE TABLE t (name TEXT, n INTEGER)");
  exec(x, "INSERT INTO t VALUES ('a', 1), (NULL, 2)");
  t_object *r = nullptr;
  // The slot starts null, so this call makes the result set; the test owns it from then on and
  // frees it at the end.
  ASSERT_EQ(exec(x, "SELECT name, n FROM t ORDER BY n", &r), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(numrecords(r), 2);
  EXPECT_EQ(value(r, 1, 0), "0");  // NULL reads as "0"
  EXPECT_STREQ((const char *)object_method(r, gensym("fieldnamebyindex"), (void *)1), "n");
  EXPECT_EQ(value(r, 0, 5), "<null>");  // past the row's fields
  EXPECT_EQ(value(r, 2, 0), "<null>");
  char **first = (char **)object_method(r, gensym("nextrecord"));
  char **second = (char **)object_method(r, gensym("nextrecord"));
  ASSERT_TRUE(first && second);
  // The first row is read after the second was fetched, so the pointers of a row must stay valid
  // across further nextrecord calls.
  EXPECT_STREQ(first[0], "a");
  EXPECT_STREQ(second[1], "2");
  EXPECT_EQ(object_method(r, gensym("nextrecord")), nullptr);
  // Asked twice on purpose: the cursor must stay at the end and not wrap round to the first row
  // until reset is sent.
  EXPECT_EQ(object_method(r, gensym("nextrecord")), nullptr);
  object_method(r, gensym("reset"));
  EXPECT_NE(object_method(r, gensym("nextrecord")), nullptr);

  t_object *kept = r;
  ASSERT_EQ(exec(x, "SELECT name FROM t WHERE n = 99", &r), 0);
  EXPECT_EQ(r, kept);  // the slot's set is cleared and reused
  EXPECT_EQ(numrecords(r), 0);
  // With no records the set also reports no fields, although the query names one column, so field
  // names cannot be read from an empty result.
  EXPECT_EQ((intptr_t)object_method(r, gensym("numfields")), 0);
  EXPECT_EQ(object_method(r, gensym("fieldnamebyindex"), (void *)0), nullptr);
  EXPECT_EQ(object_method(r, gensym("nextrecord")), nullptr);
  free_all({r, x});
}

TEST(SqliteClass, ErrorsAreCodesAndQuietWithoutTheLog) {
  t_object *x = make({{"db", "errors_mem"}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(exec(x, "SELEC oops"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Made without a db attribute, this object has no connection. It answers -1, which differs from
  // the 1 (SQLITE_ERROR) that the misspelt statement gives.
  t_object *closed = make({});
  EXPECT_EQ((intptr_t)object_method(closed, gensym("getlastinsertid")), -1);
  EXPECT_EQ(exec(closed, "SELECT 1"), -1);
  free_all({x, closed});
}

TEST(SqliteClass, BoundValuesKeepHostileTextAsData) {
  t_object *x = make({{"db", "bound_mem"}});
  exec(x, "CREATE TABLE t (name TEXT)");
  // The first two texts would end a quoted literal and start a new statement if pasted into SQL.
  // The third holds characters that printf formats and LIKE patterns treat specially.
  const char *hostile[] = {"x'); DROP TABLE t; --", "\"; DELETE FROM t; --", "50% _off_ #1 name"};
  for (const char *h : hostile) {
    t_qorsqlite_value v = text(h);
    // The result slot is null because an INSERT returns no rows. The id, change count and error
    // are read back from this same structure after the call, so each round starts with a fresh
    // one.
    t_qorsqlite_query q{"INSERT INTO t (name) VALUES (?)", 1, &v, nullptr, 0, 0, nullptr};
    ASSERT_EQ(bound(x, &q), 0) << h;
    EXPECT_EQ(q.error, nullptr);
    EXPECT_GT(q.lastinsertid, 0);
    EXPECT_EQ(q.changes, 1);
  }
  t_qorsqlite_value v = text(hostile[0]);
  t_object *r = nullptr;
  t_qorsqlite_query q{"SELECT count(*) FROM t WHERE name = ?", 1, &v, &r, 0, 0, nullptr};
  ASSERT_EQ(bound(x, &q), 0);
  EXPECT_EQ(value(r, 0, 0), "1");
  EXPECT_EQ(rows(x, "SELECT count(*) FROM t"), "3");

  // A second statement in the text is refused and nothing runs.
  t_qorsqlite_query two{"DELETE FROM t WHERE name = ?; DROP TABLE t", 1, &v, nullptr, 0, 0, nullptr};
  EXPECT_EQ(bound(x, &two), QORSQLITE_ERR_NOT_ONE_STATEMENT);
  EXPECT_STREQ(two.error, "not one statement");
  // Still 3: the DELETE alone would have removed the one matching row and left 2, so this shows
  // that not even the first statement ran.
  EXPECT_EQ(rows(x, "SELECT count(*) FROM t"), "3");
  // SQLite's own results are named in its words.
  t_qorsqlite_query missing{"SELECT * FROM no_such_table", 0, nullptr, nullptr, 0, 0, nullptr};
  EXPECT_EQ(bound(x, &missing), 1);
  EXPECT_STREQ(missing.error, "SQL logic error");
  free_all({r, x});
}

TEST(SqliteClass, BlobsRoundTrip) {
  t_object *x = make({{"db", "blob_mem"}});
  exec(x, "CREATE TABLE b (data BLOB)");
  // The blob is stored with an UPDATE, which needs an existing row to change.
  exec(x, "INSERT INTO b VALUES (NULL)");
  // Zero bytes sit inside the data, so code that took it for a C string would stop after one byte;
  // the length 5 has to travel with it.
  const char bytes[] = {1, 0, 2, 0, 3};
  ASSERT_EQ((intptr_t)object_method(x, gensym("setblob"), "UPDATE b SET data = ?", bytes, (void *)(intptr_t)5), 0);
  char *block = nullptr;
  t_qor_int size = 0;
  ASSERT_EQ((intptr_t)object_method(x, gensym("getblob"), "SELECT data FROM b", &block, &size), 0);
  ASSERT_EQ(size, 5);
  EXPECT_EQ(memcmp(block, bytes, 5), 0);
  // The block that getblob hands out belongs to the caller and is released with sysmem_freeptr.
  sysmem_freeptr(block);
  t_object *closed = make({});
  EXPECT_EQ((intptr_t)object_method(closed, gensym("getblob"), "SELECT 1", &block, &size), -1);
  free_all({x, closed});
}

// A client of a view that counts its notices.
struct t_viewclient {
  // Must stay the first member, since a client is passed to functions that take a t_object
  // pointer.
  t_object ob;
  int updates;
  int querychanges;
};

// Receives what the view sends to its attached clients. Messages are compared as symbol pointers,
// and those other than the two counted here are ignored.
t_qor_err viewclient_notify(t_viewclient *x, t_symbol *, t_symbol *msg, void *, void *) {
  if (msg == gensym("dbview_update")) x->updates++;
  if (msg == gensym("dbview_query_changed")) x->querychanges++;
  return 0;
}

t_viewclient *attach_client(t_object *view) {
  // A static local, so the class is made on the first call and the same one serves later clients.
  static t_class *c = [] {
    t_class *k = class_new("sqlviewclient", nullptr, nullptr, sizeof(t_viewclient), nullptr, 0);
    class_addmethod(k, QOR_METHOD(viewclient_notify), "notify", A_CANT, 0);
    return k;
  }();
  t_viewclient *x = (t_viewclient *)object_alloc(c);
  object_attach_byptr_register(x, view, gensym("nobox"));
  return x;
}

TEST(SqliteViews, ReRunAfterAnyChangeButNotAfterTheirOwnQuery) {
  // Synchronous notices make the view run again inside the exec that changed the data, so the
  // checks can follow directly without waiting for a queue.
  t_object *x = make({{"db", "views_mem"}, {"synchronousnotifications", "1"}});
  t_object *other = make({{"db", "views_mem"}, {"synchronousnotifications", "1"}});
  exec(x, "CREATE TABLE t (v INTEGER)");
  t_object *view = (t_object *)object_method(x, gensym("createview"), gensym("SELECT count(*) FROM t"));
  ASSERT_NE(view, nullptr);
  t_object *result = (t_object *)object_method(view, gensym("getresult"));
  ASSERT_NE(result, nullptr);  // run at creation
  EXPECT_EQ(value(result, 0, 0), "0");
  // Attached after the view's first run, so the counters cover only what happens from here on.
  t_viewclient *client = attach_client(view);

  exec(other, "insert into t values (1)");  // lower case: still a change
  // The result fetched earlier shows the new count: the view refreshes the same set in place.
  EXPECT_EQ(value(result, 0, 0), "1");
  EXPECT_EQ(client->updates, 1);
  // The word UPDATE appears only within a literal, so searching the text for it would wrongly
  // report a change.
  exec(other, "SELECT * FROM t WHERE 'UPDATE' <> ''");  // changes nothing
  EXPECT_EQ(client->updates, 1);

  t_atom q;
  atom_setsym(&q, gensym("SELECT count(*) FROM t"));
  object_attr_setvalueof(view, gensym("query"), 1, &q);  // the same query re-runs, no change notice
  EXPECT_EQ(client->querychanges, 0);
  EXPECT_EQ(client->updates, 2);

  t_atom off;
  atom_setlong(&off, 0);
  // With notices off for this object, its insert changes the table but not the view's clients:
  // updates stays at 2.
  object_attr_setvalueof(other, gensym("changenotification"), 1, &off);
  exec(other, "INSERT INTO t VALUES (2)");
  EXPECT_EQ(client->updates, 2);

  t_object *empty = (t_object *)object_method(x, gensym("createview"), nullptr);
  EXPECT_EQ(object_method(empty, gensym("getresult")), nullptr);
  // Detached while both objects are still alive, and before the client is freed, so the view has
  // no freed client to notify.
  object_detach_byptr(client, view);
  object_free(client);
  object_method(x, gensym("removeview"), view);
  free_all({other, x});
}

TEST(SqliteViews, NoticesReachViewsThroughTheSystemQueue) {
  t_object *x = make({{"db", "queued_mem"}});
  exec(x, "CREATE TABLE t (v INTEGER)");
  t_object *view = (t_object *)object_method(x, gensym("createview"), gensym("SELECT count(*) FROM t"));
  t_object *result = (t_object *)object_method(view, gensym("getresult"));
  exec(x, "INSERT INTO t VALUES (1)");
  EXPECT_EQ(value(result, 0, 0), "0");  // not yet: the notice is queued
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Runs the queue until the view has caught up, for at most five seconds. The value is checked
  // again after the loop, since the loop may also end by the deadline.
  while (value(result, 0, 0) != "1" && std::chrono::steady_clock::now() < until) {
    sysqelem_dequeue();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(value(result, 0, 0), "1");
  free_all({x});
}

TEST(SqliteViews, AViewWhoseOwnerIsFreedDoesNothing) {
  t_object *owner = make({{"db", "orphan_mem"}});
  // Shares the connection, so the database stays open once the owner is freed. Its notices are
  // synchronous, so a view that still ran would show the new row at once.
  t_object *keeper = make({{"db", "orphan_mem"}, {"synchronousnotifications", "1"}});
  exec(owner, "CREATE TABLE t (v)");
  t_object *view = (t_object *)object_method(owner, gensym("createview"), gensym("SELECT count(*) FROM t"));
  t_object *result = (t_object *)object_method(view, gensym("getresult"));
  object_free(owner);
  exec(keeper, "INSERT INTO t VALUES (1)");
  // The table now has one row but the result still says "0": the view and its set can still be
  // read after the owner is gone, yet no longer follow changes.
  EXPECT_EQ(value(result, 0, 0), "0");
  free_all({keeper});
}

}  // namespace
