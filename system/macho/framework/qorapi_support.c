/* The plug-in API framework's own code: the trap that an entry point reaches
   before the application has handed it its function, and the interface level. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("hidden"), noreturn)) void qorapi_unbound(const char *name);

void qorapi_unbound(const char *name) {
  fprintf(stderr, "QorAPI: %s was called before the application bound it\n", name);
  abort();
}

static int s_level;

/* The application calls this once, with 1, before any setter. */
void abi_set(int level) { s_level = level; }
