/*
 * Turns a catalogue filter pass into the category list of a view and manages the entry objects in
 * it. catinfo_rebuild sorts the pass's records, has the caller's make function turn their
 * dictionaries into entries, carries flags over from the previous list, then frees that list and
 * the pass. Linked lists of entries are filtered in two steps: objectinfo_markall sets the marks,
 * and objectinfo_nthmarked reads them, so marking has to come first. Open states live in a
 * separate table keyed by category symbol, independent of any list.
 */
#include "docs/objectinfo.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/objdata.h"
#include "patcher/refpage.h"

namespace {

t_class *s_obc_objectinfo = nullptr;

void objectinfo_getname(t_objectinfo *x, t_symbol **name) {
  if (name) *name = x->name;
}

struct sorted_records {
  std::vector<t_objcategory *> records;
};

t_qor_int collect_record(void *entry, void *arg) {
  // The sorted walk passes the table's entry, so the record is its value; the walk that calls
  // free_record passes the value itself.
  auto *e = (t_hashtab_entry *)entry;
  ((sorted_records *)arg)->records.push_back((t_objcategory *)e->value);
  return 0;
}

t_qor_int free_record(void *value, void *) {
  object_free(value);
  return 0;
}

// A query row: made by the pass and freed with it (catalogue entries outlive it).
bool pass_owns(t_dictionary *entry) {
  t_qor_int flags = 0;
  dictionary_getlong(entry, gensym("flags"), &flags);
  return (flags & OBJDATA_FLAG_QUERY) != 0;
}

// Names are interned symbols, so comparing pointers is enough. A null list with count 0, as on a
// first rebuild, yields null.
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

t_qor_int objectinfo_plainname(const char *name) {
  // The null test must stay first, as strchr and strstr need a string. "slider" passes; "a/b" and
  // "a..b" do not.
  return name && *name && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

void objectinfo_lookupdigest(t_objectinfo *entry) {
  if (!entry || entry->digest || !entry->name) return;
  t_dictionary *info = object_refpage_get_class_info_fromclassname(entry->name);
  if (!info) return;
  t_symbol *digest = nullptr;
  dictionary_getsym(info, gensym("digest"), &digest);
  // The dictionary is taken even when it has no digest; the entry then still counts as lacking one
  // and is looked up again next time.
  entry->digest = digest;
  entry->dict = info;
}

namespace {

struct nth_search {
  long n;
  t_objectinfo *found;
};

t_qor_int find_nth(void *elem, void *arg) {
  auto *e = (t_objectinfo *)elem;
  auto *s = (nth_search *)arg;
  // The countdown runs for marked entries alone, because an unmarked one returns before n is
  // touched. With n = 1 the first marked entry lowers n to 0 and the second is found; returning 1
  // ends the walk.
  if (!e->mark || s->n-- > 0) return 0;
  s->found = e;
  return 1;
}

struct marking {
  t_objectinfo_test test;
  const char *text;
  long marked;
};

t_qor_int mark_one(void *elem, void *arg) {
  auto *e = (t_objectinfo *)elem;
  auto *m = (marking *)arg;
  // Reduced to 0 or 1 before the cast: a test result such as 256 would become 0 in a char, and the
  // count adds up the marks.
  e->mark = (char)(m->test(m->text, e) ? 1 : 0);
  m->marked += e->mark;
  return 0;
}

}  // namespace

t_objectinfo *objectinfo_nthmarked(struct linklist *entries, long n) {
  if (!entries || n < 0) return nullptr;
  nth_search s{n, nullptr};
  linklist_funall_break(entries, find_nth, &s);
  return s.found;
}

long objectinfo_markall(struct linklist *entries, t_objectinfo_test test, const char *text) {
  marking m{test, text, 0};
  if (entries && test) linklist_funall(entries, mark_one, &m);
  return m.marked;
}

void catinfo_freelist(t_catinfo *list, long count) {
  if (!list) return;
  for (long i = 0; i < count; i++) {
    // Slots from filled up to total hold no entry, so the loop stops at filled.
    for (long k = 0; k < list[i].filled; k++) object_free(list[i].entries[k]);
    if (list[i].entries) sysmem_freeptr(list[i].entries);
  }
  sysmem_freeptr(list);
}

void catinfo_freepass(struct hashtab *pass) {
  if (!pass) return;
  // Freeing a record also frees the query rows it owns, so nothing may use their dictionaries
  // after this.
  hashtab_objfunall(pass, free_record, nullptr);
  object_free(pass);
}

void catinfo_rebuild(struct hashtab *pass, t_catinfo_makeentry make, t_catinfo **list, long *count) {
  // Kept until the end, since the open and showsall flags are read from it while the new list is
  // built.
  t_catinfo *previous = *list;
  const long previouscount = *count;
  *list = nullptr;
  *count = 0;
  sorted_records sorted;
  if (pass) hashtab_funall_sorted(pass, collect_record, &sorted, objdata_categoryname_sort);
  if (!sorted.records.empty()) {
    // Zero-filled, so a category without entries keeps a null array and filled 0 when the loop
    // skips it.
    auto *made = (t_catinfo *)sysmem_newptrclear((t_qor_size)(sizeof(t_catinfo) * sorted.records.size()));
    long n = 0;
    for (t_objcategory *record : sorted.records) {
      t_catinfo *c = made + n++;
      c->name = record->name;
      const t_catinfo *old = find_category(previous, previouscount, record->name);
      c->open = old ? old->open : 1;
      c->showsall = old ? old->showsall : 1;
      c->total = linklist_getsize(record->list);
      if (c->total <= 0) continue;
      c->entries = (t_objectinfo **)sysmem_newptrclear((t_qor_size)(sizeof(t_objectinfo *) * (size_t)c->total));
      // The dictionaries first, in one walk of the list; each is replaced by its entry.
      const long n = linklist_makearray(record->list, (void **)c->entries, c->total);
      // This n counts dictionaries and hides the category counter outside. Entries are packed to
      // the front of the same array: filled never passes k, so no unread dictionary is
      // overwritten. If make skips the second of three, filled ends at 2 and total stays 3.
      for (long k = 0; k < n; k++) {
        auto *d = (struct dictionary *)c->entries[k];
        t_objectinfo *entry = make(d);
        if (!entry) continue;
        if (pass_owns(d)) entry->dict = nullptr;  // freed with the pass below
        c->entries[c->filled++] = entry;
      }
      // Clears the dictionary pointers left behind the packed entries, which would otherwise pass
      // for entries.
      for (long k = c->filled; k < c->total; k++) c->entries[k] = nullptr;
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
    // The values are small integers in pointer form, so the table must not treat them as objects.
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
