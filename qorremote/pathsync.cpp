// The remote path synchroniser. The remote-object server authenticates every
// peer (a token per port, or a peer-uid check on local sockets); on top of
// that a peer may only add folders that belong to this user and that others
// cannot write (with every folder a recursive add gathers below them), since
// their abstractions and externals would load here.
#include "qorremote/pathsync.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorserver.h"

using qor_method::as_method;

namespace {

// Applies a peer's changes to the local search list and announces local changes to the peer.
// Requests arrive through the class methods, and a folder to be added must first pass
// folder_is_ours. Local changes arrive through the two notify functions at the end and leave
// through announce as a call on the peer's counterpart. The busy mark joins the two directions: it
// is set while a peer's change is applied, so that announce does not send it back. Announcements
// go to the newest synchroniser alone, held in s_current.
t_class *s_class = nullptr;
t_remoteqorpathsync *s_current = nullptr;

// The first argument if it is a symbol; a number there counts as missing.
t_symbol *sym_arg(long argc, t_atom *argv) {
  return argc > 0 && argv && atom_gettype(argv) == A_SYM ? atom_getsym(argv) : nullptr;
}

constexpr int kMaxDepth = 256;  // as deep as the search list gathers

// Others may read but not write: 0755 passes, 0775 has the group's write bit and fails.
bool owned_alone(const struct stat &st) { return st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)); }

using folder_key = std::pair<dev_t, ino_t>;

// Every folder a recursive add would gather below this one (names beginning
// with '.' are not gathered) passes the same check; each folder is looked at
// once, so links back up the tree end the walk.
bool subfolders_are_ours(const std::string &native, int depth, std::set<folder_key> &seen) {
  // Folders this deep are not gathered, so they need no check. The root is read at depth 0 and the
  // last folder at depth 255; raising the gathering depth alone would leave folders unchecked.
  if (depth >= kMaxDepth) return true;
  DIR *d = opendir(native.c_str());
  if (!d) return true;  // a folder that cannot be read contributes nothing
  bool ours = true;
  std::vector<std::string> below;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string sub = native + "/" + e->d_name;
    struct stat st;
    // stat follows links, so a link to a folder is judged by its target. Files and entries that
    // have vanished are passed over.
    if (stat(sub.c_str(), &st) || !S_ISDIR(st.st_mode)) continue;
    if (!owned_alone(st)) {
      ours = false;
      break;
    }
    // Device and inode name a folder whatever path led to it. A link back to the root finds the
    // root's key, put in by folder_is_ours, and is not walked again.
    if (seen.insert({st.st_dev, st.st_ino}).second) below.push_back(sub);
  }
  // The walk goes down only after closing, so one directory is open at a time however deep the
  // tree is.
  closedir(d);
  for (size_t i = 0; ours && i < below.size(); i++) ours = subfolders_are_ours(below[i], depth + 1, seen);
  return ours;
}

// A folder of this user that only this user may change, and with recursive
// set, every folder below it too.
bool folder_is_ours(const char *pathname, bool recursive) {
  short path = 0;
  char file[QOR_FILENAME_CHARS];
  t_pathref ref;
  // Anything left in file means the name does not stand for a folder itself, so it is refused.
  if (path_frompathname(pathname, &path, file, sizeof file) || file[0] || path_tofsref(path, "", &ref)) return false;
  struct stat st;
  if (stat(ref.p_native, &st) || !S_ISDIR(st.st_mode) || !owned_alone(st)) return false;
  std::set<folder_key> seen = {{st.st_dev, st.st_ino}};
  return !recursive || subfolders_are_ours(ref.p_native, 0, seen);
}

t_qor_err sync_addpath(t_remoteqorpathsync *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  t_symbol *name = sym_arg(argc, argv);
  if (!name) return QOR_ERR_GENERIC;
  const short recursive = argc > 1 ? (short)atom_getlong(argv + 1) : 0;
  if (!folder_is_ours(name->s_name, recursive != 0)) {
    error("remoteqorpathsync: %s is not a folder of this user's alone: not added", name->s_name);
    return QOR_ERR_GENERIC;
  }
  // The search list reports root folders through pathsync_notifyadded; the mark makes announce
  // drop such a report about the peer's own change.
  x->busy = 1;
  path_addnamed(PATHLIST_SEARCH, name->s_name, recursive);
  x->busy = 0;
  // Set on success alone; a refused folder leaves rv as it was.
  if (rv) atom_setlong(rv, 0);
  return QOR_ERR_NONE;
}

t_qor_err sync_removepath(t_remoteqorpathsync *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  t_symbol *name = sym_arg(argc, argv);
  if (!name) return QOR_ERR_GENERIC;
  x->busy = 1;
  path_removenamed(PATHLIST_SEARCH, name->s_name);
  x->busy = 0;
  if (rv) atom_setlong(rv, 0);
  return QOR_ERR_NONE;
}

t_qor_err sync_getallpaths(t_remoteqorpathsync *, t_symbol *, long, t_atom *, t_atom *rv) {
  t_qor_int n = 0;
  // A link that is its own root was added by name. Folders gathered below it are left out, since
  // the recursive flag sent with the root stands for them.
  for (t_pathlink *l = *pathlist_search(); l; l = l->l_next) n += l->l_root == l->l_id;
  if (!n || !rv) return QOR_ERR_NONE;
  t_atom *pairs = new t_atom[2 * n];
  t_qor_int i = 0;
  for (t_pathlink *l = *pathlist_search(); l; l = l->l_next) {
    char full[QOR_PATH_CHARS];
    // A root whose name cannot be made is skipped, so i may end below 2 * n: three roots with one
    // skipped fill 4 of 6 atoms.
    if (l->l_root != l->l_id || path_topotentialname(l->l_id, "", full, 0)) continue;
    atom_setsym(pairs + i++, gensym(full));
    atom_setlong(pairs + i++, l->l_recursive ? 1 : 0);
  }
  if (i) atom_setobj(rv, (t_object *)atomarray_new(i, pairs));
  delete[] pairs;
  return QOR_ERR_NONE;
}

t_qor_err sync_addpaths(t_remoteqorpathsync *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv) {
  // Arguments are pairs of folder and recursive flag. With five, i takes 0 and 2 and the fifth is
  // ignored. A refused pair does not stop those after it, and rv is 0 either way.
  for (long i = 0; i + 1 < argc; i += 2) sync_addpath(x, s, 2, argv + i, nullptr);
  if (rv) atom_setlong(rv, 0);
  return QOR_ERR_NONE;
}

void announce(t_remoteqorpathsync *x, t_symbol *selector, short path, short recursive) {
  if (x->busy) return;
  // The proxy is fetched at the first change to announce. If that fails it stays null, and the
  // next change tries again.
  if (!x->remoteobject && x->remoteobjid && x->remoteobjid->s_name[0])
    if (t_symbol *url = qorserver_getremoteurl())
      x->remoteobject = (t_object *)remote_object_get(url, x->remoteobjid, 0, nullptr);
  if (!x->remoteobject) return;
  char full[QOR_PATH_CHARS];
  if (path_topotentialname(path, "", full, 0)) return;
  t_atom args[2], rv;
  // The full name is sent because a path number has meaning only in this process.
  atom_setsym(args, gensym(full));
  atom_setlong(args + 1, recursive);
  remote_object_method_typed((t_remoteobject *)x->remoteobject, selector, 2, args, &rv, 0, nullptr);
}

void sync_notifypathadded(t_remoteqorpathsync *x, t_qor_int path, t_qor_int recursive) {
  announce(x, gensym("addpath"), (short)path, recursive ? 1 : 0);
}

// The number must still resolve to a name when this is called, or announce sends nothing.
void sync_notifypathwillberemoved(t_remoteqorpathsync *x, t_qor_int path) {
  announce(x, gensym("removepath"), (short)path, 0);
}

void *sync_new(t_symbol *remoteobjid) {
  auto *x = (t_remoteqorpathsync *)object_alloc(s_class);
  if (!x) return nullptr;
  x->localobjid = symbol_unique();
  x->localobjid->s_thing = &x->ob;
  // An empty name is kept as null, and then announce has no counterpart to look for.
  x->remoteobjid = remoteobjid && remoteobjid->s_name[0] ? remoteobjid : nullptr;
  // An older synchroniser still serves its peer's requests but gets no more announcements.
  s_current = x;
  return x;
}

void sync_free(t_remoteqorpathsync *x) {
  // Unbinds the symbol only if it still points here, so a later binding is left alone.
  if (x->localobjid && x->localobjid->s_thing == &x->ob) x->localobjid->s_thing = nullptr;
  // Freeing the proxy sends a free request to the peer, through proxy_free in the client calls.
  if (x->remoteobject) object_free(x->remoteobject);
  // No older synchroniser takes over: announcements cease until a new one is made.
  if (s_current == x) s_current = nullptr;
}

}  // namespace

void pathsync_initclass(void) {
  // A second call must not register the class again.
  if (s_class) return;
  t_class *c = class_new("remoteqorpathsync", as_method(sync_new), as_method(sync_free),
                         sizeof(t_remoteqorpathsync), nullptr, A_DEFSYM, 0);
  if (!c) return;
  class_addmethod(c, as_method(sync_notifypathadded), "notifypathadded", A_CANT, 0);
  class_addmethod(c, as_method(sync_notifypathwillberemoved), "notifypathwillberemoved", A_CANT, 0);
  class_addmethod(c, as_method(sync_addpath), "addpath", A_GIMMERET, 0);
  class_addmethod(c, as_method(sync_removepath), "removepath", A_GIMMERET, 0);
  class_addmethod(c, as_method(sync_getallpaths), "getallpaths", A_GIMMERET, 0);
  class_addmethod(c, as_method(sync_addpaths), "addpaths", A_GIMMERET, 0);
  class_addattr(c, attr_offset_new("localobjid", gensym("symbol"), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET,
                                   nullptr, nullptr,
                                   (t_qor_int)offsetof(t_remoteqorpathsync, localobjid)));
  class_addattr(c, attr_offset_new("remoteobjid", gensym("symbol"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_remoteqorpathsync, remoteobjid)));
  class_register(gensym("nobox"), c);
  s_class = c;
}

t_remoteqorpathsync *pathsync_get(void) { return s_current; }

void pathsync_notifyadded(short path, short recursive) {
  if (s_current) sync_notifypathadded(s_current, path, recursive);
}

void pathsync_notifyremoved(short path) {
  if (s_current) sync_notifypathwillberemoved(s_current, path);
}
