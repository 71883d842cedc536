// Labels of interface elements (undo names, dragged things, dialog titles),
// looked up by category and element id in "qorelements.json".
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;

// Makes the category table and reads "qorelements.json" from the
// "interfaces" folder; without the folder nothing is made. Runs once.
QOR_API void localize_init(void);
// Reads a label file into the category table (made when missing): -1 when
// the file is not there or its name does not fit, else the reader's result.
QOR_API t_qor_err localize_interface_fromfile(const char *name, short path);
QOR_API t_qor_err localize_interface_fromjsonfile(const char *name, short path);
// One category entry: {"class": name, "elements": [{"id", "label"} ...]}.
// Its table replaces an earlier one of that name.
QOR_API t_qor_err localize_class_fromdictionary(struct dictionary *d);
// Writes the label of the id in the category and answers 0; with no such
// label, writes the id's own text and answers -1.
QOR_API t_qor_err localize_lookupstring(t_symbol *category, t_symbol *id, const char **text);

QOR_END_C
