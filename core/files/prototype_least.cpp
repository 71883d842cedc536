// No prototype files are read yet: every class has none.
#include "core/files/prototype_least.h"

t_atom_long prototype_contains(t_symbol *, t_symbol *) { return 0; }
t_atom_long prototype_count(t_symbol *) { return 0; }
