// Bundles on this system: a folder "NAME.ext/" holding "Contents/Info.json"
// (the information dictionary) and "Contents/Linux/NAME.so" (the executable,
// loaded with dlopen). A bundle is only a description of the folder until
// its executable is loaded; a loaded executable stays loaded until quit,
// since classes it registered point into its code.
#pragma once

#include <stddef.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;
typedef struct qor_bundle t_qor_bundle;

// Bytes of the error texts of the calls below.
#define BUNDLE_ERROR_CHARS 1024

// A bundle for a native folder; null when the folder does not exist.
QOR_API t_qor_bundle *bundle_create(const char *folder);
QOR_API void bundle_release(t_qor_bundle *b);
QOR_API const char *bundle_getpath(const t_qor_bundle *b);
QOR_API const char *bundle_getexecutablepath(const t_qor_bundle *b);
// The parsed "Contents/Info.json", owned by the bundle, read on first use;
// null when it is missing or not a JSON object.
QOR_API struct dictionary *bundle_getinfodictionary(t_qor_bundle *b);
// Loads the executable: 0, or nonzero with the reason in err (the dynamic
// loader's text, or why the file was refused). A world-writable executable
// or a world-writable folder above it inside the bundle is refused.
QOR_API short bundle_loadexecutable(t_qor_bundle *b, char *err, size_t errsize);
QOR_API short bundle_isloaded(const t_qor_bundle *b);
// A function that the executable itself defines (not one it merely sees
// from the application or a library); null when none.
QOR_API void *bundle_getfunction(t_qor_bundle *b, const char *name);

// 0 when neither the native file nor its folder is writable by everyone;
// else nonzero with the reason in why.
QOR_API short bundle_checkmode(const char *native, char *why, size_t size);

QOR_END_C
