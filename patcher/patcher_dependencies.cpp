// A patcher's declared dependency entries.
#include "patcher/patcher_dependencies.h"

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

struct t_dependency {
  t_symbol *name;
  t_atom_long type;
};

t_linklist *entries(t_jpatcher *x) { return x ? (t_linklist *)x->p_dependencies : nullptr; }

t_dependency *entry_at(t_jpatcher *x, t_atom_long n) {
  t_linklist *l = entries(x);
  return l && n >= 0 ? (t_dependency *)linklist_getindex(l, n) : nullptr;
}

bool matches(const t_dependency *e, t_symbol *name, t_atom_long type) {
  return e->name == name && (type == 0 || e->type == type);
}

// A file type written as up to four characters, padded with blanks.
t_atom_long type_from_text(const char *text) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && text && text[i]; i++) c[i] = text[i];
  return (t_atom_long)(((uint32_t)(unsigned char)c[0] << 24) | ((uint32_t)(unsigned char)c[1] << 16) |
                       ((uint32_t)(unsigned char)c[2] << 8) | (uint32_t)(unsigned char)c[3]);
}

}  // namespace

t_qor_err jpatcher_adddependency(t_jpatcher *x, t_symbol *name, t_atom_long type) {
  if (!x || !name || jpatcher_getdependencyindex(x, name, type) >= 0) return QOR_ERR_GENERIC;
  if (!x->p_dependencies) {
    t_linklist *l = linklist_new();
    if (!l) return QOR_ERR_GENERIC;
    linklist_flags(l, OBJ_FLAG_MEMORY);
    x->p_dependencies = (t_object *)l;
  }
  auto *e = (t_dependency *)sysmem_newptr(sizeof(t_dependency));
  if (!e) return QOR_ERR_GENERIC;
  e->name = name;
  e->type = type;
  if (linklist_append(entries(x), e) < 0) {
    sysmem_freeptr(e);
    return QOR_ERR_GENERIC;
  }
  jpatcher_updatedependencies(x);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_removedependencyat(t_jpatcher *x, t_atom_long n) {
  if (!entry_at(x, n)) return QOR_ERR_GENERIC;
  linklist_deleteindex(entries(x), n);
  jpatcher_updatedependencies(x);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_removedependency(t_jpatcher *x, t_symbol *name, t_atom_long type) {
  return jpatcher_removedependencyat(x, jpatcher_getdependencyindex(x, name, type));
}

t_atom_long jpatcher_getdependencyindex(t_jpatcher *x, t_symbol *name, t_atom_long type) {
  const t_atom_long n = jpatcher_getnumdependencies(x);
  for (t_atom_long i = 0; i < n; i++)
    if (matches(entry_at(x, i), name, type)) return i;
  return -1;
}

t_qor_err jpatcher_getdependencyat(t_jpatcher *x, t_atom_long n, t_symbol **name, t_atom_long *type) {
  if (name) *name = nullptr;
  if (type) *type = 0;
  t_dependency *e = entry_at(x, n);
  if (!e) return QOR_ERR_GENERIC;
  if (name) *name = e->name;
  if (type) *type = e->type;
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_setdependencyat(t_jpatcher *x, t_atom_long n, t_symbol *name, t_atom_long type) {
  t_dependency *e = entry_at(x, n);
  if (!e) return QOR_ERR_GENERIC;
  e->name = name;
  e->type = type;
  return QOR_ERR_NONE;
}

t_atom_long jpatcher_getnumdependencies(t_jpatcher *x) {
  t_linklist *l = entries(x);
  return l ? linklist_getsize(l) : 0;
}

void jpatcher_cleardependencies(t_jpatcher *x) {
  if (!x || !x->p_dependencies) return;
  object_free(x->p_dependencies);
  x->p_dependencies = nullptr;
}

void jpatcher_updatedependencies(t_jpatcher *x) {
  static t_symbol *const ps_editor = gensym("dependencies_editor");
  static t_symbol *const ps_update = gensym("updatedependencies");
  t_object *editor = nullptr;
  if (x && !object_obex_lookup(&x->p_ob, ps_editor, &editor) && editor) object_method(editor, ps_update);
}

void jpatcher_restoredependencies(t_jpatcher *x, t_dictionary *d) {
  static t_symbol *const ps_dependencies = gensym("dependencies");
  static t_symbol *const ps_name = gensym("name");
  static t_symbol *const ps_type = gensym("type");
  if (!x) return;
  t_atom_long n = 0;
  t_atom *av = nullptr;
  if (!d || dictionary_getatoms(d, ps_dependencies, &n, &av)) {
    jpatcher_cleardependencies(x);
    return;
  }
  for (t_atom_long i = 0; i < n; i++) {
    t_object *o = (t_object *)atom_getobj(&av[i]);
    if (av[i].a_type != A_OBJ || !o || !object_classname_compare(o, gensym("dictionary"))) continue;
    t_dictionary *e = (t_dictionary *)o;
    t_symbol *name = nullptr;
    const char *type = nullptr;
    if (dictionary_getsym(e, ps_name, &name) || !name) continue;
    t_symbol *typesym = nullptr;
    if (!dictionary_getsym(e, ps_type, &typesym) && typesym) type = typesym->s_name;
    jpatcher_adddependency(x, name, type_from_text(type));
  }
}
