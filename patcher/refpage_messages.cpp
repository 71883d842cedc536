// The documented messages of a class, the undocumented tests, help names and
// the class information (none is kept).
#include "patcher/refpage.h"

#include <cstring>
#include <initializer_list>

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "core/objects/vyx_binding.h"

t_symbol *object_refpage_objname2objname(t_symbol *name) {
  if (!name) return gensym("");
  char help[512] = "";
  if (nametab_helpname(help, name) && help[0]) return gensym(help);
  if (name == gensym("jpatcher")) return gensym("patcher");
  return name;
}

namespace {
// One source serves the whole process until the setter replaces it or clears it with null.
t_refpage_classinfo_source s_classinfo_source = nullptr;
}

void object_refpage_set_class_info_source(t_refpage_classinfo_source source) { s_classinfo_source = source; }

struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *name_space, t_symbol *classname) {
  // A source is not called with a null classname, but name_space is passed on unchecked.
  return s_classinfo_source && classname ? s_classinfo_source(name_space, classname) : nullptr;
}

struct dictionary *object_refpage_get_class_info_fromclassname(t_symbol *classname) {
  return object_refpage_get_class_info_fromclassname_ex(gensym("box"), classname);
}
struct dictionary *object_refpage_get_class_info(t_object *) { return nullptr; }
struct dictionary *object_refpage_get_fallback_dictionary_item(t_object *) { return nullptr; }
void object_gethelpfilename(t_object *, char *, short *) {}

namespace {

constexpr t_qor_int kMaxUndocumentedFor = 32;

bool named(t_symbol *s, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (!std::strcmp(s->s_name, n)) return true;
  return false;
}

// The help name the object gives through "helpname", else the empty symbol.
t_symbol *object_helpname(t_object *x) {
  char help[2048] = "";
  // zgetfn is asked first so that helpname is sent only to objects that have it; otherwise the
  // buffer stays empty.
  if (x && zgetfn(x, gensym("helpname"))) object_method(x, gensym("helpname"), help);
  // Forces an end to the string in case the method filled all 2048 bytes without one.
  help[sizeof help - 1] = 0;
  return gensym(help);
}

bool documentable_directcall(t_symbol *s) {
  return named(s, {"input1", "input", "dblclick", "mousedoubleclick", "mousedown", "mousedrag", "mouseup",
                   "dropfiles", "acceptsdrag_unlocked", "acceptsdrag_locked"});
}

// A null pointer counts as a no. The pointer is stored with the generic method type, so it is cast
// through a plain function type to the test's signature before the call.
bool library_test(method m, t_object *x, t_symbol *s) {
  return m && ((t_vyx_method_test)(void (*)(void))m)(x, s);
}

// A matrix-family object's selector that its library calls an attribute
// accessor or undocumented.
bool matrix_hidden(t_object *x, t_symbol *s) {
  if (!x || !obex_vyx_init()) return false;
  return library_test(ptr_qor_vyx_method_is_attr, x, s) || library_test(ptr_qor_vyx_method_is_undocumented, x, s);
}

bool library_groupreference(t_object *x, t_symbol *s) {
  return x && obex_vyx_init() && library_test(ptr_qor_vyx_method_is_groupreference, x, s);
}

// The group rules of a matrix wrapper: false when the entry is left out.
bool matrix_listed(t_object *x, t_symbol *s, t_qor_int flags) {
  // The first matching rule decides, so the order matters. State names go by the state flag alone,
  // even with QOR_REFPAGE_GROUPONLY set. With both wrapper bits set, bang follows the operator
  // rule and QOR_REFPAGE_KEEP3D does not save it. Example: flags 0x20 + 0x80 + 0x100 = 0x1A0 list
  // bang, since 0x1A0 & 0x80 is nonzero, but drop a selector outside the groups.
  if (named(s, {"getattributes", "getstate", "summary", "importattrs", "exportattrs", "exportsummary", "register",
                "vyx_matrix", "outputmatrix"}))
    return flags & QOR_REFPAGE_STATE;
  if ((flags & QOR_REFPAGE_ISMOP) && named(s, {"clear", "bang"})) return flags & QOR_REFPAGE_KEEPMOP;
  if ((flags & QOR_REFPAGE_IS3D) &&
      (named(s, {"bang", "rebuild_geometry", "vyx_gl_texture"}) || library_groupreference(x, s)))
    return flags & QOR_REFPAGE_KEEP3D;
  return !(flags & QOR_REFPAGE_GROUPONLY);
}

}  // namespace

t_qor_int object_refpage_filter_message(t_object *x, t_messlist *m, t_qor_int interface) {
  if (!m || !m->m_sym) return 1;
  if (m->m_type[0] == A_CANT) return 1;
  if (!std::strcmp(m->m_sym->s_name, "signal"))
    return !x || !(t_qor_int)(intptr_t)object_method(x, gensym("nsiginlets"));
  if (named(m->m_sym, {"assist", "preset", "userconnect", "enable", "sendbox", "stdargs"})) return 1;
  // The test is for exactly 1, which suits the message loop because QOR_REFPAGE_INTERFACE is bit
  // 0x1.
  return interface == 1 && named(m->m_sym, {"message", "help", "reference", "openquery", "subpatcher",
                                            "understands", "bfixwidth"});
}

t_qor_int object_refpage_method_is_undocumented(t_object *x, t_object *description) {
  if (!description) return 0;
  if (object_attr_getlong(description, gensym("undocumented")) ||
      object_attr_getlong(description, gensym("obsolete")))
    return 1;
  t_symbol *names[kMaxUndocumentedFor] = {};
  t_qor_int n = object_attr_getsym_array(description, gensym("undocumentedfor"), kMaxUndocumentedFor, names);
  if (n <= 0) return 0;
  t_symbol *help = object_helpname(x);
  // Bounded by the array as well as by n. Symbols are unique, so pointers are compared; an object
  // without a help name has the empty symbol and matches only an empty entry.
  for (t_qor_int i = 0; i < n && i < kMaxUndocumentedFor; i++)
    if (names[i] && names[i] == help) return 1;
  return 0;
}

t_qor_int object_refpage_method_is_groupreference(t_object *, t_object *description) {
  return description && object_attr_getlong(description, gensym("groupreference")) != 0;
}

t_messlist *object_refpage_find_by_messlistsym(t_linklist *list, t_symbol *s) {
  for (t_qor_int i = 0, n = list ? linklist_getsize(list) : 0; i < n; i++) {
    auto *m = (t_messlist *)linklist_getindex(list, i);
    if (m && m->m_sym == s) return m;
  }
  return nullptr;
}

t_qor_err object_refpage_messlist(t_class *c, t_object *x, t_messlist *mess, t_qor_int count, t_linklist **list,
                                  t_qor_int flags) {
  if (!mess || count <= 0 || !list) return -1;
  if (!*list) *list = linklist_new();
  for (t_qor_int i = 1; i < count && mess[i].m_sym; i++) {
    t_messlist *m = &mess[i];
    // Without a class there is no description, so neither the documentable override nor the
    // undocumented test applies.
    t_object *description = c ? class_getmethod_object(c, m->m_sym) : nullptr;
    bool test_undocumented = true;
    if (m->m_type[0] == A_CANT) {
      if (!(flags & QOR_REFPAGE_DIRECTCALL)) continue;
      // A nonzero documentable attribute admits the method whatever its name and also skips the
      // undocumented test below; a method admitted by name is still tested.
      if (description && object_attr_getlong(description, gensym("documentable")))
        test_undocumented = false;
      else if (!documentable_directcall(m->m_sym))
        continue;
    } else if (!x || object_refpage_filter_message(x, m, flags & QOR_REFPAGE_INTERFACE)) {
      // Reached by ordinary messages that the filter rejects, and by all of them when there is no
      // object.
      continue;
    }
    if (test_undocumented && description && object_refpage_method_is_undocumented(x, description)) continue;
    if (flags & QOR_REFPAGE_MATRIX) {
      if (matrix_hidden(x, m->m_sym)) continue;
      if (!matrix_listed(x, m->m_sym, flags)) continue;
    }
    // The list may already hold entries from an earlier call; the first entry with a selector
    // stays and later ones are dropped. Only the address is stored, so mess must outlive the
    // list's use.
    if (!object_refpage_find_by_messlistsym(*list, m->m_sym)) linklist_append(*list, (void *)m);
  }
  return 0;
}
