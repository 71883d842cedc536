#include "core/fileformat_least.h"

#include <string.h>
#include <strings.h>

// Knows only the external-bundle suffix ".qvo"; the registry of file formats
// with its other suffixes does not exist yet.
void fileformat_stripsuffix(char *name, const t_atom_ulong *types, t_atom_long count) {
  if (!name || !types) return;
  bool bundle = false;
  for (t_atom_long i = 0; i < count; i++)
    if (types[i] == FILETYPE_EXTERNAL_BUNDLE) bundle = true;
  if (!bundle) return;
  size_t n = strlen(name);
  static const char suffix[] = ".qvo";
  size_t k = sizeof(suffix) - 1;
  if (n > k && strcasecmp(name + n - k, suffix) == 0) name[n - k] = 0;
}
