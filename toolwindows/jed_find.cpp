// An ASCII needle is searched in the text's UTF-8 bytes (no other character
// folds to an ASCII one here); any other in the case-folded characters.
#include "toolwindows/jed_find.h"

#include <string.h>

#include <string>

namespace {

// UTF-8 continuation bytes have the bit form 10xxxxxx, so a byte that fails this test starts a
// character.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

// The byte offset of character index chars (the end when past it).
size_t byte_of(const char *bytes, size_t n, int chars) {
  size_t i = 0;
  // seen advances on lead bytes alone: in "aéb" (61 C3 A9 62) index 2 gives offset 3, because A9
  // is passed over uncounted.
  for (int seen = 0; i < n; i++)
    if (!is_continuation((unsigned char)bytes[i]) && seen++ == chars) return i;
  return n;
}

int char_of(const char *bytes, size_t offset) {
  int chars = 0;
  for (size_t i = 0; i < offset; i++) chars += !is_continuation((unsigned char)bytes[i]);
  return chars;
}

// There is no bounds check here: the caller must keep at + needle.size() within the text. The
// needle must already be folded, since lower() is applied to the text side alone.
bool matches_at(const char *bytes, const std::string &needle, size_t at) {
  for (size_t k = 0; k < needle.size(); k++)
    if (lower((unsigned char)bytes[at + k]) != (unsigned char)needle[k]) return false;
  return true;
}

std::string folded_ascii(const juce::String &needle) {
  std::string out = needle.toStdString();
  for (char &c : out) c = (char)lower((unsigned char)c);
  return out;
}

// The C library folds only ASCII in the "C" locale: the Latin-1, Greek and
// Cyrillic capitals are folded here.
char32_t fold(juce::juce_wchar c) {
  if (c < 0x80) return (char32_t)lower((unsigned char)c);
  // Two code points inside these ranges are not capitals and are left out: U+00D7 is the
  // multiplication sign and U+03A2 is unassigned. Example: U+00C9 becomes U+00E9.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return (char32_t)(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return (char32_t)(c + 0x50);
  return (char32_t)juce::CharacterFunctions::toLowerCase(c);
}

// One code point goes in for each character read, so an index in the result is also a character
// index in s.
std::u32string folded(const juce::String &s) {
  std::u32string out;
  out.reserve((size_t)s.length());
  for (auto p = s.getCharPointer(); !p.isEmpty();) out.push_back(fold(p.getAndAdvance()));
  return out;
}

// The two counts agree only when each character takes a single byte.
bool is_ascii(const juce::String &s) { return s.getNumBytesAsUTF8() == (size_t)s.length(); }

}  // namespace

int jed_findforward(const juce::String &text, const juce::String &needle, int from) {
  if (needle.isEmpty()) return -1;
  if (!is_ascii(needle)) {
    const size_t at = folded(text).find(folded(needle), (size_t)juce::jmax(0, from));
    return at == std::u32string::npos ? -1 : (int)at;
  }
  const std::string n = folded_ascii(needle);
  const char *bytes = text.toRawUTF8();
  const size_t size = text.getNumBytesAsUTF8();
  const unsigned char first = (unsigned char)n[0];
  const unsigned char upper = first >= 'a' && first <= 'z' ? (unsigned char)(first - 32) : first;
  // The bound i + n.size() <= size keeps matches_at inside the text and also ends the search at
  // once when the needle is longer than what remains.
  for (size_t i = byte_of(bytes, size, juce::jmax(0, from)); i + n.size() <= size; i++) {
    const unsigned char c = (unsigned char)bytes[i];
    if ((c == first || c == upper) && matches_at(bytes, n, i)) return char_of(bytes, i);
  }
  return -1;
}

int jed_findbackward(const juce::String &text, const juce::String &needle, int end) {
  if (needle.isEmpty() || end < needle.length()) return -1;
  if (!is_ascii(needle)) {
    const std::u32string n = folded(needle);
    // rfind takes the last permitted start, not an end: with end 5 and a needle of 2 characters, a
    // match may start at 3 at the latest. The length test above keeps this subtraction from going
    // below zero.
    const size_t at = folded(text).rfind(n, (size_t)end - n.size());
    return at == std::u32string::npos ? -1 : (int)at;
  }
  const std::string n = folded_ascii(needle);
  const char *bytes = text.toRawUTF8();
  const size_t limit = byte_of(bytes, text.getNumBytesAsUTF8(), end);
  for (size_t i = limit - n.size() + 1; i-- > 0;)
    if (matches_at(bytes, n, i)) return char_of(bytes, i);
  return -1;
}
