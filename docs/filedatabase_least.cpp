#include "docs/filedatabase.h"

void pathcache_new(void) {}  // no file database yet
