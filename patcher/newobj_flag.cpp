#include "patcher/newobj_flag.h"

// Only the flag for now: no object box sets it yet.
char g_jnewobj_fresh_poundb = 0;
