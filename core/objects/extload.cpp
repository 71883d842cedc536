// Loading external object bundles and remembering the ones that failed.
#include "core/objects/extload.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "core/runtime/bundle.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/files/filetype.h"
#include "core/files/xpcoll.h"
#include "core/objects/hashtab.h"
#include "core/objects/legacy_install.h"
#include "core/objects/linklist.h"
#include "core/files/locatefile.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Finds, checks and runs external bundles, and answers look-ups of classes registered in "box".
// external_load sorts a file by where it lies: collectives go to xpcoll_extload, bundles to
// external_bundleload, and anything else fails. external_bundleload calls the bundle's "main"
// between c_setup and c_install, with the symbol "#I" bound to the class name meanwhile. Most of
// its failures go into one table keyed by native path, which it consults before it tries a file
// again.
char g_qor_nocfmload = 1;

namespace {

// Made by the first failure recorded, so null means that none has been. Only the presence of a key
// counts; the value stored with it is a plain 1.
t_hashtab *s_external_loadfailhash = nullptr;

// Each line of the captured text is posted on its own, cut to 256 bytes.
constexpr size_t kLineChars = 256;

t_symbol *ps_box() {
  static t_symbol *s = gensym("box");
  return s;
}

// The native full path of a file in a folder; empty when it cannot be made.
std::string native_of(short path, const char *name) {
  t_pathref ref;
  if (path_tofsref(path, name, &ref)) return {};
  return ref.p_native;
}

// Compares text only: both paths must be spelled the same way. The folder itself counts as inside,
// and an empty folder contains nothing.
bool inside(const std::string &native, const std::string &folder) {
  if (folder.empty()) return false;
  if (native == folder) return true;
  // The closing slash keeps siblings apart: with folder "/a/qor", the prefix "/a/qor/" accepts
  // "/a/qor/x.qvo" but not "/a/qor2/x.qvo".
  std::string prefix = folder.back() == '/' ? folder : folder + "/";
  return native.compare(0, prefix.size(), prefix) == 0;
}

// Externals load only from the application's folders, the search path and
// the private folder that collectives extract externals into (reached only
// while the user allows externals from collectives).
bool allowed_folder(short path) {
  if (path_inlist(pathlist_search(), path)) return true;
  if (xpcoll_tempfolder() && path == xpcoll_tempfolder()) return true;
  // A null name asks for the folder's own path. When that cannot be made the folder is refused,
  // since an empty text would prove nothing about where it lies.
  std::string native = native_of(path, nullptr);
  short app = path_getapppath();
  return !native.empty() && app && inside(native, native_of(app, nullptr));
}

// A run of line ends counts as one break, so "a\r\n\nb" posts " a" and " b" with no blank line
// between them. Null or empty text posts nothing.
void post_lines(const char *text) {
  for (const char *p = text; p && *p;) {
    size_t n = strcspn(p, "\r\n");
    if (n) {
      char line[kLineChars];
      snprintf(line, sizeof line, "%.*s", (int)n, p);
      error(" %s", line);
    }
    p += n;
    p += strspn(p, "\r\n");
  }
}

// Has the argument list of a deferred method and uses none of it. Several failures queue several
// calls; the later ones find an empty table, which does no harm.
void clear_failures(void *, t_symbol *, t_qor_int, t_atom *) {
  if (s_external_loadfailhash) hashtab_clear(s_external_loadfailhash);
}

using main_fn = void (*)(void *);

}  // namespace

// The key is a symbol because the table compares keys by pointer, and gensym gives equal text the
// same symbol. A file whose native path cannot be made is not remembered.
void external_loadfailset(short path, const char *filename) {
  std::string native = native_of(path, filename);
  if (native.empty()) return;
  if (!s_external_loadfailhash) {
    s_external_loadfailhash = hashtab_new(0);
    if (!s_external_loadfailhash) return;
    // QOR_HOLD_DATA marks the values as plain data: the 1 stored below is no object and must not
    // be freed as one when the table is cleared.
    hashtab_flags(s_external_loadfailhash, QOR_HOLD_DATA);
  }
  hashtab_storeflags(s_external_loadfailhash, gensym(native.c_str()), (t_object *)(intptr_t)1, QOR_HOLD_DATA);
  defer_low(nullptr, QOR_METHOD(clear_failures), nullptr, 0, nullptr);
}

short external_loadfailcheck(short path, const char *filename) {
  if (!s_external_loadfailhash) return 0;
  std::string native = native_of(path, filename);
  // The value is not used, but hashtab_lookup fails without a place to put it.
  t_object *value = nullptr;
  return !native.empty() && hashtab_lookup(s_external_loadfailhash, gensym(native.c_str()), &value) == QOR_ERR_NONE;
}

short external_load(const char *filename, short path, t_symbol *classname) {
  if (!filename) return -1;
  // A positive path number stands for a collective here, whose files are not plain files in a
  // folder; zero and negative numbers go on to the file system.
  if (path > 0) return xpcoll_extload(filename, classname, path);  // from a collective
  char suffix[QOR_PATH_CHARS] = "";
  t_qor_uint type = 0;
  if (fileformat_ispkg(filename, path, suffix, &type)) {
    // Either sign is enough: the file type reported for the package or the ".qvo" suffix.
    if (type == FILETYPE_EXTERNAL_BUNDLE || !strcmp(suffix, ".qvo"))
      return external_bundleload(nullptr, filename, classname, path);
    return -1;
  }
  // Plain files would be old code fragments, which this system cannot hold.
  error("%s: unknown external object type", filename);
  return -1;
}

// Each step that fails releases what was made before it and answers nonzero. A file that failed
// shortly before is refused without a second error message.
short external_bundleload(void *code, const char *filename, t_symbol *classname, short path) {
  if (code) {
    error("can't load extern %s from memory", filename ? filename : "");
    return -1;
  }
  if (!filename) return -1;
  std::string native = native_of(path, filename);
  if (native.empty()) return -1;
  const char *full = native.c_str();
  if (external_loadfailcheck(path, filename)) return -1;

  // Tested before the bundle is created, so nothing from a refused folder is loaded or run.
  if (!allowed_folder(path)) {
    error("%s: unable to load object bundle executable", full);
    error(" %s", "not in a folder of the application or of the search path");
    external_loadfailset(path, filename);
    return -1;
  }
  t_qor_bundle *bundle = bundle_create(full);
  if (!bundle) {
    error("%s: unable to create object bundle", full);
    external_loadfailset(path, filename);
    return -1;
  }
  char why[BUNDLE_ERROR_CHARS];
  if (bundle_loadexecutable(bundle, why, sizeof why)) {
    bundle_release(bundle);
    error("%s: unable to load object bundle executable", full);
    post_lines(why);
    external_loadfailset(path, filename);
    return -1;
  }
  post("loaded %s", bundle_getexecutablepath(bundle));
  // "main" is looked up before the install starts, so a bundle without one leaves no half-made
  // install behind.
  main_fn fn = (main_fn)bundle_getfunction(bundle, "main");
  if (!fn) {
    bundle_release(bundle);
    error("%s: unable to load extern, object has no 'main' function", full);
    external_loadfailset(path, filename);
    return -1;
  }
  t_messlist *entry = (t_messlist *)sysmem_newptrclear(sizeof(t_messlist));
  // Running out of memory says nothing about the bundle, so this failure is not remembered and the
  // next use tries again.
  if (!entry) {
    bundle_release(bundle);
    return QOR_ERR_OUT_OF_MEM;
  }
  // c_setup must come before "main" and c_install after it, as the classes are defined in between.
  // "#I" holds the class name, not an object, and is cleared afterwards so that no later code
  // takes it for a receiver.
  t_symbol *installing = gensym("#I");
  c_setup(entry, classname, path, gensym(filename));
  installing->s_thing = (t_object *)classname;
  fn(bundle);
  c_install(nullptr);
  installing->s_thing = nullptr;
  sysmem_freeptr(entry);  // c_install keeps a copy of a constructor entry
  bundle_release(bundle);
  return 0;
}

// The full path is worked out only to name the file in the message; both ways out fail.
short external_fragload(void *code, const char *filename, t_symbol *classname, short path, short lookup) {
  std::string name = filename ? filename : "";
  if (!code && path <= 0) {
    std::string native = native_of(path, filename);
    if (!native.empty()) name = native;
  }
  if (g_qor_nocfmload) {
    error("%s: loading old CFM externals disabled", name.c_str());
    return -1;
  }
  error("can't fragload %s (missing %s), err %d", name.c_str(),
        classname ? classname->s_name : "", -1);
  return -1;
}

short resource_install(const char *name) {
  if (!name) return -1;
  char found[QOR_PATH_CHARS];
  // The search gets a writable copy, since name is the caller's constant text.
  snprintf(found, sizeof found, "%s", name);
  short path = 0;
  t_qor_uint type = 0, types[2];
  short count = 0;
  typelist_make(types, 2, &count);
  if (locatefile_extended(found, &path, &type, types, count)) {
    error("can't find %s to install", name);
    return -1;
  }
  error("can't fragload %s, err %d", found, -1);
  return -1;
}

// found tells two null results apart: 0 means that no such class is loaded, 1 that the search is
// over although no object was made, as when memory is low or the creation failed.
void *auxtable_search(short *found, t_symbol *classname, long argc, t_atom *argv) {
  if (found) *found = 0;
  if (g_qor_memislow) {
    if (found) *found = 1;
    return nullptr;
  }
  t_class *c = classname ? class_getifloaded_casefree(ps_box(), classname) : nullptr;
  if (!c) return nullptr;
  if (found) *found = 1;
  // Made under the class's own name: the look-up ignored letter case.
  return object_new_typed(ps_box(), c->c_sym, argc, argv);
}

void *auxtable_checkname(const char *filename, long argc, t_atom *argv) {
  if (!filename) return nullptr;
  t_symbol *name = gensym(filename);
  t_class *c = class_findbyname_casefree(ps_box(), name);
  return c ? object_new_typed(ps_box(), c->c_sym, argc, argv) : nullptr;
}

// Unlike the two look-ups above, this one does not ask for letter case to be ignored.
t_class *auxtable_checksym(t_symbol *name) { return name ? class_getifloaded(ps_box(), name) : nullptr; }

short external_vol(t_symbol *classname) { return classname_getpath(classname); }

t_qor_int IsExternal(t_symbol *classname) { return classname_isexternal(classname); }

void Install(void) {}

void newobject_reset(void) {}

t_qor_int force_install(void) {
  bug("force_install: no longer supported");
  return 0;
}
