/*
 * Keeps the clipboard as one string shared by the whole process and registers the class whose
 * methods write and read it. A dictionary goes in as JSON and comes back by way of json_text,
 * which unpacks compressed text first; message text goes to a binbuf without that step. The
 * objects hold no state, so one made for a single call sees what an earlier, already freed one
 * stored. clipboard_initclass has to run before an object is made.
 */
#include "patcher/clipboard_object.h"

#include <string.h>

#include <string>

#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"

namespace {

struct t_clipboard {
  t_object ob;
};

t_class *s_clipboard_class = nullptr;

// A static inside the function is built on the first call, so the text is ready whatever order the
// program's globals are initialized in.
std::string &clip_text() {
  static std::string text;
  return text;
}

void *clipboard_new(t_symbol *, long, t_atom *) { return object_alloc(s_clipboard_class); }

t_qor_err clipboard_fromdictionary(t_clipboard *, t_dictionary *d) {
  if (!d) return QOR_ERR_GENERIC;
  t_handle h = nullptr;
  if (dictionary_serializeblob(d, &h) != QOR_ERR_NONE || !h) return QOR_ERR_GENERIC;
  // The handle's size may count terminating zeros, which the loop below strips: three bytes
  // holding {} and a zero leave a text of length 2.
  clip_text().assign(*h ? *h : "", *h ? sysmem_handlesize(h) : 0);
  while (!clip_text().empty() && clip_text().back() == '\0') clip_text().pop_back();
  sysmem_freehandle(h);
  return QOR_ERR_NONE;
}

t_qor_err clipboard_fromdictionary_compress(t_clipboard *, t_dictionary *d) {
  if (!d) return QOR_ERR_GENERIC;
  t_handle json = nullptr;
  if (dictionary_serializeblob(d, &json) != QOR_ERR_NONE || !json) return QOR_ERR_GENERIC;
  t_handle packed = sysmem_newhandle(0);
  const t_qor_err err = compression_compressjson(*json, strlen(*json), packed);
  // The text is replaced only when compression succeeded; after an error the former clipboard text
  // stays.
  if (!err) clip_text() = *packed;
  sysmem_freehandle(packed);
  sysmem_freehandle(json);
  return err;
}

// compare clamps the length to what t has, so a shorter text is simply unequal: "#" does not start
// with "#P".
bool starts_with(const std::string &t, const char *prefix) { return t.compare(0, strlen(prefix), prefix) == 0; }

// The clipboard's text as JSON, decompressed when it is compressed.
std::string json_text() {
  const std::string &t = clip_text();
  if (!compression_istextcompressedjson(t.c_str(), t.size())) return t;
  t_handle h = sysmem_newhandle(0);
  std::string out;
  // When unpacking fails the result stays empty, which clipboard_todictionary reports as an error.
  if (compression_decompressjson(t.c_str(), t.size(), h) == QOR_ERR_NONE && *h) out = *h;
  sysmem_freehandle(h);
  return out;
}

// 4: a patcher dictionary (JSON with "boxes", plain or compressed); 2: older
// patcher text.
t_qor_int clipboard_hasdatatype(t_clipboard *, t_qor_int type) {
  const std::string &t = clip_text();
  if (type == 4) {
    // Compressed text counts as a patcher dictionary without being unpacked; the search for
    // "boxes" applies to plain text.
    if (compression_istextcompressedjson(t.c_str(), t.size())) return 1;
    const size_t start = t.find_first_not_of(" \t\r\n");
    // A text match, not a parse: {"boxes":[]} after leading blanks gives 1, while the same object
    // inside [ ] gives 0, as the first character is not a brace.
    return start != std::string::npos && t[start] == '{' && t.find("\"boxes\"") != std::string::npos;
  }
  if (type == 2) return starts_with(t, "qor v2;") || starts_with(t, "#P") || starts_with(t, "#N");
  return 0;
}

t_qor_err clipboard_todictionary(t_clipboard *, t_dictionary **d) {
  // From here on a failure leaves *d null; on success the new dictionary belongs to the caller.
  if (!d) return QOR_ERR_GENERIC;
  *d = nullptr;
  const std::string text = json_text();
  if (text.empty()) return QOR_ERR_GENERIC;
  t_dictionary *parsed = dictionary_new();
  if (dictionary_deserializeblob(parsed, gensym("clipboard"), text.c_str()) != QOR_ERR_NONE) {
    object_free(parsed);
    return QOR_ERR_GENERIC;
  }
  *d = parsed;
  return QOR_ERR_NONE;
}

// The text into b; *kind tells whether it carried its version header.
t_qor_err clipboard_tobinbuf(t_clipboard *, t_binbuf *b, short *kind) {
  if (!b) return QOR_ERR_GENERIC;
  // Works on a copy, so cutting off the seven characters of the header leaves the clipboard itself
  // unchanged.
  std::string text = clip_text();
  const bool header = starts_with(text, "qor v2;");
  if (header) text.erase(0, strlen("qor v2;"));
  if (kind) *kind = header ? 1 : 0;
  t_handle h = sysmem_newhandle((t_qor_size)text.size());
  if (!h) return QOR_ERR_GENERIC;
  // No terminating zero is stored; binbuf_text gets the length separately.
  memcpy(*h, text.data(), text.size());
  const t_qor_err err = binbuf_text(b, h, (t_qor_int)text.size());
  sysmem_freehandle(h);
  return err;
}

}  // namespace

void clipboard_settext(const char *text) { clip_text() = text ? text : ""; }

void clipboard_initclass(void) {
  if (s_clipboard_class) return;
  jsonwriter_initclass();
  jsonreader_initclass();
  t_class *c = class_new("clipboard", QOR_METHOD(clipboard_new), nullptr, sizeof(t_clipboard), nullptr, A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(clipboard_fromdictionary), "fromdictionary", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(clipboard_fromdictionary_compress), "fromdictionary_compress", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(clipboard_hasdatatype), "hasdatatype", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(clipboard_todictionary), "todictionary", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(clipboard_tobinbuf), "tobinbuf", A_CANT, 0);
  class_register(gensym("nobox"), c);
  // Set last, as it is also the mark that registration is done; clipboard_new allocates from it.
  s_clipboard_class = c;
}

// Points into the shared string, so it holds only until the next write to the clipboard.
const char *clipboard_gettext(void) { return clip_text().c_str(); }
