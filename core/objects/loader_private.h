// State shared by the loader's files.
#pragma once

#include "core/objects/qor_types.h"

#include "core/runtime/translate.h"

struct hashtab;

namespace qor_loader {

// The JSON cache of the outermost JSON load (null outside one).
extern struct hashtab *s_jsoncache;

// Forgets the files being loaded (a document entry starts afresh).
void recursion_reset();

// Whether the file is one of the externals' types.
bool is_external_type(t_qor_uint type);

}  // namespace qor_loader
