// Collectives are not written yet, so a dependency list has nowhere to build into.
#include "projects/dependencylist.h"

t_qor_err dependencylist_buildcollective(t_dependencylist *, t_object *, t_atom_long) { return QOR_ERR_GENERIC; }
