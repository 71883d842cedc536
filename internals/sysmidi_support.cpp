// What a built application needs of the port manager: its drivers, copied
// into a "mididrivers" folder beside it.
#include <stdio.h>

#include "core/files/appbuilder.h"
#include "core/files/path.h"
#include "core/objects/linklist.h"
#include "core/runtime/console.h"
#include "internals/sysmidi_private.h"

// Copies each driver's bundle folder into a "mididrivers" folder under a built application's
// destination, and hands that routine to the application builder under "midisupport". A single
// patcher can also be registered, once the search path finds it. The driver names and source
// folder come from the shared port manager, so it must exist before any copying.
short sysmidi_copysupport(short path) {
  t_sysmidi *x = sysmidi_getinstance();
  if (!x) {
    error("sysmidi_copysupport: sysmidi not initialized.");
    return -1;
  }
  x->m_destfolder = path;
  short drivers = 0;
  // A nonzero result means failure: the folder is created only when it is not found.
  if (path_getpath(path, "mididrivers", &drivers) && path_createfolder(path, "mididrivers", &drivers)) {
    error("sysmidi_copysupport: unable to copy midi driver.");
    return -1;
  }
  for (t_qor_int i = 0, n = linklist_getsize(x->m_drivers); i < n; ++i) {
    t_sysmidi_driver *d = (t_sysmidi_driver *)linklist_getindex(x->m_drivers, i);
    char bundle[QOR_FILENAME_CHARS];
    snprintf(bundle, sizeof bundle, "%s.qvo", d->d_name->s_name);
    short from = 0, made = 0;
    // The first failure ends the copy, and bundles already copied stay in place.
    if (path_getpath(x->m_driverfolder, bundle, &from) || path_copyfolder(from, drivers, bundle, 1, &made)) {
      error("sysmidi_copysupport: unable to copy midi driver.");
      return -1;
    }
  }
  return 0;
}

short sysmidi_copypatcher(const char *name) {
  t_qor_uint types[16];
  short count = 0;
  typelist_make(types, 1, &count);
  char found[QOR_PATH_CHARS];
  snprintf(found, sizeof found, "%s", name ? name : "");
  short path = 0;
  t_qor_uint type = 0;
  // A null name became an empty string above and returns -1 here without a search.
  if (!found[0] || locatefile_extended(found, &path, &type, types, count)) return -1;
  appbuilder_register(found, path);
  return 0;
}

void sysmidi_registersupport(void) { appbuilder_addsupport("midisupport", sysmidi_copysupport); }
