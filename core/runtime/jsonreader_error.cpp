// The description of the last parse's error: what was being read, where,
// and the text before that point.
#include <cstdio>
#include <cstring>

#include "core/runtime/jsonreader_private.h"

namespace {

// Room for a key name inside a description.
constexpr size_t k_key_max = 200;

// Copies the name into out, which must have room for k_key_max bytes; a longer key is cut to 199
// bytes.
const char *key_name(t_jsonreader *x, char *out) {
  const char *name = x->r_key && x->r_key->s_name ? x->r_key->s_name : "<unknown>";
  snprintf(out, k_key_max, "%s", name);
  return out;
}

// Picks the text from r_state: a table state from 0 to 29 where reading stopped, the code of an
// action that failed, or a failure code set by the parser. The mode of the entry then on top tells
// apart cases that share a state.
void describe(t_jsonreader *x, char *out, size_t size) {
  char key[k_key_max];
  t_qor_int mode = x->r_endmode;
  t_qor_int s = x->r_state;
  switch (s) {
    case 0: snprintf(out, size, "parsing object, possible missing initial '{' character"); return;
    case 1: snprintf(out, size, "parsing object"); return;
    case 2: snprintf(out, size, "parsing array"); return;
    case 3:
    case 4:
      // Keys and string values are read in the same states, so only the mode tells which one was
      // open.
      snprintf(out, size, mode == JSON_MODE_KEY ? "parsing key, possible missing quote"
                                                : "parsing string, possible missing quote");
      return;
    case 5: case 6: case 7: case 8: snprintf(out, size, "parsing unicode escape"); return;
    // For {"a":1 2} the entry on top still holds the value of a, so the message names that key;
    // for [1 2] it asks for ',' or ']'.
    case 9:
      if (mode == JSON_MODE_DICTVALUE)
        snprintf(out, size, "',' or '}' character expected after value for key '%s'", key_name(x, key));
      else if (mode == JSON_MODE_ARRAY)
        snprintf(out, size, "',' or ']' character expected in array");
      else
        snprintf(out, size, "',' or ']' or '}' character expected");
      return;
    case 10: case 11: case 12: case 13: case 14: case 15: case 16:
      snprintf(out, size, "parsing boolean");
      return;
    case 17: case 18: case 19: snprintf(out, size, "parsing null"); return;
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: snprintf(out, size, "parsing number"); return;
    case 27:
      snprintf(out, size, mode == JSON_MODE_KEY || mode == JSON_MODE_DICTVALUE ? "':' character expected after key"
                                                                               : "':' character expected");
      return;
    case 28:
      if (mode == JSON_MODE_DICTVALUE)
        snprintf(out, size, "value expected for key '%s'", key_name(x, key));
      else if (mode == JSON_MODE_ARRAY)
        snprintf(out, size, "value expected in array, possible extra comma or missing ']'");
      else
        snprintf(out, size, "value expected, possible extra comma");
      return;
    case 29: snprintf(out, size, "key expected, possible extra comma or missing '}'"); return;
    // From here to the colon's case the state is the code of an action that could not be done. In
    // [1} the '}' tries to close an object while an array is on top, which gives "'}' character
    // unexpected".
    case JA_EMPTY_END: snprintf(out, size, "'}' character unexpected (empty)"); return;
    case JA_OBJECT_BEGIN: snprintf(out, size, "'{' character unexpected"); return;
    case JA_OBJECT_END: snprintf(out, size, "'}' character unexpected"); return;
    case JA_ARRAY_BEGIN: snprintf(out, size, "'[' character unexpected"); return;
    case JA_ARRAY_END: snprintf(out, size, "']' character unexpected"); return;
    case JA_STRING_END: snprintf(out, size, "'\"' character unexpected"); return;
    case JA_COMMA: snprintf(out, size, "',' character unexpected"); return;
    case JA_COLON: snprintf(out, size, "':' character unexpected"); return;
    // Reached when a number is followed by a byte that cannot end it, since the parser has then
    // already moved to the error code: {"a":12x} gives "syntax error in value for key 'a'". Other
    // bad bytes leave the table state in place and get its message.
    case JA_ERROR:
      if (mode == JSON_MODE_DICTVALUE)
        snprintf(out, size, "syntax error in value for key '%s'", key_name(x, key));
      else
        snprintf(out, size, "syntax error in %s", jsonreader_modestring(x));
      return;
    case JF_NUMBER_RANGE: snprintf(out, size, "number out of range"); return;
    case JF_BAD_UTF8: snprintf(out, size, "invalid UTF-8 in string"); return;
    case JF_SURROGATE: snprintf(out, size, "unpaired surrogate in unicode escape"); return;
    case JF_NUL_ESCAPE: snprintf(out, size, "unicode escape of the NUL character"); return;
    case JF_TOO_DEEP: snprintf(out, size, "objects and arrays nested too deep"); return;
    default: snprintf(out, size, "state=%d", (int)s); return;
  }
}

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Up to 64 characters before the error position and the character there,
// each run of blanks as one space and bytes of broken UTF-8 as '?'.
void excerpt(t_jsonreader *x, const char *text, char *out, size_t size) {
  size_t n = 0;
  t_qor_int end = x->r_pos;
  // When the text ran out, r_pos is the length itself, so step back to the last character. An
  // empty text gives -1 and an empty excerpt.
  if (end >= x->r_length) end = x->r_length - 1;
  if (text && end >= 0) {
    // An error at 100 starts the excerpt at 36. That may be inside a UTF-8 sequence, whose
    // remaining bytes then come out as '?'.
    t_qor_int start = end >= 64 ? end - 64 : 0;
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    for (t_qor_int i = start; i <= end && t[i] && n + 1 < size; i++) {
      unsigned char c = t[i];
      if (blank(c)) {
        // Looks at the last byte written, so a line break followed by an indent adds a single
        // space.
        if (!n || out[n - 1] != ' ') out[n++] = ' ';
        continue;
      }
      if (c >= 0x80) {
        // The limit is the error position, so a sequence that runs past it is not copied in part
        // but shown as '?'.
        t_qor_int len = json_utf8_sequence(t + i, end + 1 - i);
        if (len > 1 && n + (size_t)len < size) {
          memcpy(out + n, t + i, (size_t)len);
          n += (size_t)len;
          // The loop's own step adds the last one.
          i += len - 1;
          continue;
        }
        c = '?';
      } else if (c < 0x20) {
        c = '?';
      }
      out[n++] = (char)c;
    }
  }
  out[n] = 0;
}

}  // namespace

t_qor_err jsonreader_errorstring(t_jsonreader *x, const char *text, char *buffer) {
  if (!buffer) return QOR_ERR_INVALID_PTR;
  // The position and length stored by the last parse index into text, so it must be the same text
  // that was parsed.
  if (!x || !x->r_error) {
    snprintf(buffer, JSONREADER_ERRORSTRING_SIZE, "error: none");
    return QOR_ERR_NONE;
  }
  char what[JSONREADER_ERRORSTRING_SIZE];
  describe(x, what, sizeof what);
  // The 64 characters before the error, the one at it and the final zero fit even at four bytes
  // each.
  char near[4 * 65 + 1];
  excerpt(x, text, near, sizeof near);
  // The prefix appears when the text ended before the value was complete; the state then tells
  // what was still open.
  int n = snprintf(buffer, JSONREADER_ERRORSTRING_SIZE, "%s%s: line=%ld, char=%ld, text='...%s'",
                   x->r_truncated ? "unexpected end of text, " : "", what, (long)x->r_line, (long)x->r_column, near);
  // snprintf returns the length the whole message would have had, so this means it was cut.
  if (n >= JSONREADER_ERRORSTRING_SIZE) {
    // Cut at a character boundary rather than inside a UTF-8 sequence.
    auto *b = reinterpret_cast<unsigned char *>(buffer);
    // The last byte kept is at 510, before the zero at 511. Walk back to the byte that starts its
    // character and end the text there if the sequence is incomplete: a three-byte character
    // starting at 509 has lost its third byte, so the zero goes to 509.
    t_qor_int last = JSONREADER_ERRORSTRING_SIZE - 2, lead = last;
    while (lead > 0 && (b[lead] & 0xC0) == 0x80) lead--;
    if (b[lead] >= 0x80 && !json_utf8_sequence(b + lead, last + 1 - lead)) b[lead] = 0;
  }
  return QOR_ERR_NONE;
}
