#include "docs/objectinfo.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/objdata.h"

namespace {

t_class *s_obc_objectinfo = nullptr;

void objectinfo_getname(t_objectinfo *x, t_symbol **name) {
  if (name) *name = x->name;
}

struct sorted_records {
  std::vector<t_objcategory *> records;
};

t_qor_int collect_record(void *entry, void *arg) {
  auto *e = (t_hashtab_entry *)entry;
  ((sorted_records *)arg)->records.push_back((t_objcategory *)e->value);
  return 0;
}

t_qor_int free_record(void *value, void *) {
  object_free(value);
  return 0;
}

const t_catinfo *find_category(const t_catinfo *list, long count, t_symbol *name) {
  for (long i = 0; i < count; i++)
    if (list[i].name == name) return list + i;
  return nullptr;
}

}  // namespace

void obc_objectinfo_initclass(void) {
  if (s_obc_objectinfo) return;
  t_class *c = class_new("obc_objectinfo", nullptr, nullptr, sizeof(t_objectinfo), nullptr, 0);
  class_addmethod(c, QOR_METHOD(objectinfo_getname), "getname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(objectinfo_getname), "getmsgname", A_CANT, 0);
  class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_objectinfo, dragrole)));
  class_register(gensym("nobox"), c);
  s_obc_objectinfo = c;
}

t_objectinfo *obc_objectinfo_new(t_symbol *name, t_symbol *dragrole, t_symbol *digest, struct dictionary *dict) {
  obc_objectinfo_initclass();
  auto *x = (t_objectinfo *)object_alloc(s_obc_objectinfo);
  if (!x) return nullptr;
  x->name = name;
  x->dragrole = dragrole;
  x->digest = digest;
  x->dict = dict;
  return x;
}

void catinfo_freelist(t_catinfo *list, long count) {
  if (!list) return;
  for (long i = 0; i < count; i++) {
    for (long k = 0; k < list[i].filled; k++) object_free(list[i].entries[k]);
    if (list[i].entries) sysmem_freeptr(list[i].entries);
  }
  sysmem_freeptr(list);
}

void catinfo_freepass(struct hashtab *pass) {
  if (!pass) return;
  hashtab_objfunall(pass, free_record, nullptr);
  object_free(pass);
}

void catinfo_rebuild(struct hashtab *pass, t_catinfo_makeentry make, t_catinfo **list, long *count) {
  t_catinfo *previous = *list;
  const long previouscount = *count;
  *list = nullptr;
  *count = 0;
  sorted_records sorted;
  if (pass) hashtab_funall_sorted(pass, collect_record, &sorted, objdata_categoryname_sort);
  if (!sorted.records.empty()) {
    auto *made = (t_catinfo *)sysmem_newptrclear((t_qor_size)(sizeof(t_catinfo) * sorted.records.size()));
    long n = 0;
    for (t_objcategory *record : sorted.records) {
      t_catinfo *c = made + n++;
      c->name = record->name;
      const t_catinfo *old = find_category(previous, previouscount, record->name);
      c->open = old ? old->open : 1;
      c->showsall = old ? old->showsall : 1;
      c->total = linklist_getsize(record->list);
      if (c->total > 0)
        c->entries = (t_objectinfo **)sysmem_newptrclear((t_qor_size)(sizeof(t_objectinfo *) * (size_t)c->total));
      for (long k = 0; k < c->total; k++) {
        t_objectinfo *entry = make((struct dictionary *)linklist_getindex(record->list, k));
        if (entry) c->entries[c->filled++] = entry;
      }
    }
    *list = made;
    *count = n;
  }
  catinfo_freelist(previous, previouscount);
  catinfo_freepass(pass);
}

void catinfo_getcategories(const t_catinfo *list, long count, long *outcount, t_symbol ***outnames) {
  if (outcount) *outcount = list ? count : 0;
  if (!list || count <= 0 || !outnames) return;
  auto **names = (t_symbol **)sysmem_newptr((t_qor_size)(sizeof(t_symbol *) * (size_t)count));
  for (long i = 0; i < count; i++) names[i] = list[i].name;
  *outnames = names;
}

void catinfo_storeopen(struct hashtab **table, t_symbol *name, t_qor_int open) {
  if (!*table) {
    *table = hashtab_new(0);
    hashtab_flags(*table, QOR_HOLD_DATA);
  }
  // Stored as 1 (closed) or 2 (open): plain data, never a null value.
  hashtab_storeflags(*table, name, (t_object *)(intptr_t)(open ? 2 : 1), QOR_HOLD_DATA);
}

t_qor_int catinfo_lookupopen(struct hashtab *table, t_symbol *name) {
  t_object *value = nullptr;
  if (!table || hashtab_lookup(table, name, &value) || !value) return -1;
  return (intptr_t)value == 2;
}
