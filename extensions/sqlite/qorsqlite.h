// The sqlite extension bundle: the sqlite class, shared connections, result
// sets and records, stored views.
#pragma once

#include <sqlite3.h>
#include <stdio.h>

#include "QorAPI.h"
#include "extensions/sqlite/qorsqlite_query.h"

QOR_BEGIN_C

// Codes beyond SQLite's own.
#define QORSQLITE_NO_CONNECTION (-1)
#define QORSQLITE_RESTORED_FROM_BACKUP (-1974)
#define QORSQLITE_LINE_BYTES 4095

typedef int (*t_qorsqlite_callback)(void *context, int count, char **values, char **names);

// One shared connection per database name.
typedef struct qorsqlite_db {
  t_object ob;
  sqlite3 *handle;
  uint16_t refcount;
  t_symbol *name;
  t_symbol *filename;
  char filenameknown;
  t_qor_int rambased;
  uint16_t depth;
  t_qelem *endelement;
  uint16_t endpending;
  t_qor_int log;
  FILE *logfile;
  t_qor_int logsize;
  t_linklist *views;
  t_systhread_mutex mutex;
  void *statements;  // prepared statements of "execbound", by SQL text (under mutex)
} t_qorsqlite_db;

typedef struct qorsqlite {
  t_object ob;
  t_qorsqlite_callback callback;
  void *callbackcontext;
  t_qor_int rambased;
  t_qor_int log;
  t_symbol *db;
  t_qorsqlite_db *connection;
  t_symbol *filename;
  char filenamegiven;
  t_qor_int changenotification;
  t_qor_int synchronousnotifications;
  t_object *notifier;    // a sysqelem
  t_linklist *pending;   // statement texts (owned memory) waiting for the views
  void *pendinglock;     // guards pending (statements run on several threads)
} t_qorsqlite;

typedef struct qorsqlite_record {
  t_object ob;
  t_qor_int count;
  char **names;
  char **values;
} t_qorsqlite_record;

typedef struct qorsqlite_result {
  t_object ob;
  t_linklist *rows;
  t_qorsqlite_record *current;
  void *index;            // the rows in order, for reading by index in constant time
  t_qor_int currentrow; // the index of current
} t_qorsqlite_result;

typedef struct dbview {
  t_object ob;
  t_object *owner;
  t_symbol *query;
  t_object *result;
} t_dbview;

// sqlite.db
void qorsqlite_db_initclass(void);
t_qorsqlite_db *qorsqlite_db_lookup(t_symbol *name);
void qorsqlite_db_register(t_qorsqlite_db *x);
void qorsqlite_db_close(t_qorsqlite_db *x);
t_qor_int qorsqlite_db_execstring(t_qorsqlite_db *x, const char *sql);
void qorsqlite_db_transaction_start(t_qorsqlite_db *x);
void qorsqlite_db_transaction_end(t_qorsqlite_db *x);
void qorsqlite_db_transaction_flush(t_qorsqlite_db *x);
void qorsqlite_db_writetolog(t_qorsqlite_db *x, const char *text);
// The file that backup and recovery work on, and its backup's name.
void qorsqlite_db_filepath(t_qorsqlite_db *x, char *path, size_t size);
void qorsqlite_db_backuppath(t_qorsqlite_db *x, char *path, size_t size);
// A prepared statement for the text, kept for reuse (under the mutex), or
// null with the code in *rc; and the release of every kept statement.
sqlite3_stmt *qorsqlite_db_statement(t_qorsqlite_db *x, const char *sql, int *rc, const char **tail);
void qorsqlite_db_finalizeall(t_qorsqlite_db *x);
// Opens SQLite on the connection's file (or in memory): 0 or SQLite's code.
int qorsqlite_db_openhandle(t_qorsqlite_db *x);

// sqlite.record and sqlite_result
void qorsqlite_result_initclass(void);
int qorsqlite_default_callback(void *context, int count, char **values, char **names);
t_object *qorsqlite_result_make(void);
void qorsqlite_result_clear(t_qorsqlite_result *x);
void qorsqlite_result_appendrow(t_qorsqlite_result *x, int count, const char *const *values,
                                const char *const *names);

// dbview
void dbview_initclass(void);
void dbview_update(t_dbview *x, t_linklist *statements);
void dbview_forgetowner(t_dbview *x, t_object *owner);

QOR_END_C
