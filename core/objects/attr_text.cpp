// "gettext": an attribute's value as display text for inspectors and editors.
#include <string.h>

#include "core/objects/atom_text.h"
#include "core/objects/attr_private.h"
#include "core/runtime/charset.h"
#include "core/runtime/sysmem.h"

namespace {

// Turns an attribute's value into text, shortened on request by atoms and by characters, and marks
// a shortened result with an ellipsis. attr_gettext fetches the atoms, renders them into a
// temporary string and copies what fits into the caller's buffer or a new one. Cuts made to fit
// the buffer go through whole_characters, so no UTF-8 character is split.
const char kEllipsis[] = " ...";

bool renders(attr_kind k) { return k != attr_kind::none && k != attr_kind::obj; }
// Only for these kinds does atomlimit reduce the atoms that are rendered.
bool numeric(attr_kind k) { return k == attr_kind::lng || k == attr_kind::chr || k == attr_kind::f32 || k == attr_kind::f64; }

// Bytes of at most limit bytes of text that end on a character boundary.
size_t whole_characters(const char *text, size_t length, size_t limit) {
  if (length <= limit) return length;
  // Steps back over UTF-8 continuation bytes (10xxxxxx). For bytes 61 C3 A9 and limit 2, byte 2 is
  // a continuation, so n becomes 1 and the two-byte character is left out whole.
  size_t n = limit;
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  return n;
}

}  // namespace

t_qor_err attr_gettext(t_object *attr, t_object *x, t_qor_int *size, char **text, t_qor_int atomlimit,
                       t_qor_int charlimit, t_qor_int flags) {
  if (!attr || !x || !size || !text) return QOR_ERR_GENERIC;
  t_qor_int count = 0;
  t_atom *value = nullptr;
  attr_get(attr, x, &count, &value);
  attr_kind k = attr_kind_of(attr_gettype(attr));
  // For other kinds or an empty value, *text and *size stay as the caller passed them and the
  // result is still success.
  if (renders(k) && count > 0 && value) {
    t_qor_int n = numeric(k) && atomlimit > 0 && atomlimit < count ? atomlimit : count;
    t_qor_int rsize = 0;
    char *rendered = nullptr;
    atom_gettext(n, value, &rsize, &rendered, flags);
    size_t length = rendered ? strlen(rendered) : 0;
    bool cut = false;
    if (charlimit > 0 && rendered && charset_utf8_count(rendered, nullptr) > charlimit) {
      long bytes = 0;
      // charlimit counts characters while the copy below counts bytes, so the limit is converted
      // to a byte offset.
      charset_utf8_offset(rendered, charlimit, &bytes);
      length = (size_t)bytes;
      cut = true;
    }
    bool ellipsis = cut || (atomlimit > 0 && n && count > atomlimit);
    size_t total = length + (ellipsis ? sizeof(kEllipsis) - 1 : 0);
    // A new buffer has room for the whole text and its closing zero; it belongs to the caller.
    if (!*text || *size <= 0) {
      *text = sysmem_newptr(total + 1);
      *size = *text ? (t_qor_int)(total + 1) : 0;
    }
    if (*text && *size > 0) {
      size_t room = (size_t)*size - 1;
      size_t body = whole_characters(rendered ? rendered : "", length, room);
      if (body) memcpy(*text, rendered, body);
      size_t tail = 0;
      // The ellipsis follows only a body that fitted whole, and may be cut itself: with *size 8
      // and a 5-byte body, 2 bytes remain and " ." is added.
      if (ellipsis && body == length) tail = whole_characters(kEllipsis, sizeof(kEllipsis) - 1, room - body);
      memcpy(*text + body, kEllipsis, tail);
      (*text)[body + tail] = 0;
    }
    sysmem_freeptr(rendered);
  }
  sysmem_freeptr(value);
  return QOR_ERR_NONE;
}
