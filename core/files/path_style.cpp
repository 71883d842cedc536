// Classifying path names by style and separators. '/', ':' and '\' are
// separators in every style.
#include "core/files/path.h"
#include "core/files/path_private.h"

using qor_path::is_sep;

// Works out a path name's style, its separator character and whether it is relative, as in ":a" or
// "./a", by scanning from the left; the functions keep no state and accept null.
short path_getstyle(const char *name) {
  if (!name) return -1;
  for (const char *s = name; *s; s++) {
    if (*s == ':') return s[1] == '/' ? QOR_PATH_STYLE_SLASH : s[1] == '\\' ? QOR_PATH_STYLE_BACKSLASH : QOR_PATH_STYLE_COLON;
    if (*s == '/') return QOR_PATH_STYLE_SLASH;
  }
  return -1;
}

char path_getseparator(const char *name) {
  if (!name) return 0;
  for (const char *s = name; *s; s++) {
    if (*s == '/' || *s == '\\') return *s;
    if (*s == ':') {
      // A slash anywhere after the colon wins: "Disk:/a" gives '/', while "Disk:a" gives ':'.
      for (const char *t = s + 1; *t; t++)
        if (*t == '/') return '/';
      return ':';
    }
  }
  return 0;
}

short path_nameisrelative(const char *name, short *kind) {
  short k = 0;
  if (name && name[0] == ':') k = 1;
  else if (name && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) k = 2;
  if (kind) *kind = k;
  return k ? 1 : 0;
}

short path_namehasseparators(const char *name, short *full) {
  if (full) *full = 0;
  if (!name) return 0;
  if (path_nameisrelative(name, nullptr)) {
    if (full) *full = 1;
    return 1;
  }
  for (const char *s = name; *s; s++) {
    if (!is_sep(*s)) continue;
    // Only the first separator decides: "/a" and "a:b" set full to 1, "a/b" leaves it 0.
    if (full && (s == name || *s == ':' || *s == '\\')) *full = 1;
    return 1;
  }
  return 0;
}
