/*
 * Parses decimal text into integers and turns numbers, packed codes and MIDI notes into short
 * strings. atosl builds on the unsigned parser, and cnote2str on the note namer, whose
 * length-prefixed result it converts back to a C string. Text goes into the caller's buffer,
 * except for the four-byte codes, whose buffer belongs to the thread.
 */
#include "core/runtime/numtext.h"

#include <string.h>

#include "core/runtime/pstring.h"
#include "core/runtime/strutil.h"

namespace {

const char *const kPitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

extern "C" {

t_qor_uint atoul(const char *text) {
  t_qor_uint value = 0;
  if (!text) return 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + (t_qor_uint)(*text - '0');
  return value;
}

t_qor_int atosl(const char *text) {
  if (!text) return 0;
  // Negating as unsigned lets "-2147483648" through without signed overflow.
  if (*text == '-') return (t_qor_int)(0u - atoul(text + 1));
  return (t_qor_int)atoul(text);
}

void truncate_zeros(char *text) {
  if (!text || !text[0]) return;
  // No decimal point is looked for: "10.50" becomes "10.5", but "100" becomes "1".
  size_t len = strlen(text);
  while (len > 1 && text[len - 1] == '0') --len;
  text[len] = 0;
}

const char *OSTypeString(t_qor_uint code) {
  static thread_local char buffer[5];
  for (int i = 0; i < 4; ++i) buffer[i] = (char)(code >> (24 - 8 * i));
  buffer[4] = 0;
  return buffer;
}

t_qor_int NumToCBinary(t_qor_uint value, char *buffer, t_qor_int size) {
  t_qor_int high = 31;
  while (high > 0 && !(value & (1u << high))) --high;
  if (buffer && size > 0) {
    t_qor_int w = 0;
    // One byte is kept for the terminator, so 10 with a size of 4 gives "101".
    for (t_qor_int bit = high; bit >= 0 && w < size - 1; --bit)
      buffer[w++] = (value >> bit) & 1u ? '1' : '0';
    buffer[w] = 0;
  }
  return high;
}

void NumToCOctal(t_qor_uint value, char *buffer, t_qor_int size) {
  snprintf_zero(buffer, size, "%u%u", (unsigned)(value / 8 + 1), (unsigned)(value % 8 + 1));
}

void NumToNote(t_qor_int note, unsigned char *result) {
  if (!result) return;
  // Floor division, so that pitch class and octave stay right below 0.
  int64_t n = note;
  // Note -1 gives -((11 + 1) / 12) = -1, so pitch is -1 + 12 = 11 and the name "B-3".
  int64_t octave = n >= 0 ? n / 12 : -((11 - n) / 12);
  int64_t pitch = n - octave * 12;
  char text[16];
  snprintf_zero(text, sizeof text, "%s%lld", kPitchNames[pitch], (long long)(octave - 2));
  ctopcpy(result, text);
}

t_qor_int cnote2str(t_qor_int note, char *dst, t_qor_int size, t_qor_int shift) {
  char text[16];
  if (note < 0) {
    strncpy_zero(text, "-", sizeof text);
  } else if (note >= 128) {
    strncpy_zero(text, "+", sizeof text);
  } else {
    unsigned char name[PSTRING_BUFSIZE];
    NumToNote(shift ? note + 12 : note, name);
    ptoccpy(text, name);
  }
  if (!strncpy_zero(dst, text, size)) return 0;
  return (t_qor_int)strlen(dst);
}

}  // extern "C"
