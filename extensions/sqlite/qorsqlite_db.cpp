// sqlite.db: one SQLite connection per database name, shared by reference
// count through a registry, with its mutex, nested transactions whose commit
// is deferred to the low-priority queue, the view list and the SQL log.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "extensions/sqlite/qorsqlite.h"

namespace {

using StatementCache = std::unordered_map<std::string, sqlite3_stmt *>;
// When the cache is full it is emptied whole rather than one entry at a time: with 256 kept, the
// next new text finalizes all of them and, if it is a single statement, becomes the sole entry.
constexpr size_t kMaxStatements = 256;

t_class *s_db_class = nullptr;
t_hashtab *s_registry = nullptr;
// Guards the table and its creation on first use, not the connections found in it; their work is
// guarded by the mutex in each one.
std::mutex s_registry_lock;  // connections may be made and freed on several threads

constexpr int kBusyTimeoutMs = 60000;
constexpr const char *kLogName = "QorSQLite.log";

// Runs from the queue some time after the outermost end. endpending is tested again under the
// mutex because a new start may have taken the commit back after the queue fired but before the
// lock was won.
void db_transaction_qfn(t_qorsqlite_db *x) {
  systhread_mutex_lock(x->mutex);
  if (x->endpending) {
    qorsqlite_db_execstring(x, "END TRANSACTION");
    x->endpending = 0;
  }
  systhread_mutex_unlock(x->mutex);
}

// The entry goes only if it is this very connection. db_free also runs for one that failed to open
// and was not registered, and that must not drop another connection of the same name. A second
// call, as in close followed by free, finds nothing to do.
void registry_remove(t_qorsqlite_db *x) {
  std::lock_guard<std::mutex> hold(s_registry_lock);
  t_object *found = nullptr;
  if (s_registry && x->name && hashtab_lookup(s_registry, x->name, &found) == QOR_ERR_NONE &&
      found == &x->ob)
    hashtab_chuckkey(s_registry, x->name);
}

// The log folder: $XDG_STATE_HOME/Qor, else ~/.local/state/Qor.
std::string log_folder() {
  const char *state = getenv("XDG_STATE_HOME");
  std::string base;
  if (state && *state) {
    base = state;
  } else {
    const char *home = getenv("HOME");
    // With no HOME either, the log goes below the working directory, in "./.local/state/Qor".
    base = std::string(home && *home ? home : ".") + "/.local/state";
  }
  return base + "/Qor";
}

bool open_log(t_qorsqlite_db *x) {
  std::string folder = log_folder();
  std::error_code ec;
  // A failure here is not reported by itself: without the folder the fopen below fails, and that
  // is the error shown.
  std::filesystem::create_directories(folder, ec);
  std::string path = folder + "/" + kLogName;
  FILE *f = fopen(path.c_str(), "ab");
  if (!f) {
    error("sqlite cannot create log file: %s - error %d creating file", kLogName, errno);
    return false;
  }
  // Moves to the end so that ftell gives the size left by earlier sessions, and logsize counts the
  // whole file.
  fseek(f, 0, SEEK_END);
  x->logfile = f;
  x->logsize = (t_qor_int)ftell(f);
  static const char banner[] =
      "\n\n********************************** NEW SESSION **********************************\n\n";
  x->logsize += (t_qor_int)fwrite(banner, 1, sizeof banner - 1, f);
  return true;
}

// Takes the name, the in-memory flag and an optional file; without a file symbol, the name is
// turned into a path. Registration waits until the open has succeeded, so a lookup cannot find a
// connection that failed to open.
void *db_new(t_symbol *, long argc, t_atom *argv) {
  if (argc < 2) {
    error("sqlite.db -- not enough args");
    return nullptr;
  }
  t_qorsqlite_db *x = (t_qorsqlite_db *)object_alloc(s_db_class);
  if (!x) return nullptr;
  x->name = atom_getsym(argv);
  x->rambased = atom_getlong(argv + 1);
  if (argc > 2 && atom_gettype(argv + 2) == A_SYM) {
    x->filename = atom_getsym(argv + 2);
  } else {
    char conformed[QOR_PATH_CHARS];
    path_nameconform(x->name->s_name, conformed, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT);
    x->filename = gensym(conformed);
  }
  x->filenameknown = 1;
  x->endelement = qelem_new(x, QOR_METHOD(db_transaction_qfn));
  systhread_mutex_new(&x->mutex, 0);
  // sqlite3_open usually leaves a handle even when it fails, and the message is read from it
  // before it is closed. The handle is null when SQLite could not allocate one.
  if (qorsqlite_db_openhandle(x) != SQLITE_OK) {
    error("sqlite: error opening db - %s", x->handle ? sqlite3_errmsg(x->handle) : "out of memory");
    if (x->handle) sqlite3_close(x->handle);
    // object_free leads to db_free, which would close the same handle a second time if it were
    // still set.
    x->handle = nullptr;
    object_free(x);
    return nullptr;
  }
  qorsqlite_db_register(x);
  x->refcount = 1;
  return x;
}

// The order matters: the queued commit is cancelled before its target goes away, the open
// transaction is committed while handle and log still work, and the statements are finalized
// before the close, since sqlite3_close refuses with SQLITE_BUSY while any remain.
void db_free(t_qorsqlite_db *x) {
  if (x->endelement) {
    qelem_unset(x->endelement);
    if (x->handle && (x->depth > 0 || x->endpending)) qorsqlite_db_execstring(x, "END TRANSACTION");
    qelem_free(x->endelement);
  }
  registry_remove(x);
  qorsqlite_db_finalizeall(x);
  delete (StatementCache *)x->statements;
  x->statements = nullptr;
  if (x->handle) sqlite3_close(x->handle);
  x->handle = nullptr;
  if (x->logfile) fclose(x->logfile);
  x->logfile = nullptr;
  if (x->views) object_free(x->views);
  if (x->mutex) systhread_mutex_free(x->mutex);
}

}  // namespace

void qorsqlite_db_initclass(void) {
  t_class *c = class_new("sqlite.db", QOR_METHOD(db_new), QOR_METHOD(db_free),
                         sizeof(t_qorsqlite_db), nullptr, A_GIMME, 0);
  class_register(gensym("nobox"), c);
  s_db_class = c;
}

int qorsqlite_db_openhandle(t_qorsqlite_db *x) {
  const char *file = x->rambased ? ":memory:" : x->filename->s_name;
  int rc = sqlite3_open(file, &x->handle);
  // The time-out belongs to the handle, so it has to be set again after each reopening.
  if (rc == SQLITE_OK) sqlite3_busy_timeout(x->handle, kBusyTimeoutMs);
  return rc;
}

// Leaves refcount as it is; a caller that keeps the connection has to count itself.
t_qorsqlite_db *qorsqlite_db_lookup(t_symbol *name) {
  std::lock_guard<std::mutex> hold(s_registry_lock);
  t_object *found = nullptr;
  if (!s_registry || !name || hashtab_lookup(s_registry, name, &found) != QOR_ERR_NONE) return nullptr;
  return (t_qorsqlite_db *)found;
}

void qorsqlite_db_register(t_qorsqlite_db *x) {
  std::lock_guard<std::mutex> hold(s_registry_lock);
  if (!s_registry) {
    s_registry = hashtab_new(0);
    hashtab_flags(s_registry, QOR_HOLD_REF);
  }
  hashtab_store(s_registry, x->name, &x->ob);
}

// Closes SQLite but keeps the object, its mutex, log and views, so openhandle can be used on it
// again. No commit is made here: SQLite rolls back a transaction still open at close, so flush
// first if it must be kept.
void qorsqlite_db_close(t_qorsqlite_db *x) {
  registry_remove(x);
  qorsqlite_db_finalizeall(x);
  if (x->handle) sqlite3_close(x->handle);
  x->handle = nullptr;
}

// Takes no lock itself; the transaction functions call it with the mutex held. The text is logged
// before it runs, so a failing statement is in the log too. Any rows are dropped, and a connection
// without a handle gives 0.
t_qor_int qorsqlite_db_execstring(t_qorsqlite_db *x, const char *sql) {
  if (!x || !x->handle) return 0;
  qorsqlite_db_writetolog(x, sql);
  char *message = nullptr;
  int rc = sqlite3_exec(x->handle, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    cpost("error in sqlite_exec: %i (%s)\n", rc, message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc;
  }
  return 0;
}

void qorsqlite_db_transaction_start(t_qorsqlite_db *x) {
  systhread_mutex_lock(x->mutex);
  if (x->depth == 0) {
    if (x->endpending) {
      // The last transaction is still open in SQLite, where a second BEGIN would fail, so its
      // commit is taken back and it simply goes on. Start, end, start, end before the queue runs
      // thus makes one BEGIN and one END.
      qelem_unset(x->endelement);
      x->endpending = 0;
    } else {
      // Immediate: the write lock is taken here, waiting out another
      // process's transaction within the busy time-out, so no statement of
      // this one fails as busy part way.
      qorsqlite_db_execstring(x, "BEGIN IMMEDIATE TRANSACTION");
    }
  }
  x->depth++;
  systhread_mutex_unlock(x->mutex);
}

void qorsqlite_db_transaction_end(t_qorsqlite_db *x) {
  systhread_mutex_lock(x->mutex);
  if (x->depth > 0) {  // an end without a start is ignored
    qelem_unset(x->endelement);
    // Only the outermost end asks for the commit: after two starts, the first end takes depth from
    // 2 to 1 and the second to 0, which sets the queue element.
    if (--x->depth == 0) {
      x->endpending = 1;
      qelem_set(x->endelement);
    }
  }
  systhread_mutex_unlock(x->mutex);
}

// Commits at once, whatever the nesting. With depth at 2, the two ends still to come find depth 0
// and are ignored.
void qorsqlite_db_transaction_flush(t_qorsqlite_db *x) {
  systhread_mutex_lock(x->mutex);
  qelem_unset(x->endelement);
  if (x->depth > 0 || x->endpending) {
    x->depth = 0;
    x->endpending = 0;
    qorsqlite_db_execstring(x, "END TRANSACTION");
  }
  systhread_mutex_unlock(x->mutex);
}

void qorsqlite_db_writetolog(t_qorsqlite_db *x, const char *text) {
  if (!x->log) return;
  if (!x->logfile && !open_log(x)) return;
  size_t n = strlen(text);
  size_t written;
  // An entry takes at most 4095 bytes: a text of 4094 fits with its newline, while a longer one is
  // cut to 4095 and gets none.
  if (n >= QORSQLITE_LINE_BYTES) {
    written = fwrite(text, 1, QORSQLITE_LINE_BYTES, x->logfile);
  } else {
    written = fwrite(text, 1, n, x->logfile);
    written += fwrite("\n", 1, 1, x->logfile);
  }
  if (fflush(x->logfile) != 0) {
    error("sqlite error writing to log (%d)", errno);
    return;
  }
  x->logsize += (t_qor_int)written;
}

void qorsqlite_db_filepath(t_qorsqlite_db *x, char *path, size_t size) {
  // An unknown or empty file name falls back to the database name.
  t_symbol *file = x->filenameknown && x->filename && *x->filename->s_name ? x->filename : x->name;
  snprintf(path, size, "%s", file ? file->s_name : "");
}

void qorsqlite_db_backuppath(t_qorsqlite_db *x, char *path, size_t size) {
  char file[2048];
  qorsqlite_db_filepath(x, file, sizeof file);
  snprintf(path, size, "%s.bak", file);
}

// The key is the exact text, so a change in spacing makes another entry. A kept statement belongs
// to the cache and must not be finalized by the caller; it comes back as its last use left it,
// with nothing reset or unbound here.
sqlite3_stmt *qorsqlite_db_statement(t_qorsqlite_db *x, const char *sql, int *rc, const char **tail) {
  if (!x->statements) x->statements = new StatementCache;
  auto &cache = *(StatementCache *)x->statements;
  auto it = cache.find(sql);
  if (it != cache.end()) {
    *rc = SQLITE_OK;
    *tail = "";
    return it->second;
  }
  sqlite3_stmt *stmt = nullptr;
  *rc = sqlite3_prepare_v3(x->handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, tail);
  // An empty text or a mere comment prepares to a null statement with SQLITE_OK, so callers must
  // check both.
  if (*rc != SQLITE_OK || !stmt) return stmt;
  // This frees statements handed out by earlier calls, so none may be held across a call. The new
  // one is not in the cache yet and survives.
  if (cache.size() >= kMaxStatements) qorsqlite_db_finalizeall(x);
  // Only whole single statements are kept; the caller refuses the others.
  bool single = true;
  // Blanks and semicolons may follow: "SELECT 1; ;" is kept, "SELECT 1; SELECT 2" is not. That is
  // why a hit can report an empty tail.
  for (const char *t = *tail; t && *t; t++)
    if (*t != ' ' && *t != '\t' && *t != '\n' && *t != '\r' && *t != ';') single = false;
  if (single) cache.emplace(sql, stmt);
  return stmt;
}

// Pointers from qorsqlite_db_statement are dead after this, but the empty cache stays usable.
void qorsqlite_db_finalizeall(t_qorsqlite_db *x) {
  if (!x->statements) return;
  auto &cache = *(StatementCache *)x->statements;
  for (auto &entry : cache) sqlite3_finalize(entry.second);
  cache.clear();
}
