// Indexing: the update thread over the search path, the add-folder thread,
// one folder's scan (unchanged folders cost two statements), files and their
// objects, folder filters, removed folders and orphans.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "core/files/path.h"
#include "core/files/filetype.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qelem.h"
#include "core/runtime/systhread.h"
#include "docs/filedatabase.h"
#include "docs/filedatabase_handlers.h"
#include "docs/filedatabase_private.h"
#include "projects/filekind.h"

namespace filedb {

namespace {

// A worker thread; one still running when the process ends is left to it.
struct Worker {
  std::thread thread;
  ~Worker() {
    // Destroying a std::thread that is still joinable ends the process through std::terminate, so
    // a running thread is detached first.
    if (thread.joinable()) thread.detach();
  }
};
Worker s_update;
Worker s_addfolder;
std::thread &s_update_thread = s_update.thread;
std::thread &s_addfolder_thread = s_addfolder.thread;
// Guards s_added_folders, which pathcache_addfolder fills and addfolders_qfn empties.
std::mutex s_queue_lock;
std::vector<short> s_added_folders;
t_qelem *s_qelem_addfolders = nullptr;

// Folder filters: folder path -> kind -> "include" or "ignore".
std::mutex s_filter_lock;
std::map<std::string, std::map<t_symbol *, t_symbol *>> s_filters;

struct KnownFile {
  int64_t id;
  std::string date;
};

struct Filter {
  std::map<t_symbol *, t_symbol *> kinds;
  bool include = false;
  bool present = false;
};

Filter folder_filter(const std::string &folder) {
  std::lock_guard<std::mutex> hold(s_filter_lock);
  Filter f;
  if (s_filters.empty()) return f;
  auto own = s_filters.find(folder);
  if (own != s_filters.end()) {
    f.kinds = own->second;
    f.present = true;
  } else {
    for (auto &[key, kinds] : s_filters) {
      if (key.size() <= 2 || key.compare(key.size() - 2, 2, "/*") != 0) continue;
      std::string base = key.substr(0, key.size() - 2);
      // Every folder below base, at any depth, but not base itself.
      if (folder.size() > base.size() && folder.compare(0, base.size(), base) == 0 && folder[base.size()] == '/') {
        f.kinds = kinds;
        f.present = true;
        break;
      }
    }
  }
  // One "include" entry turns the whole filter into a list of permitted kinds. Symbols from gensym
  // are unique, so comparing pointers is enough.
  for (auto &[kind, value] : f.kinds) f.include |= value == gensym("include");
  return f;
}

int64_t file_seconds(const struct timespec &t) { return (int64_t)t.tv_sec; }

// Unpacks a four-character code from the high byte down: 0x4A534F4E becomes "JSON". Zero bytes
// turn into spaces, and a type of 0 gives an empty string.
std::string type_text(t_qor_uint type) {
  char out[5];
  for (int i = 0; i < 4; i++) out[i] = (char)((type >> (24 - 8 * i)) & 0xff);
  out[4] = 0;
  for (int i = 0; i < 4; i++)
    if (!out[i]) out[i] = ' ';
  return type ? out : "";
}

// The file's suffix with its dot ("" when none); reference documents have two dots.
std::string suffix_of(const std::string &name) {
  // These have to be tried before the last-dot rule, which would cut "x.qorref.xml" down to
  // ".xml". The name must be longer than the suffix, so the base is never empty here.
  for (const char *two : {".qorref.xml", ".qortut.xml", ".qorvig.xml"}) {
    size_t n = strlen(two);
    if (name.size() > n && name.compare(name.size() - n, n, two) == 0) return two;
  }
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

// Working data of a single addfolder_do call, handed to add_file for each entry. An empty known
// map makes add_file treat every entry as new.
struct FolderScan {
  short path;
  int64_t path_row;
  std::string native;  // the folder's native path
  std::map<std::string, KnownFile> known;
  Filter filter;
  std::map<std::string, int64_t> typekeys;  // "type|suffix" -> type id
};

// Returns 0 for stored and for skipped entries alike, so the scan goes on. Only a missing database
// or one being freed gives -1, which ends the folder's loop.
long add_file(FolderScan &scan, const std::string &name) {
  State &s = state();
  if (!s.db || s.freeing) return -1;
  t_symbol *kind = nullptr;
  filekind_getname(name.c_str(), scan.path, &kind);
  if (!kind) kind = gensym("file");
  std::string suffix = suffix_of(name);
  t_fileinfo info{};
  path_fileinfo(name.c_str(), scan.path, &info);
  if (!info.type && !suffix.empty())
    if (t_fileformat_entry *e = fileformat_lookup(suffix.c_str())) info.type = e->type;
  if (kind == gensym("file") && !suffix.empty() && info.type) {
    // Kinds of two-dot suffixes (".qorref.xml") by the whole suffix.
    char typesym[5];
    fileformat_typetostring(info.type, typesym);
    t_symbol *bysuffix = nullptr;
    filekind_suffixtokindname(gensym(suffix.c_str()), gensym(typesym), &bysuffix);
    if (bysuffix && *bysuffix->s_name) kind = bysuffix;
  }
  if (scan.filter.present) {
    auto it = scan.filter.kinds.find(kind);
    t_symbol *mode = it == scan.filter.kinds.end() ? nullptr : it->second;
    // With an include filter, a kind that is not listed is skipped too; without one, only kinds
    // marked "ignore" are. A skipped file that already has a row keeps validity 0, and the end of
    // addfolder_do then turns that into -1.
    if (scan.filter.include ? mode != gensym("include") : mode == gensym("ignore")) return 0;
  }
  Role role = role_of(kind);
  std::string base = name.substr(0, name.size() - suffix.size());

  std::string full = scan.native + "/" + name;
  struct stat st {};
  // lstat describes a symbolic link itself and not its target. An entry that vanished since the
  // folder was listed is passed over without stopping the scan.
  if (lstat(full.c_str(), &st) != 0) return 0;
  std::string type = S_ISDIR(st.st_mode) ? "fold" : type_text(info.type);
  bool document = !suffix.empty() &&
                  (suffix == ".qorref.xml" || suffix == ".qortut.xml" || suffix == ".qorvig.xml" ||
                   ((kind == gensym("patcher") || kind == gensym("helpfile")) && type == "JSON") ||
                   kind == gensym("brovdsp") || kind == gensym("brovvyx"));
  std::string typekey = type + "|" + suffix;
  // Each distinct type and suffix pair asks pathcache_gettypekey once per folder, so a hundred
  // files of one sort cost one lookup.
  auto tk = scan.typekeys.find(typekey);
  int64_t type_id = tk != scan.typekeys.end() ? tk->second
                                              : (scan.typekeys[typekey] =
                                                     pathcache_gettypekey(type.c_str(), suffix.c_str(), ""));
  std::string modified = date_text(file_seconds(st.st_mtim));
  std::string created = date_text(file_seconds(st.st_ctim));

  int64_t file_id = 0;
  bool harvest_it = document;
  auto known = scan.known.find(name);
  if (known == scan.known.end()) {
    sql(nullptr,
        "INSERT INTO files (filename, path_id_ext, type_id_ext, date_modified, date_created, size, validity) "
        "VALUES (?, ?, ?, ?, ?, ?, 1)",
        {text(name), integer(scan.path_row), integer(type_id), text(modified), text(created), integer(st.st_size)},
        &file_id);
  } else {
    file_id = known->second.id;
    // A document is harvested when it is new or when its stored date text differs from the current
    // one; an unchanged one only has its row confirmed.
    if (known->second.date == modified) harvest_it = false;
    sql(nullptr, "UPDATE files SET date_modified = ?, date_created = ?, size = ?, validity = 1 WHERE file_id = ?",
        {text(modified), text(created), integer(st.st_size), integer(file_id)});
  }

  std::string objectname = role.showsuffix ? name : base;
  int64_t object_id = 0;
  // A known file keeps its object row and id. A new file, or a known one without an object, falls
  // through to the insert, which supplies the id that harvest needs.
  if (known != scan.known.end())
    object_id = first_id("SELECT object_id FROM objects WHERE file_id_ext = ?", {integer(file_id)});
  if (!object_id)
    sql(nullptr,
        "INSERT INTO objects (name, file_id_ext, typed_usage_count, flags, tags, role_id_ext, description) "
        "VALUES (?, ?, 0, 1, '', ?, '')",
        {text(objectname), integer(file_id), integer(role.id)}, &object_id);
  if (harvest_it) harvest(name.c_str(), scan.path, object_id, objectname.c_str(), kind);
  return 0;
}

// Owns the copied list and frees it whether or not the run was aborted. An aborted run still
// flushes, but leaves ready and change notification as they were.
void update_thread(t_pathlink *copy) {
  State &s = state();
  roles_refresh();
  send("starttransaction");
  int count = 0;
  bool aborted = false;
  for (t_pathlink *l = copy; l; l = l->l_next) {
    if (s.kill_update || s.freeing) {
      cpost("Qor: aborting db update\n");
      aborted = true;
      break;
    }
    addfolder_do(l->l_id, false);
    // Pauses briefly after folders 21, 42, 63 and so on, giving other threads a turn during a long
    // update.
    if (++count % 21 == 0) systhread_sleep(5);
  }
  path_freelist(&copy);
  if (!aborted) {
    store_virtualobjects();
    if (s.db && !s.freeing) {
      finalize_metadata();
      send("flush");
      // Set only after the metadata is finalized and flushed, because this flag lets
      // addfolders_qfn and the add-folder thread begin their scans.
      s.ready = true;
      set_changenotification(1);
      s.initial_build = false;
      s.launch = true;
    }
    cpost("Qor: db update complete\n");
  } else {
    send("flush");
  }
  s.kill_update = false;  // a later update may run again
  // Cleared last: until then start_update_thread returns at once and addfolders_qfn keeps its
  // requests waiting.
  s.update_running = false;
}

void addfolder_thread(std::vector<short> folders) {
  State &s = state();
  send("starttransaction");
  for (short f : folders) {
    if (s.freeing) break;
    // The result is not used, so one folder that cannot be scanned does not hold back the rest of
    // the batch.
    addfolder_do(f, true);
  }
  set_changenotification(1);
  send("flush");
  s.addfolder_running = false;
}

void addfolders_qfn(void *) {
  State &s = state();
  if (!s.db || s.freeing) return;
  // Requests wait (they are not dropped) while a scan runs or before the first one ends.
  if (s.update_running || s.addfolder_running || !s.ready) {
    qelem_set(s_qelem_addfolders);
    return;
  }
  std::vector<short> folders;
  {
    std::lock_guard<std::mutex> hold(s_queue_lock);
    // Takes the whole queue in one step, so several requests become one thread run and the lock is
    // not held while scanning. Folders queued later wait for the next pass.
    folders.swap(s_added_folders);
  }
  if (folders.empty()) return;
  // The previous thread has cleared its running flag but may still be joinable, and assigning over
  // a joinable std::thread would end the process.
  if (s_addfolder_thread.joinable()) s_addfolder_thread.join();
  // Raised before the thread exists; set afterwards, it could overwrite the false that a quick
  // thread had already stored.
  s.addfolder_running = true;
  s_addfolder_thread = std::thread(addfolder_thread, std::move(folders));
}

}  // namespace

void start_update_thread() {
  State &s = state();
  if (s.update_running) return;
  if (s_update_thread.joinable()) s_update_thread.join();
  t_pathlink *copy = nullptr;
  // The thread walks its own copy, so the live search path can change during the update.
  path_copylist(pathlist_search(), &copy);
  s.update_running = true;
  s_update_thread = std::thread(update_thread, copy);
}

void stop_threads() {
  State &s = state();
  s.kill_update = true;
  if (s_addfolder_thread.joinable()) s_addfolder_thread.join();
  if (s_update_thread.joinable()) s_update_thread.join();
  // Reset here as well, since without a running update thread nobody else would clear it and the
  // next update would abort at its first folder.
  s.kill_update = false;
}

// Scans one folder without descending: a subfolder gets a row of type "fold", but its contents
// need a call of their own. Returns 0 for finished, unchanged and dot-named folders, and -1 when
// the folder or database is unavailable. These early exits come before the transaction starts, so
// they leave none open.
long addfolder_do(short path, bool addfolderthread) {
  State &s = state();
  if (!s.db || s.freeing || (addfolderthread && !s.ready)) return -1;
  char full[QOR_PATH_CHARS] = "";
  if (path_topathname(path, "", full) != 0) return -1;
  // The text is the lookup key in paths, so trailing slashes go: "/a/b//" becomes "/a/b", while
  // "/" stays. pathcache_removefolder trims the same way and must keep doing so to find the row.
  std::string fullpath = full;
  while (fullpath.size() > 1 && fullpath.back() == '/') fullpath.pop_back();
  std::string native = native_path(path, "");
  std::string foldername = native.substr(native.rfind('/') + 1);
  if (!foldername.empty() && foldername[0] == '.') return 0;
  struct stat st {};
  if (stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  // A folder's modification time moves when entries are added, removed or renamed, not when a
  // file's contents are edited in place.
  std::string date = date_text(file_seconds(st.st_mtim));

  send("starttransaction");
  FolderScan scan{path, 0, native, {}, {}, {}};
  t_object *r = nullptr;
  sql(&r, "SELECT DISTINCT path_id, date_modified FROM paths WHERE fullpath = ?", {text(fullpath)});
  if (numrecords(r)) {
    scan.path_row = strtoll(cell(r, 0, 0), nullptr, 10);
    bool unchanged = date == cell(r, 0, 1);
    free_result(r);
    if (unchanged) {
      sql(nullptr, "UPDATE files SET validity = 1 WHERE path_id_ext = ? AND validity = 0", {integer(scan.path_row)});
      send("endtransaction");
      return 0;
    }
    // The row takes the new date, so the next scan finds the folder unchanged;
    // the folder's files are unconfirmed until this scan sees them.
    sql(nullptr, "UPDATE paths SET date_modified = ? WHERE path_id = ?", {text(date), integer(scan.path_row)});
    // Validity is 1 for confirmed, 0 for waiting and -1 for gone. With files a, b and c where c
    // was deleted, all three drop to 0, add_file lifts a and b back to 1, and the closing update
    // sets c to -1.
    sql(nullptr, "UPDATE files SET validity = 0 WHERE path_id_ext = ? AND validity = 1", {integer(scan.path_row)});
  } else {
    free_result(r);
    sql(nullptr, "INSERT INTO paths (pathname, fullpath, date_modified) VALUES (?, ?, ?)",
        {text(foldername), text(fullpath), text(date)}, &scan.path_row);
  }
  if (!s.initial_build) {
    // Rows of any validity are read, so a file that was marked gone and has returned gets its old
    // id back instead of a second row.
    sql(&r, "SELECT file_id, filename, date_modified FROM files WHERE path_id_ext = ?", {integer(scan.path_row)});
    long n = numrecords(r);
    for (long i = 0; i < n; i++)
      scan.known[cell(r, i, 1)] = KnownFile{strtoll(cell(r, i, 0), nullptr, 10), cell(r, i, 2)};
    free_result(r);
  }
  // Looked up by native path, the style in which pathcache_db_filter stores its keys.
  scan.filter = folder_filter(native);
  long result = 0;
  std::error_code ec;
  // The error_code forms end the loop on a failure; the throwing forms would let an exception
  // leave the worker thread and end the process.
  for (auto it = std::filesystem::directory_iterator(native, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if ((result = add_file(scan, name)) != 0) break;
  }
  sql(nullptr, "UPDATE files SET validity = -1 WHERE path_id_ext = ? AND validity = 0", {integer(scan.path_row)});
  send("endtransaction");
  return result;
}

}  // namespace filedb

using namespace filedb;

void pathcache_addfolder(short path) {
  State &s = state();
  if (!s.db) return;
  // Stays off while the request waits; addfolder_thread turns it on again after its batch.
  set_changenotification(0);
  {
    std::lock_guard<std::mutex> hold(s_queue_lock);
    s_added_folders.push_back(path);
  }
  if (!s_qelem_addfolders) s_qelem_addfolders = qelem_new(nullptr, QOR_METHOD(addfolders_qfn));
  qelem_set(s_qelem_addfolders);
}

// Only marks the folder's files as gone. Their rows, objects and metadata remain until
// pathcache_flushorphans deletes them, and the paths row is kept.
void pathcache_removefolder(short path, short) {
  State &s = state();
  if (!s.db) return;
  char full[QOR_PATH_CHARS] = "";
  set_changenotification(0);
  send("starttransaction");
  if (path_topathname(path, "", full) != 0) {
    cpost("path_topotentialname failed in pathcache_removefolder_do()\n");
  } else {
    std::string fullpath = full;
    while (fullpath.size() > 1 && fullpath.back() == '/') fullpath.pop_back();
    int64_t id = first_id("SELECT DISTINCT path_id FROM paths WHERE fullpath = ?", {text(fullpath)});
    if (id) sql(nullptr, "UPDATE files SET validity = -1 WHERE path_id_ext = ?", {integer(id)});
  }
  send("endtransaction");
  set_changenotification(1);
}

// Expects exactly three atoms: mode, folder and kind. Repeating a folder and kind replaces the
// earlier mode, and scans that have already copied their filter do not see the change.
void pathcache_db_filter(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc != 3) return;
  t_symbol *mode = atom_getsym(argv), *folder = atom_getsym(argv + 1), *kind = atom_getsym(argv + 2);
  char conformed[QOR_PATH_CHARS] = "";
  path_nameconform(folder->s_name, conformed, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT);
  std::string key = *conformed ? conformed : folder->s_name;
  if (key.empty()) return;
  std::lock_guard<std::mutex> hold(s_filter_lock);
  s_filters[key][kind] = mode;
}

// Deletes from the dependents upward. Metadata and docs are found through objects, and objects
// through files, so removing files first would leave the other rows with nothing to select them
// by. Both 0 and -1 count as orphaned here.
void pathcache_flushorphans(void *, t_symbol *, t_qor_int, t_atom *) {
  State &s = state();
  if (!s.db || s.freeing) return;
  send("starttransaction");
  sql(nullptr, "DELETE FROM metadata WHERE object_id_ext in (SELECT object_id FROM objects WHERE file_id_ext in "
               "(SELECT file_id FROM files WHERE validity < 1))");
  sql(nullptr, "DELETE FROM docs WHERE object_id_ext in (SELECT object_id FROM objects WHERE file_id_ext in "
               "(SELECT file_id FROM files WHERE validity < 1))");
  sql(nullptr, "DELETE FROM objects WHERE file_id_ext in (SELECT file_id FROM files WHERE validity < 1)");
  sql(nullptr, "DELETE FROM files WHERE validity < 1");
  send("endtransaction");
}
