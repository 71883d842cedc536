// JSON text of dictionaries and atom arrays through the "jsonwriter" and
// "jsonreader" objects, reached by class name and message.
#pragma once

#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

namespace qor_dictionary {

// Writes value with the writer's message writer_selector ("writedictionary"
// or "writeatomarray") and hands the text out in a new handle that the
// caller frees. -1 when no writer can be made, else the writer's result.
t_qor_err blob_write(t_symbol *writer_selector, t_object *value, t_handle *h);

// Parses text into *result (an object atom, or type 0 when nothing came).
// -1 when no reader can be made, else the parser's result.
t_qor_err blob_read(const char *text, t_atom *result);

}  // namespace qor_dictionary
