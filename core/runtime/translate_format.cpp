// The conversions of a printf format, to check a translated format against
// the format it translates before it is given the caller's arguments.
#include <string.h>

#include <string>
#include <vector>

#include "core/runtime/translate_private.h"

namespace {

// Each argument a format reads, as its length modifier and conversion
// ("*" for a width or precision); false for "%n", positional arguments or
// a conversion that is not complete.
bool conversions(const char *format, std::vector<std::string> &out) {
  out.clear();
  for (const char *p = format; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    while (*p && strchr("-+ #0'", *p)) p++;
    if (*p == '*') {
      out.push_back("*");
      p++;
    }
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '$') return false;
    if (*p == '.') {
      p++;
      if (*p == '*') {
        out.push_back("*");
        p++;
      }
      while (*p >= '0' && *p <= '9') p++;
    }
    std::string kind;
    while (*p && strchr("hlLqjzt", *p)) kind += *p++;
    if (!*p || *p == 'n' || !strchr("diouxXeEfFgGaAcsp", *p)) return false;
    // Conversions that read the same argument type are the same kind.
    char c = *p;
    if (strchr("di", c)) c = 'd';
    else if (strchr("ouxX", c)) c = 'u';
    else if (strchr("eEfFgGaA", c)) c = 'f';
    kind += c;
    out.push_back(kind);
  }
  return true;
}

}  // namespace

bool translation_formats_agree(const char *format, const char *translated) {
  if (!format || !translated) return false;
  std::vector<std::string> a, b;
  return conversions(format, a) && conversions(translated, b) && a == b;
}
