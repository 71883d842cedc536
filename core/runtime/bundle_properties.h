// Properties that an external's bundle declares in its information
// dictionary under "K93ObjectProperties" (text keys, text values). Each
// file's properties are read once, on the first query, and kept.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct hashtab;
struct mclass;

// The value symbol of the property declared by the external file of that
// name, or null.
QOR_API t_symbol *classfilename_getproperty(t_symbol *filename, t_symbol *property);
QOR_API t_symbol *class_getproperty(struct mclass *c, t_symbol *property);
QOR_API t_symbol *object_getproperty(t_object *x, t_symbol *property);
// Fills the table (property -> value symbol) from the file found on the
// search path among the external types: 0 (also when not found), the path
// error, or -1 without a bundle or an information dictionary.
QOR_API t_qor_err classfilename_readproperties(t_symbol *filename, struct hashtab *table);

QOR_END_C
