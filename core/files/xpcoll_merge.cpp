// Merging a collective with the disk: per entry, the file of that name on the
// search path is compared, an action chosen, and "merge" carries it out.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/files/xpcoll.h"
#include "core/files/xpcoll_private.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/files/files_hooks.h"

namespace {

// xpcentry_mergestate hands these numbers to its callers, so they must keep their values. It
// answers 0, which is no state here, for a null entry.
enum { kStateNoDisk = 1, kStateCollNewer = 2, kStateDiskNewer = 3, kStateSizeDiffers = 4, kStateSame = 5 };

// Parts of an external are skipped by entry_merge, since they are written together with their
// placeholder entry.
bool is_bundle_part(t_xpcentry *e) {
  const char *n = e->e_lookup ? e->e_lookup->s_name : "";
  return strstr(n, "/plist") || strstr(n, "/resfile") || strstr(n, "/resource") || strstr(n, "/executable");
}

// Counts are cached until c_recount is set again, which xpcoll_initmerge and
// xpcentry_setmergeaction do.
void recount(t_xpcoll *x) {
  if (!x->c_recount) return;
  x->c_conflicts = x->c_unresolved = 0;
  for (long i = 0; i < x->c_count; i++) {
    x->c_conflicts += xpcentry_isconflict(x->c_entries[i]) ? 1 : 0;
    x->c_unresolved += xpcentry_isunresolvedconflict(x->c_entries[i]) ? 1 : 0;
  }
  x->c_recount = 0;
}

// Default action of one entry; answers whether it is low priority and missing on disk.
bool entry_initmerge(t_xpcentry *e, t_qor_int options) {
  // Bit 1 of the options includes the main patcher; entry_merge tests the same bit.
  if ((e->e_flags & XPCENTRY_MAIN) && !(options & 1)) {
    e->e_mergeaction = XPCENTRY_MERGE_NOTHING;
    return false;
  }
  const bool low = (e->e_flags & XPCENTRY_LOWPRIORITY) != 0;
  bool missing_low = false;
  char name[QOR_PATH_CHARS];
  snprintf(name, sizeof name, "%s", e->e_name ? e->e_name->s_name : "");
  short path = 0;
  t_qor_uint type = 0;
  // The collectives themselves are skipped: the entry would find itself.
  bool found = e->e_name && !locatefile_extended_flags(name, &path, &type, &e->e_type, e->e_type ? 1 : 0,
                                                       LOCATEFILE_SKIP_COLLECTIVES);
  if (!found) {
    // The zero date makes xpcentry_mergestate answer kStateNoDisk, so the entry ends as "use
    // collective" below, low priority or not. Only missing_low still tells the two apart.
    e->e_diskpath = 0;
    e->e_diskdate = 0;
    e->e_mergeaction = low ? XPCENTRY_MERGE_USECOLLECTIVE : XPCENTRY_MERGE_UNDECIDED;
    missing_low = low;
  } else {
    t_qor_uint date = 0;
    t_qor_size size = 0;
    path_getfilemoddate(name, path, &date);
    path_getfilesize(name, path, &size);
    // A choice made earlier survives a second xpcoll_initmerge as long as date, size and folder of
    // the disk file are unchanged. Otherwise a low-priority entry falls back to "nothing" and
    // others to "undecided".
    bool changed = date != e->e_diskdate || (t_qor_uint)size != e->e_disksize || path != e->e_diskpath;
    e->e_diskdate = date;
    e->e_disksize = (t_qor_uint)size;
    e->e_diskpath = path;
    if (changed) e->e_mergeaction = low ? XPCENTRY_MERGE_NOTHING : XPCENTRY_MERGE_UNDECIDED;
  }
  // These two states leave nothing to choose, so they override even a kept choice.
  t_qor_int state = xpcentry_mergestate(e);
  if (state == kStateNoDisk)
    e->e_mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
  else if (state == kStateSame)
    e->e_mergeaction = XPCENTRY_MERGE_NOTHING;
  return missing_low;
}

// An empty text answers null, so that xpcoll_merge goes on to the next attribute.
t_symbol *attr_text(t_object *o, const char *attr) {
  if (!o) return nullptr;
  t_symbol *s = object_attr_getsym(o, gensym(attr));
  return s && *s->s_name ? s : nullptr;
}

// State shared by the entries of one merge. Folders are made on first need, as
// parent/foldername/device/discarded_..., so a merge that writes nothing creates none. An id of 0
// means not made or failed, and the next entry that needs it tries again.
struct MergeRun {
  t_xpcoll *coll;
  t_object *asker;
  t_qor_int options;
  t_symbol *device;
  short parent;
  t_symbol *foldername;
  short devicefiles = 0, devicefolder = 0, discarded = 0;

  short device_folder() {
    if (devicefolder) return devicefolder;
    if (!foldername || !*foldername->s_name || !qor_xpcoll::safe_filename(foldername->s_name)) return 0;
    if (!devicefiles && path_createfolder(parent, foldername->s_name, &devicefiles)) devicefiles = 0;
    if (!devicefiles) return 0;
    if (!*device->s_name)
      devicefolder = devicefiles;
    else if (!qor_xpcoll::safe_filename(device->s_name) ||
             path_createfolder(devicefiles, device->s_name, &devicefolder))
      devicefolder = 0;
    return devicefolder;
  }

  short discarded_folder() {
    if (discarded) return discarded;
    short dev = device_folder();
    if (!dev) return 0;
    // The name has local time to the second. The id is kept, so the entries of one run share a
    // folder even when the clock moves on.
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char name[64];
    strftime(name, sizeof name, "discarded_%Y-%m-%d_%H-%M-%S", &tm);
    if (path_createfolder(dev, name, &discarded)) discarded = 0;
    return discarded;
  }
};

// Used for messages; when no full path can be built, the bare name stands in.
std::string full_name(short path, const char *name) {
  char buf[QOR_PATH_CHARS];
  return path_topotentialname(path, name, buf, 0) ? std::string(name) : std::string(buf);
}

// Writes the collective's version of the entry into the folder; 0 or -1.
short write_version(t_xpcoll *x, t_xpcentry *e, short folder) {
  const char *name = e->e_name->s_name;
  // An external is a whole bundle, which sets its own date through the last argument.
  if (e->e_type == XPCOLL_TYPE_EXTERNAL) return xpcoll_writemachoextern(x, e, e->e_lookup->s_name, name, folder, 1);
  int dirfd = qor_xpcoll::open_folder(folder);
  short err = qor_xpcoll::write_entry_to(x, e, dirfd, name);
  if (dirfd >= 0) close(dirfd);
  // With the collective's date on the file, a later xpcoll_initmerge can find both sides equal. A
  // zero date leaves the time of writing.
  if (!err && e->e_moddate) path_setfilemoddate(name, folder, e->e_moddate);
  return err;
}

void entry_merge(MergeRun &run, t_xpcentry *e) {
  t_xpcoll *x = run.coll;
  if ((e->e_flags & XPCENTRY_MAIN) && !(run.options & 1)) return;
  if (is_bundle_part(e) || !e->e_name) return;
  if (!qor_xpcoll::safe_filename(e->e_name->s_name)) {
    error("xpcentry_merge: %s: refused as a file name", e->e_name->s_name);
    return;
  }
  // Opened first so that an unreadable entry stops the merge before the disk is touched. The
  // handle is not read: write_version opens the entry again.
  t_filehandle fh = nullptr;
  if (xpcoll_openentry(x, e, &fh)) {
    error("xpcentry_merge: can't open entry %s\n", e->e_name->s_name);
    return;
  }
  const char *name = e->e_name->s_name;
  switch (e->e_mergeaction) {
    case XPCENTRY_MERGE_UNDECIDED:
      bug("xpcentry_merge: mergeaction is unknown\n");
      break;
    case XPCENTRY_MERGE_USECOLLECTIVE: {
      if (e->e_diskpath) {
        // The disk file is copied away first, because the write below goes to the same folder and
        // name.
        if (short discarded = run.discarded_folder()) {
          std::string from = full_name(e->e_diskpath, name), to = full_name(discarded, name);
          short err = e->e_type == XPCOLL_TYPE_EXTERNAL ? path_copyfolder(e->e_diskpath, discarded, name, 1, nullptr)
                                                        : path_copyfile(e->e_diskpath, name, discarded, name);
          if (err)
            post("error copying original disk file from %s to %s\n", from.c_str(), to.c_str());
          else
            post("copied original disk file from %s to %s\n", from.c_str(), to.c_str());
        }
      }
      // A file already on disk is replaced where it was found; an entry without one goes to the
      // device folder.
      short target = e->e_diskpath ? e->e_diskpath : run.device_folder();
      if (!target) {
        post("xpcentry_merge: no folder to write %s to\n", name);
        break;
      }
      std::string where = full_name(target, name);
      if (write_version(x, e, target)) {
        post("error writing file to %s\n", where.c_str());
      } else {
        post("file written to %s\n", where.c_str());
        if (e->e_type == XPCOLL_TYPE_JSON && qor_fileshooks()->patcher_update) qor_fileshooks()->patcher_update(e->e_name);
      }
      break;
    }
    case XPCENTRY_MERGE_USEDISK: {
      if (e->e_type == XPCOLL_TYPE_JSON && run.asker) {
        // While hidden, the collective is skipped by lookups by entry name, so the asker's update
        // can reach the disk version. The old flags are restored whole, so a collective that was
        // already hidden stays hidden.
        t_qor_int flags = x->c_flags;
        x->c_flags |= XPCOLL_HIDDEN;
        object_method(run.asker, gensym("classupdate"), e->e_name);
        x->c_flags = flags;
      }
      // The disk file stays as it is; here the collective's version is the one put aside.
      if (short discarded = run.discarded_folder()) {
        std::string where = full_name(discarded, name);
        post("backing up file: %s\n", where.c_str());
        if (write_version(x, e, discarded)) error("unable to open file for writing: %s\n", where.c_str());
      }
      break;
    }
    // "Nothing" ends here, as does any unknown number, since xpcentry_setmergeaction stores what
    // it is given.
    default:
      break;
  }
  sysfile_close(fh);
}

}  // namespace

// Dates decide first: disk 200 against collective 100 is kStateDiskNewer. With equal dates the
// size decides, except for externals, where a bundle on disk is a folder and equal dates are
// enough.
t_qor_int xpcentry_mergestate(t_xpcentry *e) {
  if (!e) return 0;
  if (!e->e_diskdate) return kStateNoDisk;
  if (e->e_diskdate > e->e_moddate) return kStateDiskNewer;
  if (e->e_moddate > e->e_diskdate) return kStateCollNewer;
  if (e->e_type == XPCOLL_TYPE_EXTERNAL) return kStateSame;
  return e->e_disksize == e->e_size ? kStateSame : kStateSizeDiffers;
}

t_qor_int xpcentry_isconflict(t_xpcentry *e) {
  t_qor_int s = xpcentry_mergestate(e);
  return s && s != kStateNoDisk && s != kStateSame;
}

// A low-priority entry newly found on disk defaults to "nothing", so it can be a conflict without
// being unresolved.
t_qor_int xpcentry_isunresolvedconflict(t_xpcentry *e) {
  return xpcentry_isconflict(e) && e->e_mergeaction == XPCENTRY_MERGE_UNDECIDED;
}

t_qor_int xpcentry_mergeaction(t_xpcentry *e) { return e ? e->e_mergeaction : 0; }

void xpcentry_setmergeaction(t_xpcentry *e, t_qor_int action) {
  if (!e) return;
  e->e_mergeaction = action;
  if (e->e_coll) e->e_coll->c_recount = 1;
}

t_qor_int xpcoll_haslowpriority(t_xpcoll *x) {
  for (long i = 0; x && i < x->c_count; i++)
    if (x->c_entries[i]->e_flags & XPCENTRY_LOWPRIORITY) return 1;
  return 0;
}

t_qor_int xpcoll_initmerge(t_xpcoll *x, t_qor_int options) {
  if (!x) return 0;
  x->c_recount = 1;
  bool missing_low = false;
  // |= calls entry_initmerge for each entry; a short-circuiting || would stop after the first
  // missing one.
  for (long i = 0; i < x->c_count; i++) missing_low |= entry_initmerge(x->c_entries[i], options);
  // Bit 1 says there are low-priority entries, bit 2 that one of them is missing on disk. The
  // second implies the first, so the answer is 0, 1 or 3.
  return (xpcoll_haslowpriority(x) ? 1 : 0) | (missing_low ? 2 : 0);
}

t_qor_int xpcoll_numconflicts(t_xpcoll *x) {
  if (!x) return 0;
  recount(x);
  return x->c_conflicts;
}

t_qor_int xpcoll_numunresolvedconflicts(t_xpcoll *x) {
  if (!x) return 0;
  recount(x);
  return x->c_unresolved;
}

t_qor_int xpcoll_nummergeaction(t_xpcoll *x, t_qor_int action) {
  t_qor_int n = 0;
  for (long i = 0; x && i < x->c_count; i++) n += x->c_entries[i]->e_mergeaction == action ? 1 : 0;
  return n;
}

// Expects xpcoll_initmerge to have run, as it fills in the actions and disk folders that
// entry_merge reads.
t_qor_int xpcoll_merge(t_xpcoll *x, t_object *asker, short parent, t_symbol *foldername, t_qor_int options) {
  if (!x) return 0;
  MergeRun run{x, asker, options, nullptr, parent, foldername};
  // The device folder is named after the main patcher, else after the asker's first non-empty
  // attribute, else by a unique symbol. It must be set before the first entry, as device_folder
  // reads it unchecked.
  t_xpcentry *main_entry = xpcoll_getnamedentry(x, nullptr);
  if (main_entry && main_entry->e_name && *main_entry->e_name->s_name) run.device = main_entry->e_name;
  for (const char *attr : {"filename", "name", "title"})
    if (!run.device) run.device = attr_text(asker, attr);
  if (!run.device) run.device = symbol_unique();
  // The asker and the patcher hook run during the loop; this reference keeps x alive through them.
  xpcoll_reference(&x->c_ob);
  for (long i = 0; i < x->c_count; i++) entry_merge(run, x->c_entries[i]);
  // Reached with both ids set only if the merge made a device folder, which then joins the search
  // path and the cache so that its files can be found.
  if (run.devicefiles && run.devicefolder) {
    path_build(pathlist_bynumber(PATHLIST_SEARCH), run.devicefolder, 0);
    if (t_pathcache_fast *cache = path_getcache()) pathcache_fast_addfolder(cache, run.devicefolder);
  }
  xpcoll_dereference(&x->c_ob);
  return 0;
}
