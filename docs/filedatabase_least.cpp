// No file database yet: nothing is made, typed or defined.
#include "docs/filedatabase.h"

void pathcache_new(void) {}
t_atom_long pathcache_gettypekey(const char *, const char *, const char *) { return 0; }
void pathcache_role_define(t_symbol *, t_atom_long) {}
