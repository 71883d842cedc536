// String lists by name, read in their legacy byte layout.
#include "core/runtime/stringlist.h"

#include <string.h>

#include <mutex>

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"

namespace {

t_hashtab *s_stringlists = nullptr;
std::once_flag s_made;

t_hashtab *table() {
  // Creation runs once even when threads race. It is not tried again after a failure, so table()
  // keeps answering null and its callers test for that.
  std::call_once(s_made, [] {
    s_stringlists = hashtab_new(0);
    if (s_stringlists) hashtab_flags(s_stringlists, QOR_HOLD_DATA);
  });
  return s_stringlists;
}

}  // namespace

void sysres_addstring(const void *list, t_symbol *name) {
  if (!list || !name || !table()) return;
  hashtab_storeflags(table(), name, (t_object *)list, QOR_HOLD_DATA);
}

short sysres_getstring(t_symbol *name, short n, char *text) {
  if (!text) return -1;
  *text = 0;
  t_object *found = nullptr;
  if (!name || !table() || hashtab_lookup(table(), name, &found) || !found) return -1;
  const unsigned char *p = (const unsigned char *)found;
  short count = (short)((p[0] << 8) | p[1]);  // big-endian, as the resource layout is
  if (n < 1) n = 1;
  if (n > count) return -1;
  p += 2;
  // Each string takes 1 + length bytes: n = 3 skips two strings and leaves p on the length byte of
  // the third.
  for (short i = 1; i < n; i++) p += 1 + p[0];
  // A length byte is at most 255, so the text and its NUL fit in SYSRES_STRING_CHARS.
  memcpy(text, p + 1, p[0]);
  text[p[0]] = 0;
  return 0;
}
