// The mapping table as the kind look-up of files uses it.
#pragma once

#include "projects/filekind.h"

namespace qor_filekind {

// The mapping table's key "suff_%s/type_%s".
t_symbol *mapping_key(t_symbol *suffix, t_symbol *type);
// The kind the pair maps to, or null.
t_filekind *lookup_pair(t_symbol *suffix, t_symbol *type);

}  // namespace qor_filekind
