// A bundle whose "main" calls a function that neither it nor the application
// defines, so the dynamic loader refuses it.
#include "QorAPI.h"

QOR_EXTERN_C void qor_test_function_nobody_defines(void);

QOR_EXTERN_C __attribute__((visibility("default"))) void unresolved_main(void *bundle) __asm__("main");

void unresolved_main(void *) { qor_test_function_nobody_defines(); }
