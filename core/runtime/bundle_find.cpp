// The bundle of running code, frameworks and the plug-in support folder.
#include "core/runtime/bundle_find.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/runtime/bundle_find_private.h"
#include "core/files/hate.h"
#include "core/files/path.h"

namespace {

// Turns a code address, a framework name or a plug-in name into a folder path and makes a bundle
// from it. The address route asks the dynamic loader for the image's file and cuts that path; the
// plug-in route tries a configured folder before a fallback. Only the framework route also loads
// the executable. A bundle that is handed back belongs to the caller.
constexpr size_t kImagePathChars = 512;
constexpr t_qor_err kFileNotFound = -43;
constexpr t_qor_err kBundleFailed = -4960;

}  // namespace

t_qor_bundle *GetCurrentlyExecutingBundleOfFunction(const void *address) {
  Dl_info info;
  if (!address || !dladdr(address, &info) || !info.dli_fname) return nullptr;
  char path[kImagePathChars];
  // snprintf answers the full length it needed, so a path of 512 bytes or more is refused instead
  // of being cut to another name.
  if ((size_t)snprintf(path, sizeof path, "%s", info.dli_fname) >= sizeof path) return nullptr;
  // The first match counts: "/p/Foo.ext/Contents/Linux/Foo.so" becomes "/p/Foo.ext".
  char *contents = strstr(path, "/Contents");
  if (!contents) return nullptr;
  *contents = 0;
  return bundle_create(path);
}

t_qor_bundle *GetCurrentlyExecutingBundle(void) {
  // Its own address serves as the sample, so the answer is the bundle of the image this code was
  // linked into.
  return GetCurrentlyExecutingBundleOfFunction((const void *)&GetCurrentlyExecutingBundle);
}

t_qor_err LoadFrameworkBundle(const char *name, t_qor_bundle **bundle) {
  if (!bundle) {
    hate("%MoreAssertQ failure: bundlePtr != nil");
    return QOR_ERR_INVALID_PTR;
  }
  *bundle = nullptr;
  short frameworks = 0;
  if (!name || path_getpath(path_getapppath(), "Frameworks", &frameworks)) return kFileNotFound;
  t_pathref ref;
  if (path_tofsref(frameworks, name, &ref)) return kBundleFailed;
  t_qor_bundle *b = bundle_create(ref.p_native);
  char why[BUNDLE_ERROR_CHARS];
  // A null bundle also comes this way, which bundle_release accepts; the reason in why is dropped
  // and the caller sees only the code.
  if (!b || bundle_loadexecutable(b, why, sizeof why)) {
    bundle_release(b);
    return kBundleFailed;
  }
  *bundle = b;
  return QOR_ERR_NONE;
}

short pluginlib_getlocation_from(const char *file, char *buffer) {
  if (!buffer) return 0;
  *buffer = 0;
  FILE *f = file ? fopen(file, "r") : nullptr;
  if (!f) return 0;
  // An empty file still answers 1 with an empty buffer, which is why pluginlib_find_in tests the
  // text as well as the result.
  if (!fgets(buffer, kPluginLocationChars, f)) *buffer = 0;
  fclose(f);
  // Without a newline strcspn gives the index of the final NUL, so the write changes nothing.
  buffer[strcspn(buffer, "\n")] = 0;
  return 1;
}

t_qor_bundle *pluginlib_find_in(const char *file, const char *fallback, const char *name) {
  if (!name) return nullptr;
  char folder[kPluginLocationChars];
  char path[kPluginLocationChars * 2];
  if (pluginlib_getlocation_from(file, folder) && *folder) {
    snprintf(path, sizeof path, "%s/%s", folder, name);
    // A configured folder that lacks the bundle is no failure; the search goes on to the fallback.
    if (t_qor_bundle *b = bundle_create(path)) return b;
  }
  snprintf(path, sizeof path, "%s/%s", fallback, name);
  return bundle_create(path);
}

short pluginlib_getlocation(char *buffer) { return pluginlib_getlocation_from(kPluginLocationFile, buffer); }

t_qor_bundle *pluginlib_find(const char *name) {
  return pluginlib_find_in(kPluginLocationFile, kPluginDefaultFolder, name);
}
