// The least of the File Preferences window: it does not exist yet, so its
// classes are not registered and there is no list to refresh.
#include "projects/filepreferences.h"
#include "settings/preferences.h"

void filepreferences_initclass(void) {}

t_qor_err filepreferences_update(void) { return QOR_ERR_NONE; }
