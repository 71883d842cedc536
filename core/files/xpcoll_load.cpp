// Loading a collective's patchers, the temporary folder for externals and
// extracting external bundles into it. Entry names become file names only
// after safe_filename, and files are made relative to an open folder without
// following links.
#include <dirent.h>
#include "core/objects/dispatch.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/files/path.h"
#include "core/files/xpcoll.h"
#include "core/files/xpcoll_private.h"
#include "core/objects/extload.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/appidentity.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_settings.h"
#include "core/files/files_hooks.h"

namespace {

// Path id of the folder externals are extracted into. 0 means there is none, and xpcoll_extload
// then answers -1.
short s_tempfolder = 0;
// Native path of that folder, for the exit handler. It is set once mkdtemp has succeeded, so empty
// means nothing to remove.
std::string s_tempnative;
char s_externals = 0;  // the "collectiveexternals" preference

// strncmp takes the star in "init*" literally: "init*a" matches, "initial" does not. A null symbol
// answers false.
bool prefix_is(t_symbol *s, const char *prefix) { return s && strncmp(s->s_name, prefix, strlen(prefix)) == 0; }

// The volume serves as the path, so the file layer answers from this collective. A client callback
// takes over entirely: it gets the result even when that is null, and "frontcoll" is then not
// sent.
void load_entry(t_xpcoll *x, t_xpcentry *e) {
  if (!e->e_name) return;
  void *made = fileload_type(e->e_name->s_name, x->c_volume, e->e_type);
  if (x->c_client && x->c_clientfn) {
    dispatch_call<void, t_object *, t_xpcoll *, void *>(x->c_clientfn, x->c_client, x, made);
    return;
  }
  if (made && x->c_loading) {
    t_qor_int noclose = (g_qor_singleplay && g_qor_cantclosetoplevel) ? 1 : 0;
    if (zgetfn((t_object *)made, gensym("frontcoll"))) object_method(made, gensym("frontcoll"), x, noclose);
  }
}

}  // namespace

// ---- Safe file names and folders ---------------------------------------------------------------

namespace qor_xpcoll {

// Cuts one trailing ".qvo": "filter.qvo" gives "filter", while "filter.json" comes back unchanged.
std::string bundle_base(const char *name) {
  std::string s = name;
  size_t dot = s.rfind('.');
  if (dot != std::string::npos && s.compare(dot, std::string::npos, ".qvo") == 0) s.erase(dot);
  return s;
}

// The leading dot rules out ".", ".." and hidden names, and refusing separators keeps a name
// inside its folder. ".." is refused anywhere, so "a..b" fails too.
bool safe_filename(const char *name) {
  if (!name || !*name || name[0] == '.') return false;
  size_t n = strnlen(name, QOR_FILENAME_CHARS);
  if (n >= QOR_FILENAME_CHARS) return false;
  return !strpbrk(name, "/:\\") && !strstr(name, "..");
}

// Positive ids are collective volumes, with no folder on disk, so they answer -1, as a failed open
// does. The caller closes the descriptor.
int open_folder(short path) {
  t_pathref ref;
  if (path <= 0 && !path_tofsref(path, nullptr, &ref)) return open(ref.p_native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return -1;
}

// Removes the item and, for a folder, everything in it, never following links.
void remove_item(int dirfd, const char *name) {
  // Plain files and links go here. Only EISDIR leads on to the folder case; another error, such as
  // a missing name, ends the call silently.
  if (unlinkat(dirfd, name, 0) == 0 || errno != EISDIR) return;
  int sub = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub >= 0) {
    // closedir also closes the descriptor under its stream, so the stream gets a duplicate and sub
    // stays usable for removing the children.
    int dup_fd = dup(sub);
    if (DIR *d = dup_fd >= 0 ? fdopendir(dup_fd) : nullptr) {
      // Names are collected first, so that the folder doesn't change while readdir walks it.
      std::vector<std::string> names;
      while (struct dirent *ent = readdir(d))
        if (strcmp(ent->d_name, ".") && strcmp(ent->d_name, "..")) names.push_back(ent->d_name);
      closedir(d);
      for (const auto &n : names) remove_item(sub, n.c_str());
    }
    close(sub);
  }
  unlinkat(dirfd, name, AT_REMOVEDIR);
}

// A negative dirfd answers -1, so callers can chain these calls and test the last descriptor. With
// replace the old item goes first and no stale files survive in it; otherwise an existing folder
// is reused. A link or plain file left under the name makes openat fail.
int make_subfolder(int dirfd, const char *name, bool replace) {
  if (dirfd < 0 || !safe_filename(name)) return -1;
  if (replace) remove_item(dirfd, name);
  if (mkdirat(dirfd, name, 0755) && errno != EEXIST) return -1;
  return openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

short write_entry_to(t_xpcoll *x, t_xpcentry *e, int dirfd, const char *name) {
  if (dirfd < 0 || !safe_filename(name)) return -1;
  t_filehandle in = nullptr;
  if (xpcoll_openentry(x, e, &in)) return -1;
  // Without O_TRUNC, old bytes are overwritten from the start and ftruncate sets the length at the
  // end: 40 bytes written over a 100-byte file leave 40.
  int fd = openat(dirfd, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  short err = fd < 0 ? -1 : 0;
  std::vector<char> buf(64 * 1024);
  t_qor_size total = 0;
  while (!err) {
    t_qor_size n = (t_qor_size)buf.size();
    // n goes in as the buffer size and comes back as the bytes read. Bytes that arrive together
    // with FM_ERR_EOF are still written before the loop ends.
    t_qor_err r = sysfile_read(in, &n, buf.data());
    if (r && r != FM_ERR_EOF) err = -1;
    // write may take fewer bytes than asked, so it repeats from done until the block is out.
    for (t_qor_size done = 0; !err && done < n;) {
      ssize_t w = write(fd, buf.data() + done, n - done);
      if (w <= 0) err = -1;
      else done += (t_qor_size)w;
    }
    total += n;
    if (n == 0 || r == FM_ERR_EOF) break;
  }
  if (!err && ftruncate(fd, (off_t)total)) err = -1;
  // close can report a write error that had not shown before, so its result counts.
  if (fd >= 0 && close(fd)) err = -1;
  sysfile_close(in);
  return err;
}

}  // namespace qor_xpcoll

// ---- The temporary folder ------------------------------------------------------------------------

// At exit the folder goes with what was extracted into it; only this
// process's own folder, by the name mkdtemp gave it.
static void remove_tempfolder(void) {
  if (s_tempnative.empty()) return;
  size_t slash = s_tempnative.rfind('/');
  // Splits at the last slash: "/tmp/a" gives parent "/tmp" and item "a". Right under the root the
  // slash is at 0, and length 1 keeps "/" as the parent.
  int parent = open(s_tempnative.substr(0, slash ? slash : 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  qor_xpcoll::remove_item(parent, s_tempnative.c_str() + slash + 1);
  close(parent);
}

static void xpcoll_createtempfolder(void) {
  std::string name = "Zandorrific-qvt";
  // A dotted name would keep the part after its last dot, and one of 21 characters or more would
  // be cut to 19. The name above meets neither case.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(0, dot + 1);
  if (name.size() >= 21) name.resize(19);
  const char *base = getenv("XDG_RUNTIME_DIR");
  if (!base || !*base) base = getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  std::string tmpl = std::string(base) + "/" + name + "-XXXXXX";
  // mkdtemp fills in the X's in place, so from here tmpl holds the real path.
  if (!mkdtemp(tmpl.data())) {
    printf("error %d creating folder %s\n", errno, name.c_str());
    return;
  }
  chmod(tmpl.c_str(), 0700);
  s_tempnative = tmpl;
  atexit(remove_tempfolder);
  char file[QOR_FILENAME_CHARS];
  // Without a path id the folder still goes at exit, but nothing can be extracted into it.
  if (path_frompathname(tmpl.c_str(), &s_tempfolder, file, sizeof file)) s_tempfolder = 0;
  int dirfd = open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    int fd = openat(dirfd, "oobo", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (write(fd, "o", 1) != 1) printf("error %d creating folder %s\n", errno, name.c_str());
      close(fd);
    }
    close(dirfd);
  }
}

short xpcoll_tempfolder(void) { return s_tempfolder; }

// Externals in a collective are native code from a document: off unless the
// user turns the preference on.
static void xpcoll_definepreferences(void) {
  if (qor_fileshooks()->defineoption)
    qor_fileshooks()->defineoption("collectiveexternals", "Load Externals from Collectives", "Files", &s_externals);
}

// A repeated call restarts the volume numbering but keeps a temporary folder that already has an
// id.
void xpcoll_init(void) {
  xpcoll_setnextvolume(XPCOLL_FIRST_VOLUME);
  xpcoll_definepreferences();
  if (!s_tempfolder) xpcoll_createtempfolder();
}

// ---- Loading ----------------------------------------------------------------------------------------

void xpcoll_setclientcallback(t_xpcoll *x, t_object *client, method fn) {
  if (!x) return;
  // Only the pointers are stored; no reference is taken on the client. A null client or function
  // brings back the default handling in load_entry.
  x->c_client = client;
  x->c_clientfn = fn;
}

void xpcoll_load(t_xpcoll *x, t_qor_int loadparam, t_atom *loadargs) {
  if (!qor_xpcoll::is_collective(x)) return;
  // Loading runs outside code that may drop other references; this one keeps x alive until the
  // loops are done.
  xpcoll_reference(&x->c_ob);
  for (long i = 0; i < x->c_count; i++)
    if (x->c_entries[i]->e_type == XPCOLL_TYPE_RESOURCE)
      error("%s: can't copy resource %s %ld", x->c_name->s_name,
            qor_xpcoll::type_text(x->c_entries[i]->e_restype).c_str(), (long)x->c_entries[i]->e_resid);
  x->c_loadparam = loadparam;
  x->c_loadargs = loadargs;
  x->c_loading = 1;
  // Entries are taken by index: loading may add nothing, but a loaded
  // patcher must not see a stale list.
  std::vector<t_xpcentry *> initial;
  // This pass gathers the "init*" text entries whatever their load flag, so that they load before
  // the others.
  for (long i = 0; i < x->c_count; i++) {
    t_xpcentry *e = x->c_entries[i];
    if (e->e_type == XPCOLL_TYPE_TEXT && prefix_is(e->e_lookup, "init*")) initial.push_back(e);
  }
  for (t_xpcentry *e : initial) load_entry(x, e);
  for (long i = 0; i < x->c_count; i++) {
    t_xpcentry *e = x->c_entries[i];
    // Externals and resources fail this test. A JSON entry named "init*a" was not gathered above,
    // so it loads here if flagged.
    bool loadable = e->e_type == XPCOLL_TYPE_JSON || e->e_type == XPCOLL_TYPE_TEXT || e->e_type == XPCOLL_TYPE_QORB;
    bool done = e->e_type == XPCOLL_TYPE_TEXT && prefix_is(e->e_lookup, "init*");  // loaded once, above
    if ((e->e_flags & XPCENTRY_LOAD) && loadable && !done) load_entry(x, e);
  }
  x->c_loading = 0;
  x->c_loadargs = nullptr;  // the caller's atoms live only through the call
  xpcoll_dereference(&x->c_ob);
}

// ---- Externals ----------------------------------------------------------------------------------------

short xpcoll_externalsallowed(void) { return s_externals ? 1 : 0; }

short xpcoll_writemachoextern(t_xpcoll *x, t_xpcentry *placeholder, const char *lookupname, const char *filename,
                              short folder, short setdate) {
  if (!x || !placeholder || !lookupname || !filename) return -1;
  if (!qor_xpcoll::safe_filename(filename)) {
    error("%s: refused as a file name", filename);
    return -1;
  }
  // The lower-cased lookup name finds the parts, the file name keeps its case on disk:
  // "filter.qvo" and "Filter.qvo" lead from "filter/executable" to
  // "Filter.qvo/Contents/Linux/Filter.so".
  std::string base = qor_xpcoll::bundle_base(lookupname), filebase = qor_xpcoll::bundle_base(filename);
  t_xpcentry *plist = xpcoll_getnamedentry(x, (base + "/plist").c_str());
  t_xpcentry *exec = xpcoll_getnamedentry(x, (base + "/executable").c_str());
  t_xpcentry *rsrc = xpcoll_getnamedentry(x, (base + "/resource").c_str());
  // Tested before any folder is touched, so an external without an executable leaves an older
  // bundle in place.
  if (!exec) {
    post("%s: no executable in collective, nothing extracted", filename);
    return -1;
  }
  std::string prefix = base + "/resfile/";
  std::vector<t_xpcentry *> resfiles;
  for (long i = 0; i < x->c_count; i++) {
    t_xpcentry *e = x->c_entries[i];
    if (e->e_lookup && strstr(e->e_lookup->s_name, prefix.c_str())) resfiles.push_back(e);
  }
  // A failure in this chain passes down as -1 and shows up in linux_dir.
  int top = qor_xpcoll::open_folder(folder);
  int bundle = qor_xpcoll::make_subfolder(top, filename, true);
  int contents = qor_xpcoll::make_subfolder(bundle, "Contents", false);
  int linux_dir = qor_xpcoll::make_subfolder(contents, "Linux", false);
  int resources = (rsrc || !resfiles.empty()) ? qor_xpcoll::make_subfolder(contents, "Resources", false) : -1;
  short err = linux_dir < 0 ? -1 : qor_xpcoll::write_entry_to(x, exec, linux_dir, (filebase + ".so").c_str());
  if (!err && plist) {
    // A failed Info.json is reported and the extraction goes on, but a failed PkgInfo makes the
    // whole result -1.
    if (qor_xpcoll::write_entry_to(x, plist, contents, "Info.json"))
      error("%s: error opening Info.plist in collective", filename);
    int fd = openat(contents, "PkgInfo", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "iLaX????", 8) != 8) err = -1;
    if (fd >= 0) close(fd);
  }
  if (!err && rsrc && qor_xpcoll::write_entry_to(x, rsrc, resources, (filebase + ".rsrc").c_str()))
    error("%s: error opening Resource file in collective", filename);
  for (t_xpcentry *e : resfiles) {
    // The stored name is used for its case. "/resfile/" has 9 characters, so
    // "Filter/resfile/icon.png" gives "icon.png"; a rest with a further slash is refused by
    // write_entry_to.
    const char *rest = strstr(e->e_name ? e->e_name->s_name : "", "/resfile/");
    if (!err && rest && qor_xpcoll::write_entry_to(x, e, resources, rest + 9))
      error("%s: refused or failed resource file %s", filename, rest + 9);
  }
  for (int fd : {resources, linux_dir, contents, bundle, top})
    if (fd >= 0) close(fd);
  // The date comes last, because adding items to the bundle folder changes its own date.
  if (!err && setdate) path_setfilemoddate(filename, folder, placeholder->e_moddate);
  return err;
}

short xpcoll_extload(const char *name, t_symbol *classname, short path) {
  // Only volumes are handled here; a folder on disk has an id of 0 or less and answers -1.
  if (path <= 0 || !name) return -1;
  t_xpcoll *x = xpcoll_fromvolid(path);
  if (!x) return -1;
  if (xpcoll_gettypenamedentry(x, name, XPCOLL_TYPE_FRAGMENT)) return -1;  // old code resources: none here
  t_xpcentry *e = xpcoll_gettypenamedentry(x, name, XPCOLL_TYPE_EXTERNAL);
  if (!e) return -1;
  if (!xpcoll_externalsallowed()) {
    // The loader asks more than once for one box: one line per external.
    static std::unordered_set<t_symbol *> reported;
    if (reported.insert(e->e_lookup).second)
      post("%s: externals from collectives are off (preference \"collectiveexternals\")", name);
    return -1;
  }
  if (!s_tempfolder) return -1;
  const char *file = e->e_name ? e->e_name->s_name : name;
  // Each call that gets this far extracts anew, replacing the bundle of that name in the temporary
  // folder.
  if (xpcoll_writemachoextern(x, e, e->e_lookup->s_name, file, s_tempfolder, 0)) return -1;
  return external_bundleload(nullptr, file, classname, s_tempfolder);
}
