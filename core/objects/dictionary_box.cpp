// Box descriptions from attribute text and typed box text, and boxes made
// from them by a patcher.
#include "core/objects/dictionary_box.h"

#include <cstdio>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Bytes of the UTF-8 sequence that begins with lead (1 for a stray byte).
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// "@qorclass newobj @text \"...\"" with every double quote of text escaped,
// and every backslash too (the lexer would drop it, and a last one would
// escape the closing quote); cut at a whole character so that the closing
// quote still fits.
void quoted_description(const char *text, char (&buf)[DICTIONARY_TEXT_SIZE]) {
  static const char head[] = "@qorclass newobj @text \"";
  size_t n = sizeof head - 1;
  std::memcpy(buf, head, n);
  for (const char *p = text; *p;) {
    size_t len = sequence_length(static_cast<unsigned char>(*p));
    if (strnlen(p, len) < len) len = strnlen(p, len);
    bool escaped = *p == '"' || *p == '\\';
    size_t need = escaped ? 2 : len;
    if (n + need + 2 > sizeof buf) break;  // the closing quote and the terminator
    if (escaped) buf[n++] = '\\';
    std::memcpy(buf + n, p, len);
    n += len;
    p += len;
  }
  buf[n++] = '"';
  buf[n] = 0;
}

// A new dictionary holding desc under "box"; desc is freed when that fails.
t_dictionary *wrap_box(t_dictionary *desc) {
  t_dictionary *wrapper = dictionary_new();
  if (wrapper && dictionary_appenddictionary(wrapper, gensym("box"), &desc->ob) == QOR_ERR_NONE) return wrapper;
  if (wrapper) object_free(wrapper);
  object_free(desc);
  return nullptr;
}

t_object *new_from_description(t_object *patcher, t_dictionary *desc) {
  if (!desc) return nullptr;
  t_dictionary *wrapper = wrap_box(desc);
  if (!wrapper) return nullptr;
  t_object *made = newobject_fromdictionary(patcher, wrapper);
  object_free(wrapper);
  return made;
}

}  // namespace

// ---- From text -------------------------------------------------------------------

t_dictionary *dictionary_fromtext(const char *text) {
  t_dictionary *d = dictionary_new();
  if (!d) return nullptr;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atom_setparse(&ac, &av, text ? text : "");
  if (ac > 0 && av) attr_args_dictionary(d, static_cast<short>(ac > 0x7FFF ? 0x7FFF : ac), av);
  sysmem_freeptr(av);
  return d;
}

t_dictionary *dictionary_vsprintf(const char *fmt, va_list args) {
  char text[DICTIONARY_TEXT_SIZE];
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
  return dictionary_fromtext(text);
}

t_dictionary *dictionary_sprintf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_dictionary *d = dictionary_vsprintf(fmt, args);
  va_end(args);
  return d;
}

t_dictionary *dictionary_fromboxtext(const char *text) {
  if (!text) text = "";
  char desc[DICTIONARY_TEXT_SIZE];
  if (std::strncmp(text, "newobj", 6) == 0)
    std::snprintf(desc, sizeof desc, "@qorclass %s", text);
  else
    quoted_description(text, desc);
  return dictionary_fromtext(desc);
}

// ---- Making boxes --------------------------------------------------------------------

t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *dict) {
  if (!patcher || !dict) return nullptr;
  t_atom a;
  t_atom rv;
  atom_setobj(&a, dict);
  atom_setobj(&rv, nullptr);
  if (object_method_typed(patcher, gensym("newobject"), 1, &a, &rv) != QOR_ERR_NONE) return nullptr;
  return static_cast<t_object *>(atom_getobj(&rv));
}

t_object *newobject_fromboxtext(t_object *patcher, const char *text) {
  return new_from_description(patcher, dictionary_fromboxtext(text));
}

t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_dictionary *desc = dictionary_vsprintf(fmt, args);
  va_end(args);
  return new_from_description(patcher, desc);
}
