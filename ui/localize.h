// Labels of interface elements, looked up by table and key in the element
// label file.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Writes the label of key in the named table; with no such label, writes the
// key's own text and answers -1.
QOR_API t_qor_err localize_lookupstring(t_symbol *table, t_symbol *key, const char **text);

QOR_END_C
