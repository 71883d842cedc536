// The database client: named SQL databases reached through the sqlite
// extension's objects ("sqlite", "sqlite_result", "dbview") by class name
// and message only, so the engine is never linked here.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/console.h"

QOR_BEGIN_C

// A formatted statement must be shorter than this.
#define DB_QUERY_CHARS 4096
// Characters of a date text ("YYYY-MM-DD hh:mm:ss") plus the terminator.
#define DB_DATE_CHARS 20

// Handles and statements. Statements are printf formats: pass outside text
// only as arguments, never as the format.
QOR_API t_qor_err db_open(t_symbol *dbname, const char *fullpath, t_object **db);
QOR_API t_qor_err db_close(t_object **db);
QOR_API t_qor_err db_query(t_object *db, t_object **result, const char *sql, ...) QOR_PRINTF(3, 4);
QOR_API t_qor_err db_query_silent(t_object *db, t_object **result, const char *sql, ...) QOR_PRINTF(3, 4);
QOR_API t_qor_err db_query_getlastinsertid(t_object *db, long *id);
// Names must be identifiers; type and constraint hold no ";" or quote.
QOR_API t_qor_err db_query_table_new(t_object *db, const char *tablename);
QOR_API t_qor_err db_query_table_addcolumn(t_object *db, const char *tablename, const char *columnname,
                                           const char *columntype, const char *constraint);
QOR_API t_qor_err db_transaction_start(t_object *db);
QOR_API t_qor_err db_transaction_end(t_object *db);
QOR_API t_qor_err db_transaction_flush(t_object *db);

// Views.
QOR_API t_qor_err db_view_create(t_object *db, const char *sql, t_object **view);
QOR_API t_qor_err db_view_remove(t_object *db, t_object **view);
QOR_API t_qor_err db_view_getresult(t_object *view, t_object **result);
QOR_API t_qor_err db_view_setquery(t_object *view, const char *newquery);

// Results; the texts belong to the result.
QOR_API long db_result_numrecords(t_object *result);
QOR_API long db_result_numfields(t_object *result);
QOR_API char *db_result_fieldname(t_object *result, long fieldindex);
QOR_API char *db_result_string(t_object *result, long recordindex, long fieldindex);
QOR_API long db_result_long(t_object *result, long recordindex, long fieldindex);
QOR_API float db_result_float(t_object *result, long recordindex, long fieldindex);
QOR_API t_qor_uint db_result_datetimeinseconds(t_object *result, long recordindex, long fieldindex);
QOR_API char **db_result_nextrecord(t_object *result);
QOR_API void db_result_reset(t_object *result);
QOR_API void db_result_clear(t_object *result);

// Date texts in local time, seconds as the system clock counts them.
QOR_API long db_util_datetostring(t_qor_uint seconds, char *text);
QOR_API t_qor_uint db_util_stringtodate(const char *text, t_qor_uint *seconds);

QOR_END_C
