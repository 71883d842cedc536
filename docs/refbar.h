// The reference list of the documentation sidebar ("refbar" box): the
// reference data of one class in eight sections, filtered by text; and the
// see-also functions the patcher view uses for a help patcher's entries.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "docs/objectinfo.h"

QOR_BEGIN_C

struct dictionary;

QOR_API void refbar_initclass(void);

// The entries of a see-also dictionary, one record per key in key order,
// into a new array of *count records (t_objectinfo layout, not objects) that
// the caller frees with sysmem_freeptr; without keys *count is 0 and *array
// is left alone.
QOR_API void objectinfo_getseealsos(struct dictionary *seealsos, t_qor_int *count, t_objectinfo **array);
// Sets a see-also entry's kind from its name ("tutorial", "vignette",
// "object", or the empty symbol without a file database) and, for
// documents, reads the document's title as its digest.
QOR_API void objectinfo_getseealso_docinfo(t_objectinfo *entry);
// Opens an entry by its name and kind: tutorials and vignettes in a
// documentation window, objects' help patchers; other kinds do nothing.
QOR_API void objectinfo_open(t_objectinfo *entry);

QOR_END_C
