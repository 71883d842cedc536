// File operations by name and path id over POSIX and std::filesystem. File
// types, creators and finder marks are not stored on this system: a stored
// type is always absent and setting one succeeds without effect.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/runtime/console.h"
#include "core/runtime/filehandle_fm.h"
#include "core/files/filetype.h"
#include "core/files/path_private.h"
#include "core/files/xpcoll.h"

namespace fs = std::filesystem;

// State of one pass over a folder, from path_openfolder() to path_closefolder(), which frees it.
struct _pathfolder {
  t_pathobject folder;
  t_fileref last;
  // Counts the entries handed out. While it and dir are both zero, the pass has not started.
  long items;
  long folders;
  DIR *dir;
};

namespace {

// Each thread has its own value, changed only through path_setlasterror().
thread_local short t_lasterror = 0;
// Guards name and path as a pair, so a reader cannot combine the name of one call with the path of
// another.
std::mutex s_existing_lock;
std::string s_existing_name;  // guarded by s_existing_lock
short s_existing_path;

bool item(const char *name, short path, std::string &out) { return qor_path::native_item(name, path, false, false, out); }

// A null name is passed on as an empty one; path_getmoddate() uses this to ask about the folder
// itself.
bool folder_or_item(const char *name, short path, std::string &out) {
  return qor_path::native_item(name ? name : "", path, false, true, out);
}

// A name that may also be a path name when the path is the default path.
bool open_target(const char *name, short path, std::string &out) {
  return qor_path::native_item(name, path, path == 0 || path == path_getdefault(), false, out);
}

using qor_path::is_dir;

// Seconds since 1904 from a time since 1970.
t_qor_uint date1904(time_t t) { return (t_qor_uint)((int64_t)t + 2082844800LL); }

// Takes over refnum: if no handle can be made it is closed here, so callers must not close it
// again.
short handle_for(int refnum, t_filehandle *fh) {
  if (sysfile_openref(refnum, 0, fh)) {
    fm_close(refnum);
    *fh = nullptr;
    return -1;
  }
  return 0;
}

// Without an overwrite option an existing target file is an error, which is why callers remove the
// target first. Links are copied as links.
bool copy_item(const std::string &from, const std::string &to) {
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  return !ec;
}

bool remove_tree(const std::string &native) {
  std::error_code ec;
  // remove_all never follows symbolic links: a link is removed, not its target.
  fs::remove_all(native, ec);
  // A missing item is no error for remove_all, so callers may clear a target without checking that
  // it exists.
  return !ec;
}

// newpath is optional and stays untouched on failure.
short folder_id_out(const std::string &native, short *newpath) {
  short id = qor_path::id_for_native_folder(native);
  if (!id) return -1;
  if (newpath) *newpath = id;
  return 0;
}

// Copies the entries of a folder into target, which must already exist. The first error ends the
// loop but not the cleanup: the folder is still closed, and entries copied so far remain.
short copy_into(short frompath, const std::string &target, short recursive) {
  t_pathfolder *f = path_openfolder(frompath);
  if (!f) return -1;
  std::string source = f->folder.p_ref.p_native;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type;
  short err = 0;
  while (!err && path_foldernextfile(f, &type, name, 0)) {
    std::string from = source + "/" + name, to = target + "/" + name;
    std::error_code ec;
    // Packages are not entered; they go whole through copy_item().
    if (recursive && is_dir(from) && !qor_path::is_package(from)) {
      short sub = qor_path::id_for_native_folder(from);
      // The old item goes first because create_directory() returns false for an existing folder.
      // Subfolders are therefore replaced even in a merge; only the top folder's other entries
      // survive.
      if (!sub || !remove_tree(to) || !fs::create_directory(to, ec) || copy_into(sub, to, recursive)) err = -1;
    } else if (!remove_tree(to) || !copy_item(from, to)) {
      err = -1;
    }
  }
  path_closefolder(f);
  return err;
}

short copy_folder(short frompath, short topath, const char *name, short recursive, short *newpath, bool merge) {
  std::string target;
  // The source id is checked before anything is removed, so an unknown source leaves the target as
  // it was.
  if (!item(name, topath, target) || !path_indexlookup(frompath)) return -1;
  std::error_code ec;
  // A plain copy starts from nothing. A merge keeps the target, and copy_into() replaces only
  // entries of the same name.
  if (!merge && !remove_tree(target)) return -1;
  if (!is_dir(target) && !fs::create_directory(target, ec)) return -1;
  if (copy_into(frompath, target, recursive)) return -1;
  return folder_id_out(target, newpath);
}

// A new file takes the access and modification dates of the remembered file.
void take_existing_dates(int refnum) {
  std::string name;
  short path;
  {
    // The lock is held just for the copy, not during the file system calls below.
    std::lock_guard<std::mutex> guard(s_existing_lock);
    name = s_existing_name;
    path = s_existing_path;
  }
  std::string native;
  struct stat st;
  // With nothing remembered, or a remembered file that cannot be found, the new file keeps its own
  // dates.
  if (name.empty() || !qor_path::native_item(name.c_str(), path, true, false, native) || stat(native.c_str(), &st))
    return;
  // futimens expects the access time first, then the modification time.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(refnum, times);
}

}  // namespace

short path_getlasterror(void) { return t_lasterror; }
void path_setlasterror(short err) { t_lasterror = err; }

// ---- Folder iteration ---------------------------------------------------------

t_pathfolder *path_openfolder(short path) {
  t_pathobject p;
  // Positive ids are collectives, which have no directory to read.
  if (path > 0 || pathobject_frompath(&p, path)) return nullptr;
  // The zeroed block is what path_foldernextfile() takes as a pass not yet started.
  auto *f = static_cast<t_pathfolder *>(calloc(1, sizeof(t_pathfolder)));
  if (f) f->folder = p;
  return f;
}

// Returns 1 with an entry, or 0 both at the end and on failure. name must hold QOR_FILENAME_CHARS
// characters.
short path_foldernextfile(t_pathfolder *f, t_qor_uint *type, char *name, short flags) {
  if (!f || !name) return 0;
  // The directory is opened on the first call, not in path_openfolder(). If that fails, items is
  // still 0 and the next call tries again.
  if (!f->dir && !f->items && !(f->dir = opendir(f->folder.p_ref.p_native))) return 0;
  if (!f->dir) return 0;
  while (struct dirent *e = readdir(f->dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..") || !strcmp(e->d_name, ".DS_Store")) continue;
    // Overlong names are skipped, not cut; the strcpy below depends on this.
    if (strlen(e->d_name) >= QOR_FILENAME_CHARS) continue;  // not reachable by name here
    // An entry that cannot be referenced is passed over and does not end the pass.
    if (fileref_frompath(&f->last, f->folder.p_id, e->d_name)) continue;
    bool dir = f->last.f_flags & FILEREF_FOLDER;
    bool package = f->last.f_package == 1;
    t_qor_uint t = 0;
    // A package is reported with type 0, like a file, unless bit 1 of flags asks for it as a
    // folder.
    if (dir && (!package || (flags & 1))) {
      t = QOR_PATH_TYPE_FOLDER;
      f->folders++;
    }
    f->items++;
    strcpy(name, e->d_name);
    if (type) *type = t;
    return 1;
  }
  return 0;
}

// Accepts null, and a pass that never opened its directory.
void path_closefolder(t_pathfolder *f) {
  if (!f) return;
  if (f->dir) closedir(f->dir);
  free(f);
}

// ---- Information ------------------------------------------------------------

short path_extendedfileinfo(const char *name, short path, t_fileinfo *info, const t_qor_uint *types, short numtypes,
                            short sniff) {
  // Positive paths are collectives, whose entries carry their own type.
  if (path > 0) return xpcoll_gettype(name, path, types, numtypes, info);
  std::string native;
  struct stat st, lst;
  // lstat looks at the link itself, so a link whose target is gone still has information.
  if (!info || !folder_or_item(name, path, native) || lstat(native.c_str(), &lst)) return -1;
  // stat follows links, so a link to a folder is both alias and folder. If stat fails, st is not
  // read.
  bool dir = stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // No type is stored on disk: the type registry names a file's type.
  t_qor_uint type = 0;
  if (dir) type = QOR_PATH_TYPE_FOLDER;
  else if (!fileformat_filetype_foldertest(name, path, &type, types, numtypes, sniff, 0)) type = 0;
  info->type = type;
  info->creator = 0;
  info->flags = (S_ISLNK(lst.st_mode) ? PATH_FILEINFO_ALIAS : 0) | (dir ? PATH_FILEINFO_FOLDER : 0) |
                (dir && qor_path::is_package(native) ? PATH_FILEINFO_PACKAGE : 0);
  return 0;
}

short path_fileinfo(const char *name, short path, t_fileinfo *info) {
  return path_extendedfileinfo(name, path, info, nullptr, 0, 0);
}

short path_getqorfiletype(const char *name, short path, t_qor_uint *type) {
  // Only these two types are accepted, and sniffing is on, so contents may decide.
  static const t_qor_uint kTypes[2] = {0x716F7262u /* qorb */, 0x54455854u /* TEXT */};
  t_fileinfo info;
  if (!type || path_extendedfileinfo(name, path, &info, kTypes, 2, 1)) return -1;
  *type = info.type;
  return 0;
}

short path_setfileinfo(const char *name, short path, const t_fileinfo *info) {
  std::string native;
  // The values in info are not used, but it must not be null. access() follows links, so a link
  // without a target fails.
  return info && folder_or_item(name, path, native) && access(native.c_str(), F_OK) == 0 ? 0 : -1;
}

// Returns 1 for a folder and 0 for anything else, including names that do not resolve; with
// packages_as_files a package also gives 0.
short path_namesfolder(short path, const char *name, short packages_as_files) {
  std::string native;
  if (!item(name, path, native) || !is_dir(native)) return 0;
  return packages_as_files && qor_path::is_package(native) ? 0 : 1;
}

short path_getfilesize(const char *name, short path, t_qor_size *size) {
  if (path > 0) {
    // The entry size arrives as t_qor_uint, so it is read into a local and then widened or
    // converted for the caller.
    t_qor_uint n = 0;
    if (!size || xpcoll_entrysize(name, path, &n)) return -1;
    *size = (t_qor_size)n;
    return 0;
  }
  std::string native;
  struct stat st;
  if (!size || !item(name, path, native) || stat(native.c_str(), &st)) return -1;
  // From 4 GiB up the size is reported as 0xFFFFFFFF together with an error. A file of exactly
  // 4294967295 bytes gives the same number but returns 0, so check the result, not the size.
  if ((uint64_t)st.st_size >= 0x100000000ull) {
    *size = 0xFFFFFFFFu;
    return -1;
  }
  *size = (t_qor_size)st.st_size;
  return 0;
}

short path_getfilemoddate(const char *name, short path, t_qor_uint *date) {
  if (path > 0) return xpcoll_entrydate(name, path, date);
  std::string native;
  struct stat st;
  if (!date || !folder_or_item(name, path, native) || stat(native.c_str(), &st)) return -1;
  *date = date1904(st.st_mtime);
  return 0;
}

// No creation date is kept here: the status-change time stands for it.
short path_getfilecreationdate(const char *name, short path, t_qor_uint *date) {
  std::string native;
  struct stat st;
  if (!date || !folder_or_item(name, path, native) || stat(native.c_str(), &st)) return -1;
  *date = date1904(st.st_ctime);
  return 0;
}

short path_setfilemoddate(const char *name, short path, t_qor_uint date) {
  std::string native;
  if (!folder_or_item(name, path, native)) return -1;
  struct timespec times[2];
  // UTIME_OMIT leaves the access date alone; tv_sec is then ignored and needs no value.
  times[0].tv_nsec = UTIME_OMIT;
  // The subtraction is done in 64 bits so that dates before 1970 turn negative: date 0 gives
  // -2082844800 instead of wrapping.
  times[1].tv_sec = (time_t)((int64_t)date - 2082844800LL);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0 ? 0 : -1;
}

// The null name makes this the date of the folder itself.
short path_getmoddate(short path, t_qor_uint *date) { return path_getfilemoddate(nullptr, path, date); }

// Finder marks are not kept: succeeds for an existing item.
short path_setcustomiconbit(const char *name, short path, short) {
  // Only there to satisfy the non-null check in path_setfileinfo(); the result says whether the
  // item exists.
  t_fileinfo none = {};
  return path_setfileinfo(name, path, &none);
}
short path_setfilealias(const char *name, short path, short on) { return path_setcustomiconbit(name, path, on); }

// Finds the name through the descriptor's link under /proc, so it needs a mounted /proc and an
// open descriptor.
short path_infoforopensysfile(t_filehandle fh, char *name, short *path) {
  if (!fh || fh->f_refnum < 0 || !name || !path) return -1;
  char link[64], target[QOR_PATH_CHARS];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fh->f_refnum);
  ssize_t n = readlink(link, target, sizeof target - 1);
  // readlink cuts long targets silently. A result that fills the buffer may be cut, so it is
  // refused. It also adds no terminator, hence the next line.
  if (n <= 0 || n >= (ssize_t)sizeof target - 1) return -1;
  target[n] = 0;
  return path_frompathname(target, path, name, QOR_FILENAME_CHARS);
}

short path_fileisresource(const char *, short) { return 0; }

short path_tofsref(short path, const char *name, t_pathref *ref) {
  std::string native;
  struct stat st;
  // lstat is enough here: a link without a target can still be referenced.
  if (!ref || !folder_or_item(name, path, native) || lstat(native.c_str(), &st)) return -1;
  return qor_path::copy_bounded(ref->p_native, sizeof ref->p_native, native) ? 0 : -1;
}

// ---- Types ------------------------------------------------------------------------

void typelist_make(t_qor_uint *types, long flags, short *count) {
  // The array must have room for 8 entries: 2 for bit 2, 5 for bit 1 and 1 for bit 4. With flags
  // 3, for instance, 7 are written.
  short n = 0;
  if (!types || !count) return;
  if (flags & 2) {
    types[n++] = 0x694C6158u;  // iLaX
    types[n++] = 0x694C6146u;  // iLaF
  }
  if (flags & 1) {
    types[n++] = 0x4A534F4Eu;  // JSON
    types[n++] = 0x716F7262u;  // qorb
    types[n++] = 0x54455854u;  // TEXT
    types[n++] = 0x7150726Au;  // qPrj
    types[n++] = 0x715A6970u;  // qZip
  }
  if (flags & 4) types[n++] = 0x71764063u;  // qv@c
  *count = n;
}

short typelist_included(t_qor_uint type, const t_qor_uint *types, short count) {
  // No list means no restriction, so every type counts as included.
  if (count <= 0 || !types) return 1;
  for (short i = 0; i < count; i++)
    if (types[i] == type) return 1;
  return 0;
}

// The registry's type for the name in the folder, without sniffing.
short getfiletype(const char *name, short path, t_qor_uint *type) {
  t_qor_uint t = 0;
  if (path > 0) {  // a collective entry's own type
    t_fileinfo info{};
    // An entry without a type still succeeds with type 0 here, whereas below a type of 0 is a
    // failure.
    if (xpcoll_gettype(name, path, nullptr, 0, &info)) return -1;
    if (type) *type = info.type;
    return 0;
  }
  if (!name || !fileformat_filetype(name, path, &t, nullptr, 0, 0) || !t) return -1;
  if (type) *type = t;
  return 0;
}

// ---- Opening and creating -------------------------------------------------------

short path_opensysfile(const char *name, short path, t_filehandle *fh, short perm) {
  // From here on fh is null after any failure to resolve the name or open the file.
  if (!fh) return -1;
  *fh = nullptr;
  if (path > 0) return xpcoll_openfile(name, path, fh, perm);
  std::string native;
  if (!open_target(name, path, native)) return -1;
  int refnum = -1;
  t_qor_err err = fm_open(native.c_str(), perm, &refnum);
  // The code from fm_open is passed on, unlike in path_createsysfile(), which returns -1.
  if (err) return (short)err;
  return handle_for(refnum, fh);
}

short path_createsysfile(const char *name, short path, t_qor_int, t_filehandle *fh) {
  if (!fh) return -1;
  *fh = nullptr;
  std::string native;
  if (!open_target(name, path, native)) return -1;
  // Has to be tested before fm_create, after which the file exists in either case.
  bool fresh = access(native.c_str(), F_OK) != 0;
  int refnum = -1;
  if (fm_create(native.c_str(), &refnum)) return -1;
  // A file that was already there keeps out of this. Data written later moves the modification
  // date again.
  if (fresh) take_existing_dates(refnum);
  return handle_for(refnum, fh);
}

// Copies the contents of src over dst within one folder; src itself stays in place.
short path_overwritefile(const char *src, short path, const char *dst, t_qor_int type) {
  if (!src || !dst) return -1;
  if (!strcmp(src, dst)) return 0;
  t_filehandle in = nullptr, out = nullptr;
  short err = path_opensysfile(src, path, &in, QOR_PERM_READ);
  if (err) {
    error("%s: error %d renaming file", src, (int)err);
    return err;
  }
  // An existing dst is opened and reused; only if that fails is it created. err is set by the
  // creation alone, so a failed open followed by a good creation goes on with err 0.
  if (path_opensysfile(dst, path, &out, QOR_PERM_WRITE) && (err = path_createsysfile(dst, path, type, &out))) {
    if (err == FM_ERR_ACCESSDENIED) error("%s: file is read-only", dst);
    else error("%s: error %d creating file", dst, (int)err);
    sysfile_close(in);
    return err;
  }
  // A reused file may be longer than the new contents: 4 bytes written over 10 would otherwise
  // leave 6 old ones at the end.
  sysfile_seteof(out, 0);
  char buffer[65536];
  for (;;) {
    // n is the buffer size going in and the number of bytes read coming out, so it is set again
    // for each round.
    t_qor_size n = sizeof buffer;
    t_qor_err rerr = sysfile_read(in, &n, buffer);
    // Written before the end-of-file test, because the last read may return both data and
    // FM_ERR_EOF.
    t_qor_err werr = n ? sysfile_write(out, &n, buffer) : 0;
    if ((rerr && rerr != FM_ERR_EOF) || werr) {
      error("%s: error %d renaming file", src, (int)(werr ? werr : rerr));
      break;
    }
    if (rerr == FM_ERR_EOF || n == 0) break;
  }
  sysfile_close(in);
  sysfile_close(out);
  return 0;
}

// ---- Moving, copying, deleting ------------------------------------------------------

short path_movefile(short frompath, const char *name, short topath, const char *newname) {
  std::string from, to;
  if (!item(name, frompath, from) || !item(newname, topath, to)) return -1;
  // rename replaces an existing target file and fails between different file systems; no copy is
  // tried then.
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

short path_copyfile(short frompath, const char *name, short topath, const char *newname) {
  std::string from, to;
  struct stat st;
  // The source is checked before the target is removed, so a missing source does not cost the
  // target.
  if (!item(name, frompath, from) || !item(newname, topath, to) || lstat(from.c_str(), &st)) return -1;
  if (!remove_tree(to)) return -1;
  return copy_item(from, to) ? 0 : -1;
}

short path_renamefile(const char *name, short path, const char *newname) {
  return path_movefile(path, name, path, newname);
}

short path_deletefile(const char *name, short path) {
  std::string native;
  if (!item(name, path, native)) return -1;
  struct stat st;
  if (lstat(native.c_str(), &st)) return -1;
  // lstat above makes a link to a folder count as a link, which is unlinked. rmdir removes only
  // empty folders; path_deletefolder() takes whole trees.
  return (S_ISDIR(st.st_mode) ? rmdir(native.c_str()) : unlink(native.c_str())) == 0 ? 0 : -1;
}

// ---- Folders ------------------------------------------------------------------------

short path_createfolder(short path, const char *name, short *newpath) {
  std::string native;
  if (!item(name, path, native)) return -1;
  // A folder already there counts as success and keeps its contents. The mode is reduced by the
  // process umask.
  if (!is_dir(native) && mkdir(native.c_str(), 0777)) return -1;
  return folder_id_out(native, newpath);
}

short path_createnewfolder(short path, const char *name, short *newpath) {
  std::string native;
  // Whatever has this name is removed with all its contents, so the folder made next is empty.
  if (!item(name, path, native) || !remove_tree(native)) return -1;
  return path_createfolder(path, name, newpath);
}

short path_copyfolder(short frompath, short topath, const char *name, short recursive, short *newpath) {
  return copy_folder(frompath, topath, name, recursive, newpath, false);
}

short path_mergefolder(short frompath, short topath, const char *name, short recursive, short *newpath) {
  return copy_folder(frompath, topath, name, recursive, newpath, true);
}

short path_deletefolder(short path, const char *name) {
  std::string native;
  struct stat st;
  // The root folder is refused. The lstat is needed because remove_tree() reports success for a
  // missing item, which must be an error here.
  if (!folder_or_item(name, path, native) || native == "/" || lstat(native.c_str(), &st)) return -1;
  return remove_tree(native) ? 0 : -1;
}

// Remembers the file whose dates path_createsysfile() gives to new files. It applies to each new
// file until the next call; a null or overlong name clears it.
void path_setexistingfile(const char *name, short path) {
  std::lock_guard<std::mutex> guard(s_existing_lock);
  s_existing_name = name && strnlen(name, QOR_PATH_CHARS) < QOR_PATH_CHARS ? name : "";
  s_existing_path = s_existing_name.empty() ? 0 : path;
}
