// Least forms of the services start-up and shutdown call before they are built.
#include "core/files/qor_startup_least.h"


void eventreporter_init(void) {}                    // no event reporter yet
void path_saveprefpaths(void) {}                    // nothing to save in this edition
void sysabout_post(const char *, ...) {}            // no splash screen in this edition
