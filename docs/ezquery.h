// The completion query service: class "ezquery" in the "box" namespace, over
// the file database's handle. "sqlstring" (text, t_atom *result) runs a
// statement as given; "sqlbound" (text, count, const char **values,
// t_atom *result) runs it prepared with the values bound to ?1, ?2 ... The result atom receives a result set
// (class "ezquery_result": "getsize", "getatoms" with long * and t_atom **,
// one row object per atom) or stays empty. A row ("ezquery_row") answers
// "getindex" (column, t_atom *) with the column's value as a symbol. The
// caller frees the result set; its rows go with it.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void ezquery_initclass(void);

QOR_END_C
