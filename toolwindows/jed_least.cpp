// The least text window: keeps its title, flags and text; shows nothing.
#include "toolwindows/jed.h"

#include <stddef.h>
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/charset.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"

namespace {

// The object header must stay the first member, because pointers are cast between t_object and
// t_jed. The title and the three flags are reached by offset as attributes, so their types must
// agree with the registrations in jed_initclass.
struct t_jed {
  t_object j_ob;
  t_symbol *j_title;
  t_qor_int j_dirty;
  t_qor_int j_scratch;
  t_qor_int j_visible;
  t_object *j_owner;
  // Held by pointer because object_alloc hands out raw storage in which no C++ constructor runs;
  // jed_new creates the string and jed_free deletes it.
  std::string *j_text;
};

// Doubles as the mark that the class has been registered. jed_new allocates from it, so
// jed_initclass must have run first.
t_class *s_jed = nullptr;

t_jed *jed_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_jed *)object_alloc(s_jed);
  if (!x) return nullptr;
  x->j_title = gensym("");
  x->j_visible = 1;
  // The first argument counts as the owner only if it is an object; otherwise there is none, and
  // jed_close then asks nobody.
  x->j_owner = argc > 0 && argv && atom_gettype(argv) == A_OBJ ? (t_object *)atom_getobj(argv) : nullptr;
  x->j_text = new std::string;
  return x;
}

void jed_free(t_jed *x) { delete x->j_text; }

// The text as UTF-8 from the named character set; false when it cannot be
// converted (the error in *err).
bool to_utf8(const char *text, t_symbol *charset, std::string &out, t_qor_err *err) {
  // Null text is treated as empty. Text said to be UTF-8, or given no character set, is copied
  // without being checked.
  if (!text) text = "";
  if (!charset || charset == gensym("utf-8")) {
    out = text;
    return true;
  }
  charset_init();
  char *converted = nullptr;
  long length = 0;
  *err = charset_convert(charset, text, (long)strlen(text), gensym("utf-8"), &converted, &length);
  if (*err || !converted) {
    // A conversion that reports no error but yields no buffer is turned into a generic error, so a
    // false result carries a nonzero code.
    if (!*err) *err = QOR_ERR_GENERIC;
    return false;
  }
  out = converted;
  sysmem_freeptr(converted);
  return true;
}

// Text is added at the end, there being no caret. The conversion comes first, so a failure leaves
// both the text and the dirty flag as they were.
t_qor_err jed_inserttext(t_jed *x, const char *text, t_symbol *charset) {
  std::string utf8;
  t_qor_err err = QOR_ERR_NONE;
  if (!to_utf8(text, charset, utf8, &err)) return err;
  x->j_text->append(utf8);
  x->j_dirty = 1;
  return QOR_ERR_NONE;
}

// Without a character set, text that is no valid UTF-8 is read as Mac Roman.
t_qor_err jed_settext(t_jed *x, const char *text, t_symbol *charset) {
  if (!charset) charset = gensym(text && !charset_isvalidutf8(text, 0, nullptr) ? "macroman" : "utf-8");
  std::string utf8;
  t_qor_err err = QOR_ERR_NONE;
  if (!to_utf8(text, charset, utf8, &err)) return err;
  x->j_text->assign(utf8);
  // Unlike an insertion, replacing the whole text counts as a fresh, unmodified state.
  x->j_dirty = 0;
  return QOR_ERR_NONE;
}

void jed_gettext_message(t_jed *x, t_handle *out) {
  if (!out) return;
  *out = sysmem_newhandle((t_qor_size)x->j_text->size() + 1);
  // The extra byte carries the terminating zero. If the allocation fails, *out stays null and
  // nothing is copied; otherwise the handle is left to the caller.
  if (*out) memcpy(**out, x->j_text->c_str(), x->j_text->size() + 1);
}

// The clipboard's text at the end; compressed patcher text as its JSON.
void jed_paste(t_jed *x) {
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  if (!clip) return;
  t_handle h = sysmem_newhandle(0);
  // A zero result from "getdata" is taken as success.
  if (h && !object_method(clip, gensym("getdata"), h, (void *)1)) {
    std::string text = *h;
    t_handle json = sysmem_newhandle(0);
    // The tests run in order, so decompression is tried only on text recognised as compressed. If
    // it fails, the clipboard text is inserted as it came.
    if (json && compression_istextcompressedjson(text.c_str(), text.size()) &&
        compression_decompressjson(text.c_str(), text.size(), json) == QOR_ERR_NONE && *json)
      text = *json;
    if (json) sysmem_freehandle(json);
    jed_inserttext(x, text.c_str(), gensym("utf-8"));
  }
  if (h) sysmem_freehandle(h);
  object_free(clip);
}

}  // namespace

void jed_initclass(void) {
  if (s_jed) return;
  t_class *c = class_new("jed", QOR_METHOD(jed_new), QOR_METHOD(jed_free), sizeof(t_jed), nullptr, A_GIMME, 0);
  class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_jed, j_title)));
  class_addattr(c, attr_offset_new("dirty", gensym("long"), 0, nullptr, nullptr, offsetof(t_jed, j_dirty)));
  class_addattr(c, attr_offset_new("scratch", gensym("long"), 0, nullptr, nullptr, offsetof(t_jed, j_scratch)));
  class_addattr(c, attr_offset_new("visible", gensym("long"), 0, nullptr, nullptr, offsetof(t_jed, j_visible)));
  class_addmethod(c, QOR_METHOD(jed_inserttext), "inserttext", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jed_settext), "settext", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jed_gettext_message), "gettext", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jed_paste), "paste", 0);
  class_register(gensym("nobox"), c);
  // Set last, once the class is complete and registered; the test at the top makes further calls
  // do nothing.
  s_jed = c;
}

// The class name is checked before the cast, so other objects give null. The pointer belongs to
// the text string and may become stale once the text changes or the object is freed.
const char *jed_gettext(t_object *x) {
  return x && object_classname(x) == gensym("jed") ? ((t_jed *)x)->j_text->c_str() : nullptr;
}

t_qor_int jed_close(t_object *xo) {
  if (!xo || object_classname(xo) != gensym("jed")) return 0;
  auto *x = (t_jed *)xo;
  char prompt[512] = "";
  short answer = x->j_scratch ? 3 : 0;
  // The owner may overwrite the answer, which starts at 3 for a scratch text and 0 otherwise. A 4
  // keeps the window open and returns 0.
  if (x->j_owner) object_method(x->j_owner, gensym("okclose"), prompt, &answer);
  if (answer == 4) return 0;
  // Sent before the object is freed, so the owner can still fetch the text while handling it.
  if (x->j_owner) object_method(x->j_owner, gensym("edclose"));
  object_free(x);
  return 1;
}
