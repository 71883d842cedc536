// The file database: where its file lies, the schema and its check, the
// roles and types vocabulary, the statement helpers and the lifecycle.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "core/files/path.h"
#include "core/files/preferences_path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "docs/filedatabase.h"
#include "docs/filedatabase_handlers.h"
#include "docs/filedatabase_private.h"

namespace filedb {

namespace {

// Guards the two role containers below. It is not recursive, and pathcache_role_add takes it, so
// it must be released before that call. It is also not held while a statement runs.
std::mutex s_roles_lock;
// Roles the program has asked for, with their show-suffix value. They can be recorded before there
// is a database, and they outlast a reset.
std::vector<std::pair<t_symbol *, long>> s_role_definitions;
// Ids of the roles in the present database, so role_of needs no query. Emptied by a reset, since
// the ids belong to dropped rows.
std::map<t_symbol *, Role> s_roles;

// Run at every update, so each statement has to do nothing when its table or index is there
// already. For the same reason a changed column does not reach an existing table: it takes a new
// kVersion, which makes create_schema replace the file.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS paths (path_id INTEGER PRIMARY KEY NOT NULL, pathname VARCHAR(256), "
    "fullpath VARCHAR(512), date_modified VARCHAR(256))",
    "CREATE TABLE IF NOT EXISTS files (file_id INTEGER PRIMARY KEY NOT NULL, path_id_ext INTEGER, "
    "type_id_ext INTEGER, filename VARCHAR(256), date_created VARCHAR(256), date_modified VARCHAR(256), "
    "size INTEGER, validity INTEGER)",
    "CREATE TABLE IF NOT EXISTS objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext INTEGER, "
    "name VARCHAR(256), role_id_ext INTEGER, typed_usage_count INTEGER, flags INTEGER, tags TEXT, "
    "description TEXT)",
    "CREATE TABLE IF NOT EXISTS metadata (metadata_id INTEGER PRIMARY KEY NOT NULL, object_id_ext INTEGER, "
    "class VARCHAR(256), data TEXT, object_name VARCHAR(256), object_role_id_ext INTEGER)",
    "CREATE TABLE IF NOT EXISTS types (type_id INTEGER PRIMARY KEY NOT NULL, fcc CHAR(4), suffix VARCHAR(64), "
    "description VARCHAR(256))",
    "CREATE TABLE IF NOT EXISTS roles (role_id INTEGER PRIMARY KEY NOT NULL, rolename VARCHAR(256), "
    "show_suffix INTEGER)",
    "CREATE TABLE IF NOT EXISTS docs (doc_id INTEGER PRIMARY KEY NOT NULL, object_id_ext INTEGER, "
    "doc_title VARCHAR(256), doc_type VARCHAR(256), doc_content INTEGER)",
    // Lookups by path and name (the scan and the typed-use count).
    "CREATE INDEX IF NOT EXISTS paths_fullpath ON paths (fullpath)",
    "CREATE INDEX IF NOT EXISTS files_path ON files (path_id_ext)",
    "CREATE INDEX IF NOT EXISTS objects_file ON objects (file_id_ext)",
    "CREATE INDEX IF NOT EXISTS objects_name ON objects (name)",
    "CREATE INDEX IF NOT EXISTS metadata_object ON metadata (object_id_ext)",
};

// The database file's name: the application folder's path with "/", ":"
// and "\" as "-", then ".db3", all in lower case.
std::string database_filename() {
  // Each application folder gets a database of its own. A path of "C:/Qor" gives "c--qor.db3".
  char app[QOR_PATH_CHARS] = "";
  path_topathname(path_getapppath(), "", app);
  std::string name;
  for (const char *c = app; *c; c++)
    name += (*c == '/' || *c == ':' || *c == '\\') ? '-' : (char)tolower((unsigned char)*c);
  return name + ".db3";
}

void compute_filepath() {
  State &s = state();
  s.filename = database_filename();
  short folder = 0;
  preferences_path(nullptr, 1, &folder);
  s.dbpath = gensym(native_path(folder, s.filename.c_str()).c_str());
  s.transactions = true;
}

// Separate from opening the database, so that pathcache_dbpath can name the file before or without
// a connection.
void init_once() {
  State &s = state();
  if (s.initialised) return;
  s.initialised = true;
  compute_filepath();
}

void make_db() {
  State &s = state();
  t_atom args[10];
  const char *names[] = {"@log", "@rambased", "@filename", "@db", "@changenotification"};
  // The arguments are pairs: names at the even places 0 to 8, their values at the odd places 1 to
  // 9.
  for (int i = 0; i < 5; i++) atom_setsym(args + 2 * i, gensym(names[i]));
  atom_setlong(args + 1, s.log);
  atom_setlong(args + 3, 0);
  atom_setsym(args + 5, s.dbpath);
  atom_setsym(args + 7, gensym(kDatabaseName));
  atom_setlong(args + 9, 0);
  s.db = (t_object *)object_new_typed(gensym("nobox"), gensym("sqlite"), 10, args);
}

// Declared ahead because the calls form a circle: update runs create_schema, which for an old file
// goes through replace_old_database and pathcache_new back to update.
bool create_schema();

void update() {
  State &s = state();
  if (!s.db || s.update_running) return;
  cpost("Qor: starting db update (schema version %s)\n", kVersion);
  set_changenotification(0);  // views are not re-run for each statement of the scan
  // False also means that an old database was replaced. The nested pathcache_new has then started
  // its own update, so this outer one must not start a second scan.
  if (!create_schema()) return;
  start_update_thread();
}

// Moves a database of another version aside to ".old" and starts anew.
void replace_old_database() {
  State &s = state();
  cpost("WARNING! Your database is old. We need to toss it.  It will be backed up and then we will rebuild a "
        "new db for you.\n");
  // The connection is closed before the files are copied and removed. pathcache_new also needs
  // s.db to be null, or it would return at once.
  object_free(s.db);
  s.db = nullptr;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string file = s.dbpath->s_name;
  fs::copy_file(file, file + ".old", fs::copy_options::overwrite_existing, ec);
  // The side files belong to the old database and must not be left beside a new file of the same
  // name.
  fs::remove(file + "-wal", ec);
  fs::remove(file + "-shm", ec);
  // Starts anew only if the old file is really gone. Otherwise the same old version would be
  // opened and found again, without end.
  if (fs::remove(file, ec)) pathcache_new();
}

// Prepares an open database for the scan: settings, version check, tables, then the basic types
// and roles. The page size is set before WAL, because SQLite does not change it once a file is in
// WAL mode. Returns false when there is no database or when the old one was replaced.
bool create_schema() {
  State &s = state();
  // WAL with synchronous NORMAL: a crash loses at most the last commits,
  // never the file. The log is folded back into the file every 64 pages
  // (4 MB) and cut back to that size, so it stays small while running.
  const char *pragmas[] = {"PRAGMA integrity_check",     "PRAGMA encoding = 'UTF-8'",
                           "PRAGMA page_size = 65536",   "PRAGMA journal_mode = WAL",
                           "PRAGMA synchronous = NORMAL", "PRAGMA cache_size = 8000",
                           "PRAGMA wal_autocheckpoint = 64", "PRAGMA journal_size_limit = 4194304"};
  // Another instance opening the file at once may hold it alone for a moment
  // while it changes the journal, which SQLite's busy wait does not cover.
  for (const char *p : pragmas) sql_waiting_while_busy(p, 10000);
  if (!s.db) return false;
  if (s.transactions) send("starttransaction");
  if (sql(nullptr, "CREATE TABLE IF NOT EXISTS environment (id INTEGER PRIMARY KEY NOT NULL, key VARCHAR(256), "
                   "value TEXT)") == 0) {
    t_object *r = nullptr;
    sql(&r, "SELECT DISTINCT value FROM environment WHERE key = 'version'");
    // No version row means a new file, or one whose tables pathcache_reset has just dropped.
    // Either way this is a first build.
    if (numrecords(r) == 0) {
      sql(nullptr, "INSERT INTO environment ('key', 'value') VALUES ('version', ?)", {text(kVersion)});
      s.initial_build = true;
    } else if (strcmp(cell(r, 0, 0), kVersion) != 0) {
      // The result is released and the transaction ended before the database object is freed.
      free_result(r);
      send("flush");
      replace_old_database();
      return false;
    }
    free_result(r);
  }
  for (const char *t : kSchema) sql(nullptr, t);
  // gettypekey inserts a type only if it is not there, so these lines may run at every start. The
  // ids they return are not needed here.
  pathcache_gettypekey("fold", "", "Folder");
  pathcache_gettypekey("", "", "None");
  pathcache_gettypekey("    ", "", "None");
  pathcache_gettypekey("iLaI", "", "Internal Object");
  pathcache_role_define(gensym("file"), 1);
  pathcache_role_define(gensym("folder"), 1);
  pathcache_role_define(gensym("object"), 0);
  // Files marked 1 go back to 0 before update starts its scan thread.
  sql(nullptr, "UPDATE files SET validity = 0 WHERE validity = 1");
  return true;
}

}  // namespace

State &state() {
  static State s;
  return s;
}

// Keeps only the pointer, so str must live until the statement has run. A null becomes empty text.
t_qorsqlite_value text(const char *str) {
  t_qorsqlite_value v{};
  v.type = QORSQLITE_TEXT;
  v.s = str ? str : "";
  return v;
}

// The same holds here: the string must outlive the value, which a temporary does only to the end
// of its full expression.
t_qorsqlite_value text(const std::string &str) { return text(str.c_str()); }

t_qorsqlite_value integer(int64_t i) {
  t_qorsqlite_value v{};
  v.type = QORSQLITE_INT;
  v.i = i;
  return v;
}

namespace {

long run_query(t_object *db, t_qorsqlite_query &q) { return (long)(intptr_t)object_method(db, gensym("execbound"), &q); }

// The error's number and statement, then what the number means.
void report(long rc, const char *statement, const char *words) {
  cpost("   ERROR: %li\n", rc);
  cpost("     SQL: %s\n", statement);
  cpost("     (%s)\n", words ? words : "unknown error");
  if (rc == -1974) post("You may need to restart Qor for full functionality of database features.");
}

}  // namespace

// Runs one statement with bound values and reports an error to the console. Without a database it
// returns 0, as on success, and leaves slot and lastid untouched, so callers set them beforehand.
long sql(t_object **slot, const char *statement, const std::vector<t_qorsqlite_value> &values, int64_t *lastid) {
  t_object *db = state().db;
  if (!db) return 0;
  t_qorsqlite_query q{statement, (int32_t)values.size(), values.data(), slot, 0, 0, nullptr};
  long rc = run_query(db, q);
  if (lastid) *lastid = q.lastinsertid;
  if (rc != 0) report(rc, statement, q.error);
  return rc;
}

// Tries once, then again every 10 ms while the database is busy. With ms at 10000 that makes up to
// 1000 further tries, about ten seconds. Any other error ends the wait at once, and only the last
// outcome is reported. It blocks the calling thread meanwhile.
long sql_waiting_while_busy(const char *statement, int ms) {
  t_object *db = state().db;
  if (!db) return 0;
  t_qorsqlite_query q{statement, 0, nullptr, nullptr, 0, 0, nullptr};
  long rc = run_query(db, q);
  for (int waited = 0; rc == kSqliteBusy && waited < ms; waited += 10) {
    systhread_sleep(10);
    rc = run_query(db, q);
  }
  if (rc != 0) report(rc, statement, q.error);
  return rc;
}

// Lets callers write the values in braces. The vector made here lasts for the whole call.
long sql(t_object **slot, const char *statement, Values values, int64_t *lastid) {
  return sql(slot, statement, std::vector<t_qorsqlite_value>(values), lastid);
}

long numrecords(t_object *result) {
  return result ? (long)(intptr_t)object_method(result, gensym("numrecords")) : 0;
}

// Never null: a missing result or value reads as empty text. Copy the text before freeing the
// result, as first_text does.
const char *cell(t_object *result, long row, long field) {
  if (!result) return "";
  const char *v = (const char *)object_method(result, gensym("valuebyindex"), (void *)(intptr_t)row,
                                              (void *)(intptr_t)field);
  return v ? v : "";
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void free_result(t_object *&result) {
  if (result) object_free(result);
  result = nullptr;
}

// The first field of the first row as a string of its own, or fallback, which must not be null,
// when there are no rows.
std::string first_text(const char *statement, Values values, const char *fallback) {
  t_object *r = nullptr;
  sql(&r, statement, values);
  std::string out = numrecords(r) ? cell(r, 0, 0) : fallback;
  free_result(r);
  return out;
}

// Gives 0 when nothing was found. Callers take that as "no such row", because the ids SQLite hands
// out in these tables start at 1.
int64_t first_id(const char *statement, Values values) {
  return strtoll(first_text(statement, values, "0").c_str(), nullptr, 10);
}

void send(const char *message) {
  if (state().db) object_method(state().db, gensym(message));
}

void set_changenotification(long on) {
  if (state().db) object_attr_setlong(state().db, gensym("changenotification"), on);
}

// Returns a copy, so the caller reads the role after the lock is released. An unknown name gives a
// default Role.
Role role_of(t_symbol *name) {
  std::lock_guard<std::mutex> hold(s_roles_lock);
  auto it = s_roles.find(name);
  return it == s_roles.end() ? Role{} : it->second;
}

int64_t role_id(const char *name) { return role_of(gensym(name)).id; }

void roles_refresh() {
  std::vector<std::pair<t_symbol *, long>> defs;
  {
    std::lock_guard<std::mutex> hold(s_roles_lock);
    // Works on a copy, because pathcache_role_add takes the same lock.
    defs = s_role_definitions;
  }
  for (auto &[name, show] : defs) pathcache_role_add(name, (t_qor_int)show);
}

std::string native_path(short folder, const char *name) {
  char full[QOR_PATH_CHARS] = "", native[QOR_PATH_CHARS] = "";
  // The file need not exist yet, as with the database on its first run. A failure gives an empty
  // string.
  if (path_topotentialname(folder, name, full, 0) != 0) return "";
  path_nameconform(full, native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT);
  std::string out = native;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

short folder_id(const std::string &native) {
  short id = 0, sub = 0;
  char name[QOR_PATH_CHARS];
  if (path_frompathname(native.c_str(), &id, name, sizeof name)) return 0;
  // The path was split into a folder and a last name. If that name is itself a folder, its id is
  // used; otherwise the id of the folder that holds it is returned. 0 means the path could not be
  // resolved.
  if (*name && path_getpath(id, name, &sub) == 0) id = sub;
  return id;
}

std::string date_text(int64_t seconds) {
  time_t t = (time_t)seconds;
  struct tm tm {};
  localtime_r(&t, &tm);
  char buf[64];
  // In local time, with fixed widths. tm counts years from 1900 and months from 0, so 124 and 0
  // print as 2024 and 01.
  snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
           tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace filedb

using namespace filedb;

// Opens the database and starts the update. It does nothing when one is open or databases are
// switched off, and it is called again by replace_old_database after the old file is removed.
void pathcache_new(void) {
  State &s = state();
  if (s.db || !qor_db_enabled()) return;
  init_once();
  make_db();
  // An object whose connection failed to open is no database.
  if (s.db && !object_attr_getsym(s.db, gensym("db"))->s_name[0]) {
    object_free(s.db);
    s.db = nullptr;
  }
  if (!s.db) return;
  // At quit the threads stop and the open transaction is committed.
  static bool quittask = false;
  // Installed once for the process, though this function can run several times.
  if (!quittask) quittask_install(QOR_METHOD(pathcache_free), nullptr);
  quittask = true;
  if (!s.freeing) update();
}

t_qor_int pathcache_gettypekey(const char *type, const char *suffix, const char *description) {
  State &s = state();
  if (!s.db || s.freeing) return 0;
  type = type ? type : "";
  suffix = suffix ? suffix : "";
  int64_t id = first_id("SELECT DISTINCT type_id FROM types WHERE fcc = ? AND suffix = ?", {text(type), text(suffix)});
  // Without an exact match the type's row that has no suffix is taken. So once a type is stored
  // without a suffix, asking for it with a new suffix returns that row and adds nothing.
  if (!id) id = first_id("SELECT DISTINCT type_id FROM types WHERE fcc = ? AND suffix = ''", {text(type)});
  if (!id)
    sql(nullptr, "INSERT INTO types ('fcc', 'suffix', 'description') VALUES (?, ?, ?)",
        {text(type), text(suffix), text(description ? description : "")}, &id);
  return (t_qor_int)id;
}

// Looks the role up, or inserts it, and stores its id for role_of. It needs an open database;
// pathcache_role_define is the call that also remembers a role for later.
void pathcache_role_add(t_symbol *name, t_qor_int showsuffix) {
  State &s = state();
  if (!name) return;
  if (!s.db || s.freeing) {
    cpost("Qor: db cannot add role -- db not created yet\n");
    return;
  }
  int64_t id = first_id("SELECT DISTINCT role_id FROM roles WHERE rolename = ?", {text(name->s_name)});
  if (!id) sql(nullptr, "INSERT INTO roles ('rolename', 'show_suffix') VALUES (?, ?)",
               {text(name->s_name), integer(showsuffix)}, &id);
  std::lock_guard<std::mutex> hold(s_roles_lock);
  s_roles[name] = Role{id, showsuffix};
}

// Texts are bound: "%s" alone or alone inside its quotes becomes a
// parameter. Numbers cannot change a statement and are printed in place.
t_qor_err pathcache_sql(t_object **result, const char *format, ...) {
  if (!state().db || !format) return 0;
  std::string statement;
  std::vector<std::string> texts;
  // Counts the texts at full length rather than as "?", so the limit of 4096 applies to the
  // statement written out.
  size_t length = 0;  // of the statement as printed
  char quote = 0;     // the quote of the literal being read
  bool refused = false;
  va_list ap;
  va_start(ap, format);
  for (const char *p = format; *p && !refused; p++) {
    if (*p != '%' || p[1] == '%') {
      if (*p == '%') p++;
      // Opens or closes a literal. The other kind of quote inside one is plain text: in "it's" the
      // single quote changes nothing.
      if (*p == '\'' || *p == '"') quote = quote == *p ? 0 : (quote ? quote : *p);
      statement += *p;
      length++;
      continue;
    }
    const char *q = p + 1;
    std::string spec = "%";
    while (*q && strchr("-+ #0123456789.", *q)) spec += *q++;
    int longs = 0;
    // Only "l" matters for reading the argument, since a short is passed as an int.
    for (; *q == 'l' || *q == 'h'; q++) longs += *q == 'l';
    if (*q == 's') {
      const char *t = va_arg(ap, const char *);
      texts.emplace_back(t ? t : "");
      // The text fills the whole literal, so the quotes go: name = '%s' becomes name = ?. In
      // '%s%%' the text is followed by more, so the statement is refused.
      if (quote && !statement.empty() && statement.back() == quote && q[1] == quote) {
        statement.pop_back();  // the literal is the text alone
        length += 2;
        quote = 0;
        // Steps onto the closing quote, so that the loop does not read it as the start of a new
        // literal.
        q++;
      } else if (quote) {
        refused = true;  // a text inside a longer literal cannot be bound
      }
      length += texts.back().size();
      statement += '?';
    } else if (*q && strchr("diu", *q)) {
      // The argument must be read in the type it was passed with; it is then widened, so one
      // format serves all.
      long long n = *q == 'u' ? (long long)(longs ? va_arg(ap, unsigned long) : va_arg(ap, unsigned))
                              : (long long)(longs ? va_arg(ap, long) : va_arg(ap, int));
      char buf[64];
      // Width and flags are kept: "%03d" with 7 is printed through "%03lld" as 007.
      snprintf(buf, sizeof buf, (spec + "ll" + *q).c_str(), n);
      statement += buf;
      length += strlen(buf);
    } else {
      // An unknown conversion has to stop the reading, because the size of its argument is not
      // known and later arguments could not be found.
      refused = true;
    }
    // If the format ended inside a conversion, q is at the closing null. Stepping back one lets
    // the loop's own increment land on it rather than pass it.
    p = *q ? q : q - 1;
  }
  va_end(ap);
  if (refused) {
    cpost("DB: unsupported statement format: %s\n", format);
    return QOR_ERR_GENERIC;
  }
  if (length >= 4096) {
    cpost("DB: Query Overrun!\n");
    return QOR_ERR_GENERIC;
  }
  std::vector<t_qorsqlite_value> values;
  // The values point into texts, which must not change from here until the statement has run.
  for (const std::string &t : texts) values.push_back(text(t));
  return (t_qor_err)sql(result, statement.c_str(), values);
}

// Records the role, and adds it to the database at once if one is open. Otherwise it waits for
// roles_refresh. Defining a name again replaces its show-suffix value instead of adding a second
// entry.
void pathcache_role_define(t_symbol *name, t_qor_int showsuffix) {
  if (!name) return;
  {
    std::lock_guard<std::mutex> hold(s_roles_lock);
    for (auto &d : s_role_definitions)
      if (d.first == name) d.second = showsuffix;
    bool known = false;
    for (auto &d : s_role_definitions) known |= d.first == name;
    if (!known) s_role_definitions.emplace_back(name, showsuffix);
  }
  // Outside the block above, because pathcache_role_add takes the lock itself.
  if (state().db) pathcache_role_add(name, showsuffix);
}

namespace {

t_qelem *s_qelem_reset = nullptr;

// A reset asked for while a scan runs waits for its end.
void reset_qfn(void *) {
  State &s = state();
  if (!s.db || s.freeing) return;
  if (s.update_running || s.addfolder_running) {
    // Sets itself again until the scan has ended, then lets pathcache_reset do the work.
    qelem_set(s_qelem_reset);
    return;
  }
  pathcache_reset(nullptr, nullptr, 0, nullptr);
}

}  // namespace

// Drops all tables and builds the database anew within the same file and connection.
void pathcache_reset(void *, t_symbol *, t_qor_int, t_atom *) {
  State &s = state();
  if (!s.db || s.freeing) return;
  // The tables must not vanish under a running scan, so the reset is put off to reset_qfn.
  if (s.update_running || s.addfolder_running) {
    if (!s_qelem_reset) s_qelem_reset = qelem_new(nullptr, QOR_METHOD(reset_qfn));
    qelem_set(s_qelem_reset);
    return;
  }
  // Must name every table that create_schema makes. Dropping "environment" removes the version
  // row, which is what marks the next build as a first one.
  const char *tables[] = {"docs", "environment", "files", "metadata", "objects", "paths", "roles", "types"};
  // Ends the open transaction, so that the drops do not join the work before them.
  send("flush");
  for (const char *t : tables) {
    std::string drop = std::string("DROP TABLE ") + t;  // fixed names only
    sql(nullptr, drop.c_str());
  }
  {
    std::lock_guard<std::mutex> hold(s_roles_lock);
    // Only the ids are forgotten; s_role_definitions stays, and the roles can be added again from
    // it.
    s_roles.clear();
  }
  update();
}

void pathcache_db_log(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  State &s = state();
  // Without an argument logging is switched on. The value is kept in the state, so a database
  // opened later starts with it.
  s.log = argc > 0 ? atom_getlong(argv) : 1;
  if (s.db) object_attr_setlong(s.db, gensym("log"), s.log);
}

void pathcache_free(void) {
  State &s = state();
  if (!s.db) return;
  // Set before the threads are stopped, so that type keys, roles and resets asked for meanwhile
  // are turned away.
  s.freeing = true;
  stop_threads();
  // The transaction has to end first, since SQLite cannot checkpoint from inside one.
  send("flush");
  // The log goes back into the file, and closing the last connection
  // removes it: the ".db3" alone holds everything.
  sql(nullptr, "PRAGMA wal_checkpoint(TRUNCATE)");
  object_free(s.db);
  s.db = nullptr;
}

// Works without an open database and never returns null.
t_symbol *pathcache_dbpath(void) {
  init_once();
  return state().dbpath ? state().dbpath : gensym("");
}

// The same condition that makes pathcache_reset wait.
t_qor_int pathcache_busy(void) { return state().update_running || state().addfolder_running; }
