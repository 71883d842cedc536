// The typed-text history: a table from category to a list of entries, newest
// first, kept in "userhistory.qorpref". The 32-bit date (seconds since 1904)
// goes to the file as a long of the same bits, since the JSON reader takes no
// numbers beyond a signed 32-bit long, and comes back alike.
#include "core/runtime/userhistory.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/files/preferences_path.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/dictionary_file.h"
#include "timing/systime.h"

namespace {

// userhistory_matchtext in the comparison type of the lists.
t_qor_int same_text(void *entry, void *text) {
  return userhistory_matchtext((t_historyentry *)entry, (t_symbol *)text);
}

// Separate flags because the steps nest: making the table also makes the class, and restoring
// creates entries, which asks for the class again. Entering one once flag from inside itself would
// hang.
std::once_flag s_class_once, s_table_once, s_restore_once;
t_class *s_entry_class = nullptr;
t_hashtab *s_table = nullptr;  // category -> linklist of entries (owned)

struct history_keys {
  t_symbol *kind, *othertext, *date, *text, *empty;
};
// The symbols are made at the first call instead of during static initialization, and only once.
const history_keys &keys() {
  static const history_keys k = {gensym("kind"), gensym("othertext"), gensym("date"), gensym("text"), gensym("")};
  return k;
}

// Keeps the symbols of an entry non-null, so the search and the writing can read their names
// without a test.
t_symbol *or_empty(t_symbol *s) { return s ? s : keys().empty; }

// Only looks up: null for an unknown category, where userhistory_new would make a list.
t_linklist *list_of(t_symbol *category) {
  t_object *list = nullptr;
  if (!s_table || !category || hashtab_lookup(s_table, category, &list)) return nullptr;
  return (t_linklist *)list;
}

// A symbol value of the entry dictionary; false when the key holds another type.
bool symbol_value(t_dictionary *d, t_symbol *key, t_symbol **value) {
  t_atom a = {};
  if (dictionary_getatom(d, key, &a) || a.a_type != A_SYM) return false;
  *value = a.a_w.w_sym;
  return true;
}

// An entry read from the file; null for a damaged one (no dictionary, no
// text, values of the wrong types).
t_historyentry *entry_from(const t_atom &a) {
  // The class name is checked before the cast, since the file may hold some other object in the
  // entry's place.
  if (a.a_type != A_OBJ || !a.a_w.w_obj || object_classname(a.a_w.w_obj) != gensym("dictionary")) return nullptr;
  auto *d = (t_dictionary *)a.a_w.w_obj;
  const history_keys &k = keys();
  t_symbol *text = nullptr, *kind = nullptr, *othertext = k.empty;
  t_atom date = {};
  if (!symbol_value(d, k.text, &text) || !*text->s_name || !symbol_value(d, k.kind, &kind)) return nullptr;
  // A missing "othertext" is normal, as it is written only when not empty; one of the wrong type
  // marks the entry as damaged.
  if (dictionary_hasentry(d, k.othertext) && !symbol_value(d, k.othertext, &othertext)) return nullptr;
  if (dictionary_getatom(d, k.date, &date) || date.a_type != A_INT) return nullptr;
  // The 32-bit step undoes the sign: -394967296 in the file becomes 3900000000 again.
  return historyentry_new(text, kind, othertext, (t_qor_uint)(uint32_t)date.a_w.w_long);
}

void restore_category(t_symbol *category, t_dictionary *d) {
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  if (dictionary_getatoms(d, category, &count, &atoms)) return;
  t_linklist *list = nullptr;
  for (t_qor_int i = 0; i < count; i++) {
    t_historyentry *entry = entry_from(atoms[i]);
    if (!entry) continue;
    // The list is made for the first usable entry, so a category with only damaged entries does
    // not appear in the table.
    if (!list) list = userhistory_new(category);
    // A text occurs once: the newest (first) copy stays.
    void *same = nullptr;
    // A refused entry never joined a list that would own it, so it is freed here.
    if (!list || linklist_findfirst(list, &same, same_text, entry->text) >= 0) {
      object_free(entry);
      continue;
    }
    // Appending keeps the file's order, which is newest first.
    linklist_append(list, entry);
  }
}

struct search_state {
  const char *text;
  std::vector<t_historyentry *> found;
};

t_qor_int collect_match(void *entry, void *arg) {
  auto *state = (search_state *)arg;
  // Matches are collected in list order, so the results come out newest first. The pointers are
  // borrowed from the list.
  if (userhistory_searchtext((t_historyentry *)entry, state->text)) state->found.push_back((t_historyentry *)entry);
  return 0;
}

t_qor_int append_entry(void *entry, void *array) {
  historyentry_appendtodictionary((t_historyentry *)entry, (t_object *)array);
  return 0;
}

}  // namespace

void historyentry_initclass(void) {
  // If the class cannot be made, s_entry_class stays null and historyentry_new returns null from
  // then on.
  std::call_once(s_class_once, [] {
    t_class *c = class_new("historyentry", qor_method::as_method(historyentry_new), nullptr,
                           (t_qor_int)sizeof(t_historyentry), nullptr, A_CANT, 0);
    if (c) class_register(gensym("nobox"), c);
    s_entry_class = c;
  });
}

t_historyentry *historyentry_new(t_symbol *text, t_symbol *kind, t_symbol *othertext, t_qor_uint date) {
  historyentry_initclass();
  auto *x = s_entry_class ? (t_historyentry *)object_alloc(s_entry_class) : nullptr;
  if (!x) return nullptr;
  x->text = or_empty(text);
  x->kind = or_empty(kind);
  x->othertext = or_empty(othertext);
  x->date = date;
  return x;
}

// The table has to exist before the restore, which returns at once without it. The restore is
// tried once, so a file that could not be read is not tried again by later calls.
void userhistory_init(void) {
  std::call_once(s_table_once, [] {
    historyentry_initclass();
    s_table = hashtab_new(0);
  });
  std::call_once(s_restore_once, userhistory_restore);
}

void userhistory_restore(void) {
  short folder = 0;
  // Reading does not create the preferences folder; only saving does.
  if (!s_table || preferences_path("", 0, &folder)) return;
  t_dictionary *d = nullptr;
  if (dictionary_read(USERHISTORY_FILE, folder, &d) || !d) return;
  t_qor_int count = 0;
  t_symbol **categories = nullptr;
  if (!dictionary_getkeys_ordered(d, &count, &categories)) {
    for (t_qor_int i = 0; i < count; i++) restore_category(categories[i], d);
    dictionary_freekeys(d, count, categories);
  }
  // The entries hold symbols and a number, nothing that belongs to the dictionary, so it can go
  // now.
  object_free(d);
}

void userhistory_save(void) {
  t_qor_int count = 0;
  t_symbol **categories = nullptr;
  // Without categories nothing is written, and an existing file stays as it is.
  if (!s_table || hashtab_getkeys(s_table, &count, &categories) || !count) return;
  // Categories in name order, so the file is the same for the same history.
  std::sort(categories, categories + count, [](t_symbol *a, t_symbol *b) { return strcmp(a->s_name, b->s_name) < 0; });
  t_dictionary *d = dictionary_new();
  for (t_qor_int i = 0; d && i < count; i++) {
    t_atomarray *array = atomarray_new(0, nullptr);
    if (!array) continue;
    // Makes the array own the entry dictionaries that append_entry adds to it.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    // Written from the front of the list, newest first, the order restore_category relies on when
    // it keeps the first copy of a text.
    linklist_funall(list_of(categories[i]), append_entry, array);
    dictionary_appendatomarray(d, categories[i], (t_object *)array);
  }
  sysmem_freeptr(categories);
  short folder = 0;
  if (d && !preferences_path("", 1, &folder)) dictionary_write(d, USERHISTORY_FILE, folder);
  if (d) object_free(d);
}

t_linklist *userhistory_new(t_symbol *category) {
  if (!category) return nullptr;
  t_linklist *list = list_of(category);
  if (list || !s_table) return list;
  list = linklist_new();
  // The table owns the list from here on; callers only borrow it.
  if (list) hashtab_store(s_table, category, (t_object *)list);
  return list;
}

// Serves both new and listed entries. An entry not in the list has a negative index and is only
// inserted. In a list a, b, c, moving c finds index 2, takes it out and inserts it at 0: c, a, b.
void userhistory_movetofront(t_linklist *list, t_historyentry *entry) {
  if (!list || !entry) return;
  t_qor_int at = linklist_objptr2index(list, entry);
  if (at == 0) return;
  // Taken out without being freed, because the same entry goes back in on the next line.
  if (at > 0) linklist_chuckindex(list, at);
  linklist_insertindex(list, entry, 0);
}

void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *othertext) {
  userhistory_init();
  if (!category || !text || !*text->s_name) return;
  t_linklist *list = userhistory_new(category);
  if (!list) return;
  void *same = nullptr;
  t_qor_int at = linklist_findfirst(list, &same, same_text, text);
  // The older entry is deleted, unlike in userhistory_movetofront, because a fresh one with the
  // new kind, other text and date replaces it. This keeps each text once per list.
  if (at >= 0) linklist_deleteindex(list, at);
  t_historyentry *entry = historyentry_new(text, kind, othertext, systime_seconds());
  if (entry) userhistory_movetofront(list, entry);
}

void userhistory_search(t_symbol *category, const char *text, t_qor_int *count, t_symbol ***texts,
                        t_symbol ***kinds) {
  userhistory_init();
  t_linklist *list = list_of(category);
  // With an unknown category or a null argument the outputs, including the count, are left
  // untouched.
  if (!list || !text || !count || !texts || !kinds) return;
  search_state state = {text, {}};
  linklist_funall(list, collect_match, &state);
  if (state.found.empty()) {
    *count = 0;
    return;
  }
  auto n = (t_qor_size)state.found.size();
  auto **t = (t_symbol **)sysmem_newptr(n * sizeof(t_symbol *));
  auto **k = (t_symbol **)sysmem_newptr(n * sizeof(t_symbol *));
  // The two arrays are handed out together or not at all; a failed allocation reads as no matches.
  if (!t || !k) {
    sysmem_freeptr(t);
    sysmem_freeptr(k);
    *count = 0;
    return;
  }
  for (t_qor_size i = 0; i < n; i++) {
    // The arrays run in parallel: index i in both belongs to the same entry.
    t[i] = state.found[i]->text;
    k[i] = state.found[i]->kind;
  }
  *count = (t_qor_int)n;
  *texts = t;
  *kinds = k;
}

t_qor_int userhistory_searchforentry(t_historyentry *entry, t_historyentry *other) {
  // Symbols are unique per text, so comparing pointers compares the texts.
  return entry && other && entry->text == other->text ? 1 : 0;
}

t_qor_int userhistory_matchtext(t_historyentry *entry, t_symbol *text) {
  return entry && entry->text == text ? 1 : 0;
}

// The characters of the text in order, not necessarily together ("et" finds
// "metro" and "select"), so every substring matches too.
t_qor_int userhistory_searchtext(t_historyentry *entry, const char *text) {
  if (!entry || !text) return 0;
  const char *at = entry->text->s_name;
  for (const char *c = text; *c; c++) {
    // Taking the earliest occurrence leaves the most text for the rest. For "et" in "metro", "e"
    // is found at 1 and the search for "t" starts at 2. Stepping past each hit means "tt" needs
    // two of them. Case matters, and an empty text matches every entry.
    at = strchr(at, *c);
    if (!at) return 0;
    at++;
  }
  return 1;
}

t_qor_err historyentry_appendtodictionary(t_historyentry *entry, t_object *array) {
  if (!entry || !array) return QOR_ERR_GENERIC;
  t_dictionary *d = dictionary_new();
  if (!d) return QOR_ERR_OUT_OF_MEM;
  const history_keys &k = keys();
  dictionary_appendsym(d, k.kind, entry->kind);
  if (entry->othertext && *entry->othertext->s_name) dictionary_appendsym(d, k.othertext, entry->othertext);
  // The date is stored as a signed value of the same 32 bits: 3900000000 is written as -394967296,
  // which entry_from turns back.
  dictionary_appendlong(d, k.date, (t_qor_int)(int32_t)entry->date);
  dictionary_appendsym(d, k.text, entry->text);
  t_atom a;
  atom_setobj(&a, d);
  return atomarray_appendatom((t_atomarray *)array, &a);
}
