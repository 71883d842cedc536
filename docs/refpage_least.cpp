// Start-up and shutdown hooks and the class look-up: no reference cache yet.
#include "docs/refpage.h"

void object_refpage_init(void) {}

void object_refpage_free(void) {}

struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *, t_symbol *) { return nullptr; }
