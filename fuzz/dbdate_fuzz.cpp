// Fuzz target of the database client's date texts: any bytes (as a
// terminated text) read to seconds without fault, a text the writer made
// reads back to the same seconds, and the writer keeps inside its buffer.
// The text then goes through a database of the sqlite extension as a
// plug-in stores and reads dates: stored in a table, it comes back as the
// same text and the same seconds, beside the database's own readings of it
// as a date, through each result reader; so does the writer's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/qelem.h"
#include "docs/dbclient.h"
#include "fuzz_check.h"
#include "system/macho/machoglue.h"
#include "tests/core/console_capture.h"

namespace {

t_qor_bundle *s_bundle;  // the loaded extension, kept for the run
t_object *s_db;

// The text as an SQL string literal's inside: quotes doubled.
std::string quoted(const char *text) {
  std::string out;
  for (const char *c = text; *c; c++) {
    if (*c == '\'') out += '\'';
    out += *c;
  }
  return out;
}

// Stores the text in the table and reads it back with the database's date
// readings beside it; the seconds the client reads from the stored text.
t_qor_uint round_trip(const char *text) {
  fuzz_check(db_query(s_db, nullptr, "DELETE FROM dates") == 0);
  const std::string insert = "INSERT INTO dates VALUES ('" + quoted(text) + "')";
  if (insert.size() >= DB_QUERY_CHARS) {  // longer than a statement may be: refused
    fuzz_check(db_query(s_db, nullptr, "%s", insert.c_str()) == -1);
    return db_util_stringtodate(text, nullptr);
  }
  fuzz_check(db_query(s_db, nullptr, "%s", insert.c_str()) == 0);
  t_object *result = nullptr;
  fuzz_check(db_query(s_db, &result,
                      "SELECT t, julianday(t), datetime(t), strftime('%%s', t), length(CAST(t AS BLOB)) "
                      "FROM dates") == 0);
  fuzz_check(db_result_numrecords(result) == 1 && db_result_numfields(result) == 5);
  for (long field = 0; field < 5; field++) fuzz_check(db_result_fieldname(result, field) != nullptr);
  const char *stored = db_result_string(result, 0, 0);
  fuzz_check(stored && std::strcmp(stored, text) == 0);
  fuzz_check(db_result_string(result, 0, 5) == nullptr && db_result_string(result, 0, -1) == nullptr);
  const t_qor_uint seconds = db_result_datetimeinseconds(result, 0, 0);
  fuzz_check(seconds == db_util_stringtodate(text, nullptr));
  db_result_datetimeinseconds(result, 0, 2);
  db_result_float(result, 0, 1);
  fuzz_check(db_result_long(result, 0, 4) == (long)std::strlen(text));
  db_result_long(result, 0, 3);
  db_result_reset(result);
  fuzz_check(db_result_nextrecord(result) != nullptr);
  fuzz_check(db_result_nextrecord(result) == nullptr);
  db_result_clear(result);
  object_free(result);
  return seconds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  machoglue_init();
  obex_kernel_startup();
  sysqelem_initclass();
  s_bundle = bundle_create(QOR_SQLITE_BUNDLE);
  char why[BUNDLE_ERROR_CHARS];
  fuzz_check(s_bundle && bundle_loadexecutable(s_bundle, why, sizeof why) == 0);
  auto entry = (void (*)(void *))bundle_getfunction(s_bundle, "main");
  fuzz_check(entry != nullptr);
  entry(s_bundle);
  fuzz_check(db_open(gensym("dbdate_fuzz"), nullptr, &s_db) == 0 && s_db);
  fuzz_check(db_query(s_db, nullptr, "CREATE TABLE dates (t TEXT)") == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  t_qor_uint seconds = 0;
  t_qor_uint answer = db_util_stringtodate(text.c_str(), &seconds);
  if (answer != seconds) std::abort();
  char written[DB_DATE_CHARS + 8];
  memset(written, 0x5a, sizeof written);
  long n = db_util_datetostring(seconds, written);
  if (n < 0 || n >= DB_DATE_CHARS || written[n] != 0 || written[DB_DATE_CHARS] != 0x5a) std::abort();
  if (db_util_stringtodate(written, nullptr) != seconds) std::abort();
  fuzz_check(round_trip(text.c_str()) == seconds);
  fuzz_check(round_trip(written) == seconds);
  console_capture::console_lines();
  return 0;
}
