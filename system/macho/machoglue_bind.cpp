// The binding step of one family.
#include "system/macho/machoglue_bind.h"

#include <dlfcn.h>
#include <string.h>

void machoglue_bind(const char *const *names, void (*const *functions)(void), size_t count) {
  void *executable = machoglue_executable();
  if (!executable) return;
  typedef void (*setter_fn)(void *);
  char setter[MACHOGLUE_SETTER_CHARS] = "fset_";
  const size_t prefix = strlen(setter);
  for (size_t i = 0; i < count; i++) {
    size_t n = strlen(names[i]);
    // Prefix, name and terminator must fit: with 5 prefix characters in 256 bytes, names up to 250
    // are bound and longer ones skipped.
    if (prefix + n >= sizeof setter) continue;
    // Copying the terminator too cuts off any tail of a longer earlier name.
    memcpy(setter + prefix, names[i], n + 1);
    if (auto set = (setter_fn)dlsym(executable, setter)) set((void *)functions[i]);
  }
}
