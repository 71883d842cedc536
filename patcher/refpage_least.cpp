// Start-up and shutdown hooks, the class look-up (no reference cache yet) and
// the documented messages of a class.
#include "patcher/refpage.h"

#include <cstring>
#include <initializer_list>

#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "core/objects/vyx_binding.h"

void object_refpage_init(void) {}

void object_refpage_free(void) {}

t_symbol *object_refpage_objname2objname(t_symbol *name) {
  if (!name) return gensym("");
  char help[512] = "";
  // A help name counts only when the look-up succeeds and the buffer is not empty. The jpatcher
  // rule comes after it, so a help name registered for that class wins.
  if (nametab_helpname(help, name) && help[0]) return gensym(help);
  if (name == gensym("jpatcher")) return gensym("patcher");
  return name;
}

struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *, t_symbol *) { return nullptr; }

namespace {

// Compares text, so s must not be null; the message loop sees to that by stopping at the first
// entry without a selector.
bool named(t_symbol *s, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (!std::strcmp(s->s_name, n)) return true;
  return false;
}

// Machinery that is never documented.
bool filtered(t_object *x, const t_messlist *m, t_qor_int interface) {
  if (m->m_type[0] == A_CANT) return true;
  // A signal entry depends on the object, not only on its class: it is filtered when nsiginlets
  // answers 0.
  if (!std::strcmp(m->m_sym->s_name, "signal"))
    return !(t_qor_int)(intptr_t)object_method(x, gensym("nsiginlets"));
  if (named(m->m_sym, {"assist", "preset", "userconnect", "enable", "sendbox", "stdargs"})) return true;
  return interface && named(m->m_sym, {"message", "help", "reference", "openquery", "subpatcher", "understands",
                                       "bfixwidth"});
}

// Comparing symbol pointers is enough because gensym gives one symbol per spelling.
bool listed(t_linklist *list, t_symbol *s) {
  for (t_qor_int i = 0, n = linklist_getsize(list); i < n; i++)
    if (((t_messlist *)linklist_getindex(list, i))->m_sym == s) return true;
  return false;
}

bool documentable_directcall(t_symbol *s) {
  return named(s, {"input1", "input", "dblclick", "mousedoubleclick", "mousedown", "mousedrag", "mouseup",
                   "dropfiles", "acceptsdrag_unlocked", "acceptsdrag_locked"});
}

// A matrix-family object's selector that its library calls an attribute
// accessor or undocumented.
bool matrix_hidden(t_object *x, t_symbol *s) {
  // When the library cannot be initialised nothing is hidden, and its function pointers are not
  // used before that check.
  if (!x || !obex_vyx_init()) return false;
  return ((t_vyx_method_test)(void (*)(void))ptr_qor_vyx_method_is_attr)(x, s) ||
         ((t_vyx_method_test)(void (*)(void))ptr_qor_vyx_method_is_undocumented)(x, s);
}

}  // namespace

t_qor_err object_refpage_messlist(t_class *, t_object *x, t_messlist *mess, t_qor_int count, t_linklist **list,
                                  t_qor_int flags) {
  if (!mess || count <= 0 || !list) return -1;
  if (!*list) *list = linklist_new();
  for (t_qor_int i = 1; i < count && mess[i].m_sym; i++) {
    const t_messlist *m = &mess[i];
    // A_CANT entries are split off before filtered(), which would reject them all; they need both
    // the flag and a name from the short list. Other entries need an object.
    if (m->m_type[0] == A_CANT) {
      if (!(flags & QOR_REFPAGE_DIRECTCALL) || !documentable_directcall(m->m_sym)) continue;
    } else if (!x || filtered(x, m, flags & QOR_REFPAGE_INTERFACE)) {
      continue;
    }
    if ((flags & QOR_REFPAGE_MATRIX) && matrix_hidden(x, m->m_sym)) continue;
    if (!(flags & QOR_REFPAGE_STATE) && named(m->m_sym, {"getattributes", "getstate", "summary", "importattrs",
                                                          "exportattrs", "exportsummary", "register"}))
      continue;
    // With the matrix flag two more selectors count as state messages: flags 0x2 drop
    // outputmatrix, while 0x2 | 0x8 = 0xA let it past this test.
    if ((flags & QOR_REFPAGE_MATRIX) && !(flags & QOR_REFPAGE_STATE) &&
        named(m->m_sym, {"vyx_matrix", "outputmatrix"}))
      continue;
    if (!listed(*list, m->m_sym)) linklist_append(*list, (void *)m);
  }
  return 0;
}
