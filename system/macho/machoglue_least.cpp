// The least of the plug-in API export: looks for the framework library and
// calls its "abi_set" with 1; does not hand over the kernel functions yet
// (bundles resolve them from the application meanwhile).
#include "system/macho/machoglue.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>

#include "core/appidentity.h"

namespace {

void *s_framework = nullptr;

void *open_framework() {
  char folder[PATH_MAX];
  if (!appinfo_folder(folder, sizeof folder)) {
    char path[PATH_MAX];
    int n = snprintf(path, sizeof path, "%s/Frameworks/QorAPI.framework/QorAPI.so", folder);
    if (n > 0 && n < (int)sizeof path)
      if (void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return h;
  }
  return dlopen("/Library/Frameworks/QorAPI.framework/QorAPI.so", RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void machoglue_init(void) {
  if (s_framework) return;
  s_framework = open_framework();
  if (!s_framework) return;
  typedef void (*abi_set_fn)(long);
  if (auto abi_set = (abi_set_fn)dlsym(s_framework, "abi_set")) abi_set(1);
}

void machoglue_close(void) {
  if (s_framework) dlclose(s_framework);
  s_framework = nullptr;
}

t_atom_long machoglue_bound(void) { return s_framework ? 1 : 0; }
