// Texts from callers into the toolkit's strings: the toolkit's conversion
// overruns its buffer on ill-formed UTF-8, so such bytes become U+FFFD first.
#include <string.h>

#include "core/runtime/charset_utf8.h"
#include "graphics/jgraphics_private.h"

namespace qor_graphics {

bool valid_utf8(const char *utf8, size_t size) { return charset_utf8_valid(utf8, (long)size, nullptr) == 1; }

juce::String text(const char *utf8) {
  if (!utf8) return {};
  size_t size = strlen(utf8);
  if (size == 0) return {};
  if (valid_utf8(utf8, size)) return juce::String::fromUTF8(utf8, (int)size);
  juce::String out;
  for (size_t i = 0; i < size;) {
    size_t n = (size_t)charset_utf8_seqlen((unsigned char)utf8[i]);
    if (n > 1 && i + n <= size && valid_utf8(utf8 + i, n)) {
      out += juce::String::fromUTF8(utf8 + i, (int)n);
    } else if ((unsigned char)utf8[i] < 0x80) {
      out += juce::String::charToString((juce::juce_wchar)utf8[i]);
      n = 1;
    } else {
      out += juce::String::charToString((juce::juce_wchar)0xFFFD);
      n = 1;
    }
    i += n;
  }
  return out;
}

}  // namespace qor_graphics
