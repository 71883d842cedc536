// A statement with bound values for the "execbound" message of the sqlite
// class: one statement per call, every outside value bound, never pasted.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum e_qorsqlite_value_type {
  QORSQLITE_NULL = 0,
  QORSQLITE_INT = 1,   // i
  QORSQLITE_REAL = 2,  // f
  QORSQLITE_TEXT = 3,  // s (UTF-8, null-terminated)
  QORSQLITE_BLOB = 4   // blob, size bytes
};

typedef struct qorsqlite_value {
  int32_t type;
  int64_t i;
  double f;
  const char *s;
  const void *blob;
  int64_t size;
} t_qorsqlite_value;

typedef struct qorsqlite_query {
  const char *sql;                   // one statement; "?" marks the values
  int32_t count;                     // number of values
  const t_qorsqlite_value *values;   // bound to ?1 ... ?count
  struct object **result;            // result-set slot, or null to drop the rows
  int64_t lastinsertid;              // out: the connection's last insert row id
  int64_t changes;                   // out: rows changed by this statement
  const char *error;                 // out: a nonzero result in words (static text), else null
} t_qorsqlite_query;

// Result of a refused statement text (empty, or more than one statement).
#define QORSQLITE_ERR_NOT_ONE_STATEMENT 21

#ifdef __cplusplus
}
#endif
