// No File Preferences window yet: its classes are not registered.
#include "projects/preferences.h"

void filepreferences_initclass(void) {}
