// Opening documents records nothing in the recent list in this edition.
#include "core/files/documents_least.h"

void recent_add(const char *, short) {}
