// The least of the File Preferences window: it does not exist yet, so there
// is no list to refresh.
#include "projects/filepreferences.h"

t_qor_err filepreferences_update(void) { return QOR_ERR_NONE; }
