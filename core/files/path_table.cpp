// The path table: folders behind negative path ids, entered once and kept for
// the life of the process.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>

#include "core/files/path_private.h"

namespace {

// Maps folders to negative ids and back. A native path is made canonical by id_for_native_folder,
// then looked up and, if new, copied into the first free slot by pathobject_genpath_dir;
// path_indexlookup goes from an id back to the entry. One lock guards the table, and the functions
// ending in _locked expect it to be held already. Entries are not moved or freed, so a pointer to
// one stays good after the lock is released.
constexpr long kFirstSlots = 1024;
constexpr long kGrowSlots = 512;
constexpr long kMaxSlots = 32768;  // ids -1 to -32768

// Slot n holds id -n; the array has one more element, as slot 0 is unused.
std::mutex s_lock;
t_pathobject **s_slots;  // guarded by s_lock, as are the two counts
long s_nslots;
long s_highest;

bool ensure_table() {
  if (s_slots) return true;
  s_slots = static_cast<t_pathobject **>(calloc(kFirstSlots + 1, sizeof *s_slots));
  if (!s_slots) return false;
  s_nslots = kFirstSlots;
  return true;
}

// Call with s_lock held. The size goes 1024, 1536, 2048 and so on up to 32768. Only the array of
// pointers moves, so entries already handed out keep their addresses; on failure the old table
// stays in use.
bool grow_table() {
  if (s_nslots >= kMaxSlots) return false;
  long n = s_nslots + kGrowSlots > kMaxSlots ? kMaxSlots : s_nslots + kGrowSlots;
  auto **grown = static_cast<t_pathobject **>(calloc(n + 1, sizeof(t_pathobject *)));
  if (!grown) return false;
  memcpy(grown, s_slots, (s_nslots + 1) * sizeof *grown);
  free(s_slots);
  s_slots = grown;
  s_nslots = n;
  return true;
}

// Unless both have ids, paths are compared byte by byte, so "/a" and "/a/" differ and paths must
// be canonical to match.
bool same_folder(const t_pathobject *a, const t_pathobject *b) {
  if (a->p_id && b->p_id) return a->p_id == b->p_id;
  return strcmp(a->p_ref.p_native, b->p_ref.p_native) == 0;
}

using qor_path::is_dir;

}  // namespace

namespace qor_path {

long table_slots() {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_nslots;
}

// size counts the closing null: 4 bytes take "abc" but not "abcd", and a refused copy leaves dst
// as it was.
bool copy_bounded(char *dst, size_t size, const std::string &src) {
  if (!dst || src.size() >= size) return false;
  memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

bool native_folder(short id, std::string &out) {
  t_pathobject *p = path_indexlookup(id);
  if (!p) return false;
  out = p->p_ref.p_native;
  return true;
}

short id_for_native_folder(const std::string &native) {
  char canonical[PATH_MAX];
  // realpath resolves links and "..", so different spellings of one folder share an id. It fails
  // for a folder that does not exist, which gives 0.
  if (native.empty() || !realpath(native.c_str(), canonical) || !is_dir(canonical)) return 0;
  t_pathobject p = {};
  if (!copy_bounded(p.p_ref.p_native, sizeof p.p_ref.p_native, canonical)) return 0;
  return pathobject_genpath_dir(&p);
}

}  // namespace qor_path

t_pathobject *path_indexlookup(short id) {
  if (id == 0) id = path_getdefault();
  if (id >= 0) return nullptr;
  long slot = -(long)id;
  std::lock_guard<std::mutex> guard(s_lock);
  // Before the first entry s_nslots is 0, so this also returns before s_slots, still null, is
  // read.
  if (slot > s_nslots) return nullptr;
  t_pathobject *p = s_slots[slot];
  if (!p) printf("path_indexlookup: NULL pointer at %ld\n", slot);
  return p;
}

namespace {

short lookup_locked(t_pathobject *p) {
  for (long i = 1; i <= s_highest && i <= s_nslots; i++) {
    if (s_slots[i] && same_folder(s_slots[i], p)) {
      p->p_id = s_slots[i]->p_id;
      return p->p_id;
    }
  }
  return 0;
}

short insert_locked(t_pathobject *p) {
  if (!ensure_table()) return 0;
  for (;;) {
    // The scan starts again after grow_table, which adds empty slots at the end. The table keeps
    // its own copy, and p only receives the id.
    for (long i = 1; i <= s_nslots; i++) {
      if (s_slots[i]) continue;
      auto *copy = static_cast<t_pathobject *>(malloc(sizeof(t_pathobject)));
      if (!copy) return 0;
      *copy = *p;
      copy->p_id = (short)-i;
      s_slots[i] = copy;
      if (i > s_highest) s_highest = i;
      p->p_id = copy->p_id;
      return p->p_id;
    }
    if (!grow_table()) return 0;
  }
}

}  // namespace

short pathobject_lookup(t_pathobject *p) {
  if (!p) return 0;
  std::lock_guard<std::mutex> guard(s_lock);
  return lookup_locked(p);
}

// Enters p without a look-up, so a folder already in the table gets a second id;
// pathobject_genpath_dir reuses the first.
short path_newfrompathobject(t_pathobject *p) {
  if (!p) return 0;
  std::lock_guard<std::mutex> guard(s_lock);
  return insert_locked(p);
}

// Looked up and entered in one locked section, so that two threads entering
// the same folder get one id.
short pathobject_genpath_dir(t_pathobject *p) {
  if (!p) return 0;
  if (p->p_id) return p->p_id;
  std::lock_guard<std::mutex> guard(s_lock);
  short id = lookup_locked(p);
  return id ? id : insert_locked(p);
}

short pathobject_genpath(t_pathobject *p) { return pathobject_genpath_dir(p); }
short pathobject_genpath_pack(t_pathobject *p, short) { return pathobject_genpath_dir(p); }

short pathobject_frompath(t_pathobject *p, short id) {
  t_pathobject *e = path_indexlookup(id);
  if (!p || !e) return -1;
  *p = *e;
  return 0;
}

t_pathobject *pathobject_newfrompath(short id) {
  t_pathobject *e = path_indexlookup(id);
  if (!e) return nullptr;
  // The caller owns this copy and must free it.
  auto *copy = static_cast<t_pathobject *>(malloc(sizeof(t_pathobject)));
  if (copy) *copy = *e;
  return copy;
}

short path_fromfsref(const t_pathref *ref) {
  if (!ref) return 0;
  return qor_path::id_for_native_folder(ref->p_native);
}

short pathname_fromfsref(short *path, char *name, const t_pathref *ref) {
  if (!path || !name || !ref) return -1;
  std::string native = ref->p_native;
  // A package is a folder on disk but is named like a file, by its parent and last part.
  if (is_dir(native) && !qor_path::is_package(native)) {
    short id = qor_path::id_for_native_folder(native);
    if (!id) return -1;
    *path = id;
    *name = 0;
    return 0;
  }
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return -1;
  std::string file = native.substr(slash + 1);
  // For "/a/b.txt" slash is 2, giving the folder "/a" and the name "b.txt"; for "/b.txt" it is 0
  // and the folder is "/".
  short id = qor_path::id_for_native_folder(slash ? native.substr(0, slash) : "/");
  if (!id || !qor_path::copy_bounded(name, QOR_FILENAME_CHARS, file)) return -1;
  *path = id;
  return 0;
}

short path_getname(short path, char *name, short *parent) {
  std::string native;
  if (!name || !parent || !qor_path::native_folder(path, native) || native == "/") return -1;
  size_t slash = native.rfind('/');
  short up = qor_path::id_for_native_folder(slash ? native.substr(0, slash) : "/");
  if (!up || !qor_path::copy_bounded(name, QOR_FILENAME_CHARS, native.substr(slash + 1))) return -1;
  *parent = up;
  return 0;
}

short path_getpath(short path, const char *name, short *subpath) {
  std::string native;
  if (!subpath || !qor_path::native_item(name, path, false, false, native) || !is_dir(native)) return -1;
  short id = qor_path::id_for_native_folder(native);
  if (!id) return -1;
  *subpath = id;
  return 0;
}

short path_isroot(short path) {
  std::string native;
  if (!qor_path::native_folder(path, native) || native == "/") return -1;
  return 0;
}
