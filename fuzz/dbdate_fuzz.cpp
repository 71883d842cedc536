// Fuzz target of the database client's date-text reader: any bytes (as a
// terminated text) read to seconds without fault, a text the writer made
// reads back to the same seconds, and the writer keeps inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docs/dbclient.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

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
  return 0;
}
