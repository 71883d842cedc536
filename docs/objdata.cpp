// The object catalogue: loaded once, filed by category, filtered on demand.
#include "docs/objdata.h"

#include <strings.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "docs/querykind.h"
#include "patcher/dictionary_file.h"

namespace {

// What a filter pass reads of an entry, taken once at load (the catalogue never changes).
struct pass_entry {
  // Borrowed from the catalogue dictionary, which has to stay alive as long as the pass list is
  // used.
  t_dictionary *entry;
  // The name is the entry's key in the catalogue. The digest is null when the entry has none.
  t_symbol *name, *digest;
  t_qor_int flags;
  std::vector<t_symbol *> categories;  // each once; none empty or "Unlisted"
};

struct catalogue {
  t_dictionary *entries = nullptr;  // null until loaded
  std::vector<pass_entry> pass;     // in key order
  // Holds the records in name order, any case; the table below finds the same records by name and
  // keeps them as references.
  t_linklist *categories = nullptr;
  t_hashtab *table = nullptr;
  t_linklist *palettecategories = nullptr;
  t_hashtab *palettetable = nullptr;
};
catalogue s_cat;
t_class *s_class = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }

// Frees the list along with the record. Catalogue entries in it are marked as references, whereas
// query rows are left unmarked and belong to the list.
void objcategory_free(t_objcategory *x) {
  if (x->list) object_free(x->list);
}

// Runs at the first objcategory_new, so no separate setup call is needed. The class has no
// constructor method; records are allocated directly.
void initclass() {
  if (s_class) return;
  s_class = class_new("objcategory", nullptr, QOR_METHOD(objcategory_free), sizeof(t_objcategory), nullptr, A_CANT, 0);
  class_register(gensym("nobox"), s_class);
}

// Null when the entry has no name, which the callers that compare names must allow for.
t_symbol *entry_name(void *entry) {
  t_symbol *name = nullptr;
  dictionary_getsym((t_dictionary *)entry, sym("name"), &name);
  return name;
}

// The category texts of an entry: its palette's when it has one, else its own.
void entry_categories(t_dictionary *entry, bool palette, t_qor_int *ac, t_atom **av) {
  *ac = 0;
  *av = nullptr;
  t_dictionary *from = entry;
  if (palette) {
    t_object *p = nullptr;
    // Dictionary getters return nonzero on failure, so a missing palette leaves the count at 0.
    if (dictionary_getdictionary(entry, sym("palette"), &p) || !p) return;
    from = (t_dictionary *)p;
  }
  if (dictionary_getatoms(from, sym("category"), ac, av)) *ac = 0;
}

// Null for an atom that is not a symbol, so a number among the categories is treated like an empty
// text.
const char *category_text(const t_atom *a) {
  return atom_gettype(a) == A_SYM && atom_getsym(a) ? atom_getsym(a)->s_name : nullptr;
}

// The record of a name in table, made, listed and stored (as a reference) when missing.
t_objcategory *find_or_make(t_hashtab *table, t_linklist *list, t_symbol *name) {
  t_object *found = nullptr;
  if (!hashtab_lookup(table, name, &found) && found) return (t_objcategory *)found;
  t_objcategory *record = objcategory_new(name);
  // A filter pass gives no list and uses the table alone; the catalogue load needs the sorted list
  // as well.
  if (list) linklist_insert_sorted(list, record, objdata_checkinsert_objcategory);
  hashtab_storeflags(table, name, (t_object *)record, QOR_HOLD_REF);
  return record;
}

// Files a catalogue entry into a record, which holds it as a reference.
void file_shared(t_objcategory *record, t_dictionary *entry) {
  linklist_insert_sorted(record->list, entry, objdata_checkinsert_objectname);
  // The flag can be set just after the insertion, as it is looked up by the entry's pointer.
  // Without it the record would free an entry that the catalogue owns.
  linklist_objptrflags(record->list, entry, QOR_HOLD_REF);
}

// True the first time a category is named in one entry (at most 64 are remembered).
struct once_per_entry {
  t_symbol *seen[64];
  int count = 0;
  bool first(t_symbol *category) {
    for (int i = 0; i < count; i++)
      if (seen[i] == category) return false;
    if (count < 64) seen[count++] = category;
    return true;
  }
};

// Files one entry under each of its categories and gathers flags from their texts. An empty or
// non-symbol category is reported to the console and skipped.
void file_categories(t_dictionary *entry, t_symbol *classname, t_qor_int ac, t_atom *av, t_qor_int *flags) {
  once_per_entry filed;
  for (t_qor_int i = 0; i < ac; i++) {
    const char *text = category_text(av + i);
    if (!text || !*text) {
      cpost("%s has an empty category\n", classname->s_name);
      continue;
    }
    // The flag tests match parts of a text and come before the "Unlisted" test, so even a text
    // that ends the filing can still set a flag.
    if (strstr(text, "ZUB") || strstr(text, "Audio")) *flags |= OBJDATA_FLAG_AUDIO;
    if (strstr(text, "Glimra")) *flags |= OBJDATA_FLAG_GLIMRA;
    // Ends the work for the whole entry, not just for this text: later categories are neither
    // filed nor read for flags, while earlier ones stay filed.
    if (strstr(text, "Unlisted")) return;
    if (!filed.first(gensym(text))) continue;
    file_shared(find_or_make(s_cat.table, s_cat.categories, gensym(text)), entry);
  }
}

void file_entry(t_symbol *classname, t_dictionary *entry) {
  // Must come first: filing inserts in name order, and the comparison reads "name" from the entry.
  dictionary_appendsym(entry, sym("name"), classname);
  t_qor_int flags = 0;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_object *palette = nullptr;
  // An entry with a palette is filed by the palette's categories and its own are ignored. The
  // palette's action, caption and picture are copied up to the entry, so readers need not open the
  // palette.
  if (!dictionary_getdictionary(entry, sym("palette"), &palette) && palette) {
    auto *p = (t_dictionary *)palette;
    flags |= OBJDATA_FLAG_PALETTE;
    entry_categories(entry, true, &ac, &av);
    file_categories(entry, classname, ac, av, &flags);
    t_symbol *value = nullptr;
    if (!dictionary_getsym(p, sym("action"), &value) && value) dictionary_appendsym(entry, sym("palette_action"), value);
    t_symbol *caption = nullptr;
    // A missing or null caption falls back to the class name, so palette_caption is set for each
    // palette entry.
    if (dictionary_getsym(p, sym("caption"), &caption) || !caption) caption = classname;
    dictionary_appendsym(entry, sym("palette_caption"), caption);
    // Reset because the action lookup may have left a symbol here, which a failed "pic" lookup
    // could let through as the picture.
    value = nullptr;
    if (!dictionary_getsym(p, sym("pic"), &value) && value) dictionary_appendsym(entry, sym("pic"), value);
  } else {
    entry_categories(entry, false, &ac, &av);
    file_categories(entry, classname, ac, av, &flags);
  }
  // Written last, once the categories have added their bits; objdata_init reads it back for the
  // filter's copy.
  dictionary_appendlong(entry, sym("flags"), flags);
}

// A kept catalogue entry of a pass and its name.
struct kept_entry {
  t_symbol *name;
  t_dictionary *entry;
};

// Appends entries already in name order, each held as a reference.
void append_shared(t_objcategory *record, const std::vector<kept_entry> &entries) {
  for (const kept_entry &k : entries) {
    // Nodes are built by hand and appended, which avoids the search for a place that a sorted
    // insertion makes for each entry. The entries must therefore arrive sorted.
    auto *node = (t_llelem *)sysmem_newptrclear(sizeof(t_llelem));
    node->thing = k.entry;
    node->flags = QOR_HOLD_REF;
    linklist_appendnode(record->list, node);
  }
}

// The categories a pass groups an entry under.
std::vector<t_symbol *> pass_categories(t_dictionary *entry, bool palette) {
  std::vector<t_symbol *> out;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  entry_categories(entry, palette, &ac, &av);
  for (t_qor_int i = 0; i < ac; i++) {
    const char *text = category_text(av + i);
    if (!text || !*text || !strcmp(text, "Unlisted")) continue;
    t_symbol *category = gensym(text);
    // A linear search is enough for the short list of one entry, and it keeps the categories in
    // the order they were first named.
    if (std::find(out.begin(), out.end(), category) == out.end()) out.push_back(category);
  }
  return out;
}

// Files the entries of one pass that the test keeps, by their categories:
// grouped first, then put in name order (any case, equal names in catalogue
// order) as inserting them one by one would.
void filter_catalogue(t_hashtab *out, t_objdata_test test, void *context) {
  // Groups stand in the order their category is first met, and the map holds an index into them.
  // An index stays valid when the vector grows, where a pointer to a group would not.
  std::vector<std::pair<t_symbol *, std::vector<kept_entry>>> groups;
  std::unordered_map<t_symbol *, size_t> group_of;
  t_symbol *object = sym("object");
  for (const pass_entry &e : s_cat.pass) {
    // Runs once per entry, however many categories it has; a kept entry then goes into every one
    // of them.
    if (!test(context, e.name, e.digest, e.flags, object)) continue;
    for (t_symbol *category : e.categories) {
      // For a new category the index is the size before the group is added: the first gets 0, the
      // second 1, and a repeat of the first finds 0 again without adding anything.
      auto [it, made] = group_of.try_emplace(category, groups.size());
      if (made) groups.emplace_back(category, std::vector<kept_entry>{});
      groups[it->second].second.push_back({e.name, e.entry});
    }
  }
  for (auto &[category, entries] : groups) {
    std::stable_sort(entries.begin(), entries.end(), [](const kept_entry &a, const kept_entry &b) {
      return strcasecmp(a.name->s_name, b.name->s_name) < 0;
    });
    // The null list means that the record is stored in this pass's table alone and the catalogue's
    // own lists are untouched.
    append_shared(find_or_make(out, nullptr, category), entries);
  }
}

// Adds the rows of one kind that the test keeps, under its label.
void filter_kind(t_hashtab *out, t_objdata_test test, void *context, t_querykind *kind) {
  long rows = 0;
  t_symbol **names = nullptr, **roles = nullptr;
  t_symbol *label = nullptr;
  // The kind hands back a row count and up to two arrays, which this function frees at the end.
  // The count starts at 0, so a kind that fills in nothing adds no rows.
  object_method(kind, sym("execute"), &rows, &names, &roles);
  object_method(kind, sym("getlabel"), &label);
  if (!label) label = sym("");
  t_object *existing = nullptr;
  t_objcategory *record = nullptr;
  // A label equal to a category already in the table shares its record, so query rows and
  // catalogue entries then stand in one sorted list.
  if (!hashtab_lookup(out, label, &existing) && existing) record = (t_objcategory *)existing;
  for (long i = 0; i < rows; i++) {
    t_symbol *role = roles ? roles[i] : sym("");
    // Query rows have no digest, so the test must accept null there. Their flag and role set them
    // apart from catalogue entries, which come with the role "object".
    if (!test(context, names[i], nullptr, OBJDATA_FLAG_QUERY, role)) continue;
    t_dictionary *row = dictionary_new();
    dictionary_appendsym(row, sym("name"), names[i]);
    dictionary_appendlong(row, sym("flags"), OBJDATA_FLAG_QUERY);
    dictionary_appendsym(row, sym("rolename"), role);
    // The record is made at the first kept row, so a kind whose rows all fail the test leaves no
    // empty category behind.
    if (!record) {
      record = objcategory_new(label);
      hashtab_storeflags(out, label, (t_object *)record, QOR_HOLD_REF);
    }
    linklist_insert_sorted(record->list, row, objdata_checkinsert_objectname);  // the record owns it
  }
  if (names) sysmem_freeptr(names);
  if (roles) sysmem_freeptr(roles);
}

// Before a load it fails and leaves the output untouched; after one, an unknown name also fails
// but writes null to the output.
t_qor_err lookup_in(t_hashtab *table, t_symbol *name, t_objcategory **category) {
  if (!s_cat.entries) return -1;
  t_object *found = nullptr;
  hashtab_lookup(table, name, &found);
  if (category) *category = (t_objcategory *)found;
  return found ? 0 : -1;
}

}  // namespace

// Returns null when the allocation fails. The new record starts with an empty list.
t_objcategory *objcategory_new(t_symbol *name) {
  initclass();
  auto *x = (t_objcategory *)object_alloc(s_class);
  if (!x) return nullptr;
  x->name = name;
  x->list = linklist_new();
  return x;
}

// Returns -1 when the folder or the dictionary cannot be had, and leaves the catalogue as it was,
// because both are checked before anything in it is replaced.
t_qor_err objdata_init(void) {
  short folder = 0;
  if (path_sysnameinpath("interfaces", &folder)) return -1;
  t_dictionary *d = nullptr;
  if (dictionary_read("obj-qlookup.json", folder, &d) || !d) {
    cpost("no obj-qlookup.json in your interfaces folder\n");
    return -1;
  }
  sym("palette");
  sym("Basic");
  s_cat.pass.clear();  // a load again replaces the entries a filter reads
  s_cat.categories = linklist_new();
  s_cat.table = hashtab_new(0);
  hashtab_flags(s_cat.table, QOR_HOLD_REF);
  s_cat.palettecategories = linklist_new();
  s_cat.palettetable = hashtab_new(0);
  hashtab_flags(s_cat.palettetable, QOR_HOLD_REF);
  t_qor_int count = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys_ordered(d, &count, &keys);
  for (t_qor_int k = 0; k < count; k++) {
    t_object *entry = nullptr;
    // A key whose value is not a dictionary is skipped and the load goes on.
    if (dictionary_getdictionary(d, keys[k], &entry) || !entry) continue;
    auto *e = (t_dictionary *)entry;
    // Adds the flags that are read back just below, and the palette flag among them decides which
    // categories the pass entry takes.
    file_entry(keys[k], e);
    pass_entry p{e, keys[k], nullptr, 0, {}};
    dictionary_getsym(e, sym("digest"), &p.digest);
    dictionary_getlong(e, sym("flags"), &p.flags);
    p.categories = pass_categories(e, p.flags & OBJDATA_FLAG_PALETTE);
    s_cat.pass.push_back(std::move(p));
  }
  if (keys) dictionary_freekeys(d, count, keys);
  // Set last, since the getters and the filter take a non-null dictionary as the sign that the
  // load is complete.
  s_cat.entries = d;
  return 0;
}

t_qor_err objdata_getcategories(t_linklist **list) {
  if (!s_cat.entries) return -1;
  if (list) *list = s_cat.categories;
  return 0;
}

t_qor_err objdata_getpalettecategories(t_linklist **list) {
  if (!s_cat.entries) return -1;
  if (list) *list = s_cat.palettecategories;
  return 0;
}

t_qor_err objdata_lookupcategory(t_symbol *name, t_objcategory **category) {
  return lookup_in(s_cat.table, name, category);
}

t_qor_err objdata_lookuppalettecategory(t_symbol *name, t_objcategory **category) {
  return lookup_in(s_cat.palettetable, name, category);
}

// Leaves the output untouched when the category is unknown, but sets it to null when the category
// exists without such an object. Callers should start it at null to treat both alike.
void objdata_getobjectbynameincategory(t_symbol *category, t_symbol *classname, t_dictionary **entry) {
  t_objcategory *record = nullptr;
  if (!entry || objdata_lookupcategory(category, &record) || !record) return;
  void *found = nullptr;
  linklist_findfirst(record->list, &found, objdata_findbyname, classname);
  *entry = (t_dictionary *)found;
}

// Returns a table of category records by name. With no test or before a load the table is empty
// rather than null, so the caller can go through it as usual.
t_hashtab *objdata_performfilter(t_objdata_test test, void *context, t_qor_int flags, long numkinds,
                                 t_querykind **kinds) {
  t_hashtab *out = hashtab_new(0);
  if (!out || !test || !s_cat.entries) return out;  // nothing to filter before a load
  filter_catalogue(out, test, context);
  // Query kinds run after the catalogue, so their rows can join records it has made. Without the
  // query flag the kinds are ignored, and null ones are skipped.
  if (flags & OBJDATA_FLAG_QUERY)
    for (long i = 0; i < numkinds && kinds; i++)
      if (kinds[i]) filter_kind(out, test, context, kinds[i]);
  return out;
}

// Nonzero means that a goes before b. "Basic" precedes every other name and does not precede
// itself; the rest compare by case, so "Zeta" comes before "alpha". The arguments are hash table
// entries, not the records themselves.
t_qor_int objdata_categoryname_sort(void *a, void *b) {
  auto *ea = (t_hashtab_entry *)a, *eb = (t_hashtab_entry *)b;
  t_symbol *na = ((t_objcategory *)ea->value)->name, *nb = ((t_objcategory *)eb->value)->name;
  t_symbol *basic = gensym("Basic");
  if (na == basic) return nb != basic;
  if (nb == basic) return 0;
  return strcmp(na->s_name, nb->s_name) < 0;
}

// Compares symbol pointers, so the case has to match, unlike in the ordering tests below.
t_qor_int objdata_findbyname(void *entry, void *classname) { return entry_name(entry) == (t_symbol *)classname; }

t_qor_int objdata_checkinsert_objectname(void *a, void *b) {
  t_symbol *na = entry_name(a), *nb = entry_name(b);
  // Equal names give 0, as does a missing name on either side, so neither entry claims to go
  // first.
  return na && nb && strcasecmp(na->s_name, nb->s_name) < 0;
}

t_qor_int objdata_checkinsert_objcategory(void *a, void *b) {
  return strcasecmp(((t_objcategory *)a)->name->s_name, ((t_objcategory *)b)->name->s_name) < 0;
}

// A null name gives " (U/I)". The buffer holds 259 characters and the suffix takes 6, so names up
// to 253 characters fit whole; a longer result is cut at the end, suffix first.
t_symbol *objdata_appenduitoname(t_symbol *name) {
  char text[260];
  snprintf(text, sizeof text, "%s (U/I)", name ? name->s_name : "");
  return gensym(text);
}
