// A bundle that posts: a line, an error and one line of its own flags
// through the exported object_poststring.
#include "QorAPI.h"

QOR_EXTERN_C __attribute__((visibility("default"))) void postext_post(void);
QOR_EXTERN_C __attribute__((visibility("default"))) void postext_main(void *bundle) __asm__("main");

void postext_post(void) {
  post("postext: loaded");
  error("postext: an error");
  object_poststring(nullptr, 0, 7, "postext: own flags");
}

void postext_main(void *) {}
