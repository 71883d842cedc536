// A bundle that exports a function but no "main".
#include "QorAPI.h"

QOR_EXTERN_C __attribute__((visibility("default"))) int nomain_answer(void) { return 42; }
