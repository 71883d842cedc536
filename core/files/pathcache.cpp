// The search-path file cache: folders by path id, files by lower-case full
// name and by lower-case base name (the name less its type's suffix).
#include "core/files/pathcache.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/class.h"
#include "core/runtime/digest.h"
#include "core/files/filewatch.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/method_cast_private.h"
#include "core/files/path_object_private.h"
#include "core/files/path_private.h"
#include "core/files/pathcache_private.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Keeps the file lists of folders in memory and answers name look-ups from them. Adding a folder
// scans it, then indexes each file under its full and its base name; a look-up picks a file by one
// of these keys, checks that it still exists on disk and drops entries that are gone. A watcher's
// "filechanged" goes through folder_filechanged to the cache's callback, which for the system
// cache notifies the search list. Each cache's lock guards its tables, and the helpers that read
// or change them expect it to be held. The system cache itself sits behind one atomic pointer.
struct t_file_entry;

// One cached folder; its watcher sends it "filechanged".
struct _folder_entry {
  // Must stay the first member: the watcher is given &ob, and folder_filechanged takes that
  // address as the folder entry.
  t_object ob;
  std::vector<t_file_entry *> files;  // in folder iteration order
  t_qor_uint latest = 0;
  short path = 0;
  std::string native;  // the folder's native path, for existence tests
  t_filewatcher *watcher = nullptr;
  t_pathcache_fast *cache = nullptr;
};

struct t_file_entry {
  t_object ob;
  t_qor_uint type = 0;
  t_symbol *name = nullptr;
  t_symbol *full = nullptr;
  t_symbol *base = nullptr;
  short path = 0;
  short missing = 0;
  long flags = 0;  // bit 0: another cached file has the same full key
  t_qor_uint date = 0;
  t_qor_uint size = 0;
  t_folder_entry *folder = nullptr;
};

struct t_basename_entry {
  t_object ob;
  t_symbol *key = nullptr;
  std::vector<t_file_entry *> files;  // in the order they were added
};

struct _pathcache_fast {
  t_object ob;
  std::mutex lock;
  std::unordered_map<short, t_folder_entry *> folders;
  std::unordered_map<t_symbol *, t_basename_entry *> bases;
  // One file for each lower-case full name; further files of that name are reached only through
  // bases and their folder's list.
  std::unordered_map<t_symbol *, t_file_entry *> full;
  t_pathcache_folderchanged changed = nullptr;
  void *changed_data = nullptr;
};

namespace {

constexpr long kDuplicate = 1;
constexpr size_t kInitialSlots = 101;

void destroy_cache(t_pathcache_fast *x);
void folder_filechanged(t_folder_entry *folder, const char *, long);

struct t_cache_classes {
  t_class *cache, *folder, *file, *basename;
};

// Made and registered in "nobox" on first use.
const t_cache_classes &classes() {
  static const t_cache_classes c = [] {
    using qor_method::as_method;
    t_cache_classes k{};
    k.cache = class_new("pathcache_fast", nullptr, as_method(destroy_cache), (t_qor_int)sizeof(t_pathcache_fast),
                        nullptr, 0);
    k.folder = class_new("folder_entry", nullptr, as_method(qor_path::end_object<t_folder_entry>),
                         (t_qor_int)sizeof(t_folder_entry), nullptr, 0);
    k.file = class_new("file_entry", nullptr, as_method(qor_path::end_object<t_file_entry>),
                       (t_qor_int)sizeof(t_file_entry), nullptr, 0);
    k.basename = class_new("basename_entry", nullptr, as_method(qor_path::end_object<t_basename_entry>),
                           (t_qor_int)sizeof(t_basename_entry), nullptr, 0);
    if (k.folder) class_addmethod(k.folder, as_method(folder_filechanged), "filechanged", A_CANT, 0);
    for (t_class *one : {k.cache, k.folder, k.file, k.basename})
      if (one) class_register(gensym("nobox"), one);
    return k;
  }();
  return c;
}

t_symbol *lower_symbol(const char *name) {
  char low[QOR_PATH_CHARS];
  size_t i = 0;
  for (; name[i] && i < sizeof low - 1; i++) low[i] = (char)tolower((unsigned char)name[i]);
  low[i] = 0;
  return gensym(low);
}

// The lower-case name less a suffix registered for one of the types.
t_symbol *base_symbol(const char *name, const t_qor_uint *types, short count) {
  char base[QOR_PATH_CHARS];
  snprintf(base, sizeof base, "%s", name);
  // Without types the whole name is the key. find_file counts on this: it compares the base and
  // full symbols by address to see whether a suffix was removed.
  if (types && count > 0) fileformat_stripsuffixnosub(base, types, count, 1);
  return lower_symbol(base);
}

// Fills st for the caller too, so refresh_type needs no second stat. A path too long for the
// buffer counts as gone.
bool still_there(const t_file_entry *f, struct stat *st) {
  char native[QOR_PATH_CHARS];
  int n = snprintf(native, sizeof native, "%s/%s", f->folder->native.c_str(), f->name->s_name);
  return n > 0 && (size_t)n < sizeof native && stat(native, st) == 0;
}

// Types the file again when it changed since it was typed: contents may decide it.
void refresh_type(t_file_entry *f, const struct stat &st) {
  // Dates count seconds from the start of 1904.
  t_qor_uint date = (t_qor_uint)((int64_t)st.st_mtime + 2082844800LL);
  // An unchanged date and size skip the typing, which may have to read the file. A file time of 0
  // gives the date 2082844800 here.
  if (date == f->date && (t_qor_uint)st.st_size == f->size) return;
  t_qor_uint t = 0;
  if (S_ISDIR(st.st_mode)) t = QOR_PATH_TYPE_FOLDER;
  else if (!fileformat_filetype(f->name->s_name, f->path, &t, nullptr, 0, 1)) t = 0;
  f->type = t;
  f->date = date;
  f->size = (t_qor_uint)st.st_size;
}

t_file_entry *make_file(t_folder_entry *folder, const char *name, t_qor_uint type) {
  auto *f = qor_path::make_object<t_file_entry>(classes().file);
  if (!f) return nullptr;
  f->type = type;
  f->name = gensym(name);
  f->full = lower_symbol(name);
  // A file whose type is known loses that type's suffix here, so "Tune.wav" has the full key
  // "tune.wav" and, if typed by that suffix, the base key "tune".
  f->base = base_symbol(name, &type, type ? 1 : 0);
  f->path = folder->path;
  f->folder = folder;
  t_qor_size size = 0;
  if (!path_getfilesize(name, folder->path, &size)) f->size = (t_qor_uint)size;
  path_getfilemoddate(name, folder->path, &f->date);
  return f;
}

// Enters a file under its keys; the folder added first keeps a full key.
void index_file(t_pathcache_fast *x, t_file_entry *f) {
  // b refers to the map's own slot, which [] creates as null for a new key. If no entry can be
  // made, the slot is erased again so that no null stays in the table.
  t_basename_entry *&b = x->bases[f->base];
  if (!b && (b = qor_path::make_object<t_basename_entry>(classes().basename))) b->key = f->base;
  if (b) b->files.push_back(f);
  else x->bases.erase(f->base);
  // emplace leaves an existing key alone, so the file added first keeps it and only gets the
  // duplicate flag.
  auto [it, fresh] = x->full.emplace(f->full, f);
  if (!fresh) it->second->flags |= kDuplicate;
}

// Another cached file of the same full key, the earliest added, or null.
t_file_entry *next_of_key(t_pathcache_fast *x, const t_file_entry *gone) {
  auto b = x->bases.find(gone->base);
  if (b == x->bases.end()) return nullptr;
  for (t_file_entry *f : b->second->files)
    if (f != gone && f->full == gone->full) return f;
  return nullptr;
}

// Takes a file out of the tables (its folder's list is the caller's) and frees it.
void free_file(t_pathcache_fast *x, t_file_entry *f) {
  auto k = x->full.find(f->full);
  if (k != x->full.end() && k->second == f) {
    // A duplicate of the same name takes the key over, so it stays findable.
    if (t_file_entry *heir = next_of_key(x, f)) {
      k->second = heir;
      long others = 0;
      // Counts the files of this name besides the one leaving and its heir; f is still in the list
      // here, so it must be left out by hand. With A, B and C of one name, freeing A makes B the
      // heir and C counts as 1, so B keeps its flag. With only A and B the count is 0 and B's flag
      // is cleared.
      for (t_file_entry *o : x->bases[f->base]->files) others += o != f && o != heir && o->full == f->full;
      if (!others) heir->flags &= ~kDuplicate;
    } else {
      x->full.erase(k);
    }
  }
  auto b = x->bases.find(f->base);
  if (b != x->bases.end()) {
    auto &v = b->second->files;
    v.erase(std::remove(v.begin(), v.end(), f), v.end());
    if (v.empty()) {
      object_free(b->second);
      x->bases.erase(b);
    }
  }
  object_free(f);
}

void folder_filechanged(t_folder_entry *folder, const char *, long) {
  // Copied first: the callback may free this folder.
  t_pathcache_fast *cache = folder->cache;
  short path = folder->path;
  pathcache_fast_folderchanged(cache, path);
}

// Watches a folder for changes on disk.
void watch_folder(t_folder_entry *folder) {
  folder->watcher = filewatcher_new(&folder->ob, folder->path, "");
  filewatcher_start(folder->watcher);
}

// Frees a folder's entry, its files and its watcher.
void free_folder(t_pathcache_fast *x, t_folder_entry *folder) {
  // free_file does not touch folder->files, so this loop can walk the list while freeing its
  // entries.
  for (t_file_entry *f : folder->files) free_file(x, f);
  filewatcher_free(folder->watcher);
  object_free(folder);
}

void drop_missing(t_pathcache_fast *x, std::vector<t_file_entry *> &gone) {
  for (t_file_entry *f : gone) {
    auto &v = f->folder->files;
    v.erase(std::remove(v.begin(), v.end(), f), v.end());
    free_file(x, f);
  }
}

// Gives the place of the type in the caller's list, a lower rank being preferred: for types {A,
// B}, B gives 1, and a type not listed gives -1.
long type_rank(t_qor_uint type, const t_qor_uint *types, short count) {
  for (short i = 0; i < count; i++)
    if (types[i] == type) return i;
  return -1;
}

// The file a look-up answers with, under the lock; null when none.
t_file_entry *find_file(t_pathcache_fast *x, const char *name, const t_qor_uint *types, short count) {
  t_symbol *full = lower_symbol(name);
  bool filtered = types && count > 0;
  t_symbol *base = filtered ? base_symbol(name, types, count) : full;
  std::vector<t_file_entry *> gone;
  // With no type list, or when a listed suffix was taken off, the full name decides: "tune.wav"
  // with a type of that suffix is looked up as it stands, and its type is not checked. "tune" with
  // the same list leaves base equal to full and goes on to the base-name search.
  if (!filtered || base != full) {
    auto k = x->full.find(full);
    if (k == x->full.end()) return nullptr;
    t_file_entry *f = k->second;
    struct stat st;
    if (still_there(f, &st)) return f;
    f->missing = 1;
    gone.push_back(f);
    drop_missing(x, gone);
    return nullptr;
  }
  auto b = x->bases.find(base);
  if (b == x->bases.end()) return nullptr;
  t_file_entry *best = nullptr;
  long best_rank = 0;
  for (t_file_entry *f : b->second->files) {
    struct stat st;
    if (!still_there(f, &st)) {
      f->missing = 1;
      // Missing files are only collected here: dropping one changes the vector being walked and
      // may free the whole base-name entry.
      gone.push_back(f);
      continue;
    }
    refresh_type(f, st);
    long rank = type_rank(f->type, types, count);
    if (rank < 0) continue;
    // A file named exactly as asked wins at once, whatever its rank, provided its type is listed.
    if (f->full == full) {
      best = f;
      break;
    }
    // On equal ranks the file added earlier stays. With ranks 1, 0 and 0 in that order, the second
    // file is the answer.
    if (!best || rank < best_rank) {
      best = f;
      best_rank = rank;
    }
  }
  // best is never among the missing ones, so it outlives the clean-up.
  drop_missing(x, gone);
  return best;
}

void print_date(t_qor_uint date, char *out, size_t size) {
  // Reverses the shift made in refresh_type: 2082844800 becomes 0, the start of 1970 in UTC, which
  // is then shown in local time.
  time_t t = (time_t)((int64_t)date - 2082844800LL);
  struct tm tm = {};
  localtime_r(&t, &tm);
  snprintf(out, size, "%4lu-%02lu-%02lu %02lu:%02lu:%02lu", (unsigned long)(tm.tm_year + 1900),
           (unsigned long)(tm.tm_mon + 1), (unsigned long)tm.tm_mday, (unsigned long)tm.tm_hour,
           (unsigned long)tm.tm_min, (unsigned long)tm.tm_sec);
}

short signature_locked(t_folder_entry *folder, char **text) {
  // An empty folder has no signature. Otherwise name, date and size run together, so "a" with date
  // 10 and size 5 adds "a105"; the order of the files matters too.
  if (folder->files.empty()) return -1;
  std::string all;
  char one[1024];
  for (t_file_entry *f : folder->files) {
    snprintf(one, sizeof one, "%s%u%u", f->name->s_name, (unsigned)f->date, (unsigned)f->size);
    all += one;
  }
  return md5_hash(all.data(), all.size(), text) ? -1 : 0;
}

std::atomic<t_pathcache_fast *> s_cache{nullptr};

// The search list's ids, in list order.
std::vector<short> search_ids() {
  std::vector<short> ids;
  for (t_pathlink *l = *pathlist_search(); l; l = l->l_next) ids.push_back(l->l_id);
  return ids;
}

// The rescan of the search list; the list keeps the cache in step.
void system_folder_changed(void *, short path) { path_pathcache_notifyfolderchanged(path); }

}  // namespace

namespace {

// Runs when object_free ends the cache. The lock is released before end_object, since a mutex must
// not be destroyed while held. Freeing the folders also empties bases and full, through free_file.
void destroy_cache(t_pathcache_fast *x) {
  {
    std::lock_guard<std::mutex> hold(x->lock);
    for (auto &[id, folder] : x->folders) free_folder(x, folder);
    x->folders.clear();
  }
  qor_path::end_object(x);
}

}  // namespace

t_pathcache_fast *pathcache_fast_new(void) {
  auto *x = qor_path::make_object<t_pathcache_fast>(classes().cache);
  if (!x) return nullptr;
  x->folders.reserve(kInitialSlots);
  x->bases.reserve(kInitialSlots);
  x->full.reserve(kInitialSlots);
  return x;
}

void pathcache_fast_free(t_pathcache_fast *x) {
  if (x) object_free(x);
}

short pathcache_fast_addfolder(t_pathcache_fast *x, short path) {
  if (!x) return -1;
  auto *folder = qor_path::make_object<t_folder_entry>(classes().folder);
  if (!folder) return -1;
  folder->path = path;
  folder->cache = x;
  // The scan and the file entries are finished before the lock is taken, so look-ups can go on
  // during slow disk reads.
  t_pathfolder *dir = qor_path::native_folder(path, folder->native) ? path_openfolder(path) : nullptr;
  if (!dir) {
    object_free(folder);
    return -1;
  }
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(dir, &type, name, 0)) {
    if (name[0] == '.') continue;
    if (!type) fileformat_filetype(name, path, &type, nullptr, 0, 1);
    if (t_file_entry *f = make_file(folder, name, type)) folder->files.push_back(f);
  }
  path_closefolder(dir);
  watch_folder(folder);
  std::lock_guard<std::mutex> hold(x->lock);
  auto old = x->folders.find(path);
  if (old != x->folders.end()) {
    // The old entry goes before the new files are indexed; otherwise its files would still hold
    // their keys and be flagged as duplicates of the new ones.
    free_folder(x, old->second);
    x->folders.erase(old);
  }
  for (t_file_entry *f : folder->files) {
    index_file(x, f);
    folder->latest = std::max(folder->latest, f->date);
  }
  x->folders[path] = folder;
  return 0;
}

void pathcache_fast_removefolder(t_pathcache_fast *x, short path) {
  if (!x) return;
  std::lock_guard<std::mutex> hold(x->lock);
  auto it = x->folders.find(path);
  if (it == x->folders.end()) return;
  free_folder(x, it->second);
  x->folders.erase(it);
}

short pathcache_fast_locatefile(t_pathcache_fast *x, char *name, short *path, t_qor_uint *type,
                                const t_qor_uint *typelist, short numtypes) {
  // name is both input and output and must hold QOR_PATH_CHARS bytes, as the stored spelling is
  // written back into it. 1 means not found or bad arguments.
  if (!x || !name || !*name || strlen(name) >= QOR_PATH_CHARS) return 1;
  t_symbol *stored = nullptr;
  short folder = 0;
  t_qor_uint found_type = 0;
  bool duplicate = false;
  {
    std::lock_guard<std::mutex> hold(x->lock);
    t_file_entry *f = find_file(x, name, typelist, numtypes);
    if (!f) return 1;
    // Copied while locked, because another thread may free f once the lock is released.
    stored = f->name;
    folder = f->path;
    found_type = f->type;
    duplicate = f->flags & kDuplicate;
  }
  if (duplicate) {
    char full[QOR_PATH_CHARS];
    if (path_topathname(folder, stored->s_name, full)) snprintf(full, sizeof full, "%s", stored->s_name);
    post("Warning: you have multiple files in your search path with the name %s", stored->s_name);
    post("  using this file: %s", full);
  }
  snprintf(name, QOR_PATH_CHARS, "%s", stored->s_name);
  if (path) *path = folder;
  if (type) *type = found_type;
  return 0;
}

void pathacache_fast_setfolderchangedcallback(t_pathcache_fast *x, t_pathcache_folderchanged fn, void *data) {
  if (!x) return;
  std::lock_guard<std::mutex> hold(x->lock);
  // Function and data change under one lock, so pathcache_fast_folderchanged never pairs a new
  // function with old data.
  x->changed = fn;
  x->changed_data = data;
}

void pathcache_fast_folderchanged(t_pathcache_fast *x, short path) {
  if (!x) return;
  t_pathcache_folderchanged fn;
  void *data;
  {
    std::lock_guard<std::mutex> hold(x->lock);
    fn = x->changed;
    data = x->changed_data;
  }
  // Called without the lock: the callback may add or remove folders, which takes the same
  // non-recursive mutex.
  if (fn) fn(data, path);
}

// The entry still belongs to the cache and is freed when its folder is added again or removed.
t_folder_entry *pathcache_fast_getfolderentry(t_pathcache_fast *x, short path) {
  if (!x) return nullptr;
  std::lock_guard<std::mutex> hold(x->lock);
  auto it = x->folders.find(path);
  return it == x->folders.end() ? nullptr : it->second;
}

short pathcache_fast_getfolderlatestmoddate(t_pathcache_fast *x, short path, t_qor_uint *date) {
  if (!x || !date) return -1;
  std::lock_guard<std::mutex> hold(x->lock);
  auto it = x->folders.find(path);
  if (it == x->folders.end()) return -1;
  *date = it->second->latest;
  return 0;
}

void folder_entry_getlatestmoddate(t_folder_entry *f, t_qor_uint *date) {
  if (!f || !date) return;
  std::lock_guard<std::mutex> hold(f->cache->lock);
  *date = f->latest;
}

short pathcache_fast_getfoldersignature(t_pathcache_fast *x, short path, char **text) {
  // The caller releases the text with sysmem_freeptr, as the dump functions below do; an unknown
  // or empty folder gives -1 and null.
  if (!x || !text) return -1;
  *text = nullptr;
  std::lock_guard<std::mutex> hold(x->lock);
  auto it = x->folders.find(path);
  return it == x->folders.end() ? -1 : signature_locked(it->second, text);
}

long pathcache_fast_getsize(t_pathcache_fast *x) {
  if (!x) return 0;
  std::lock_guard<std::mutex> hold(x->lock);
  // Counts distinct full names, so files sharing a name in several folders count once.
  return (long)x->full.size();
}

void pathcache_fast_dumpfolder(t_pathcache_fast *x, short path) {
  if (!x) return;
  std::lock_guard<std::mutex> hold(x->lock);
  auto it = x->folders.find(path);
  if (it == x->folders.end()) return;
  t_folder_entry *folder = it->second;
  char *sig = nullptr, date[64], name[QOR_PATH_CHARS];
  signature_locked(folder, &sig);
  print_date(folder->latest, date, sizeof date);
  if (path_topathname(path, "", name)) snprintf(name, sizeof name, "%s", folder->native.c_str());
  printf("folder: %s    %s    %s\n", sig ? sig : "", date, name);
  sysmem_freeptr(sig);
  for (t_file_entry *f : folder->files) {
    char t[5];
    fileformat_typetostring(f->type, t);
    print_date(f->date, date, sizeof date);
    printf("%10u    '%c%c%c%c'    %s    %s\n", (unsigned)f->size, t[0] ? t[0] : ' ', t[1] ? t[1] : ' ',
           t[2] ? t[2] : ' ', t[3] ? t[3] : ' ', date, f->name->s_name);
  }
  printf("%s\n", std::string(76, '-').c_str());
}

void pathcache_fast_dump(t_pathcache_fast *x) {
  if (!x) return;
  std::vector<short> ids;
  {
    std::lock_guard<std::mutex> hold(x->lock);
    long files = 0;
    for (auto &[id, folder] : x->folders) {
      ids.push_back(id);
      files += (long)folder->files.size();
    }
    printf("pathcache_fast_dump: %d folders, %d files, and %d basenames\n", (int)x->folders.size(), (int)files,
           (int)x->bases.size());
  }
  // pathcache_fast_dumpfolder takes the lock itself, so the ids are collected first and the lock
  // released; a folder removed in between is skipped.
  for (short id : ids) pathcache_fast_dumpfolder(x, id);
}

void pathcache_fast_dumpsignatures(t_pathcache_fast *x) {
  if (!x) return;
  std::lock_guard<std::mutex> hold(x->lock);
  for (auto &[id, folder] : x->folders) {
    char *sig = nullptr, name[QOR_PATH_CHARS];
    if (signature_locked(folder, &sig)) continue;
    if (path_topathname(id, "", name)) snprintf(name, sizeof name, "%s", folder->native.c_str());
    printf("%s    %s\n", sig, name);
    sysmem_freeptr(sig);
  }
}

void path_buildcache(void) {
  t_pathcache_fast *x = pathcache_fast_new();
  // Taken out with an exchange before it is freed, so path_getcache gives null rather than the old
  // cache while the new one fills.
  if (t_pathcache_fast *old = s_cache.exchange(nullptr)) {
    printf("error: s_pathcache_fast is already allocated!\n");
    pathcache_fast_free(old);
  }
  pathacache_fast_setfolderchangedcallback(x, system_folder_changed, x);
  for (short id : search_ids()) pathcache_fast_addfolder(x, id);
  // Stored last, so that path_getcache gives a cache whose folders are already scanned.
  s_cache.store(x);
}

t_pathcache_fast *path_getcache(void) { return s_cache.load(); }

void path_dumppathcache(void) { pathcache_fast_dump(path_getcache()); }

void qor_pathcache::free_system_cache() { pathcache_fast_free(s_cache.exchange(nullptr)); }
