// Dictionary files (core/runtime/dictionary_file.h) and the boxes of a
// patcher document found by their keys.
#pragma once

#include "core/objects/dictionary.h"
#include "core/runtime/dictionary_file.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The box entries of a patcher document d that carry every required key
// (in the entry, or in its "instance_attributes"), each copied into a new
// dictionary of the required then the optional keys (both arrays end with
// null; optional may be null); *atoms is a new array of them, owned by the
// caller with the dictionaries. -1 when d has no "patcher" with "boxes".
QOR_API t_qor_err jpatcher_dictionary_query(t_dictionary *d, t_symbol *s, t_symbol **required,
                                            t_symbol **optional, t_qor_int *count, t_atom **atoms);

QOR_END_C
