// Finding bundles: the one that holds running code, a framework by name, and
// a bundle of the plug-in support folder.
#pragma once

#include "core/runtime/bundle.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The bundle of the image that holds the kernel's code (or the given code
// address): the part of its path before "/Contents"; null when the path has
// none or the bundle cannot be made. The caller releases it.
QOR_API t_qor_bundle *GetCurrentlyExecutingBundle(void);
QOR_API t_qor_bundle *GetCurrentlyExecutingBundleOfFunction(const void *address);
// Makes the bundle "Frameworks/NAME" of the application's folder and loads
// its executable: 0 with the bundle set, -43 without the Frameworks folder,
// -4960 when the bundle cannot be made or loaded (the bundle is then null).
QOR_API t_qor_err LoadFrameworkBundle(const char *name, t_qor_bundle **bundle);
// The bundle "NAME" (not loaded) of the folder named by the first line of
// "/K93PlugInLibraryLocation.txt", else of the default plug-in support
// folder; null when neither holds it.
QOR_API t_qor_bundle *pluginlib_find(const char *name);
// The first line of the location file into buffer (512 bytes): 1, or 0 with
// an empty buffer when the file cannot be read.
QOR_API short pluginlib_getlocation(char *buffer);

QOR_END_C
