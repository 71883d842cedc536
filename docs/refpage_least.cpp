// Start-up and shutdown hooks only: no reference cache yet.
#include "docs/refpage.h"

void object_refpage_init(void) {}

void object_refpage_free(void) {}
