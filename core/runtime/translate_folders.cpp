// The translation folders: start-up, choosing a translation, the enumeration
// of the translations, the preference file and the translated folders that
// take the place of search-path folders.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/runtime/bundle_jsonfile.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/runtime/filehandle.h"
#include "core/files/preferences_path.h"
#include "core/files/filetype.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate_private.h"
#include "core/runtime/uihooks.h"

namespace {

// Start-up runs translation_load once. It records one entry per subfolder of the translations
// folder, reads the stored choice and, when that is a language other than English with a record
// here, fills the table from the folder's text files and puts its folders on the search path. The
// finished table and active record are published through atomics, so they can be read without the
// lock. A later choice changes only the current name and the preference file; the table stays as
// loaded. A second load has to follow translation_unload, since loading overwrites the records,
// table and preferences.
constexpr const char *kPrefFile = "translation.qorpref";

std::atomic<t_hashtab *> s_table{nullptr};
// Points into s_records, so it has to be cleared before those records are freed.
std::atomic<const translation_record *> s_active{nullptr};
std::atomic<t_symbol *> s_current{nullptr};
t_linklist *s_records = nullptr;     // translation_record (memory)
t_dictionary *s_prefs = nullptr;     // the preference file's dictionary
short s_translations_folder = 0;
short s_prefs_folder = 0;
std::mutex s_choice;                 // translation_set against the start-up
std::once_flag s_init_once;

t_symbol *english_default() { return gensym("English (en)"); }

// An empty string means the path could not be formed; both callers test for it before touching a
// file.
std::string native_of(short path, const char *name) {
  t_pathref ref;
  if (path_tofsref(path, name, &ref)) return {};
  return ref.p_native;
}

// The preferences folder, made when missing; 0 when there is none.
short find_prefs_folder(bool create) {
  short id = 0;
  return preferences_path("", create, &id) ? 0 : id;
}

// The language's display name, the code in parentheses, quoted; the code
// alone without a display name.
std::string entry_for_language(const char *code, bool separate, bool quoted) {
  // The leading space separates entries in the enumeration. With the display name "German", code
  // "de" becomes "German (de)"; when the window layer gives no name, the entry is just "de".
  std::string entry = separate ? " " : "";
  char *name = nullptr;
  translation_getnameforlanguagecode(code, &name);
  if (!name) return entry + code;
  std::string text = std::string(name) + " (" + code + ")";
  sysmem_freeptr(name);
  return quoted ? entry + "\"" + text + "\"" : entry + text;
}

// Two characters are enough, as translation_matchsym compares no more of a code: a folder "de-AT"
// gives "de".
std::string code_of(const translation_record *r) { return std::string(r->name->s_name).substr(0, 2); }

// The first match in folder order wins: with folders "pt" and "pt-BR", "Portuguese (pt)" selects
// whichever was recorded first. Before start-up there are no records and the result is null.
translation_record *matching_record(t_symbol *name) {
  t_qor_int n = s_records ? linklist_getsize(s_records) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    translation_record *r = (translation_record *)linklist_getindex(s_records, i);
    if (translation_matchsym(r->name, name)) return r;
  }
  return nullptr;
}

void translation_add(t_symbol *name, short path) {
  translation_record *r = (translation_record *)sysmem_newptrclear(sizeof(translation_record));
  if (!r) return;
  r->name = name;
  r->path = path;
  linklist_append(s_records, r);
}

void translation_appendfile(const char *name, short path, t_hashtab *table) {
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, path, &fh, QOR_PERM_READ)) return;  // skipped
  char **text = sysmem_newhandle(0);
  // The text has to be null-terminated because translation_processfile is given no length.
  if (text && !sysfile_readtextfile(fh, text, 0, TEXT_NULL_TERMINATE) && *text)
    translation_processfile(*text, table);
  if (text) sysmem_freehandle(text);
  sysfile_close(fh);
}

// Calls fn(name, path id, type) for each item of a folder.
template <typename F>
void each_item(short folder, F fn) {
  // A folder that cannot be opened counts as empty, so fn is not called and the caller is not
  // told.
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) fn(name, type);
  path_closefolder(f);
}

void translation_read(const translation_record *r, t_hashtab *table) {
  // The callback has its own copy of type, so getfiletype can overwrite it without disturbing the
  // walk.
  each_item(r->path, [&](const char *name, t_qor_uint type) {
    // The folder walk names folders only: a file's type comes from the registry.
    if (type != QOR_PATH_TYPE_FOLDER && !getfiletype(name, r->path, &type) && type == FILETYPE_TEXT)
      translation_appendfile(name, r->path, table);
  });
}

void translation_addtransubstantiation(translation_record *r, t_symbol *name, short path) {
  // The list is made with the first substitution, so a null list means that nothing was replaced.
  if (!r->substitutions) {
    r->substitutions = linklist_new();
    if (!r->substitutions) return;
    linklist_flags(r->substitutions, QOR_HOLD_MEMORY);
  }
  translation_subst *s = (translation_subst *)sysmem_newptrclear(sizeof(translation_subst));
  if (!s) return;
  s->path = path;
  s->name = name;
  linklist_append(r->substitutions, s);
}

// Each folder X inside a translated help, doc or content folder replaces the
// search-path folder of the same last name.
void translation_substitutesubpaths(translation_record *r, short folder) {
  each_item(folder, [&](const char *name, t_qor_uint type) {
    short sub = 0;
    if (type != QOR_PATH_TYPE_FOLDER || path_getpath(folder, name, &sub)) return;
    translation_addtransubstantiation(r, gensym(name), sub);
    short old = 0;
    // The lookup comes before path_addpath, while the name can still lead to the folder being
    // replaced. A folder already on the path under its own id is not removed, and a name without a
    // counterpart is simply added.
    if (!nameinpath(name, &old) && old != sub) path_remove(pathlist_search(), old, 1);
    path_addpath(sub, 1, 0);
  });
}

void translation_switchpaths(translation_record *r) {
  for (const char *kind : {"help", "doc", "content"}) {
    short folder = 0;
    // A translation may lack any of the three folders; a missing one is skipped.
    if (!path_getpath(r->path, kind, &folder)) translation_substitutesubpaths(r, folder);
  }
}

void free_records() {
  t_qor_int n = s_records ? linklist_getsize(s_records) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    translation_record *r = (translation_record *)linklist_getindex(s_records, i);
    // The substitution lists go first: freeing s_records also frees the records that hold the
    // pointers to them.
    if (r->substitutions) object_free((t_object *)r->substitutions);
  }
  if (s_records) object_free((t_object *)s_records);  // frees the records
  s_records = nullptr;
}

}  // namespace

t_hashtab *translation_table(void) { return s_table.load(std::memory_order_acquire); }

const translation_record *translation_active(void) { return s_active.load(std::memory_order_acquire); }

// Matches the same symbol, or a language whose first two characters follow the first parenthesis
// of name: "de" matches "German (de)". The comparison stops at the first difference, so a name
// ending right after the parenthesis is not read past its end.
t_qor_int translation_matchsym(t_symbol *language, t_symbol *name) {
  if (!language || !name) return 0;
  if (language == name) return 1;
  const char *open = strchr(name->s_name, '(');
  const char *code = language->s_name;
  return open && code[0] && code[1] && open[1] == code[0] && open[2] == code[1];
}

void translation_load(short translations_folder, short prefs_folder) {
  // Held for the whole load, so translation_set and the enumeration wait until the records are
  // complete.
  std::lock_guard<std::mutex> guard(s_choice);
  t_hashtab *table = hashtab_new(0);
  if (table) hashtab_flags(table, QOR_HOLD_DATA);
  s_records = linklist_new();
  if (s_records) linklist_flags(s_records, QOR_HOLD_MEMORY);
  // Set before the preferences are read, so English remains when any later step finds nothing
  // usable.
  s_current.store(english_default());
  s_translations_folder = translations_folder;
  s_prefs_folder = prefs_folder;
  if (s_records && translations_folder) {
    each_item(translations_folder, [&](const char *name, t_qor_uint type) {
      short sub = 0;
      if (type == QOR_PATH_TYPE_FOLDER && !path_getpath(translations_folder, name, &sub)) translation_add(gensym(name), sub);
    });
  }
  translation_record *chosen = nullptr;
  if (prefs_folder) {
    std::string file = native_of(prefs_folder, kPrefFile);
    s_prefs = file.empty() ? nullptr : bundle_readjsonfile(file.c_str());
    t_symbol *name = nullptr;
    // English needs no table and is ruled out before the records are searched. chosen is assigned
    // by the last test, so it stays null unless the whole condition holds.
    if (s_prefs && !dictionary_getsym(s_prefs, gensym("current_translation"), &name) && name &&
        !translation_matchsym(gensym("en"), name) && (chosen = matching_record(name))) {
      translation_read(chosen, table);
      s_current.store(name);
      translation_switchpaths(chosen);
    }
  }
  // The table is published only after it has been filled, and before the active record, so a
  // thread that sees the record also sees the finished table.
  s_table.store(table, std::memory_order_release);
  s_active.store(chosen, std::memory_order_release);
}

// Resets the state for another translation_load. translation_init does not load again after this,
// because its once flag stays set.
void translation_unload(void) {
  std::lock_guard<std::mutex> guard(s_choice);
  // Cleared first, since it points to a record that free_records is about to free.
  s_active.store(nullptr);
  t_hashtab *table = s_table.exchange(nullptr);
  if (table) object_free((t_object *)table);
  free_records();
  if (s_prefs) object_free((t_object *)s_prefs);
  s_prefs = nullptr;
  s_current.store(english_default());
  s_translations_folder = s_prefs_folder = 0;
}

void translation_init(void) {
  std::call_once(s_init_once, [] {
    short translations = 0;
    // Without a translations folder the load still runs with 0, so English and the preferences are
    // set up.
    if (path_getpath(path_getsupportpath(), "translations", &translations)) translations = 0;
    translation_load(translations, find_prefs_folder(true));
  });
}

// Takes effect in two steps: translation_get reports the new name at once, while the table and
// search path follow only when translation_load next reads the preference. An unknown name leaves
// the current choice and the file unchanged.
void translation_set(t_symbol *name) {
  std::lock_guard<std::mutex> guard(s_choice);
  t_symbol *chosen = nullptr;
  if (!name || name == gensym("") || translation_matchsym(gensym("en"), name)) {
    chosen = gensym(entry_for_language("en", false, false).c_str());
  } else if (matching_record(name)) {
    // The caller's spelling is kept, not the folder's name; the next load finds the record again
    // through the code in parentheses.
    chosen = name;
  } else {
    error("%s: no such translation", name->s_name);
    return;
  }
  s_current.store(chosen);
  // The dictionary read at start-up is reused, so the file's other keys are written back with the
  // choice.
  if (!s_prefs && !(s_prefs = dictionary_new())) return;
  dictionary_appendsym(s_prefs, gensym("current_translation"), chosen);
  if (!s_prefs_folder) s_prefs_folder = find_prefs_folder(true);
  std::string file = s_prefs_folder ? native_of(s_prefs_folder, nullptr) : std::string();
  if (!file.empty()) bundle_writejsonfile(s_prefs, (file + "/" + kPrefFile).c_str());
}

t_symbol *translation_get(void) {
  t_symbol *s = s_current.load();
  return s ? s : english_default();
}

void translation_getenumstring(const char **text) {
  // One buffer per thread: the returned text lasts until the same thread asks again.
  thread_local char buffer[TRANSLATION_ENUM_CHARS];
  std::lock_guard<std::mutex> guard(s_choice);
  std::string out = entry_for_language("en", false, true);
  t_qor_int n = s_records ? linklist_getsize(s_records) : 0;
  for (t_qor_int i = 0; i < n; i++) {
    std::string entry = entry_for_language(code_of((translation_record *)linklist_getindex(s_records, i)).c_str(),
                                           true, true);
    // Only whole entries are added, with one character left for the terminator. The first entry
    // that does not fit ends the list, even if a shorter one follows.
    if (out.size() + entry.size() >= sizeof buffer) break;
    out += entry;
  }
  snprintf(buffer, sizeof buffer, "%s", out.c_str());
  if (text) *text = buffer;
}

void translation_getpreferredlanguage(char **code, char **name) { qor_ui_getpreferredlanguage(code, name); }

void translation_getnameforlanguagecode(const char *code, char **name) {
  if (name) *name = code ? qor_ui_getnameforlanguagecode(code) : nullptr;
}

t_qor_err preferences_attr_gettranslation(void *, void *, t_qor_int *argc, t_atom **argv) {
  if (!argc || !argv) return QOR_ERR_GENERIC;
  // An atom supplied by the caller is filled in place; otherwise one is allocated and handed over
  // to the caller.
  if (!*argc || !*argv) {
    *argv = (t_atom *)sysmem_newptr(sizeof(t_atom));
    if (!*argv) return QOR_ERR_OUT_OF_MEM;
  }
  *argc = 1;
  (*argv)->a_type = A_SYM;
  (*argv)->a_w.w_sym = translation_get();
  return QOR_ERR_NONE;
}

// Only the first atom counts, and one that is not a symbol is ignored. The result is success even
// for an unknown name, which translation_set reports on the console.
t_qor_err preferences_attr_settranslation(void *, void *, t_qor_int argc, t_atom *argv) {
  if (argc > 0 && argv && argv->a_type == A_SYM) translation_set(argv->a_w.w_sym);
  return QOR_ERR_NONE;
}
