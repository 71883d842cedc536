#include "core/files/hate.h"

#include <unistd.h>

#include <cstring>

void hate(const char *text) {
  if (!text) return;
  char line[257];
  size_t n = strnlen(text, 255);
  std::memcpy(line, text, n);
  line[n++] = '\n';
  // One write per message, so lines from several threads do not interleave.
  ssize_t ignored = ::write(2, line, n);
  (void)ignored;
}
