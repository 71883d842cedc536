// The file database's shared state and statement helpers. Every statement
// is one prepared statement with its values bound ("execbound" of the sqlite
// extension): names, paths and texts from outside never become SQL.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/objects/qor_types.h"
#include "docs/filedatabase.h"
#include "extensions/sqlite/qorsqlite_query.h"

namespace filedb {

constexpr const char *kVersion = "6.0.1";
constexpr const char *kDatabaseName = "__qor5db__";

struct Role {
  int64_t id = 0;
  long showsuffix = 1;
};

struct State {
  t_object *db = nullptr;
  t_symbol *dbpath = nullptr;
  std::string filename;
  bool transactions = false;
  std::atomic<bool> ready{false}, initial_build{false}, launch{false}, freeing{false}, kill_update{false};
  std::atomic<bool> update_running{false}, addfolder_running{false};
  t_qor_int log = 0;
  bool initialised = false;
};
State &state();

// Values to bind.
t_qorsqlite_value text(const char *s);
t_qorsqlite_value text(const std::string &s);
t_qorsqlite_value integer(int64_t i);
using Values = std::initializer_list<t_qorsqlite_value>;

// Runs one statement on the database object; rows into *slot when given.
// Errors are written to standard output. 0 or the code; 0 without a database.
long sql(t_object **slot, const char *statement, Values values = {}, int64_t *lastid = nullptr);
long sql(t_object **slot, const char *statement, const std::vector<t_qorsqlite_value> &values,
         int64_t *lastid = nullptr);
// SQLite's result while another connection holds the lock a statement needs.
constexpr long kSqliteBusy = 5;
// A statement without values or rows, tried again for up to ms while busy.
long sql_waiting_while_busy(const char *statement, int ms);
// The first value of the first row as text / as a number, or the fallback.
std::string first_text(const char *statement, Values values, const char *fallback = "");
int64_t first_id(const char *statement, Values values);
long numrecords(t_object *result);
const char *cell(t_object *result, long row, long field);
void free_result(t_object *&result);

void send(const char *message);  // a message without arguments to the database object
void set_changenotification(long on);

// Roles and types.
Role role_of(t_symbol *name);
int64_t role_id(const char *name);
void roles_refresh();

// Indexing (the update thread and folder scans).
void start_update_thread();
void stop_threads();
long addfolder_do(short path, bool addfolderthread);

// Harvesting, metadata, virtual objects.
void harvest(const char *file, short path, int64_t object, const char *objectname, t_symbol *kind);
void finalize_metadata();
void store_virtualobjects();

// A LIKE pattern (ESCAPE '#') matching the text anywhere.
std::string contains_pattern(const char *text);
// The document search of a role (bound: the pattern, with titles the pattern
// again, then the role name); help patchers give name and filename only,
// other roles also doc_content.
const char *search_sql(bool helpfile, bool titles);

// The native path of a name in a folder (the name need not exist; "" for the folder).
std::string native_path(short folder, const char *name);
// The path id of a native folder, 0 when it has none.
short folder_id(const std::string &native);

// The date text of a time in seconds since the epoch (local time).
std::string date_text(int64_t seconds);

}  // namespace filedb
