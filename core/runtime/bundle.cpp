// Bundle folders, their information dictionary and their executable.
#include "core/runtime/bundle.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <new>
#include <string>

#include "core/runtime/bundle_jsonfile.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

// Derives every path of a bundle once from its folder, then adds the costly parts only on demand.
// Creation checks that the folder exists and fills the strings; the information dictionary is
// parsed at the first request, and the executable is opened by its own call after a permission
// check of the items on its path. Function look-ups depend on that open handle and answer null
// before it. Release frees the dictionary along with the description but leaves the handle alone.
struct qor_bundle {
  std::string folder;   // native path, no final separator
  std::string name;     // the folder's last name without its extension
  std::string exec;     // folder/Contents/Linux/name.so
  t_dictionary *info = nullptr;
  // Tells a read that failed from one not yet tried, since info is null in both cases.
  bool info_read = false;
  void *handle = nullptr;
};

namespace {

bool is_folder(const std::string &native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone: "a/b.so" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string folder_of(const std::string &native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

void set_text(char *out, size_t size, const std::string &text) {
  if (out && size) snprintf(out, size, "%s", text.c_str());
}

// Nonzero when the item is writable by everyone (or cannot be examined).
short check_one(const std::string &native, char *why, size_t size) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    set_text(why, size, native + ": " + strerror(errno));
    return 1;
  }
  if (st.st_mode & S_IWOTH) {
    set_text(why, size, "refusing world-writable " + native);
    return 1;
  }
  return 0;
}

}  // namespace

t_qor_bundle *bundle_create(const char *folder) {
  if (!folder || !*folder) return nullptr;
  std::string path(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!is_folder(path)) return nullptr;
  t_qor_bundle *b = new (std::nothrow) qor_bundle;
  if (!b) return nullptr;
  b->folder = path;
  // For "/p/Foo.ext/" the loop leaves "/p/Foo.ext", last is "Foo.ext", name is "Foo" and exec is
  // "/p/Foo.ext/Contents/Linux/Foo.so".
  std::string last = path.substr(path.find_last_of('/') + 1);
  size_t dot = last.find_last_of('.');
  // Only the last extension goes ("a.b.ext" gives "a.b"), and a leading dot starts a name, so
  // ".tool" stays whole.
  b->name = dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
  b->exec = path + "/Contents/Linux/" + b->name + ".so";
  return b;
}

// The executable's handle is kept open on purpose: see the header.
void bundle_release(t_qor_bundle *b) {
  if (!b) return;
  if (b->info) object_free((t_object *)b->info);
  delete b;
}

const char *bundle_getpath(const t_qor_bundle *b) { return b ? b->folder.c_str() : nullptr; }

const char *bundle_getexecutablepath(const t_qor_bundle *b) { return b ? b->exec.c_str() : nullptr; }

t_dictionary *bundle_getinfodictionary(t_qor_bundle *b) {
  if (!b) return nullptr;
  if (!b->info_read) {
    // Set before the read, so a missing or malformed file is not opened again on later calls.
    b->info_read = true;
    b->info = bundle_readjsonfile((b->folder + "/Contents/Info.json").c_str());
  }
  return b->info;
}

short bundle_checkmode(const char *native, char *why, size_t size) {
  if (!native || !*native) {
    set_text(why, size, "no file");
    return 1;
  }
  std::string file(native);
  // The second check runs only when the first passes, so why keeps the first reason found.
  return check_one(file, why, size) || check_one(folder_of(file), why, size) ? 1 : 0;
}

short bundle_loadexecutable(t_qor_bundle *b, char *err, size_t errsize) {
  if (!b) {
    set_text(err, errsize, "no bundle");
    return 1;
  }
  if (b->handle) return 0;
  // The executable, Contents/Linux, Contents and the bundle folder.
  std::string linux_folder = folder_of(b->exec);
  // The first call covers the .so and Contents/Linux, the second Contents and the bundle folder;
  // folders above the bundle are not examined.
  if (bundle_checkmode(b->exec.c_str(), err, errsize) ||
      bundle_checkmode(folder_of(linux_folder).c_str(), err, errsize))
    return 1;
  dlerror();
  // RTLD_NOW makes an unresolved symbol fail here with a text rather than later in a call;
  // RTLD_LOCAL keeps the symbols out of the look-ups of libraries loaded later.
  b->handle = dlopen(b->exec.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!b->handle) {
    // Reading dlerror also clears it, so its text is fetched once and kept.
    const char *text = dlerror();
    set_text(err, errsize, text ? text : "unknown error");
    return 1;
  }
  return 0;
}

short bundle_isloaded(const t_qor_bundle *b) { return b && b->handle ? 1 : 0; }

void *bundle_getfunction(t_qor_bundle *b, const char *name) {
  if (!b || !b->handle || !name) return nullptr;
  void *p = dlsym(b->handle, name);
  if (!p) return nullptr;
  // dlsym on a handle also searches the libraries it depends on, so the link map holding the
  // address must be the bundle's own.
  struct link_map *own = nullptr, *where = nullptr;
  Dl_info info;
  if (dlinfo(b->handle, RTLD_DI_LINKMAP, &own) != 0 ||
      !dladdr1(p, &info, (void **)&where, RTLD_DL_LINKMAP) || where != own)
    return nullptr;
  return p;
}
