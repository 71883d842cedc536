/*
 * Builds class records, collects their methods and attributes, and enters them in namespace tables
 * where they are found by name. A class is made by class_new, filled through class_addmethod,
 * class_addattr and the calls for extras, and then published by class_register, which sets up its
 * tables for look-up. Methods are held twice, in a message list that instances point into and in a
 * table of method objects under "methods" in the extra table. Changes to methods or attributes
 * clear the class's method cache. Look-ups by name may load an external and then try again.
 */
#include "core/objects/class.h"
#include "core/objects/inheritance_stack_private.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dispatch.h"
#include "core/objects/extload.h"
#include "core/files/filetype.h"
#include "core/objects/hashtab.h"
#include "core/objects/legacy_install.h"
#include "core/files/locatefile.h"
#include "core/objects/method_object.h"
#include "core/objects/obex_init.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/files/path.h"
#include "core/runtime/qor_receiver.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/objects_hooks.h"

namespace {

// Message lists a class outgrew, kept for the instances that point into them.
struct retired_lists {
  // Guards lists; held only while the map itself is changed or searched.
  std::mutex lock;
  std::unordered_map<const t_class *, std::vector<t_messlist *>> lists;
};
retired_lists &retired() {
  // Made on first use and never deleted, so it stays valid for classes freed late in the run.
  static retired_lists *r = new retired_lists;
  return *r;
}

// False means the list was not recorded; the caller must then keep using it and drop the
// replacement.
bool retire_list(const t_class *c, t_messlist *list) {
  retired_lists &r = retired();
  std::lock_guard<std::mutex> hold(r.lock);
  try {
    r.lists[c].push_back(list);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void free_retired_lists(const t_class *c) {
  std::vector<t_messlist *> lists;
  {
    retired_lists &r = retired();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.lists.find(c);
    if (found == r.lists.end()) return;
    // The lists are taken out under the lock and freed after it is released.
    lists.swap(found->second);
    r.lists.erase(found);
  }
  for (t_messlist *list : lists) sysmem_freeptr(list);
}

using qor_class::read_types;

t_symbol *sym_box() {
  // The static keeps the symbol, so gensym runs only on the first call. The three functions below
  // work the same way.
  static t_symbol *s = gensym("box");
  return s;
}

t_symbol *sym_nobox() {
  static t_symbol *s = gensym("nobox");
  return s;
}

t_symbol *sym_free() {
  static t_symbol *s = gensym("free");
  return s;
}

t_symbol *sym_unknown() {
  static t_symbol *s = gensym("?");
  return s;
}

// The value is cast without a check, so key must be one that holds a table.
t_hashtab *extra_table(t_class *c, t_symbol *key) {
  t_object *v = nullptr;
  if (!c || !c->c_extra) return nullptr;
  hashtab_lookup(c->c_extra, key, &v);
  return (t_hashtab *)v;
}

// The extra table's table under key, made on demand (null when it cannot be).
t_hashtab *extra_table_enforce(t_class *c, t_symbol *key) {
  t_hashtab *t = extra_table(c, key);
  if (t) return t;
  t = hashtab_new(0);
  if (!t) return nullptr;
  // Once stored, the table belongs to the extra table; only a failed store leaves it to be freed
  // here.
  if (class_extra_store(c, key, (t_object *)t) != QOR_ERR_NONE) {
    object_free(t);
    return nullptr;
  }
  return t;
}

// Stores a value that is not an object (never freed, never messaged).
void extra_store_data(t_class *c, t_symbol *key, void *value) {
  class_extra_storeflags(c, key, (t_object *)value, QOR_HOLD_DATA);
}

// The selector's method object table: the installed one, else the extra
// table's "methods" of a class not registered yet.
t_hashtab *methods_table(t_class *c) {
  if (!c) return nullptr;
  if (c->c_methods) return c->c_methods;
  return extra_table(c, gensym("methods"));
}

t_hashtab *namespace_table(t_symbol *name_space) {
  t_hashtab *registry = obex_class_namespace();
  t_object *t = nullptr;
  if (!registry) return nullptr;
  // A null namespace means "nobox". Nothing is made here; class_namespace_fromsym makes missing
  // tables.
  hashtab_lookup(registry, name_space ? name_space : sym_nobox(), &t);
  return (t_hashtab *)t;
}

t_class *namespace_lookup(t_hashtab *table, t_symbol *name) {
  t_object *c = nullptr;
  if (table) hashtab_lookup(table, name, &c);
  return (t_class *)c;
}

// The name without an external-object file suffix, or null when it has none.
t_symbol *stripped_name(t_symbol *name) {
  static const t_qor_uint types[] = {FILETYPE_EXTERNAL_ANY, FILETYPE_EXTERNAL_FRAGMENT,
                                       FILETYPE_EXTERNAL_BUNDLE};
  char buf[1024];
  size_t n = strlen(name->s_name);
  // A name that does not fit the buffer is treated as having no suffix.
  if (n >= sizeof(buf)) return nullptr;
  memcpy(buf, name->s_name, n + 1);
  fileformat_stripsuffix(buf, types, 3);
  // An unchanged length means no suffix was removed, which spares the caller a second look-up of
  // the same name.
  if (strlen(buf) == n) return nullptr;
  return gensym(buf);
}

// Called by hashtab_findfirst for the stored classes; a nonzero result ends the search at that
// class.
t_qor_int casefree_test(void *value, void *name) {
  return class_symcompare_casefree((t_class *)value, (t_symbol *)name);
}

t_class *namespace_lookup_casefree(t_hashtab *table, t_symbol *name) {
  void *found = nullptr;
  if (table && hashtab_findfirst(table, &found, casefree_test, name) == QOR_ERR_NONE)
    return (t_class *)found;
  return nullptr;
}

// Adds a copy of an entry as a method (used by subclassing).
t_qor_err addmethod_entry(t_class *c, const t_messlist *e) {
  const char *t = e->m_type;
  // The seven stored types are passed singly with a closing 0, as class_addmethod reads them from
  // its variable arguments.
  return class_addmethod(c, e->m_fun, e->m_sym->s_name, t[0], t[1], t[2], t[3], t[4], t[5], t[6],
                         0);
}

// Whether the class has the selector in its message list or, for classes that
// keep method objects only, in its method objects.
bool class_hasmethod(t_class *c, t_symbol *s) {
  if (class_fastmess(c, s)) return true;
  t_object *mo = nullptr;
  t_hashtab *t = methods_table(c);
  return t && hashtab_lookup(t, s, &mo) == QOR_ERR_NONE && mo;
}

// A registered class with many methods finds them through its method-object
// table: give it about two slots per method so that a look-up scans about one
// entry. Answers the table now under "methods".
t_hashtab *spread_methods(t_class *c, t_hashtab *methods) {
  if (!methods) return nullptr;
  const t_qor_int n = hashtab_getsize(methods);
  // Enough slots already, so the table stays. Otherwise 200 methods, for example, move into a new
  // table of 401 slots.
  if (n <= methods->slotcount) return methods;
  t_hashtab *wide = hashtab_new(2 * n + 1);
  t_qor_int kc = 0;
  t_symbol **kv = nullptr;
  if (!wide || hashtab_getkeys(methods, &kc, &kv) != QOR_ERR_NONE || !kv) {
    if (wide) object_free(wide);
    return methods;
  }
  for (t_qor_int i = 0; i < kc; i++) {
    t_object *mo = nullptr;
    hashtab_lookup(methods, kv[i], &mo);
    // The key is taken out without freeing its method object, which the new table takes over; it
    // must not go down with the old table.
    hashtab_chuckkey(methods, kv[i]);
    hashtab_store(wide, kv[i], mo);
  }
  sysmem_freeptr(kv);
  hashtab_store(c->c_extra, gensym("methods"), (t_object *)wide);  // frees the emptied table
  return wide;
}

using qor_class::is_ancestor;

}  // namespace

// One per thread, so constructions running on different threads do not see each other's class.
__thread t_class *qor_inheritance_stack = nullptr;

// ---- Making, registering, freeing ------------------------------------------

t_class *class_new(const char *name, method mnew, method mfree, t_qor_int size, method mmenu,
                   t_qor_int type, ...) {
  if (!name) return nullptr;
  t_class *c = (t_class *)sysmem_newptrclear(sizeof(t_class));
  if (!c) return nullptr;
  c->c_sym = gensym(name);
  c->c_filename = c->c_sym;
  c->c_freefun = mfree;
  c->c_size = size > 0 ? (uint32_t)size : 0;
  c->c_menufun = mmenu;
  c->c_newmess = (t_messlist *)sysmem_newptrclear(sizeof(t_messlist));
  // Room for three entries: the header, "classname" and the zeroed entry that ends the list.
  c->c_messlist = (t_messlist *)sysmem_newptrclear(3 * sizeof(t_messlist));
  if (!c->c_newmess || !c->c_messlist) {
    post("class_new: could not allocate messlist handle");
    sysmem_freeptr(c->c_newmess);
    sysmem_freeptr(c->c_messlist);
    sysmem_freeptr(c);
    return nullptr;
  }
  c->c_newmess->m_sym = c->c_sym;
  // The constructor has a record of its own with its argument types, apart from the message list.
  c->c_newmess->m_fun = mnew;
  va_list ap;
  va_start(ap, type);
  read_types(c->c_newmess->m_type, 6, (int)type, ap);
  va_end(ap);

  t_messlist *ml = c->c_messlist;
  // The first entry is no method: its symbol field holds the class itself and its type bytes hold
  // a tag. Searches through the list therefore start at the second entry.
  ml[0].m_sym = (t_symbol *)c;
  uint32_t tag = CLASS_TAG_OBEX;
  memcpy(ml[0].m_type, &tag, sizeof(tag));
  ml[1].m_sym = gensym("classname");
  ml[1].m_fun = QOR_METHOD(object_classname);
  ml[1].m_type[0] = A_CANT;
  // The count includes the header and the closing entry, so the next method goes to index
  // c_messcount - 1.
  c->c_messcount = 3;
  return c;
}

// Puts the method into the message list, unless the class keeps method objects only, and then into
// the method-object table. Once the list entry is in place, failing to make the object or its
// table is not an error.
t_qor_err class_addmethod(t_class *c, method m, const char *name, ...) {
  if (!c || !name) return QOR_ERR_INVALID_PTR;
  t_messlist e = {};
  e.m_sym = gensym(name);
  e.m_fun = m;
  va_list ap;
  va_start(ap, name);
  read_types(e.m_type, 7, va_arg(ap, int), ap);
  va_end(ap);

  t_hashtab *methods = methods_table(c);
  t_object *old = nullptr;
  // Looked up before the store below replaces it, because its attributes may have to be passed on
  // to the new method object.
  if (methods) hashtab_lookup(methods, e.m_sym, &old);

  if (!(c->c_flags & QOR_CLASS_METHODOBJS)) {
    // A selector already in the list is replaced in place; instances point into
    // the list, so it only grows for new selectors.
    t_messlist *ml = c->c_messlist;
    t_messlist *slot = nullptr;
    for (t_messlist *p = ml + 1; p->m_sym; p++)
      if (p->m_sym == e.m_sym) {
        slot = p;
        break;
      }
    if (slot) {
      *slot = e;
    } else {
      // The old list stays until the class is freed: instances made before
      // still point into it.
      t_messlist *grown = (t_messlist *)sysmem_newptr((size_t)(c->c_messcount + 1) * sizeof(t_messlist));
      if (!grown) return QOR_ERR_OUT_OF_MEM;
      memcpy(grown, ml, (size_t)c->c_messcount * sizeof(t_messlist));
      // The old list is recorded before the class changes, so a failure here leaves the class as
      // it was.
      if (!retire_list(c, ml)) {
        sysmem_freeptr(grown);
        return QOR_ERR_OUT_OF_MEM;
      }
      c->c_messlist = grown;
      grown[c->c_messcount - 1] = e;
      memset(&grown[c->c_messcount], 0, sizeof(t_messlist));
      c->c_messcount++;
    }
  }

  t_method_object *mo = method_object_new_messlist(&e);
  if (!mo) {
    class_cache_clear(c);
    return QOR_ERR_NONE;
  }
  t_hashtab *sticky = extra_table(c, gensym("sticky_method"));
  // Attributes collected under "sticky_method" are given to each method added while that table
  // exists.
  if (sticky) object_attrhash_apply(&mo->mo_ob, sticky);
  // In a subclass, a method that was already there is being overridden: the new object takes over
  // its attributes and is marked as "overridden".
  if (old && c->c_superclass) {
    t_object *attrs = nullptr;
    object_obex_lookup(old, gensym("attributes"), &attrs);
    if (attrs) object_attrhash_apply(&mo->mo_ob, (t_hashtab *)attrs);
    object_addattr_parse(&mo->mo_ob, "overridden", gensym("long"), 0, "1");
  }
  methods = extra_table_enforce(c, gensym("methods"));
  if (!methods) {
    object_free(mo);
    class_cache_clear(c);
    return QOR_ERR_NONE;
  }
  hashtab_store(methods, e.m_sym, (t_object *)mo);
  // The cache may still hold the method that was just replaced, or a failed look-up for a new one.
  class_cache_clear(c);
  return QOR_ERR_NONE;
}

t_qor_err class_register(t_symbol *name_space, t_class *c) {
  if (!c) return QOR_ERR_INVALID_PTR;
  if (!obex_class_namespace()) return QOR_ERR_GENERIC;
  if (!name_space) name_space = sym_nobox();
  // Boxes get extra treatment: parameter support, the "sendbox" method and, during an install, the
  // file name of the external.
  bool box = name_space == sym_box();

  if (box && class_hasmethod(c, gensym("getvalueof")) && class_hasmethod(c, gensym("setvalueof")) &&
      !class_attr_get(c, gensym("parameter_enable"))) {
    // A box that can both get and set its value is given parameter support, unless it already has
    // the "parameter_enable" attribute. This comes before the attribute table is marked read-only.
    objhook_class_parameter_init(c);
    c->c_flags |= QOR_CLASS_PARAMETER;
  }
  if (c->c_attributes) {
    // Values of "default" and "defaultname" go to the prototype; the named
    // ones also become Object Defaults.
    class_buildprototype(c);
    hashtab_readonly(c->c_attributes, 1);
  }
  if (box) {
    c->c_flags |= QOR_CLASS_BOX;
    // Added ahead of the block below, so that the method is in the table when that is spread and
    // installed.
    class_addmethod(c, QOR_METHOD(object_sendbox), "sendbox", A_GIMME, 0);
  }
  if (c->c_extra) {
    hashtab_readonly(c->c_extra, 1);
    t_hashtab *methods = spread_methods(c, extra_table(c, gensym("methods")));
    if (methods) {
      hashtab_readonly(methods, 1);
      // From here on methods_table and class_getmethod_object use this table directly, without
      // going through the extra table.
      c->c_methods = methods;
    }
  }
  class_cache_clear(c);
  if (box) {
    box_class_register(c);
    return QOR_ERR_NONE;
  }
  return class_doregister(name_space, c);
}

// A class made while an external is being installed takes the external's
// file name (without its suffix) and path.
t_qor_err box_class_register(t_class *c) {
  t_install *r = s_util_qor_install;
  // Outside an install there is no external to name, and the class keeps the file name class_new
  // gave it.
  if (c && r && r->c.c_filename) {
    char name[QOR_PATH_CHARS];
    snprintf(name, sizeof name, "%s", r->c.c_filename->s_name);
    static const t_qor_uint types[] = {FILETYPE_EXTERNAL_ANY, FILETYPE_EXTERNAL_FRAGMENT,
                                         FILETYPE_EXTERNAL_BUNDLE};
    fileformat_stripsuffix(name, types, 3);
    c->c_filename = gensym(name);
    // A nonzero path is also what makes class_isexternal answer true.
    class_setpath(c, r->path);
  }
  return class_doregister(sym_box(), c);
}

t_qor_err class_doregister(t_symbol *name_space, t_class *c) {
  if (!c) return QOR_ERR_INVALID_PTR;
  if (!name_space) name_space = sym_nobox();
  if (g_qor_debug) {
    post("registering class %s in %s", c->c_sym ? c->c_sym->s_name : "?", name_space->s_name);
    class_print_attrs(c);
  }
  t_hashtab *table = class_namespace_fromsym(name_space);
  if (!table) return QOR_ERR_GENERIC;
  // The first class registered under a name keeps it; a second one is refused and the table stays
  // unchanged.
  if (namespace_lookup(table, c->c_sym)) return QOR_ERR_DUPLICATE;
  // Stored as plain data, so the namespace table neither frees the class nor sends it messages.
  hashtab_storeflags(table, c->c_sym, (t_object *)c, QOR_HOLD_DATA);
  // An alias shares its extra table with the source class, so recording a namespace there would
  // overwrite the one of the source.
  if (!(c->c_flags & QOR_CLASS_ALIAS)) {
    t_symbol *old = (t_symbol *)class_extra_lookup(c, gensym("namespace"));
    if (old) {
      post("warning duplicate class registration for %s (was %s, registering %s)",
           c->c_sym->s_name, old->s_name, name_space->s_name);
      // The old entry is removed before the new namespace is stored under the same key.
      hashtab_chuckkey(c->c_extra, gensym("namespace"));
    }
    extra_store_data(c, gensym("namespace"), name_space);
    // No external bundle is ever being loaded yet, so no "filevolume" is set
    // here, and reference pages hold no class information yet.
  }
  return QOR_ERR_NONE;
}

namespace {

// A copy of the record for an alias or copy registered in target. It shares
// the message list, unless registering it in "box" would add "sendbox":
// growing the shared list would move it away from the source and its
// instances, so such a copy gets a list of its own.
t_class *copy_record(t_class *c, t_symbol *target) {
  // The copy is shallow: the constructor record, attributes and extra table remain those of the
  // source.
  t_class *copy = (t_class *)sysmem_newptr(sizeof(t_class));
  if (!copy) return nullptr;
  *copy = *c;
  if (target == sym_box() && !class_fastmess(c, gensym("sendbox"))) {
    // The count includes the closing entry, so the copied list is complete.
    size_t bytes = (size_t)c->c_messcount * sizeof(t_messlist);
    copy->c_messlist = (t_messlist *)sysmem_newptr(bytes);
    if (!copy->c_messlist) {
      sysmem_freeptr(copy);
      return nullptr;
    }
    memcpy(copy->c_messlist, c->c_messlist, bytes);
    // The header entry must name the class that owns the list, which is now the copy.
    copy->c_messlist[0].m_sym = (t_symbol *)copy;
  }
  return copy;
}

}  // namespace

t_qor_err class_alias(t_class *c, t_symbol *aliasname) {
  if (!c || !aliasname) return QOR_ERR_INVALID_PTR;
  // An alias goes where its source belongs: "box" for a box class, "nobox" for others.
  t_symbol *target = (c->c_flags & QOR_CLASS_BOX) ? sym_box() : sym_nobox();
  t_class *copy = copy_record(c, target);
  if (!copy) return QOR_ERR_GENERIC;
  copy->c_sym = aliasname;
  // Must be set before registering, because class_doregister tests it to leave the shared extra
  // table alone.
  copy->c_flags |= QOR_CLASS_ALIAS;
  return class_register(target, copy);
}

t_qor_err class_copy(t_symbol *src_name_space, t_symbol *src_classname, t_symbol *dst_name_space,
                     t_symbol *dst_classname) {
  t_class *c = class_findbyname(src_name_space, src_classname);
  if (!c) return QOR_ERR_GENERIC;
  // Without a destination namespace the copy goes into that of the source, and needs another name
  // to avoid being refused as a duplicate.
  t_symbol *target = dst_name_space ? dst_name_space : src_name_space;
  t_class *copy = copy_record(c, target);
  if (!copy) return QOR_ERR_GENERIC;
  // The box flag is taken off so that registering decides it by the target namespace alone; the
  // line after registering puts it back for a box source.
  copy->c_flags = (c->c_flags & ~(t_qor_uint)QOR_CLASS_BOX) | QOR_CLASS_ALIAS;
  copy->c_sym = dst_classname ? dst_classname : src_classname;
  t_qor_err err = class_register(target, copy);
  if (c->c_flags & QOR_CLASS_BOX) copy->c_flags |= QOR_CLASS_BOX;
  return err;
}

t_qor_err class_free(t_class *c) {
  if (!c) return QOR_ERR_INVALID_PTR;
  // Cached methods go before the list does: a list made at its address on
  // another thread must not find them.
  class_cache_free(c);
  sysmem_freeptr(c->c_messlist);
  // These are the lists class_addmethod outgrew. Instances may point into them, so they are kept
  // until the class itself goes.
  free_retired_lists(c);
  sysmem_freeptr(c->c_newmess);
  t_object *tables[] = {(t_object *)c->c_attributes, (t_object *)c->c_extra};
  for (t_object *t : tables)
    if (t && t->o_magic == QOR_OBJECT_MAGIC) object_free(t);
  sysmem_freeptr(c);
  return QOR_ERR_NONE;
}

// ---- Finding classes ---------------------------------------------------------

t_class *class_getifloaded(t_symbol *name_space, t_symbol *classname) {
  if (!classname) return nullptr;
  t_hashtab *table = namespace_table(name_space);
  if (!table) return nullptr;
  t_class *c = namespace_lookup(table, classname);
  if (c) return c;
  t_symbol *stripped = stripped_name(classname);
  return stripped ? namespace_lookup(table, stripped) : nullptr;
}

t_class *class_getifloaded_casefree(t_symbol *name_space, t_symbol *classname) {
  // The exact name, with and without suffix, wins over one that differs in case. Only then come
  // the two searches that ignore case, in the same order.
  t_class *c = class_getifloaded(name_space, classname);
  if (c) return c;
  t_hashtab *table = namespace_table(name_space);
  if (!table) return nullptr;
  c = namespace_lookup_casefree(table, classname);
  if (c) return c;
  t_symbol *stripped = stripped_name(classname);
  return stripped ? namespace_lookup_casefree(table, stripped) : nullptr;
}

namespace {

// Whether a look-up in the namespace may load the name from the search path.
bool may_load(t_symbol *name_space, t_symbol *classname) {
  // A null namespace is held to the same limits as "box" here; any other namespace may load
  // freely.
  if (name_space && name_space != sym_box()) return true;
  if (classname == gensym("patcher") || classname == gensym("p")) return false;
  // Names of the built-in object table are never loaded.
  return !(g_qor_qnewobj.o_messlist && getml(&g_qor_qnewobj, classname));
}

// The look-up is passed in, so the exact and the case-free search share this path.
t_class *findbyname(t_symbol *name_space, t_symbol *classname,
                    t_class *(*lookup)(t_symbol *, t_symbol *)) {
  if (!classname) return nullptr;
  t_class *c = lookup(name_space, classname);
  if (c) return c;
  // Loading an external should register its class, so the same look-up is repeated; it can still
  // answer null when the loaded file registered another name.
  if (may_load(name_space, classname) && class_load(classname) == QOR_ERR_NONE)
    return lookup(name_space, classname);
  return nullptr;
}

}  // namespace

t_class *class_findbyname(t_symbol *name_space, t_symbol *classname) {
  return findbyname(name_space, classname, class_getifloaded);
}

t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname) {
  return findbyname(name_space, classname, class_getifloaded_casefree);
}

t_qor_err class_load(t_symbol *classname) {
  if (!classname) return QOR_ERR_GENERIC;
  char name[QOR_PATH_CHARS];
  // The file may have a different name from the object; nametab_objectname does the reverse before
  // the load.
  nametab_filename(name, classname);
  t_qor_uint types[16], type = 0;
  short count = 0, path = 0;
  typelist_make(types, 3, &count);
  // A nonzero result means that no file was found.
  if (locatefile_extended(name, &path, &type, types, count)) return QOR_ERR_GENERIC;
  // A bundle is found as a folder: its type comes from its extension.
  char suffix[QOR_PATH_CHARS];
  t_qor_uint package = 0;
  if (type == QOR_PATH_TYPE_FOLDER && fileformat_ispkg(name, path, suffix, &package)) type = package;
  // Whatever else was found under the name is not an external and is not loaded.
  if (type != FILETYPE_EXTERNAL_BUNDLE && type != FILETYPE_EXTERNAL_FRAGMENT) return QOR_ERR_GENERIC;
  t_symbol *objectname = nullptr;
  nametab_objectname(name, &objectname);
  return external_load(name, path, objectname) ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

// Unlike namespace_table, this makes a missing table and enters it in the registry, so that a
// first registration can open a namespace.
t_hashtab *class_namespace_fromsym(t_symbol *name_space) {
  t_hashtab *registry = obex_class_namespace();
  if (!registry) return nullptr;
  if (!name_space) name_space = sym_nobox();
  t_hashtab *t = namespace_table(name_space);
  if (t) return t;
  t = hashtab_new(0);
  if (t) hashtab_store(registry, name_space, (t_object *)t);
  return t;
}

t_qor_err class_namespace_getclassnames(t_symbol *name_space, t_qor_int *kc, t_symbol ***kv) {
  t_hashtab *t = namespace_table(name_space);
  // An unknown namespace counts as an empty one: no names and no error.
  if (!t) {
    if (kc) *kc = 0;
    if (kv) *kv = nullptr;
    return QOR_ERR_NONE;
  }
  return hashtab_getkeys(t, kc, kv);
}

t_symbol *class_namespace(t_class *c) {
  t_symbol *s = (t_symbol *)class_extra_lookup(c, gensym("namespace"));
  // A class that has not been registered answers "?", so callers can print the result without a
  // test.
  return s ? s : sym_unknown();
}

t_symbol *object_namespace(t_object *x) { return class_namespace(object_class(x)); }

short class_getpath(t_class *c) {
  // The path is kept as a number in the pointer itself, so a class without one reads as 0.
  return (short)(intptr_t)class_extra_lookup(c, gensym("filevolume"));
}

void class_setpath(t_class *c, short path) {
  if (c) extra_store_data(c, gensym("filevolume"), (void *)(intptr_t)path);
}

t_qor_int class_isexternal(t_class *c) { return class_getpath(c) != 0; }

t_qor_int classname_isexternal(t_symbol *classname) {
  // Asks only among loaded classes, so the question itself does not load an external.
  return class_isexternal(class_getifloaded(sym_box(), classname));
}

short classname_getpath(t_symbol *classname) {
  return class_getpath(class_getifloaded(sym_box(), classname));
}

void *object_new_menufun(t_symbol *name_space, t_symbol *classname, void *a, void *b, void *c,
                         void *d) {
  t_class *k = class_findbyname(name_space, classname);
  if (!k || !k->c_menufun) return nullptr;
  // The words after the four arguments are zero, as the rest of the array is initialised to that.
  intptr_t w[1 + DISPATCH_DIRECT_WORDS] = {(intptr_t)a, (intptr_t)b, (intptr_t)c, (intptr_t)d};
  return dispatch_direct(k->c_menufun, w);
}

// ---- Reading the record ------------------------------------------------------

t_symbol *class_nameget(t_class *c) { return c ? c->c_sym : nullptr; }
t_qor_int class_is_box(t_class *c) { return c && (c->c_flags & QOR_CLASS_BOX); }
t_qor_int class_is_ui(t_class *c) { return c && (c->c_flags & QOR_CLASS_INTERFACE); }
void class_set_ui(t_class *c) {
  if (c) c->c_flags |= QOR_CLASS_INTERFACE;
}
t_qor_int class_obexoffset_get(t_class *c) { return c ? c->c_obexoffset : 0; }
void class_obexoffset_set(t_class *c, t_qor_int offset) {
  if (c) c->c_obexoffset = offset;
}
method class_menufun_get(t_class *c) { return c ? c->c_menufun : nullptr; }

t_qor_int class_symcompare(t_class *c, t_symbol *name) {
  // Comparing pointers is enough, since gensym gives one symbol per name.
  return c && name && c->c_sym == name;
}

t_qor_int class_symcompare_casefree(t_class *c, t_symbol *name) {
  return c && name && c->c_sym && strcasecmp(c->c_sym->s_name, name->s_name) == 0;
}

t_object *class_attr_get(t_class *c, t_symbol *attrname) {
  t_object *a = nullptr;
  if (c && c->c_attributes) hashtab_lookup(c->c_attributes, attrname, &a);
  return a;
}

// ---- Methods of a class ------------------------------------------------------

t_messlist *class_fastmess(t_class *c, t_symbol *selector) {
  return qor_class::fastmess(c, selector);
}

t_messlist *class_mess(t_class *c, t_symbol *selector) { return qor_class::mess(c, selector); }

method class_method(t_class *c, t_symbol *selector) {
  // "free" is answered with object_free rather than the class's own free function, so that callers
  // go through the full freeing of an object.
  if (selector == sym_free()) return QOR_METHOD(object_free);
  t_messlist *m = class_fastmess(c, selector);
  // A missing method gives method_false, so the result can be called without a test for null.
  return m && m->m_fun ? m->m_fun : QOR_METHOD(method_false);
}

t_object *class_getmethod_object(t_class *c, t_symbol *selector) {
  t_object *mo = nullptr;
  // Reads c_methods only, so it answers null for a class that is not registered yet.
  if (c && c->c_methods) hashtab_lookup(c->c_methods, selector, &mo);
  return mo;
}

t_qor_int class_clonable(t_class *c) { return class_fastmess(c, gensym("object_clone")) != nullptr; }
t_qor_int object_clonable(t_object *x) { return class_clonable(object_class(x)); }

// Stands in for a method that does not exist; its null result reads as "no".
void *method_false(void *) { return nullptr; }
void *method_true(void *) { return (void *)1; }

// ---- Typed wrappers, adornments, sticky values, extras -----------------------

t_qor_err class_addtypedwrapper(t_class *c, method m, const char *name, ...) {
  if (!c || !name) return QOR_ERR_INVALID_PTR;
  t_hashtab *t = extra_table_enforce(c, gensym("typedwrapper"));
  if (!t) return QOR_ERR_INVALID_PTR;
  t_messlist *e = (t_messlist *)sysmem_newptrclear(sizeof(t_messlist));
  if (!e) return QOR_ERR_INVALID_PTR;
  e->m_sym = gensym(name);
  e->m_fun = m;
  va_list ap;
  va_start(ap, name);
  read_types(e->m_type, 7, va_arg(ap, int), ap);
  va_end(ap);
  // The entry is plain memory, not an object, and the flag tells the table to free it that way.
  hashtab_storeflags(t, e->m_sym, (t_object *)e, QOR_HOLD_MEMORY);
  class_cache_clear(c);
  return QOR_ERR_NONE;
}

t_messlist *class_typedwrapper_get(t_class *c, t_symbol *selector) {
  t_object *e = nullptr;
  t_hashtab *t = extra_table(c, gensym("typedwrapper"));
  if (t) hashtab_lookup(t, selector, &e);
  return (t_messlist *)e;
}

t_qor_err class_addadornment(t_class *c, t_object *adornment) {
  if (!c || !adornment) return QOR_ERR_INVALID_PTR;
  t_hashtab *t = extra_table_enforce(c, gensym("adornments"));
  if (!t) return QOR_ERR_GENERIC;
  // The key is the class name of the adornment, so a class holds one adornment of each kind.
  return hashtab_store(t, object_classname(adornment), adornment);
}

t_object *class_adornment_get(t_class *c, t_symbol *classname) {
  t_object *a = nullptr;
  t_hashtab *t = extra_table(c, gensym("adornments"));
  if (t) hashtab_lookup(t, classname, &a);
  return a;
}

// Values stored under "sticky_method" or "sticky_attr" are applied to the methods or attributes
// added afterwards, until class_sticky_clear removes them. Those added earlier do not change.
t_qor_err class_sticky(t_class *c, t_symbol *stickykind, t_symbol *stickyname,
                       t_object *stickything) {
  if (!c || !stickykind || !stickyname || !stickything) return QOR_ERR_INVALID_PTR;
  t_hashtab *t = extra_table_enforce(c, stickykind);
  if (!t) return QOR_ERR_GENERIC;
  return hashtab_store(t, stickyname, stickything);
}

t_qor_err class_sticky_clear(t_class *c, t_symbol *stickykind, t_symbol *stickyname) {
  if (!c || !stickykind) return QOR_ERR_INVALID_PTR;
  // No name, or "all", drops the whole table of that kind; a later class_sticky starts a new one.
  if (!stickyname || stickyname == gensym("all")) {
    if (c->c_extra) hashtab_delete(c->c_extra, stickykind);
    return QOR_ERR_NONE;
  }
  t_hashtab *t = extra_table(c, stickykind);
  if (!t) return QOR_ERR_GENERIC;
  return hashtab_delete(t, stickyname);
}

t_qor_err class_extra_store(t_class *c, t_symbol *key, t_object *value) {
  return class_extra_storeflags(c, key, value, 0);
}

t_qor_err class_extra_storeflags(t_class *c, t_symbol *key, t_object *value, t_qor_int flags) {
  if (!c || !key) return QOR_ERR_INVALID_PTR;
  // The extra table is made with the first value, so a class without extras has none.
  if (!c->c_extra) c->c_extra = hashtab_new(0);
  if (!c->c_extra) return QOR_ERR_GENERIC;
  return hashtab_storeflags(c->c_extra, key, value, flags);
}

void *class_extra_lookup(t_class *c, t_symbol *key) {
  t_object *v = nullptr;
  if (c && c->c_extra) hashtab_lookup(c->c_extra, key, &v);
  return v;
}

t_qor_err class_addattr(t_class *c, t_object *attr) {
  if (!c || !attr) return QOR_ERR_INVALID_PTR;
  // The attribute is asked for its own name, which becomes the key in the table.
  t_symbol *name = (t_symbol *)object_method(attr, gensym("getname"));
  if (!name) return QOR_ERR_INVALID_PTR;
  if (!c->c_attributes) c->c_attributes = hashtab_new(0);
  if (!c->c_attributes) return QOR_ERR_GENERIC;
  t_hashtab *sticky = extra_table(c, gensym("sticky_attr"));
  // Applied before the attribute is stored, so it carries the sticky values from the moment it can
  // be found.
  if (sticky) object_attrhash_apply(attr, sticky);
  hashtab_store(c->c_attributes, name, attr);
  class_cache_clear(c);
  return QOR_ERR_NONE;
}

// ---- Subclassing -----------------------------------------------------------

t_qor_err class_subclass(t_class *superclass, t_class *subclass) {
  if (!superclass || !subclass) return QOR_ERR_INVALID_PTR;
  subclass->c_superclass = superclass;
  subclass->c_tiny = superclass->c_tiny;
  subclass->c_noinlet = superclass->c_noinlet;
  // The superclass's constructor stores do not cover a subclass's own fields: those are cleared.
  subclass->c_flags = superclass->c_flags & ~QOR_CLASS_UNZEROED;
  subclass->c_obexoffset = superclass->c_obexoffset;
  // A constructor or free function the subclass brought along is kept; the superclass's is used
  // only where there is none.
  if (subclass->c_newmess && !subclass->c_newmess->m_fun && superclass->c_newmess)
    subclass->c_newmess->m_fun = superclass->c_newmess->m_fun;
  if (!subclass->c_freefun) subclass->c_freefun = superclass->c_freefun;
  // Skips the header and "classname", which class_new gave the subclass already. A copied entry
  // replaces one with the same selector, so the subclass's own methods must be added after this
  // call in order to override.
  for (t_messlist *p = superclass->c_messlist + 2; p->m_sym; p++) addmethod_entry(subclass, p);
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  if (superclass->c_attributes && hashtab_getkeys(superclass->c_attributes, &n, &names) == QOR_ERR_NONE) {
    for (t_qor_int i = 0; i < n; i++) {
      // The subclass gets clones, so changing one of its attributes does not reach the superclass.
      // As with methods, a clone replaces an attribute of the same name that was added earlier.
      t_object *clone = attr_clone(class_attr_get(superclass, names[i]));
      if (clone) class_addattr(subclass, clone);
    }
    sysmem_freeptr(names);
  }
  return QOR_ERR_NONE;
}

void class_inheritance_stack_set(t_class *c) { qor_inheritance_stack = c; }
t_class *class_inheritance_stack_get(void) { return qor_inheritance_stack; }

// The parentheses around the name keep a macro of the same name from expanding here.
t_object *(class_super_construct)(t_class *c, ...) {
  if (!c || !c->c_superclass) return nullptr;
  intptr_t w[DISPATCH_DIRECT_WORDS];
  va_list ap;
  va_start(ap, c);
  // Reads the full number of words whatever the constructor needs, so the caller must always pass
  // that many.
  for (intptr_t &v : w) v = va_arg(ap, intptr_t);
  va_end(ap);
  // With C derived from B and B from A, the call from C's constructor puts C on the stack. The
  // call from B's constructor then finds C there and leaves it, so A's constructor still sees the
  // class really being made.
  t_class *saved = qor_inheritance_stack;
  // Keep a more derived class already on the stack (a deeper super call).
  if (!(saved && (saved == c || is_ancestor(c, saved)))) qor_inheritance_stack = c;
  t_class *super = c->c_superclass;
  // Goes through the superclass's registered namespace and name, so the superclass must be
  // registered.
  t_object *x = (t_object *)object_new(class_namespace(super), super->c_sym, w[0], w[1], w[2], w[3],
                                       w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
                                       w[13], w[14], w[15]);
  // Restoring the earlier value lets nested constructions end in order without leaving a class
  // behind.
  qor_inheritance_stack = saved;
  return x;
}
