// The bundle's entry and the sqlite class: a handle on a named, shared
// connection that runs SQL, collects rows into result sets, keeps a backup
// of the database file, restores it on corruption and tells stored views
// about statements that changed data.
#include <cstring>
#include <filesystem>
#include <mutex>

#include "extensions/sqlite/qorsqlite.h"

namespace {

// Connects a scriptable object to a database connection that handles of the same name share by
// reference count. SQL text goes through run_text and SQL with values through run_bound, both
// under the connection's mutex; finish then restores a corrupt file or queues a change notice once
// the mutex is released. Notices collect in x->pending, guarded by its own lock, and reach the
// views either at once or through the notifier. The views hang on the shared connection, so a
// change made through one handle also reaches views created through another.
t_class *s_class = nullptr;
t_symbol *ps_memory = nullptr;
t_symbol *ps_nobox = nullptr;

std::mutex &pending_lock(t_qorsqlite *x) { return *(std::mutex *)x->pendinglock; }

bool is_corrupt(int rc) { return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB; }

// Joins the connection already open under this name or makes a new one. The rambased and filename
// settings are used just for a new one, so on a shared connection the first opener's values stand.
void open_connection(t_qorsqlite *x, t_symbol *name) {
  if (x->connection) return;
  x->db = name;
  t_qorsqlite_db *found = qorsqlite_db_lookup(name);
  if (found) {
    found->refcount++;
    x->connection = found;
  } else {
    t_atom args[3];
    atom_setsym(args, name);
    atom_setlong(args + 1, x->rambased);
    long n = 2;
    if (x->filenamegiven) atom_setsym(args + n++, x->filename);
    x->connection = (t_qorsqlite_db *)object_new_typed(ps_nobox, gensym("sqlite.db"), n, args);
  }
  // The log setting lives on the shared connection too, so the handle that opened it or set its
  // log last decides for all.
  if (x->connection) x->connection->log = x->log;
}

void close_connection(t_qorsqlite *x) {
  t_qorsqlite_db *c = x->connection;
  if (!c) return;
  if (c->views) {
    t_qor_int n = linklist_getsize(c->views);
    // Views made by this handle point back at it, so they must let go before it can disappear.
    // Views of other handles keep their owner.
    for (t_qor_int i = 0; i < n; i++) dbview_forgetowner((t_dbview *)linklist_getindex(c->views, i), &x->ob);
  }
  x->connection = nullptr;
  // Resetting the name lets set_db open the same database again; with the old name kept it would
  // return early as unchanged.
  x->db = gensym("");
  // Handles share the connection: with a count of 2, closing one leaves 1 and the database stays
  // open for the other.
  if (--c->refcount == 0) object_free(c);
}

void notifyviews_qfn(t_qorsqlite *x, t_object *) {
  t_linklist *fresh = linklist_new();
  linklist_flags(fresh, QOR_HOLD_MEMORY);
  t_linklist *batch;
  {
    std::lock_guard<std::mutex> hold(pending_lock(x));
    // Takes the whole queue and leaves an empty one in its place, so the lock is held just for the
    // swap. The views run outside it because an update may run SQL that queues another notice, and
    // this mutex cannot be locked twice by one thread.
    batch = x->pending;
    x->pending = fresh;
  }
  if (x->connection && x->connection->views) {
    t_qor_int n = linklist_getsize(x->connection->views);
    for (t_qor_int i = 0; i < n; i++)
      object_method(linklist_getindex(x->connection->views, i), gensym("update"), batch);
  }
  // The batch ends here, so a view or its clients must not keep the list or its strings after the
  // update.
  object_free(batch);
}

// Queues the statement for the views (the caller knows it changed data).
void notifyviews(t_qorsqlite *x, const char *sql) {
  if (!x->changenotification) return;
  size_t n = strlen(sql) + 1;
  // The text belongs to the caller and may be gone by the time the notifier fires, so the queue
  // gets its own copy.
  char *copy = (char *)sysmem_newptr((t_qor_int)n);
  if (!copy) return;
  memcpy(copy, sql, n);
  {
    std::lock_guard<std::mutex> hold(pending_lock(x));
    linklist_append(x->pending, copy);
  }
  // Without a notifier the views are told directly rather than not at all. Otherwise statements
  // queued before the notifier runs reach the views as one batch.
  if (x->synchronousnotifications || !x->notifier) {
    notifyviews_qfn(x, nullptr);
  } else {
    object_method(x->notifier, gensym("unset"));
    object_method(x->notifier, gensym("set"));
  }
}

t_qor_int recover(t_qorsqlite *x) {
  t_qorsqlite_db *c = x->connection;
  systhread_mutex_lock(c->mutex);
  // A database in memory has no file to restore, so its connection is left as it is and the
  // corruption code goes back to the caller.
  if (c->rambased) {
    systhread_mutex_unlock(c->mutex);
    error("Database corruption has occured.");
    return SQLITE_CORRUPT;
  }
  char file[2048], backup[2048];
  qorsqlite_db_filepath(c, file, sizeof file);
  qorsqlite_db_backuppath(c, backup, sizeof backup);
  namespace fs = std::filesystem;
  std::error_code ec;
  bool havebackup = fs::exists(backup, ec);
  if (!havebackup)
    error("Database corruption has occurred.  This database (%s) will be disabled.", c->name->s_name);
  else
    error("Database corruption has occurred.  Closing database and attempting to restore from backup...");
  // Cancels the pending transaction end and zeroes the depth: whatever transaction was open dies
  // with the handle closed below.
  qelem_unset(c->endelement);
  c->depth = 0;
  c->endpending = 0;
  qorsqlite_db_close(c);
  std::string corrupt = std::string(file) + ".corrupt";
  // Keeps the damaged file beside the original name before it is removed, replacing a copy from an
  // earlier corruption.
  fs::copy_file(file, corrupt, fs::copy_options::overwrite_existing, ec);
  fs::remove(file, ec);
  // The write-ahead log and shared-memory files belong to the damaged database; SQLite could
  // otherwise apply the old log to the restored file.
  fs::remove(std::string(file) + "-wal", ec);
  fs::remove(std::string(file) + "-shm", ec);
  t_qor_int result = -1;
  if (havebackup) {
    // The backup stays: a second corruption can be restored from it again.
    fs::copy_file(backup, file, fs::copy_options::overwrite_existing, ec);
    int rc = qorsqlite_db_openhandle(c);
    if (rc != SQLITE_OK) {
      error("sqlite: error opening db - %s", c->handle ? sqlite3_errmsg(c->handle) : sqlite3_errstr(rc));
      // SQLite can hand back a handle even when opening fails, and that handle still has to be
      // closed. Null afterwards makes later calls report that no database is open.
      if (c->handle) sqlite3_close(c->handle);
      c->handle = nullptr;
      result = rc;
    } else {
      qorsqlite_db_register(c);
      post("sqlite: backup database has replaced the original database.");
      // Restoring does not run the failed statement again, so the caller gets a code of its own
      // instead of plain success and can repeat the work.
      result = QORSQLITE_RESTORED_FROM_BACKUP;
    }
  }
  systhread_mutex_unlock(c->mutex);
  return result;
}

// Runs one statement text under the connection's mutex, with rows into the slot.
t_qor_int run_text(t_qorsqlite *x, const char *sql, t_object **slot, bool *changed) {
  t_qorsqlite_db *c = x->connection;
  systhread_mutex_lock(c->mutex);
  // Tested under the mutex, because another handle on this connection may be closing or replacing
  // the database in recover.
  if (!c->handle) {
    systhread_mutex_unlock(c->mutex);
    cpost("sqlite: no database open, cannot execute query\n");
    return -1;
  }
  qorsqlite_db_writetolog(c, sql);
  void *context = x->callbackcontext;
  // Just the default callback fills the result slot. A custom callback gets the context it was
  // registered with, and the slot is left untouched.
  if (x->callback == qorsqlite_default_callback) {
    context = nullptr;
    if (slot) {
      // An existing result set is emptied and used again, so pointers that clients hold to it stay
      // valid across runs.
      if (*slot) object_method(*slot, gensym("clear"));
      else *slot = qorsqlite_result_make();
      context = *slot;
    }
  }
  // The running total shows whether anything in the text changed rows, even with several
  // statements: 10 before and 12 after means changed, while a plain SELECT leaves it at 10.
  int before = sqlite3_total_changes(c->handle);
  char *message = nullptr;
  int rc = sqlite3_exec(c->handle, sql, x->callback, context, &message);
  *changed = sqlite3_total_changes(c->handle) != before;
  if (rc != SQLITE_OK && x->log) {
    const char *text = message ? message : sqlite3_errmsg(c->handle);
    qorsqlite_db_writetolog(c, "!!! ERROR !!!");
    qorsqlite_db_writetolog(c, text);
    cpost("error in sqlite_exec: %i (%s)\n", rc, text);
    cpost("offending SQL query: %s\n", sql);
  }
  sqlite3_free(message);
  systhread_mutex_unlock(c->mutex);
  return rc;
}

t_qor_int finish(t_qorsqlite *x, const char *sql, t_qor_int rc, bool changed) {
  // Needs the connection's mutex free, since recover takes it and views may run queries of their
  // own; both run functions unlock before they return. A statement that failed or led to a restore
  // sends no notice.
  if (is_corrupt((int)rc)) rc = recover(x);
  if (rc == 0 && changed) notifyviews(x, sql);
  return rc;
}

// A nonzero result of a statement in words.
const char *result_words(t_qor_int rc) {
  switch (rc) {
    // This code and the next two are the bundle's own, so SQLite has no text for them.
    case -1: return "no database open";
    case QORSQLITE_RESTORED_FROM_BACKUP: return "the database was restored from its backup";
    case QORSQLITE_ERR_NOT_ONE_STATEMENT: return "not one statement";
    default: return sqlite3_errstr((int)rc);
  }
}

// Tells whether the text left after the first statement holds another. For "SELECT 1; ;" the rest
// is blanks and semicolons and passes; for "SELECT 1; SELECT 2" it does not. A trailing SQL
// comment fails too, and a null tail counts as blank.
bool only_blanks(const char *s) {
  for (; s && *s; s++)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r' && *s != ';') return false;
  return true;
}

int bind_values(sqlite3_stmt *stmt, const t_qorsqlite_query *q) {
  for (int i = 0; i < q->count; i++) {
    // SQLite numbers parameters from 1, so values[0] goes to parameter 1. Text and blobs are bound
    // without a copy, so the caller's memory must last until the bindings are cleared. Null text
    // is bound as an empty string, and an unknown type as NULL.
    const t_qorsqlite_value &v = q->values[i];
    int rc;
    switch (v.type) {
      case QORSQLITE_INT: rc = sqlite3_bind_int64(stmt, i + 1, v.i); break;
      case QORSQLITE_REAL: rc = sqlite3_bind_double(stmt, i + 1, v.f); break;
      case QORSQLITE_TEXT: rc = sqlite3_bind_text(stmt, i + 1, v.s ? v.s : "", -1, SQLITE_STATIC); break;
      case QORSQLITE_BLOB: rc = sqlite3_bind_blob64(stmt, i + 1, v.blob, (sqlite3_uint64)v.size, SQLITE_STATIC); break;
      default: rc = sqlite3_bind_null(stmt, i + 1); break;
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// One prepared statement with every value bound; rows go to the result slot.
t_qor_int run_bound(t_qorsqlite *x, t_qorsqlite_query *q, bool *changed) {
  t_qorsqlite_db *c = x->connection;
  systhread_mutex_lock(c->mutex);
  if (!c->handle) {
    systhread_mutex_unlock(c->mutex);
    cpost("sqlite: no database open, cannot execute query\n");
    return -1;
  }
  const char *tail = nullptr;
  int rc = SQLITE_OK;
  sqlite3_stmt *stmt = qorsqlite_db_statement(c, q->sql, &rc, &tail);
  // Empty SQL prepares without error but yields no statement, so it is refused in the same way as
  // two statements. The flag also decides below whether the statement is reset for another use or
  // finalized.
  bool kept = rc == SQLITE_OK && stmt && only_blanks(tail);
  if (rc == SQLITE_OK && !kept) {
    object_error(&x->ob, "one statement per call: %s", q->sql);
    rc = QORSQLITE_ERR_NOT_ONE_STATEMENT;
  }
  if (rc == SQLITE_OK) rc = bind_values(stmt, q);
  if (rc == SQLITE_OK && c->log) {
    // The expanded text shows the bound values in the log. It can be null, for instance when
    // memory runs out, and then the SQL with its placeholders is logged.
    char *expanded = sqlite3_expanded_sql(stmt);
    qorsqlite_db_writetolog(c, expanded ? expanded : q->sql);
    sqlite3_free(expanded);
  }
  t_qorsqlite_result *result = nullptr;
  // The old rows are cleared once preparing and binding have worked, so a statement that fails
  // before this leaves the previous result in place.
  if (rc == SQLITE_OK && q->result) {
    if (*q->result) qorsqlite_result_clear((t_qorsqlite_result *)*q->result);
    else *q->result = qorsqlite_result_make();
    result = (t_qorsqlite_result *)*q->result;
  }
  int before = sqlite3_total_changes(c->handle);
  if (rc == SQLITE_OK) {
    int columns = sqlite3_column_count(stmt);
    const char *names[64], *values[64];
    // Up to 64 columns use the arrays on the stack; a wider row takes its two pointer arrays from
    // the heap, and the comparisons after the loop free just those.
    const char **n = columns <= 64 ? names : (const char **)sysmem_newptr((t_qor_int)sizeof(char *) * columns);
    const char **v = columns <= 64 ? values : (const char **)sysmem_newptr((t_qor_int)sizeof(char *) * columns);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // Without a result slot the rows are dropped, but stepping goes on so that the statement
      // runs to its end.
      if (!result) continue;
      for (int i = 0; i < columns; i++) {
        n[i] = sqlite3_column_name(stmt, i);
        // The pointer lasts until the next step at most, so the row must be appended before the
        // loop goes on. An SQL NULL arrives as a null pointer.
        v[i] = (const char *)sqlite3_column_text(stmt, i);
      }
      qorsqlite_result_appendrow(result, columns, v, n);
    }
    if (n != names) sysmem_freeptr(n);
    if (v != values) sysmem_freeptr(v);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (stmt && kept) {
    int frc = sqlite3_reset(stmt);
    // Resetting reports the failure of the last step again, so its code is taken only where no
    // error is held yet.
    if (rc == SQLITE_OK) rc = frc;
    // The bindings point into the caller's query, which may be gone when this statement is next
    // used.
    sqlite3_clear_bindings(stmt);
  } else if (stmt) {
    sqlite3_finalize(stmt);
  }
  *changed = sqlite3_total_changes(c->handle) != before;
  // Read before the mutex is released, so an insert from another handle on this connection cannot
  // slip in between.
  q->lastinsertid = sqlite3_last_insert_rowid(c->handle);
  // SQLite keeps the count of the last statement that changed rows: after an UPDATE of 3 rows a
  // SELECT would still read 3. The test makes that 0.
  q->changes = *changed ? sqlite3_changes64(c->handle) : 0;
  if (rc != SQLITE_OK && x->log) {
    qorsqlite_db_writetolog(c, "!!! ERROR !!!");
    qorsqlite_db_writetolog(c, sqlite3_errmsg(c->handle));
    cpost("error in sqlite_exec: %i (%s)\n", rc, sqlite3_errmsg(c->handle));
    cpost("offending SQL query: %s\n", q->sql);
  }
  systhread_mutex_unlock(c->mutex);
  return rc;
}

// ---- messages -----------------------------------------------------------------

void *qorsqlite_execstring_safe(t_qorsqlite *x, const char *sql, t_object **slot) {
  if (!x->connection) {
    object_error(&x->ob, "no database is currently open");
    return (void *)(intptr_t)-1;
  }
  if (!sql) return (void *)(intptr_t)-1;
  bool changed = false;
  t_qor_int rc = run_text(x, sql, slot, &changed);
  return (void *)(intptr_t)finish(x, sql, rc, changed);
}

void *qorsqlite_execbound(t_qorsqlite *x, t_qorsqlite_query *q) {
  // A null values array is accepted when the count is 0, so a query without parameters needs none.
  if (!q || !q->sql || q->count < 0 || (q->count && !q->values)) return (void *)(intptr_t)-1;
  if (!x->connection) {
    object_error(&x->ob, "no database is currently open");
    return (void *)(intptr_t)-1;
  }
  bool changed = false;
  t_qor_int rc = finish(x, q->sql, run_bound(x, q, &changed), changed);
  // These are static texts that the caller must not free, and null stands for success.
  q->error = rc ? result_words(rc) : nullptr;
  return (void *)(intptr_t)rc;
}

t_qor_err qorsqlite_exec(t_qorsqlite *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  t_qor_int rc = -1;
  // No slot is passed, so with the default callback a script gets the result code in rv but no
  // rows. Without a symbol argument rv holds -1.
  if (argc > 0 && atom_gettype(argv) == A_SYM)
    rc = (t_qor_int)(intptr_t)qorsqlite_execstring_safe(x, atom_getsym(argv)->s_name, nullptr);
  if (rv) atom_setlong(rv, rc);
  return 0;
}

// A connection can exist without a handle, for example after a failed restore, so both are tested.
bool handle_open(t_qorsqlite *x) { return x->connection && x->connection->handle; }

void qorsqlite_create_backup(t_qorsqlite *x) {
  t_qorsqlite_db *c = x->connection;
  if (!handle_open(x) || c->rambased) return;
  // Commit first: the copy holds what has been written, not what is pending.
  qorsqlite_db_transaction_flush(c);
  systhread_mutex_lock(c->mutex);
  sqlite3_stmt *stmt = nullptr;
  int rows = 0;
  bool ok = false;
  // A sound database answers with the single row "ok". Several rows mean problems were found, and
  // no row leaves ok false, so the old backup is not overwritten in either case.
  if (sqlite3_prepare_v2(c->handle, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows++;
      const char *text = (const char *)sqlite3_column_text(stmt, 0);
      ok = rows == 1 && text && !strcmp(text, "ok");
    }
  }
  sqlite3_finalize(stmt);
  char file[2048], backup[2048];
  qorsqlite_db_filepath(c, file, sizeof file);
  qorsqlite_db_backuppath(c, backup, sizeof backup);
  if (!ok || rows != 1 || !*file) {
    if (!ok || rows != 1) cpost("Creating a backup of the Qor database failed: integrity check of %s\n", file);
    else cpost("Creating a backup of the Qor database failed.  path:%hd  filename:%s \n", (short)0, file);
    systhread_mutex_unlock(c->mutex);
    return;
  }
  // SQLite's online backup into a temporary file, renamed over the old backup.
  std::string temp = std::string(backup) + ".tmp";
  sqlite3 *dest = nullptr;
  int rc = sqlite3_open(temp.c_str(), &dest);
  if (rc == SQLITE_OK) {
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", c->handle, "main");
    if (b) {
      // A page count of -1 copies the whole database in one step. The connection's mutex is held
      // all the while, so other statements on it wait.
      sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
    }
    // The backup calls leave their error in the destination handle, so this one test covers a
    // failed start, step or finish.
    rc = sqlite3_errcode(dest);
    // The copy takes over the source's journal mode. Switching it to DELETE makes the backup a
    // single file that can be copied back without a log beside it.
    if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  }
  // Closed before the rename so that the temporary file is complete and released when it takes the
  // backup's name.
  sqlite3_close(dest);
  std::error_code ec;
  if (rc == SQLITE_OK) std::filesystem::rename(temp, backup, ec);
  if (rc != SQLITE_OK || ec) {
    std::filesystem::remove(temp, ec);
    cpost("Creating a backup of the Qor database failed.  path:%hd  filename:%s \n", (short)0, file);
  }
  systhread_mutex_unlock(c->mutex);
}

// Hands the first column to the caller as a new block, which the caller must free with
// sysmem_freeptr. If several rows match, the last one wins. No row gives a null block, size 0 and
// a success code.
void *qorsqlite_getblob(t_qorsqlite *x, const char *sql, char **block, t_qor_int *size) {
  if (block) *block = nullptr;
  if (size) *size = 0;
  if (!handle_open(x) || !sql || !block || !size) return (void *)(intptr_t)-1;
  t_qorsqlite_db *c = x->connection;
  systhread_mutex_lock(c->mutex);
  int rc;
  do {
    sqlite3_stmt *stmt = nullptr;
    rc = sqlite3_prepare_v2(c->handle, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) break;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      int n = sqlite3_column_bytes(stmt, 0);
      const void *bytes = sqlite3_column_blob(stmt, 0);
      // Frees the block of an earlier row, or of an earlier round when the loop starts again after
      // a schema change.
      if (*block) sysmem_freeptr(*block);
      *block = (char *)sysmem_newptr(n);
      if (*block && bytes) memcpy(*block, bytes, (size_t)n);
      *size = n;
    }
    // Finalizing returns the error of the last step, which is why the step's own result needs no
    // separate check.
    rc = sqlite3_finalize(stmt);
  } while (rc == SQLITE_SCHEMA);
  systhread_mutex_unlock(c->mutex);
  return (void *)(intptr_t)rc;
}

void *qorsqlite_setblob(t_qorsqlite *x, const char *sql, const char *bytes, t_qor_int size) {
  if (!handle_open(x) || !sql) return (void *)(intptr_t)-1;
  t_qorsqlite_db *c = x->connection;
  systhread_mutex_lock(c->mutex);
  int rc;
  do {
    sqlite3_stmt *stmt = nullptr;
    rc = sqlite3_prepare_v2(c->handle, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      error("sqlite setblob failed: %s", sqlite3_errmsg(c->handle));
      break;
    }
    // The SQL is expected to hold one placeholder, which takes the bytes. They are not copied,
    // which is enough because the statement is finalized before this function returns.
    sqlite3_bind_blob(stmt, 1, bytes, size, SQLITE_STATIC);
    sqlite3_step(stmt);
    rc = sqlite3_finalize(stmt);
  } while (rc == SQLITE_SCHEMA);
  systhread_mutex_unlock(c->mutex);
  return (void *)(intptr_t)rc;
}

void *qorsqlite_getidoflastinsert(t_qorsqlite *x) {
  if (!handle_open(x)) return (void *)(intptr_t)-1;
  systhread_mutex_lock(x->connection->mutex);
  // The id belongs to the connection, so an insert through another handle on the same database
  // counts as the last one too.
  t_qor_int id = (t_qor_int)sqlite3_last_insert_rowid(x->connection->handle);  // 32 bits, as callers read it
  systhread_mutex_unlock(x->connection->mutex);
  return (void *)(intptr_t)id;
}

void *qorsqlite_getversion(t_qorsqlite *) { return gensym(sqlite3_libversion()); }

void qorsqlite_setcallback(t_qorsqlite *x, t_qorsqlite_callback cb, void *context) {
  // A null callback brings back the default one, which run_text gives the result slot in place of
  // this context.
  x->callback = cb ? cb : qorsqlite_default_callback;
  x->callbackcontext = context;
}

void qorsqlite_setcallback_default(t_qorsqlite *x) {
  x->callback = qorsqlite_default_callback;
  x->callbackcontext = x;
}

void qorsqlite_transaction_start(t_qorsqlite *x) {
  if (handle_open(x)) qorsqlite_db_transaction_start(x->connection);
}

void qorsqlite_transaction_end(t_qorsqlite *x) {
  if (!handle_open(x)) return;
  qorsqlite_db_transaction_end(x->connection);
  // The text is not run; it is a marker that gives the views a batch, so they refresh after a
  // transaction even if no single statement reported a change.
  notifyviews(x, "UPDATE end");
}

void qorsqlite_transaction_flush(t_qorsqlite *x) {
  if (!handle_open(x)) return;
  qorsqlite_db_transaction_flush(x->connection);
  notifyviews(x, "UPDATE flush");
}

void *qorsqlite_createview(t_qorsqlite *x, t_symbol *query) {
  if (!x->connection) return nullptr;
  t_atom args[2];
  // The handle goes first as the view's owner. With a query given, the view already runs it while
  // being constructed, before it joins the list below.
  atom_setobj(args, x);
  long n = 1;
  if (query && *query->s_name) atom_setsym(args + n++, query);
  t_object *view = (t_object *)object_new_typed(ps_nobox, gensym("dbview"), n, args);
  if (!view) return nullptr;
  if (!x->connection->views) x->connection->views = linklist_new();
  linklist_append(x->connection->views, view);
  return view;
}

void qorsqlite_removeview(t_qorsqlite *x, t_object *view) {
  if (!x->connection || !x->connection->views || !view) return;
  linklist_deleteobject(x->connection->views, view);
}

void qorsqlite_close(t_qorsqlite *x) { close_connection(x); }

// ---- attributes ---------------------------------------------------------------

t_qor_err set_db(t_qorsqlite *x, t_object *, long argc, t_atom *argv) {
  t_symbol *name = argc > 0 && argv && atom_gettype(argv) == A_SYM ? atom_getsym(argv) : ps_memory;
  // The same name keeps the open connection, so other settings changed since then do not take
  // effect through this call.
  if (name == x->db) return 0;
  // Until a filename is set explicitly, it follows the database name.
  if (!x->filenamegiven) x->filename = name;
  close_connection(x);
  open_connection(x, name);
  return 0;
}

t_qor_err set_filename(t_qorsqlite *x, t_object *, long argc, t_atom *argv) {
  if (argc < 1 || !argv) return -1;
  // Stored for the next connection that is opened; one already open keeps its file, so this has to
  // be set before db.
  x->filename = atom_getsym(argv);
  x->filenamegiven = 1;
  return 0;
}

t_qor_err set_rambased(t_qorsqlite *x, t_object *, long argc, t_atom *argv) {
  if (argc < 1 || !argv) return -1;
  // Read when a new connection is made, so like the filename it must come before db.
  x->rambased = atom_getlong(argv);
  return 0;
}

t_qor_err set_log(t_qorsqlite *x, t_object *, long argc, t_atom *argv) {
  if (argc < 1 || !argv) return -1;
  x->log = atom_getlong(argv);
  if (x->connection) x->connection->log = x->log;
  return 0;
}

void *qorsqlite_new(t_symbol *, long argc, t_atom *argv) {
  t_qorsqlite *x = (t_qorsqlite *)object_alloc(s_class);
  if (!x) return nullptr;
  // The defaults, the queue and its lock must be ready before the attributes are processed at the
  // end, because the db attribute opens the connection from there.
  x->callback = qorsqlite_default_callback;
  x->callbackcontext = x;
  x->rambased = 1;
  x->db = gensym("");
  x->filename = gensym("");
  x->changenotification = 1;
  // The object comes from object_alloc as plain memory without constructors, so the mutex is made
  // separately and kept by pointer.
  x->pendinglock = new std::mutex;
  x->pending = linklist_new();
  linklist_flags(x->pending, QOR_HOLD_MEMORY);
  x->notifier = (t_object *)object_new(ps_nobox, gensym("sysqelem"), x,
                                       QOR_METHOD(notifyviews_qfn), nullptr, nullptr);
  attr_args_process(x, (short)argc, argv);
  return x;
}

void qorsqlite_free(t_qorsqlite *x) {
  // Closing first makes the views forget this object. The notifier goes before the queue and the
  // lock, since its callback uses both.
  close_connection(x);
  if (x->notifier) object_free(x->notifier);
  if (x->pending) object_free(x->pending);
  delete (std::mutex *)x->pendinglock;
}

template <typename F>
method m(F fn) {
  return QOR_METHOD(fn);
}

void add_attr(t_class *c, const char *name, const char *type, method set, size_t offset) {
  class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, set, (t_qor_int)offset));
}

void qorsqlite_initclass(void) {
  t_class *c = class_new("sqlite", m(qorsqlite_new), m(qorsqlite_free), sizeof(t_qorsqlite), nullptr, A_GIMME, 0);
  class_addmethod(c, m(qorsqlite_exec), "exec", A_GIMMERET, 0);
  // Both names reach the same function, so older and newer callers behave alike.
  class_addmethod(c, m(qorsqlite_execstring_safe), "execstring", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_execstring_safe), "execstring_safe", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_execbound), "execbound", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_create_backup), "create_backup", 0);
  class_addmethod(c, m(qorsqlite_getblob), "getblob", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_setblob), "setblob", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_getidoflastinsert), "getlastinsertid", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_getversion), "getversion", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_setcallback), "setcallback", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_setcallback_default), "setcallback_default", 0);
  class_addmethod(c, m(qorsqlite_transaction_start), "starttransaction", 0);
  class_addmethod(c, m(qorsqlite_transaction_end), "endtransaction", 0);
  class_addmethod(c, m(qorsqlite_transaction_flush), "flush", 0);
  class_addmethod(c, m(qorsqlite_createview), "createview", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_removeview), "removeview", A_CANT, 0);
  class_addmethod(c, m(qorsqlite_close), "close", 0);
  add_attr(c, "db", "symbol", m(set_db), offsetof(t_qorsqlite, db));
  add_attr(c, "filename", "symbol", m(set_filename), offsetof(t_qorsqlite, filename));
  add_attr(c, "rambased", "long", m(set_rambased), offsetof(t_qorsqlite, rambased));
  add_attr(c, "log", "long", m(set_log), offsetof(t_qorsqlite, log));
  add_attr(c, "changenotification", "long", nullptr, offsetof(t_qorsqlite, changenotification));
  add_attr(c, "synchronousnotifications", "long", nullptr, offsetof(t_qorsqlite, synchronousnotifications));
  class_register(ps_nobox, c);
  s_class = c;
  cpost("sqlite version %s\n", sqlite3_libversion());
}

}  // namespace

// The bundle's loader looks for the symbol "main", a name C++ reserves, so the function has its
// own name in the source and is exported under that label.
QOR_EXTERN_C __attribute__((visibility("default"))) void qorsqlite_main(void *bundle) __asm__("main");

void qorsqlite_main(void *) {
  common_symbols_gettable();
  // These symbols are set before the classes are made, as registering the sqlite class already
  // uses ps_nobox.
  ps_memory = gensym(":memory:");
  ps_nobox = gensym("nobox");
  gensym("sqlite.db");
  qorsqlite_initclass();
  qorsqlite_db_initclass();
  qorsqlite_result_initclass();
  dbview_initclass();
}
