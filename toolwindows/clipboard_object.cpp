/*
 * Gives clients an object through which they read, write and classify the system clipboard; the
 * object itself keeps no text. Conversions fetch the text with read_text, and writers end in
 * put_text. Classification looks at how the text begins and which keys it contains, and patcher
 * JSON may be compressed, so it is unpacked before it is parsed or counted. The verdicts are
 * shared by all clipboard objects and last for one event, unless a write drops them sooner.
 * clipboard_initclass must run before an object is made.
 */
#include "toolwindows/clipboard_object.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <string_view>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/legacy_install.h"
#include "core/objects/lexer.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/clipboard_private.h"
#include "toolwindows/systemclip.h"

namespace {

struct t_clipboard {
  t_object ob;
  void *extension;
};

t_class *s_clipboard_class = nullptr;

// What the last check decided for the text of one event; -1: not yet.
t_qor_int s_clipboard_evnum = 0;
// 1 for old-form text, 0 for anything else.
signed char s_clipboard_isbinbuf = -1;
// Holds the type number from json_kind rather than a yes or no, so one reading answers both the
// patcher and the attributes question; 0 means neither.
signed char s_clipboard_isjson = -1;

constexpr const char *k_header = "qor v2;";
constexpr const char *k_copycount = "window clipboard copycount ";
constexpr const char *k_copytext = "window clipboard copytext ";
constexpr const char *k_notobjects[] = {" window setfont", " connect", " pop", " fasten", " objectname",
                                        " window linecount"};

bool is_text_type(t_qor_int type) {
  return type == QOR_CLIPBOARD_TEXT || type == QOR_CLIPBOARD_OLDTEXT || type == QOR_CLIPBOARD_PATCHER ||
         type == QOR_CLIPBOARD_ATTRIBUTES;
}

// Stamps the current event as well as clearing the verdicts. After a write in event 12 the next
// question in event 12 finds -1 and reads the text again, and later ones in that event reuse the
// answer.
void forget_verdicts() {
  s_clipboard_evnum = evnum_get();
  s_clipboard_isbinbuf = -1;
  s_clipboard_isjson = -1;
}

// The clipboard's text; false when it holds none.
bool read_text(std::string &out) {
  t_handle h = sysmem_newhandle(0);
  if (!h) return false;
  t_qor_size n = 0;
  const bool ok = systemclip_gettext(QOR_CLIPBOARD_TEXT, &n, h) == QOR_ERR_NONE;
  // The length comes from n, not from a closing zero byte.
  if (ok) out.assign(*h, n);
  sysmem_freehandle(h);
  return ok;
}

// Writes text; what a read within this event decides is decided again.
t_qor_err put_text(const std::string &text) {
  const t_qor_err err = systemclip_puttext(text.data(), (t_qor_size)text.size());
  // Done even when the write failed, since the verdicts may no longer match what the clipboard
  // holds.
  forget_verdicts();
  return err;
}

std::string_view skip_blanks(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
  return t.substr(i);
}

bool starts_with(std::string_view t, std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; }

// Leading blanks do not count, so a line break before "#N" still gives old-form text. The header
// is not required; a bare "#P" or "#N" start is enough.
bool is_oldtext(std::string_view text) {
  const std::string_view t = skip_blanks(text);
  return starts_with(t, k_header) || starts_with(t, "#P") || starts_with(t, "#N");
}

bool is_compressed(std::string_view t) { return compression_istextcompressedjson(t.data(), t.size()) != 0; }

// 4 patcher JSON, 16 attribute JSON, 0 neither.
signed char json_kind(std::string_view text) {
  const std::string_view t = skip_blanks(text);
  if (starts_with(t, "{")) {
    // This is a plain search, not a parse, and its order matters: text with both keys counts as a
    // patcher.
    if (text.find("\"boxes\"") != std::string_view::npos) return QOR_CLIPBOARD_PATCHER;
    if (text.find("\"attributes\"") != std::string_view::npos) return QOR_CLIPBOARD_ATTRIBUTES;
  }
  // Text that starts with a brace but has neither key also gets here. Compressed text is taken for
  // a patcher without being unpacked.
  return is_compressed(text) ? QOR_CLIPBOARD_PATCHER : 0;
}

// The JSON text of compressed patcher text; the text itself otherwise.
std::string decompressed(const std::string &text) {
  if (!is_compressed(text)) return text;
  t_handle h = sysmem_newhandle(0);
  std::string out;
  // If unpacking fails the packed text is returned unchanged, so callers get no error from here;
  // in clipboard_todictionary it is then up to the parser to accept or refuse it.
  if (h && compression_decompressjson(text.c_str(), text.size(), h) == QOR_ERR_NONE && *h) out = *h;
  else out = text;
  if (h) sysmem_freehandle(h);
  return out;
}

t_qor_int clipboard_hasdatatype(t_clipboard *, t_qor_int type) {
  if (type == QOR_CLIPBOARD_PICTURE) return systemclip_getimage(nullptr) == QOR_ERR_NONE;
  if (!is_text_type(type)) return 0;
  t_qor_size n = 0;
  // Asked without a handle, just to learn whether there is text, before any verdict is used.
  if (systemclip_gettext(type, &n, nullptr) != QOR_ERR_NONE) return 0;
  // A newer event makes the verdicts stale, because the clipboard may have changed in between.
  // Within the same event a verdict of 0 or more is final, and -1 falls through to a fresh read.
  if (evnum_get() > s_clipboard_evnum) {
    forget_verdicts();
  } else {
    if (type == QOR_CLIPBOARD_TEXT) return 1;
    if (type == QOR_CLIPBOARD_OLDTEXT && s_clipboard_isbinbuf >= 0) return s_clipboard_isbinbuf;
    if (type != QOR_CLIPBOARD_OLDTEXT && s_clipboard_isjson >= 0) return s_clipboard_isjson == type;
  }
  std::string text;
  if (!read_text(text)) return 0;
  if (type == QOR_CLIPBOARD_TEXT) return 1;
  if (type == QOR_CLIPBOARD_OLDTEXT) return s_clipboard_isbinbuf = is_oldtext(text) ? 1 : 0;
  s_clipboard_isjson = json_kind(text);
  return s_clipboard_isjson == type;
}

t_qor_err clipboard_todictionary(t_clipboard *, t_dictionary **d) {
  if (!d) return QOR_ERR_GENERIC;
  *d = nullptr;
  std::string text;
  if (!read_text(text)) return QOR_ERR_GENERIC;
  text = decompressed(text);
  t_jsonreader *reader = jsonreader_new();
  if (!reader) return QOR_ERR_GENERIC;
  t_atom result;
  // Starts as a number, so a parse that leaves no object in result is told apart by its type
  // below.
  atom_setlong(&result, 0);
  const t_qor_err err = jsonreader_parse(reader, text.c_str(), &result);
  if (err) {
    char message[JSONREADER_ERRORSTRING_SIZE] = "";
    // The message has to be taken from the reader before the reader is freed.
    jsonreader_errorstring(reader, text.c_str(), message);
    message[255] = '\0';
    error("clipboard JSON conversion");
    error("%s", message);
  }
  object_free(reader);
  if (err) return err;
  t_object *value = atom_gettype(&result) == A_OBJ ? (t_object *)atom_getobj(&result) : nullptr;
  if (value && object_classname(value) == gensym("dictionary")) {
    *d = (t_dictionary *)value;
    return QOR_ERR_NONE;
  }
  // A parsed object that is not a dictionary has no taker and is freed here; a dictionary is
  // handed over, and the caller must free it.
  if (value) object_free(value);
  return QOR_ERR_GENERIC;
}

t_qor_err clipboard_fromdictionary_compress(t_clipboard *, t_dictionary *d, t_qor_int compress) {
  if (!d) return QOR_ERR_GENERIC;
  t_handle json = nullptr;
  const t_qor_err err = dictionary_serializeblob(d, &json);
  if (err || !json) return err ? err : QOR_ERR_GENERIC;
  std::string text(*json ? *json : "");
  // The text was copied out above, so the handle can go before compression, whose failure then
  // leaves the clipboard as it was.
  sysmem_freehandle(json);
  if (compress) {
    t_handle packed = sysmem_newhandle(0);
    if (!packed) return QOR_ERR_GENERIC;
    const t_qor_err perr = compression_compressjson(text.c_str(), text.size(), packed);
    if (!perr) text = *packed;
    sysmem_freehandle(packed);
    if (perr) return perr;
  }
  return put_text(text);
}

t_qor_err clipboard_fromdictionary(t_clipboard *x, t_dictionary *d) { return clipboard_fromdictionary_compress(x, d, 0); }

// The text into b, old lexer; *wrap in: put a patcher, header first, around
// text without the header; out: 1 when the header was there.
t_qor_err clipboard_tobinbuf(t_clipboard *, t_binbuf *b, short *wrap) {
  if (!b) return QOR_ERR_GENERIC;
  std::string text;
  if (!read_text(text)) return QOR_ERR_GENERIC;
  // The header is searched for in the whole text, not just at its start.
  const bool header = text.find(k_header) != std::string::npos;
  if (!header && wrap && *wrap) {
    char before[96];
    // Gives "qor v2;", a return, "#N vpatcher 100 100 700 500;" and a return: 37 characters, well
    // within the buffer. The "#P pop;" added after the text closes the patcher opened here.
    snprintf(before, sizeof before, "%s\r#N vpatcher %d %d %d %d;\r", k_header, 100, 100, 700, 500);
    text = before + text + "#P pop;\r";
  }
  if (wrap) *wrap = header ? 1 : 0;
  t_handle h = sysmem_newhandle((t_qor_size)text.size());
  if (!h) return QOR_ERR_GENERIC;
  memcpy(*h, text.data(), text.size());
  // The lexer mode is a setting outside this call, so the previous value is put back right after
  // the parse.
  const t_qor_int previous = cmdlex_setoldreadatom(1);
  binbuf_text(b, h, (t_qor_int)text.size());
  cmdlex_setoldreadatom(previous);
  sysmem_freehandle(h);
  return QOR_ERR_NONE;
}

t_qor_err clipboard_frombinbuf(t_clipboard *, t_binbuf *b) {
  if (!b) return QOR_ERR_GENERIC;
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  if (!h || binbuf_totext(b, h, &size) != QOR_ERR_NONE) {
    if (h) sysmem_freehandle(h);
    return QOR_ERR_GENERIC;
  }
  const std::string text(*h, (size_t)size);
  sysmem_freehandle(h);
  return put_text(text);
}

// The result is capped: 0, 1, or 2 for two or more. A copycount line is believed over counting, so
// "copycount 5" gives 2; a negative or unreadable number gives 0.
t_qor_int count_oldtext_objects(std::string_view t) {
  const size_t count = t.find(k_copycount);
  if (count != std::string_view::npos) {
    int n = 0;
    const std::string number(t.substr(count + strlen(k_copycount), 16));
    if (sscanf(number.c_str(), "%d", &n) != 1 || n < 0) return 0;
    return n >= 3 ? 2 : n;
  }
  t_qor_int objects = 0;
  for (size_t at = t.find("#P"); at != std::string_view::npos && objects < 2; at = t.find("#P", at + 2)) {
    const std::string_view rest = t.substr(at + 2);
    bool skipped = false;
    // The arguments are swapped on purpose of the short case: the piece of text is tested as a
    // beginning of the prefix, so a "#P" cut off by the end of the text is skipped too.
    for (const char *prefix : k_notobjects) skipped |= starts_with(prefix, rest.substr(0, strlen(prefix)));
    if (!skipped) ++objects;
  }
  return objects;
}

t_qor_int count_json_objects(const std::string &t) {
  const size_t key = t.find("\"box\"");
  // The closing quote keeps "boxes" from matching.
  if (key == std::string::npos) return 0;
  const size_t open = t.find('{', key);
  if (open == std::string::npos) return 1;
  // Jumps past the whole first box, so that boxes nested inside it do not make the count 2. If its
  // end cannot be found, the one box seen is the answer.
  const char *after = json_skipobject(t.c_str() + open);
  if (!after) return 1;
  return t.find("\"box\"", (size_t)(after - t.c_str())) != std::string::npos ? 2 : 1;
}

t_qor_int clipboard_objectcount(t_clipboard *) {
  std::string text;
  if (!read_text(text)) return 0;
  if (is_oldtext(text)) return count_oldtext_objects(text);
  if (json_kind(text) == QOR_CLIPBOARD_PATCHER) return count_json_objects(decompressed(text));
  return 0;
}

t_qor_err clipboard_getcopytext(t_clipboard *, t_handle out) {
  std::string text;
  if (!out || !read_text(text) || !is_oldtext(text)) return QOR_ERR_GENERIC;
  const size_t marker = text.find(k_copytext);
  if (marker == std::string::npos) return QOR_ERR_GENERIC;
  size_t start = marker + strlen(k_copytext);
  const size_t end_marker = text.find("#E", start);
  if (end_marker == std::string::npos) return QOR_ERR_GENERIC;
  if (start < text.size() && text[start] == '"') ++start;
  // The two characters before "#E" are the line's end. For "hi" in quotes, then a semicolon, a
  // return and "#E", start is 27 and end_marker 32, so three characters are taken and the closing
  // quote is dropped next. The comparison keeps the unsigned subtraction from wrapping when the
  // marker is too near.
  std::string copy = end_marker >= start + 2 ? text.substr(start, end_marker - 2 - start) : std::string();
  if (!copy.empty() && copy.back() == '"') copy.pop_back();
  if (sysmem_resizehandle(out, (t_qor_size)copy.size() + 1) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  memcpy(*out, copy.c_str(), copy.size() + 1);
  return QOR_ERR_NONE;
}

t_qor_err clipboard_clear(t_clipboard *) { return QOR_ERR_NONE; }

t_qor_int clipboard_getdatasize(t_clipboard *, t_qor_int type) {
  if (is_text_type(type)) {
    t_qor_size n = 0;
    return systemclip_gettext(type, &n, nullptr) == QOR_ERR_NONE ? (t_qor_int)n : 0;
  }
  return 0;
}

t_qor_err clipboard_getdata(t_clipboard *, void *out, t_qor_int type) {
  if (!out) return QOR_ERR_GENERIC;
  // What out must be depends on type: the address of a surface pointer for a picture, a handle for
  // the text types.
  if (type == QOR_CLIPBOARD_PICTURE) return systemclip_getimage((t_jsurface **)out);
  if (!is_text_type(type)) return QOR_ERR_GENERIC;
  t_qor_size n = 0;
  return systemclip_gettext(type, &n, (t_handle)out);
}

t_qor_err clipboard_setdata(t_clipboard *, t_qor_int size, t_qor_int type, const char *text) {
  if (!is_text_type(type) || !text || size < 0) return QOR_ERR_GENERIC;
  // Exactly size bytes are taken, so text needs no closing zero. The type is checked but not
  // stored; later questions judge the text afresh.
  return put_text(std::string(text, (size_t)size));
}

t_qor_err clipboard_getimage(t_clipboard *, t_jsurface **surface) {
  if (!surface) return QOR_ERR_GENERIC;
  return systemclip_getimage(surface);
}

void *clipboard_new(t_symbol *, long, t_atom *) { return object_alloc(s_clipboard_class); }

}  // namespace

// Classifies text the caller already has, leaving the clipboard and its verdicts alone. Null and
// unrecognised text both give QOR_CLIPBOARD_OTHERTEXT.
t_qor_int clipboard_getdatatypeforhandle(const char *text, t_qor_size length) {
  if (!text) return QOR_CLIPBOARD_OTHERTEXT;
  const std::string_view t(text, length);
  if (is_oldtext(t)) return QOR_CLIPBOARD_OLDTEXT;
  const signed char json = json_kind(t);
  return json ? (t_qor_int)json : (t_qor_int)QOR_CLIPBOARD_OTHERTEXT;
}

void clipboard_initclass(void) {
  if (s_clipboard_class) return;
  jsonwriter_initclass();
  jsonreader_initclass();
  t_class *c = class_new("clipboard", QOR_METHOD(clipboard_new), nullptr, sizeof(t_clipboard), nullptr, A_GIMME, 0);
  const struct {
    method fn;
    const char *name;
  } direct[] = {
      {QOR_METHOD(clipboard_tobinbuf), "tobinbuf"},
      {QOR_METHOD(clipboard_frombinbuf), "frombinbuf"},
      {QOR_METHOD(clipboard_todictionary), "todictionary"},
      {QOR_METHOD(clipboard_fromdictionary), "fromdictionary"},
      {QOR_METHOD(clipboard_fromdictionary_compress), "fromdictionary_compress"},
      {QOR_METHOD(clipboard_getcopytext), "getcopytext"},
      {QOR_METHOD(clipboard_clear), "clear"},
      {QOR_METHOD(clipboard_hasdatatype), "hasdatatype"},
      {QOR_METHOD(clipboard_getdatasize), "getdatasize"},
      {QOR_METHOD(clipboard_getdata), "getdata"},
      {QOR_METHOD(clipboard_setdata), "setdata"},
      {QOR_METHOD(clipboard_getimage), "getimage"},
  };
  // A_CANT marks methods that take raw C arguments such as pointers, so they cannot be sent as
  // ordinary typed messages.
  for (const auto &m : direct) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(c, QOR_METHOD(clipboard_objectcount), "objectcount", 0);
  clipboard_addnewfrom(c);
  class_register(gensym("nobox"), c);
  s_clipboard_class = c;
}
