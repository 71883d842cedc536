// The database client over the sqlite extension's objects.
#include "docs/dbclient.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "timing/systime.h"

namespace {

// Runs a database by sending messages to an object of the "sqlite" class. Statements are formatted
// printf style into a fixed buffer, refused if too long and sent with "execstring"; a result
// object then gives its fields as text, which the readers turn into numbers or seconds. One date
// format serves both writing and reading. Most calls answer 0 for success and -1 for a refused
// argument or failed creation.
constexpr size_t kPathChars = 2048;
constexpr const char *kDateFormat = "%4lu-%02lu-%02lu %02lu:%02lu:%02lu";

t_symbol *sym(const char *s) { return gensym(s); }

// Integer answers travel in the pointer that object_method returns.
long as_long(void *answer) { return (long)(intptr_t)answer; }

// Formats into text; false (and the overrun line) when it does not fit.
bool format_statement(char (&text)[DB_QUERY_CHARS + 1], const char *sql, va_list args) {
  int n = vsnprintf(text, sizeof text, sql, args);
  // vsnprintf returns the full length needed, so a cut statement is noticed and never sent. The
  // longest accepted text has DB_QUERY_CHARS - 1 characters.
  if (n < 0 || n >= DB_QUERY_CHARS) {
    cpost("DB: Query Overrun!\n");
    return false;
  }
  return true;
}

t_qor_err exec(t_object *db, const char *text, t_object **result) {
  return (t_qor_err)as_long(object_method(db, sym("execstring"), text, result));
}

t_qor_err vquery(t_object *db, t_object **result, const char *sql, va_list args) {
  if (!db) return -1;
  char text[DB_QUERY_CHARS + 1];
  if (!format_statement(text, sql, args)) return -1;
  return exec(db, text, result);
}

t_qor_err vquery_silent(t_object *db, t_object **result, const char *sql, va_list args) {
  if (!db) return -1;
  char text[DB_QUERY_CHARS + 1];
  if (!format_statement(text, sql, args)) return -1;
  // The old setting is kept and put back after the statement even when it fails, so a database
  // that was already quiet stays quiet.
  t_qor_int log = object_attr_getlong(db, sym("log"));
  object_attr_setlong(db, sym("log"), 0);
  t_qor_err rc = exec(db, text, result);
  object_attr_setlong(db, sym("log"), log);
  return rc;
}

// Names go into the SQL text without quotes, so only letters, digits and underscores pass, with no
// digit first: "_x1" is accepted, "2nd" and the empty string are not.
bool is_identifier(const char *s) {
  if (!s || !(*s == '_' || (*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z'))) return false;
  for (; *s; s++)
    if (!(*s == '_' || (*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9')))
      return false;
  return true;
}

// A column type or constraint: no statement end, no quote, no comment.
bool is_plain_clause(const char *s) {
  return s && !strpbrk(s, ";'\"`") && !strstr(s, "--") && !strstr(s, "/*");
}

// The file name of a conformed path "Volume:/folders/file": the boot volume
// is the root folder, any other volume lies under /Volumes.
bool native_filename(const char *fullpath, char (&out)[kPathChars]) {
  char conformed[kPathChars];
  // A path that cannot be conformed is used as given.
  if (path_nameconform(fullpath, conformed, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_ABSOLUTE) != 0)
    snprintf(conformed, sizeof conformed, "%s", fullpath);
  const char *colon = strchr(conformed, ':');
  int n;
  if (!colon) {
    n = snprintf(out, sizeof out, "%s", conformed);
  } else {
    std::string_view volume(conformed, (size_t)(colon - conformed));
    const char *rest = colon + 1;
    // "Disk:/a/b" becomes "/Volumes/Disk/a/b", while on the boot volume the part after the colon
    // is the whole path, given a leading slash if it has none.
    if (volume == PATH_BOOTVOLUME)
      n = snprintf(out, sizeof out, "%s%s", *rest == '/' ? "" : "/", rest);
    else
      n = snprintf(out, sizeof out, "/Volumes/%.*s%s", (int)volume.size(), volume.data(), rest);
  }
  // A name cut by the buffer would point to another file, so it counts as failure.
  return n > 0 && n < (int)sizeof out;
}

t_qor_uint seconds_of(unsigned long f[6]) {
  t_datetime d{};
  d.datetime_year = (t_qor_uint)f[0];
  d.datetime_month = (t_qor_uint)f[1];
  d.datetime_day = (t_qor_uint)f[2];
  d.datetime_hour = (t_qor_uint)f[3];
  d.datetime_minute = (t_qor_uint)f[4];
  d.datetime_second = (t_qor_uint)f[5];
  return systime_datetoseconds(&d);
}

// Fields the text does not supply stay at the start of the clock's epoch.
t_qor_uint seconds_of_text(const char *text) {
  unsigned long f[6] = {1904, 1, 1, 0, 0, 0};
  // sscanf stops at the first mismatch and leaves the rest alone: "2020-05" gives 2020, 5, 1 and
  // midnight. In reading, the 2 of %02lu limits the digits; in writing it pads.
  if (text) sscanf(text, kDateFormat, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  // Out-of-range fields are replaced one by one and the others kept, so month 13 becomes January
  // of the same year.
  if (f[1] < 1 || f[1] > 12) f[1] = 1;
  if (f[2] < 1 || f[2] > 31) f[2] = 1;
  if (f[3] > 23) f[3] = 0;
  if (f[4] > 59) f[4] = 0;
  if (f[5] > 59) f[5] = 0;
  if (f[0] < 1904 || f[0] > 2040) f[0] = 1904;
  return seconds_of(f);
}

}  // namespace

t_qor_err db_open(t_symbol *dbname, const char *fullpath, t_object **db) {
  if (!db) return -1;
  // An object already in *db is freed first, so the caller must pass a pointer that is null or
  // owns a database.
  if (*db) object_free(*db);
  *db = nullptr;
  t_atom args[6];
  long n = 0;
  // Without a path neither "@rambased" nor "@filename" is sent, and the class's own defaults
  // decide. With one, all six argument slots are used.
  if (fullpath) {
    char filename[kPathChars];
    if (!native_filename(fullpath, filename)) return -1;
    atom_setsym(args + n++, sym("@rambased"));
    atom_setlong(args + n++, 0);
    atom_setsym(args + n++, sym("@filename"));
    atom_setsym(args + n++, gensym(filename));
  }
  atom_setsym(args + n++, sym("@db"));
  atom_setsym(args + n++, dbname ? dbname : gensym(""));
  *db = (t_object *)object_new_typed(sym("nobox"), sym("sqlite"), n, args);
  return *db ? 0 : -1;
}

t_qor_err db_close(t_object **db) {
  if (db && *db) object_free(*db);
  // Clearing the caller's pointer makes a second close do nothing.
  if (db) *db = nullptr;
  return 0;
}

t_qor_err db_query(t_object *db, t_object **result, const char *sql, ...) {
  va_list args;
  va_start(args, sql);
  t_qor_err rc = vquery(db, result, sql, args);
  va_end(args);
  return rc;
}

t_qor_err db_query_silent(t_object *db, t_object **result, const char *sql, ...) {
  va_list args;
  va_start(args, sql);
  t_qor_err rc = vquery_silent(db, result, sql, args);
  va_end(args);
  return rc;
}

t_qor_err db_query_getlastinsertid(t_object *db, long *id) {
  long answer = as_long(object_method(db, sym("getlastinsertid")));
  if (id) *id = answer;
  return 0;
}

t_qor_err db_query_table_new(t_object *db, const char *tablename) {
  // The 255 limit lets the name and its final zero fit in stem.
  if (!is_identifier(tablename) || strlen(tablename) > 255) return -1;
  char stem[256];
  snprintf(stem, sizeof stem, "%s", tablename);
  size_t len = strlen(stem);
  // One final "s" is dropped for the key: table "users" gets the column "user_id".
  if (len > 0 && stem[len - 1] == 's') stem[len - 1] = 0;
  return db_query(db, nullptr, "CREATE TABLE IF NOT EXISTS %s ( %s_id INTEGER PRIMARY KEY NOT NULL )", tablename,
                  stem);
}

t_qor_err db_query_table_addcolumn(t_object *db, const char *tablename, const char *columnname,
                                   const char *columntype, const char *constraint) {
  if (!is_identifier(tablename) || !is_identifier(columnname) || !is_plain_clause(columntype) ||
      (constraint && !is_plain_clause(constraint)))
    return -1;
  // Run silently because adding a column that already exists fails in sqlite; the error code still
  // reaches the caller, only logging is off.
  if (constraint)
    return db_query_silent(db, nullptr, "ALTER TABLE %s ADD COLUMN %s %s %s", tablename, columnname, columntype,
                           constraint);
  return db_query_silent(db, nullptr, "ALTER TABLE %s ADD COLUMN %s %s", tablename, columnname, columntype);
}

t_qor_err db_transaction_start(t_object *db) {
  object_method(db, sym("starttransaction"));
  return 0;
}

t_qor_err db_transaction_end(t_object *db) {
  object_method(db, sym("endtransaction"));
  return 0;
}

t_qor_err db_transaction_flush(t_object *db) {
  object_method(db, sym("flush"));
  return 0;
}

t_qor_err db_view_create(t_object *db, const char *sql, t_object **view) {
  if (!view) return -1;
  *view = nullptr;
  // A null or empty statement is passed on as a null query; db_view_setquery can supply one later.
  t_symbol *query = sql && *sql ? gensym(sql) : nullptr;
  *view = (t_object *)object_method(db, sym("createview"), query);
  return *view ? 0 : -1;
}

t_qor_err db_view_remove(t_object *db, t_object **view) {
  if (!view) return 0;
  // The view is removed through its database. The caller's pointer is cleared in either case.
  if (db && *view) object_method(db, sym("removeview"), *view);
  *view = nullptr;
  return 0;
}

t_qor_err db_view_getresult(t_object *view, t_object **result) {
  if (!result) return -1;
  *result = (t_object *)object_method(view, sym("getresult"));
  // Success says nothing about the result itself, so callers must test *result for null.
  return 0;
}

t_qor_err db_view_setquery(t_object *view, const char *newquery) {
  if (!view) return -1;
  return object_attr_setsym(view, sym("query"), gensym(newquery ? newquery : ""));
}

long db_result_numrecords(t_object *result) {
  // A null result counts as empty, so a loop over its records does not run.
  return result ? as_long(object_method(result, sym("numrecords"))) : 0;
}

long db_result_numfields(t_object *result) {
  return result ? as_long(object_method(result, sym("numfields"))) : 0;
}

char *db_result_fieldname(t_object *result, long fieldindex) {
  if (!result) return nullptr;
  return (char *)object_method(result, sym("fieldnamebyindex"), (void *)(intptr_t)fieldindex);
}

char *db_result_string(t_object *result, long recordindex, long fieldindex) {
  // The extension does not test the field index: keep it inside the row.
  if (!result || recordindex < 0 || fieldindex < 0 || fieldindex >= db_result_numfields(result)) return nullptr;
  return (char *)object_method(result, sym("valuebyindex"), (void *)(intptr_t)recordindex,
                               (void *)(intptr_t)fieldindex);
}

long db_result_long(t_object *result, long recordindex, long fieldindex) {
  const char *text = db_result_string(result, recordindex, fieldindex);
  long value = 0;
  // Reads the leading number: "12abc" gives 12, and text without one, like a null field, leaves 0.
  if (text) sscanf(text, "%ld", &value);
  return value;
}

float db_result_float(t_object *result, long recordindex, long fieldindex) {
  const char *text = db_result_string(result, recordindex, fieldindex);
  float value = 0;
  if (text) sscanf(text, "%f", &value);
  return value;
}

t_qor_uint db_result_datetimeinseconds(t_object *result, long recordindex, long fieldindex) {
  const char *text = db_result_string(result, recordindex, fieldindex);
  // A missing field gives 0, but text that holds no date gives the seconds for the start of 1904.
  return text ? seconds_of_text(text) : 0;
}

char **db_result_nextrecord(t_object *result) {
  return result ? (char **)object_method(result, sym("nextrecord")) : nullptr;
}

void db_result_reset(t_object *result) { object_method(result, sym("reset")); }

void db_result_clear(t_object *result) { object_method(result, sym("clear")); }

long db_util_datetostring(t_qor_uint seconds, char *text) {
  if (!text) return 0;
  t_datetime d{};
  systime_secondstodate(seconds, &d);
  // text must have room for DB_DATE_CHARS characters, since no size is passed in.
  int n = snprintf(text, DB_DATE_CHARS, kDateFormat, (unsigned long)d.datetime_year, (unsigned long)d.datetime_month,
                   (unsigned long)d.datetime_day, (unsigned long)d.datetime_hour, (unsigned long)d.datetime_minute,
                   (unsigned long)d.datetime_second);
  // snprintf may report more than it stored, so the answer is held to what is really in text.
  return n < 0 ? 0 : (n < DB_DATE_CHARS ? n : DB_DATE_CHARS - 1);
}

t_qor_uint db_util_stringtodate(const char *text, t_qor_uint *seconds) {
  // Null text is accepted and gives the start of 1904; the result is returned and, if asked for,
  // stored as well.
  t_qor_uint s = seconds_of_text(text);
  if (seconds) *seconds = s;
  return s;
}
