// "newfrom": the clipboard's content opened as a new document. Old-form text
// is built only through the paste filter, which keeps the box-building lines
// and drops (and reports) every other line, so pasted text cannot message
// receivers of its own choosing.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/objects_hooks.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_paste.h"
#include "patcher/ui_services.h"
#include "toolwindows/clipboard_object.h"
#include "toolwindows/clipboard_private.h"

namespace {

// The reply comes back as a pointer, so a 0 from the object reads as null and any other number as
// yes.
bool has(t_object *clip, t_qor_int type) {
  return object_method(clip, gensym("hasdatatype"), (void *)(intptr_t)type) != nullptr;
}

t_object *patcher_from_oldtext(t_object *clip) {
  t_binbuf *b = binbuf_new();
  if (!b) return nullptr;
  short wrap = 1;
  t_object *patcher = nullptr;
  // A nonzero reply is an error, and then no patcher is made. With wrap at 1, text lacking the
  // header arrives already wrapped in a patcher.
  if (!object_method(clip, gensym("tobinbuf"), b, &wrap)) {
    t_atom rect[6];
    const double r[4] = {100, 100, 700, 500};
    for (int i = 0; i < 4; ++i) atom_setfloat(&rect[i], r[i]);
    atom_setlong(&rect[4], 0);
    atom_setlong(&rect[5], 0);
    patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 6, rect);
    if (patcher) jpatcher_pastefrombinbuf((t_jpatcher *)patcher, b, 1);
  }
  object_free(b);
  return patcher;
}

t_object *patcher_from_json(t_object *clip) {
  t_dictionary *d = nullptr;
  if (object_method(clip, gensym("todictionary"), &d) || !d) return nullptr;
  t_object *inner = nullptr;
  // The patcher's content may sit under a "patcher" key or be the top level itself.
  t_dictionary *pd = !dictionary_getdictionary(d, gensym("patcher"), &inner) && inner ? (t_dictionary *)inner : d;
  t_qor_int version = 0;
  // A nonzero return means no version was found, so 1 is filled in before the patcher reads the
  // dictionary.
  if (dictionary_getlong(pd, gensym("fileversion"), &version)) dictionary_appendlong(pd, gensym("fileversion"), 1);
  t_atom arg;
  atom_setobj(&arg, pd);
  t_object *patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &arg);
  // Released only after construction, because arg points to d or to a dictionary found inside it.
  object_free(d);
  return patcher;
}

void open_text_editor() {
  t_object *editor = (t_object *)object_new_typed(gensym("nobox"), gensym("jed"), 0, nullptr);
  if (!editor) return;
  object_attr_setsym(editor, gensym("title"), jwind_nextuntitled());
  t_atom rv;
  // The text is not passed along; the editor is told to paste for itself.
  object_method_typed(editor, gensym("paste"), 0, nullptr, &rv);
}

void clipboard_newfrom(t_object *clip) {
  objhook_loadbang_clearqueue();
  t_object *patcher = nullptr;
  // Plain text is asked for last because the clipboard object says yes to it for readable text of
  // any kind; asked first, it would send patchers to the text editor. Attribute JSON matches
  // neither earlier test and so opens as text.
  if (has(clip, QOR_CLIPBOARD_OLDTEXT)) {
    patcher = patcher_from_oldtext(clip);
  } else if (has(clip, QOR_CLIPBOARD_PATCHER)) {
    patcher = patcher_from_json(clip);
  } else if (has(clip, QOR_CLIPBOARD_TEXT)) {
    open_text_editor();
    return;
  }
  if (!patcher) return;
  object_attr_setsym(patcher, gensym("name"), jwind_nextuntitled());
  object_attr_setlong(patcher, gensym("locked"), 0);
  object_method(patcher, gensym("vis"));
  objhook_loadbang_patcher(patcher);
  objhook_loadbang_clearqueue();
  // Set last, so the new document ends up marked as changed whatever the steps above did to the
  // flag.
  object_attr_setlong(patcher, gensym("dirty"), 1);
}

}  // namespace

void clipboard_addnewfrom(t_class *c) { class_addmethod(c, QOR_METHOD(clipboard_newfrom), "newfrom", 0); }
