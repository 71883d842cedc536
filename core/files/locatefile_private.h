// Helpers shared by the file-search files.
#pragma once

#include "core/files/locatefile.h"

namespace qor_locate {

// A name that ends within a QOR_PATH_CHARS buffer.
bool name_fits(const char *name);
// An open collective holding the name and passing the filter: 0 with its
// volume, type and low-priority mark; -1 when none holds it.
short collective_filesearch(const char *name, short *path, t_qor_uint *type, const t_qor_uint *typelist,
                            short numtypes, short *lowpriority);

}  // namespace qor_locate
