/*
 * Registers a clipboard object whose one message turns a dictionary into JSON text held in a
 * single process-wide string. The objects hold no text themselves, so it outlives them, and a
 * write through one object replaces what another put there. clipboard_initclass has to run before
 * an object is made, since clipboard_new allocates from the class it stores.
 */
#include "toolwindows/clipboard.h"

#include <string>

#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"

namespace {

struct t_clipboard {
  t_object ob;
};

t_class *s_clipboard_class = nullptr;

std::string &clip_text() {
  static std::string text;
  return text;
}

void *clipboard_new(t_symbol *, long, t_atom *) { return object_alloc(s_clipboard_class); }

t_qor_err clipboard_fromdictionary(t_clipboard *, t_dictionary *d) {
  if (!d) return QOR_ERR_GENERIC;
  t_handle h = nullptr;
  if (dictionary_serializeblob(d, &h) != QOR_ERR_NONE || !h) return QOR_ERR_GENERIC;
  // A handle of size 3 holding {} and a closing zero byte is trimmed to two characters below.
  clip_text().assign(*h ? *h : "", *h ? sysmem_handlesize(h) : 0);
  while (!clip_text().empty() && clip_text().back() == '\0') clip_text().pop_back();
  sysmem_freehandle(h);
  return QOR_ERR_NONE;
}

}  // namespace

void clipboard_initclass(void) {
  if (s_clipboard_class) return;
  jsonwriter_initclass();
  t_class *c = class_new("clipboard", (method)clipboard_new, nullptr, sizeof(t_clipboard), nullptr, A_GIMME, 0);
  class_addmethod(c, (method)clipboard_fromdictionary, "fromdictionary", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_clipboard_class = c;
}

const char *clipboard_gettext(void) { return clip_text().c_str(); }
