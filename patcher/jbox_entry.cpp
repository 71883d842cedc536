// The box entry of a patcher document: writing it with default values left
// out, instance attributes, frozen attributes and saved attribute-attributes,
// and reading those three back.
#include <algorithm>
#include "core/objects/dispatch.h"
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/attr_generation.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_attribute_private.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatcher_private.h"
#include "settings/defaults.h"

namespace {

// The attribute names of a table, in the table's iteration order.
std::vector<t_symbol *> table_names(t_hashtab *table) {
  std::vector<t_symbol *> names;
  if (!table) return names;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (hashtab_getkeys(table, &n, &keys) == QOR_ERR_NONE && keys) {
    names.assign(keys, keys + n);
    sysmem_freeptr(keys);
  }
  // Hash order follows symbol addresses, which differ from run to run: write
  // in name order so that the same box always gives the same text.
  std::sort(names.begin(), names.end(), [](t_symbol *a, t_symbol *b) { return strcmp(a->s_name, b->s_name) < 0; });
  return names;
}

t_hashtab *instance_table(t_jbox *x) {
  t_obex_record *r = object_obex_record((t_object *)x);
  return r ? r->attributes : nullptr;
}

bool attrattr_on(t_object *attr, t_symbol *key) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  bool on = object_attr_get(attr, key) && object_attr_getvalueof(attr, key, &ac, &av) == QOR_ERR_NONE && ac >= 1 &&
            av && atom_getlong(av) != 0;
  if (av) sysmem_freeptr(av);
  return on;
}

// The attribute a box has under a class attribute's name, as object_attr_get
// finds it (an instance attribute of that name first, then the class's),
// without looking the name up in the class again while the class's
// attributes are those the pass walks.
// The box's extension record is fetched again only once an attribute was
// added to or taken from some object (a box without one may get one then).
struct own_attr_finder {
  t_object *box;
  uint32_t class_generation;     // when the walked attributes were read
  const qor_class_cache *cache;  // null: always look up
  mutable t_obex_record *record;
  mutable uint32_t record_generation;

  own_attr_finder(t_object *b, t_class *c)
      : box(b),
        class_generation(class_cache_generation(c)),
        cache(qor_class::cache_get(c)),
        record(object_obex_record(b)),
        record_generation(attr_generation()) {}

  t_object *find(t_symbol *name, t_object *class_attr) const {
    if (!cache || __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE) != class_generation)
      return object_attr_get(box, name);
    const uint32_t now = attr_generation();
    if (now != record_generation) {
      record = object_obex_record(box);
      record_generation = now;
    }
    t_object *a = nullptr;
    t_hashtab *local = record ? record->attributes : nullptr;
    if (local && hashtab_lookup(local, name, &a) == QOR_ERR_NONE && a) return a;
    return class_attr;
  }

  // Whether the attribute the last find answered is still the one
  // object_attr_get would answer (nothing was added or taken since).
  bool current() const {
    return cache && __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE) == class_generation &&
           attr_generation() == record_generation;
  }

  // Whether every find answers the class's attribute (the box has no table
  // of its own attributes), while current.
  bool class_attrs_only() const { return cache && (!record || !record->attributes); }
};

// What a pass over a class's attributes needs for the boxes of that class
// that have no attributes of their own: the attributes in name order, and
// the places in it of those that are saved or frozen (the others write
// nothing). Good while the class's attributes and every attribute's answers
// are those they were read under.
struct class_writes {
  bool filled = false;
  uint32_t class_generation = 0, attr_generation = 0;  // when filled
  std::vector<class_attr_named> sorted;
  bool written_known = false;
  std::vector<uint32_t> written;
  bool walking = false;  // a pass walks sorted (a nested one keeps its own list)
};

enum pass_kind { CLASS_PASS, INSTANCE_PASS, BOGUS_PASS };

struct pass_context {
  t_jbox *x;
  bool imprint;
  std::vector<t_symbol *> frozen;
  const own_attr_finder *finder = nullptr;  // during the class pass
};

// The attribute to read name through on the box: the one the class pass
// found while it is still current, else null (look it up).
t_object *found_attr(const pass_context &ctx, t_object *own) {
  return own && ctx.finder && ctx.finder->current() ? own : nullptr;
}

t_qor_err read_value(t_object *obj, t_symbol *name, t_object *found, t_qor_int *ac, t_atom **av) {
  return found ? attr_access_getvalue(obj, found, name, ac, av) : object_attr_getvalueof(obj, name, ac, av);
}

t_symbol *kept_key() {
  static t_symbol *const k = gensym("kept_entry_values");
  return k;
}

t_dictionary *kept_values(t_object *x, bool make) {
  t_object *kept = nullptr;
  object_obex_lookup(x, kept_key(), &kept);
  if (!kept && make) {
    kept = (t_object *)dictionary_new();
    if (kept && object_obex_store(x, kept_key(), kept) != QOR_ERR_NONE) {
      object_free(kept);
      kept = nullptr;
    }
  }
  return (t_dictionary *)kept;
}

bool default_value(t_object *obj, t_symbol *name, t_object *attr);

bool values_equal(t_qor_int ac, const t_atom *av, t_qor_int dc, const t_atom *dv) {
  if (ac != dc) return false;
  for (t_qor_int i = 0; i < ac; i++)
    if (!atom_equal(av + i, dv + i)) return false;
  return true;
}


// An attribute's own answers, as a write scope keeps them.
struct attr_answers {
  bool frozen = false, saved = false, autofrozen = false, autofrozen_read = false;
  bool default_read = false, by_name = false, has_default = false;
  t_qor_err default_err = QOR_ERR_GENERIC;
  t_qor_int dc = 0;
  t_atom *dv = nullptr;
};

// The answers by attribute object: open addressing over the address, the
// answers themselves in a deque so that a reference stays good while more
// are added. The table forgets them all when an attribute may answer
// differently (attr_generation.h): a box's save method may change one in
// place, or free one whose place a new attribute takes. Forgotten records
// stay until the memo ends, as a caller may still hold one.
struct write_memo {
  std::vector<std::pair<t_object *, attr_answers *>> slots = std::vector<std::pair<t_object *, attr_answers *>>(256);
  std::deque<attr_answers> answers;
  std::unordered_map<t_class *, class_writes> classes;
  size_t used = 0;  // slots filled
  uint32_t generation = attr_generation();
  ~write_memo() {
    for (attr_answers &a : answers)
      if (a.dv) sysmem_freeptr(a.dv);
  }
  void follow_changes() {
    const uint32_t now = attr_generation();
    if (now == generation) return;
    generation = now;
    std::fill(slots.begin(), slots.end(), std::pair<t_object *, attr_answers *>{});
    used = 0;
  }
  size_t home(const t_object *attr) const {
    return (size_t)(((uintptr_t)attr * 0x9E3779B97F4A7C15ull) >> 32) & (slots.size() - 1);
  }
  // The answers kept for attr, or null.
  const attr_answers *known(const t_object *attr) const {
    for (size_t i = home(attr); slots[i].first; i = (i + 1) & (slots.size() - 1))
      if (slots[i].first == attr) return slots[i].second;
    return nullptr;
  }
  // The answers of attr, or null with *made a new empty record.
  attr_answers *find(t_object *attr, attr_answers **made) {
    *made = nullptr;
    size_t i = home(attr);
    for (; slots[i].first; i = (i + 1) & (slots.size() - 1))
      if (slots[i].first == attr) return slots[i].second;
    if ((used + 1) * 2 > slots.size()) {
      grow();
      return find(attr, made);
    }
    answers.emplace_back();
    slots[i] = {attr, &answers.back()};
    used++;
    *made = &answers.back();
    return nullptr;
  }
  void grow() {
    std::vector<std::pair<t_object *, attr_answers *>> old(slots.size() * 2);
    old.swap(slots);
    for (const auto &slot : old) {
      if (!slot.first) continue;
      size_t i = home(slot.first);
      while (slots[i].first) i = (i + 1) & (slots.size() - 1);
      slots[i] = slot;
    }
  }
};

thread_local write_memo *t_memo = nullptr;

bool attr_flag(t_object *attr, t_symbol *key) { return attr && object_attr_getlong(attr, key) != 0; }

// The answers of a class attribute read once per scope: the same calls, in
// the same order, as reading them for each box.
attr_answers &answers_of(write_memo &memo, t_object *attr) {
  const jbox_symbols &s = jbox_sym();
  attr_answers *made = nullptr;
  memo.follow_changes();
  if (attr_answers *found = memo.find(attr, &made)) return *found;
  attr_answers &a = *made;
  a.frozen = attr_flag(attr, s.frozen);
  a.saved = attr_flag(attr, s.save);
  return a;
}

bool memo_autofrozen(attr_answers &a, t_object *attr) {
  if (!a.autofrozen_read) {
    a.autofrozen = attr_flag(attr, jbox_sym().autofrozen);
    a.autofrozen_read = true;
  }
  return a.autofrozen;
}

bool memo_default(attr_answers &a, const pass_context &ctx, t_object *obj, t_symbol *name, t_object *attr) {
  const jbox_symbols &s = jbox_sym();
  if (!attr) return false;
  if (!a.default_read) {
    a.by_name = object_attr_get(attr, s.defaultname) != nullptr;
    a.has_default = !a.by_name && object_attr_get(attr, s.deflt) != nullptr;
    if (a.has_default) a.default_err = object_attr_getvalueof(attr, s.deflt, &a.dc, &a.dv);
    a.default_read = true;
  }
  if (a.by_name) return defaults_comparevalue(obj, name) != 0;
  if (!a.has_default || a.default_err != QOR_ERR_NONE) return false;
  t_object *found = found_attr(ctx, attr);
  t_atom field;
  if (found && attr_access_readfield(obj, found, &field)) return values_equal(1, &field, a.dc, a.dv);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  bool same = read_value(obj, name, found, &ac, &av) == QOR_ERR_NONE && values_equal(ac, av, a.dc, a.dv);
  if (av) sysmem_freeptr(av);
  return same;
}

// A class attribute is asked about through the attribute the box has under
// its name (an instance attribute of that name comes first).
void write_attribute(pass_context &ctx, t_dictionary *d, pass_kind kind, t_symbol *name, t_object *attr,
                     t_object *own) {
  const jbox_symbols &s = jbox_sym();
  t_object *box = (t_object *)ctx.x;
  attr_answers *kept = kind == CLASS_PASS && own && t_memo ? &answers_of(*t_memo, own) : nullptr;
  bool saved, frozen;
  switch (kind) {
    case INSTANCE_PASS:
      if (!attrattr_on(attr, s.instanceattr)) return;
      saved = true;
      frozen = attrattr_on(attr, s.frozen);
      break;
    case CLASS_PASS:
      frozen = kept ? kept->frozen : attr_flag(own, s.frozen);
      saved = kept ? kept->saved : attr_flag(own, s.save);
      break;
    default:
      frozen = false;
      saved = attr_flag(own, s.bogus);
      break;
  }
  if (!saved && !frozen) return;
  // Auto-frozen matters only for a frozen attribute.
  const bool autofrozen = frozen && (kind == INSTANCE_PASS ? attrattr_on(attr, s.autofrozen)
                                     : kept                ? memo_autofrozen(*kept, own)
                                                           : attr_flag(own, s.autofrozen));
  if (!frozen && !ctx.imprint && (kept ? memo_default(*kept, ctx, box, name, own) : default_value(box, name, own)))
    return;
  if (kind != CLASS_PASS && !frozen && jbox_appendkeptentry(box, d, name)) return;
  if (t_object *found = kind == CLASS_PASS ? found_attr(ctx, own) : nullptr)
    jpatcher_appendfoundattribute(d, name, found, frozen, box);
  else
    dictionary_appendattribute_frozen(d, name, name, frozen ? 1 : 0, box);
  if (frozen && !autofrozen) ctx.frozen.push_back(name);
}

void run_pass(pass_context &ctx, t_dictionary *d, pass_kind kind, t_hashtab *table) {
  for (t_symbol *name : table_names(table)) {
    t_object *attr = nullptr;
    hashtab_lookup(table, name, &attr);
    if (attr && d)
      write_attribute(ctx, d, kind, name, attr, kind == INSTANCE_PASS ? attr : object_attr_get((t_object *)ctx.x, name));
  }
}

// Notes which of the class's attributes a box without attributes of its own
// writes, from the answers its whole pass has just read.
void note_written(class_writes &w, const write_memo &memo) {
  w.written.clear();
  for (size_t i = 0; i < w.sorted.size(); i++) {
    const t_object *attr = w.sorted[i].attr;
    if (!attr) continue;
    const attr_answers *a = memo.known(attr);
    if (!a) return;
    if (a->frozen || a->saved) w.written.push_back((uint32_t)i);
  }
  w.written_known = true;
}

// The class attributes in name order, as run_pass walks a table. A box
// without attributes of its own visits only those its class's boxes write,
// while nothing has changed since they were noted; from the first change
// on, it walks the rest of the list.
void run_class_pass(pass_context &ctx, t_dictionary *d, t_class *c) {
  const own_attr_finder own((t_object *)ctx.x, c);
  std::vector<class_attr_named> local;
  class_writes *w = t_memo && own.cache ? &t_memo->classes[c] : nullptr;
  if (w && w->walking) w = nullptr;
  if (w && (!w->filled || w->class_generation != own.class_generation || w->attr_generation != attr_generation())) {
    w->filled = true;
    w->class_generation = own.class_generation;
    w->attr_generation = attr_generation();
    w->written_known = false;
    class_cache_sorted_attrs(c, w->sorted);
  }
  if (!w) class_cache_sorted_attrs(c, local);
  const std::vector<class_attr_named> &attrs = w ? w->sorted : local;
  const bool plain = w && own.class_attrs_only();
  ctx.finder = &own;
  if (w) w->walking = true;
  size_t next = 0;  // the first attribute not visited
  if (plain && w->written_known) {
    for (uint32_t i : w->written) {
      if (!own.current()) break;
      const class_attr_named &a = attrs[i];
      write_attribute(ctx, d, CLASS_PASS, a.name, a.attr, own.find(a.name, a.attr));
      next = i + 1;
    }
    if (own.current()) next = attrs.size();
  }
  for (size_t i = next; i < attrs.size(); i++) {
    const class_attr_named &a = attrs[i];
    if (a.attr) write_attribute(ctx, d, CLASS_PASS, a.name, a.attr, own.find(a.name, a.attr));
  }
  ctx.finder = nullptr;
  if (w) w->walking = false;
  if (plain && next == 0 && own.current() && w->attr_generation == attr_generation() &&
      t_memo->generation == w->attr_generation)
    note_written(*w, *t_memo);
}

bool any_instanceattr(t_hashtab *table) {
  for (t_symbol *name : table_names(table)) {
    t_object *attr = nullptr;
    hashtab_lookup(table, name, &attr);
    if (attr && attrattr_on(attr, jbox_sym().instanceattr)) return true;
  }
  return false;
}

// A list of names in the box's extension under `key`, made on first use.
t_linklist *pending_list(t_jbox *x, bool make) {
  t_object *list = nullptr;
  object_obex_lookup((t_object *)x, jbox_sym().frozen_pendingattrs, &list);
  if (!list && make) {
    t_linklist *l = linklist_new();
    linklist_flags(l, QOR_HOLD_DATA);
    object_obex_store(x, jbox_sym().frozen_pendingattrs, (t_object *)l);
    list = (t_object *)l;
  }
  return (t_linklist *)list;
}

// Takes an object out of the box's extension and frees it.
void drop_extension_entry(t_jbox *x, t_symbol *key) {
  t_object *o = nullptr;
  object_obex_lookup((t_object *)x, key, &o);
  if (!o) return;
  object_obex_chuck((t_object *)x, key);
  object_free(o);
}

}  // namespace

jbox_write_scope::jbox_write_scope() : outer_(t_memo == nullptr) {
  if (outer_) t_memo = new write_memo;
}

jbox_write_scope::~jbox_write_scope() {
  if (!outer_) return;
  delete t_memo;
  t_memo = nullptr;
}

// ---- Default test and stripping -------------------------------------------------

namespace {

// Whether the attribute obj has under name holds its default value.
bool default_value(t_object *obj, t_symbol *name, t_object *attr) {
  const jbox_symbols &s = jbox_sym();
  if (!attr) return false;
  t_qor_int ac = 0, dc = 0;
  t_atom *av = nullptr, *dv = nullptr;
  bool result = false;
  if (object_attr_get(attr, s.defaultname)) {
    result = defaults_comparevalue(obj, name) != 0;
  } else if (object_attr_get(attr, s.deflt)) {
    if (object_attr_getvalueof(attr, s.deflt, &dc, &dv) == QOR_ERR_NONE &&
        object_attr_getvalueof(obj, name, &ac, &av) == QOR_ERR_NONE)
      result = values_equal(ac, av, dc, dv);
  }
  if (av) sysmem_freeptr(av);
  if (dv) sysmem_freeptr(dv);
  return result;
}

}  // namespace

t_qor_int jbox_isdefaultattribute(t_object *obj, t_symbol *name) {
  if (!obj || !name) return 0;
  return default_value(obj, name, object_attr_get(obj, name)) ? 1 : 0;
}

void jbox_removedefaultattributes(t_object *obj, t_dictionary *d) {
  if (!obj || !d) return;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys(d, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    t_symbol *key = keys[i];
    t_object *attr = object_attr_get(obj, key);
    t_object *sub = nullptr;
    if (dictionary_entryisdictionary(d, key) && attr &&
        dictionary_getdictionary(d, key, &sub) == QOR_ERR_NONE && sub) {
      t_qor_int sn = 0;
      t_symbol **skeys = nullptr;
      dictionary_getkeys((t_dictionary *)sub, &sn, &skeys);
      for (t_qor_int k = 0; k < sn; k++)
        if (jbox_isdefaultattribute(attr, skeys[k])) dictionary_deleteentry((t_dictionary *)sub, skeys[k]);
      if (skeys) dictionary_freekeys((t_dictionary *)sub, sn, skeys);
      if (dictionary_getentrycount((t_dictionary *)sub) == 0) dictionary_deleteentry(d, key);
    } else if (jbox_isdefaultattribute(obj, key)) {
      dictionary_deleteentry(d, key);
    }
  }
  if (keys) dictionary_freekeys(d, n, keys);
}

// ---- Values kept as read ---------------------------------------------------------

t_qor_err jbox_setattr_fromentry(t_object *x, t_dictionary *d, t_symbol *key) {
  if (!x || !d || !key) return QOR_ERR_GENERIC;
  t_dictionary *from = d;
  t_object *value = nullptr;
  // The entry may hold its value by reference: the copy is the box's own.
  if ((dictionary_entryisdictionary(d, key) || dictionary_entryisatomarray(d, key)) &&
      dictionary_getobject(d, key, &value) == QOR_ERR_NONE && value) {
    t_dictionary *kept = kept_values(x, true);
    t_object *copy = kept ? (t_object *)object_clone(value) : nullptr;
    if (copy && dictionary_appendobject(kept, key, copy) == QOR_ERR_NONE) from = kept;
    else if (copy) object_free(copy);
  }
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(from, key, &ac, &av) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  return object_attr_setvalueof(x, key, ac, av);
}

bool jbox_appendkeptentry(t_object *x, t_dictionary *d, t_symbol *name) {
  t_dictionary *kept = x && d && name ? kept_values(x, false) : nullptr;
  if (!kept || !dictionary_hasentry(kept, name)) return false;
  t_qor_int kc = 0, ac = 0;
  t_atom *kv = nullptr, *av = nullptr;
  bool same = dictionary_getatoms(kept, name, &kc, &kv) == QOR_ERR_NONE &&
              object_attr_getvalueof(x, name, &ac, &av) == QOR_ERR_NONE && values_equal(ac, av, kc, kv);
  if (av) sysmem_freeptr(av);
  if (!same) return false;
  t_symbol *one[2] = {name, nullptr};
  dictionary_deleteentry(d, name);
  return dictionary_copyentries(kept, d, one) == QOR_ERR_NONE && dictionary_hasentry(d, name);
}

// ---- Writing -----------------------------------------------------------------------

void jbox_appendattributes(t_jbox *x, t_dictionary *d) {
  if (!x || !d) return;
  const jbox_symbols &s = jbox_sym();
  t_jpatcher *p = jbox_patcher(x);
  pass_context ctx{x, p && p->p_imprint, {}};
  run_class_pass(ctx, d, object_class(x));
  if (t_hashtab *inst = instance_table(x)) {
    if (any_instanceattr(inst)) {
      t_dictionary *sub = dictionary_new();
      dictionary_appenddictionary(d, s.instance_attributes, (t_object *)sub);
      run_pass(ctx, sub, INSTANCE_PASS, inst);
      dictionary_readonly(sub, 1);
    }
    if (x->b_bogus) run_pass(ctx, d, BOGUS_PASS, inst);
  }
  if (!ctx.frozen.empty()) {
    std::vector<t_atom> names(ctx.frozen.size());
    for (size_t i = 0; i < names.size(); i++) atom_setsym(&names[i], ctx.frozen[i]);
    dictionary_appendatoms(d, s.frozen_box_attributes, (t_qor_int)names.size(), names.data());
  }
  jbox_appendparameters(x, d);
}

void jbox_appendobjectattributes(t_object *obj, t_dictionary *d, t_symbol *selector, t_qor_int frozen,
                                 t_symbol *key) {
  if (!obj || !d || !selector || !key) return;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  if (object_attr_getnames(obj, &n, &names) != QOR_ERR_NONE || !names) return;
  std::sort(names, names + n, [](t_symbol *a, t_symbol *b) { return strcmp(a->s_name, b->s_name) < 0; });
  t_dictionary *sub = nullptr;
  for (t_qor_int i = 0; i < n; i++) {
    if (!object_attr_attr_getlong(obj, names[i], selector)) continue;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    t_qor_err err = frozen ? object_attr_getvalueof_frozen(obj, names[i], 0, &ac, &av)
                           : object_attr_getvalueof(obj, names[i], &ac, &av);
    if (err == QOR_ERR_NONE && ac > 0 && av) {
      if (!sub) sub = dictionary_new();
      t_object *attr = object_attr_get(obj, names[i]);
      bool array = attr && object_classname(attr) == jbox_sym().attr_offset_array;
      if (ac == 1 && !array)
        dictionary_appendatom(sub, names[i], av);
      else
        dictionary_appendatoms(sub, names[i], ac, av);
    }
    if (av) sysmem_freeptr(av);
  }
  sysmem_freeptr(names);
  if (sub) {
    dictionary_readonly(sub, 1);
    dictionary_appenddictionary(d, key, (t_object *)sub);
  }
}

void jbox_appendattrattributes(t_jbox *x, t_dictionary *d) {
  if (!x || !d) return;
  const jbox_symbols &s = jbox_sym();
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  object_attr_getnames(x, &n, &names);
  // Made only when some attribute saves its own attributes.
  t_dictionary *saved = nullptr;
  for (t_qor_int i = 0; i < n; i++) {
    if (!object_attr_attr_getlong((t_object *)x, names[i], s.attr_attr_save)) continue;
    if (!saved && !(saved = dictionary_new())) break;
    jbox_appendobjectattributes(object_attr_get(x, names[i]), saved, s.save, 0, names[i]);
  }
  if (names) sysmem_freeptr(names);
  if (!saved) return;
  jbox_removedefaultattributes((t_object *)x, saved);
  if (dictionary_getentrycount(saved) > 0)
    dictionary_appenddictionary(d, s.saved_attribute_attributes, (t_object *)saved);
  else
    object_free(saved);
}

void jbox_appendparameters(t_jbox *x, t_dictionary *d) {
  if (!x || !d) return;
  const jbox_symbols &s = jbox_sym();
  if (!object_attr_get(x, s.valueof)) return;
  if (object_attr_attr_getlong((t_object *)x, s.valueof, s.save))
    dictionary_appendattribute(d, s.valueof, s.valueof, (t_object *)x);
  jbox_appendattrattributes(x, d);
}

void jbox_appendtodictionary(t_jbox *x, t_dictionary *d) {
  if (!x || !d) return;
  const jbox_symbols &s = jbox_sym();
  t_atom realclass = {};
  t_symbol *cls = attr_access_getown((t_object *)x, s.realclass, &realclass) ? atom_getsym(&realclass) : nullptr;
  dictionary_appendsym(d, s.qorclass, cls ? cls : object_classname(x));
  if (x->b_hint) dictionary_appendsym(d, s.hint, gensym(x->b_hint));
  if (x->b_annotation) dictionary_appendsym(d, s.annotation, gensym(x->b_annotation));
  if (x->b_varname && x->b_varname != s.empty) dictionary_appendsym(d, s.varname, x->b_varname);
  if (x->b_prototypename && x->b_prototypename != s.empty)
    dictionary_appendsym(d, s.prototypename, x->b_prototypename);
  if (x->b_binbuf) {
    t_jpatcher *p = jbox_patcher(x);
    t_atom text = {};
    t_object *frozen =
        attr_access_getown((t_object *)x, s.frozen_text, &text) ? (t_object *)atom_getobj(&text) : nullptr;
    if (frozen && (!p || p->p_save_frozen_text)) {
      dictionary_appendstring(d, s.text, string_getptr((t_string *)frozen));
    } else {
      t_handle h = sysmem_newhandle(0);
      t_qor_int size = 0;
      if (h && atombuf_totext_flags(x->b_binbuf, h, &size, x->b_newobjtext ? 3 : 0) == 0 && size > 0) {
        sysmem_nullterminatehandle(h);
        dictionary_appendstring(d, s.text, *h);
      }
      if (h) sysmem_freehandle(h);
    }
  }
  if (x->b_textfield && !object_attr_getchar(x->b_textfield, s.dontsave)) {
    if (!x->b_binbuf) {
      char *text = nullptr;
      long size = 0;
      object_method(x->b_textfield, s.gettextptr, &text, &size);
      if (text && *text) dictionary_appendstring(d, s.text, text);
    }
    t_qor_int lines = 0;
    double w = x->b_patching_rect.width, h = x->b_patching_rect.height;
    jbox_layout(x, &w, &h, &lines, nullptr, nullptr);
    if (lines >= 2) dictionary_appendlong(d, s.linecount, lines);
    if (x->b_presentation_rect.width > 0 && x->b_presentation_rect.height > 0) {
      w = x->b_presentation_rect.width;
      h = x->b_presentation_rect.height;
      jbox_layout(x, &w, &h, &lines, nullptr, nullptr);
      if (lines >= 2) dictionary_appendlong(d, s.presentation_linecount, lines);
    }
  }
  jbox_appendattributes(x, d);
  if (method jsave = zgetfn((t_object *)x, s.jsave)) dispatch_call<void, t_jbox *, t_dictionary *>(jsave, x, d);
}

// ---- Reading -------------------------------------------------------------------------

void jbox_getinstanceattributes(t_jbox *x, t_dictionary *d) {
  if (!x || !d) return;
  const jbox_symbols &s = jbox_sym();
  t_object *sub = nullptr;
  if (dictionary_getdictionary(d, s.instance_attributes, &sub) != QOR_ERR_NONE || !sub) return;
  t_dictionary *inst = (t_dictionary *)sub;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys(inst, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *attr = attribute_new(keys[i]->s_name, nullptr, QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET, nullptr,
                                   nullptr);
    if (!attr || object_addattr(x, attr) != QOR_ERR_NONE) continue;
    t_atom one;
    atom_setlong(&one, 1);
    object_attr_addattr_atoms((t_object *)x, keys[i]->s_name, s.instanceattr->s_name, s.longsym, 0, 1, &one);
    jbox_setattr_fromentry((t_object *)x, inst, keys[i]);
  }
  if (keys) dictionary_freekeys(inst, n, keys);
}

void jbox_markattributefrozen(t_jbox *x, t_symbol *name) {
  if (!x || !name) return;
  linklist_append(pending_list(x, true), name);
}

void jbox_markfrozenattributes(t_jbox *x, t_dictionary *d) {
  if (!x || !d) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, jbox_sym().frozen_box_attributes, &ac, &av) != QOR_ERR_NONE) return;
  for (t_qor_int i = 0; i < ac; i++) {
    if (av[i].a_type == A_SYM) {
      jbox_markattributefrozen(x, av[i].a_w.w_sym);
    } else if (av[i].a_type == A_OBJ && av[i].a_w.w_obj &&
               object_classname_compare(av[i].a_w.w_obj, jbox_sym().string)) {
      jbox_markattributefrozen(x, gensym(string_getptr((t_string *)av[i].a_w.w_obj)));
    }
  }
}

void jbox_process_frozen_pendingattrs(t_jbox *x) {
  if (!x) return;
  const jbox_symbols &s = jbox_sym();
  t_linklist *list = pending_list(x, false);
  if (!list) return;
  t_qor_int n = linklist_getsize(list);
  for (t_qor_int i = 0; i < n; i++) {
    t_symbol *name = (t_symbol *)linklist_getindex(list, i);
    if (!name || !object_attr_get(x, name)) continue;
    t_atom one;
    atom_setlong(&one, 1);
    object_attr_addattr_atoms((t_object *)x, name->s_name, s.frozen->s_name, s.charsym, 0, 1, &one);
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == QOR_ERR_NONE && ac > 0)
      object_attr_addattr_atoms((t_object *)x, name->s_name, s.freezevalue->s_name, s.atom, 0, ac, av);
    if (av) sysmem_freeptr(av);
  }
  drop_extension_entry(x, s.frozen_pendingattrs);
}

void jbox_cacheattrattributes(t_jbox *x, t_dictionary *d) {
  if (!x || !d || !x->b_patcher) return;
  const jbox_symbols &s = jbox_sym();
  t_object *saved = nullptr;
  if (dictionary_getdictionary(d, s.saved_attribute_attributes, &saved) != QOR_ERR_NONE || !saved) return;
  t_dictionary *copy = dictionary_clone((t_dictionary *)saved);
  if (!copy) return;
  t_object *valueof = nullptr;
  t_qor_int pargc = 0;
  t_atom *pargv = jbox_patcher_arguments(x->b_patcher, &pargc);
  if (dictionary_getdictionary(copy, s.valueof, &valueof) == QOR_ERR_NONE && valueof && pargc > 0) {
    t_qor_int n = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys((t_dictionary *)valueof, &n, &keys);
    for (t_qor_int i = 0; i < n; i++)
      dictionary_replaceargs((t_dictionary *)valueof, keys[i], pargc, pargv, '#', 0, nullptr, nullptr);
    if (keys) dictionary_freekeys((t_dictionary *)valueof, n, keys);
  }
  if (pargv) sysmem_freeptr(pargv);
  object_obex_store(x, s.saved_attribute_attributes, (t_object *)copy);
}

void jbox_getattrattributes(t_jbox *x) {
  if (!x) return;
  const jbox_symbols &s = jbox_sym();
  t_object *kept = nullptr;
  object_obex_lookup((t_object *)x, s.saved_attribute_attributes, &kept);
  if (!kept) return;
  t_dictionary *saved = (t_dictionary *)kept;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  dictionary_getkeys(saved, &n, &names);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *sub = nullptr;
    if (dictionary_getdictionary(saved, names[i], &sub) != QOR_ERR_NONE || !sub || !object_attr_get(x, names[i]))
      continue;
    t_qor_int kn = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys((t_dictionary *)sub, &kn, &keys);
    for (t_qor_int k = 0; k < kn; k++) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      if (dictionary_getatoms((t_dictionary *)sub, keys[k], &ac, &av) == QOR_ERR_NONE && ac > 0 &&
          object_attr_enforcelocal((t_object *)x, names[i]) == QOR_ERR_NONE)
        object_attr_attr_setvalueof((t_object *)x, names[i], keys[k], ac, av);
    }
    if (keys) dictionary_freekeys((t_dictionary *)sub, kn, keys);
  }
  if (names) dictionary_freekeys(saved, n, names);
  drop_extension_entry(x, s.saved_attribute_attributes);
}
