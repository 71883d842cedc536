// Search-path and dialog-folder settings of message scripts.
#include "core/files/path_settings.h"

#include <string.h>

#include <atomic>
#include <map>
#include <mutex>

#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"

namespace {

// Handles script messages for the search path, the help path and path diagnostics, plus one
// save-dialog switch. The handlers that set a path check and unpack their arguments, then hand
// them to path_setprefstring. The dialog switch is the one value kept here, atomic so that its
// setter and getter need no lock.
std::atomic<char> s_dlgtofilepath{0};

}  // namespace

void path_setsearchpath(void *, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv) return;
  t_qor_int i = 0;
  t_qor_int slot = -1;  // the first free slot
  // A leading number moves i past itself: for 3 "/a" "x" the slot is 3, the folder "/a" and the
  // label "x"; without a number slot stays -1.
  if (atom_gettype(argv) == A_INT) slot = atom_getlong(argv + i++);
  if (i >= argc || atom_gettype(argv + i) != A_SYM) return;
  t_symbol *folder = atom_getsym(argv + i++);
  t_symbol *label = i < argc && atom_gettype(argv + i) == A_SYM ? atom_getsym(argv + i) : gensym(PATH_PREF_NONE);
  const bool recursive = s != gensym("setsearchpath_nonrecursive");
  path_setprefstring(PATH_PREF_SEARCH, slot, folder, recursive ? 1 : 0, label);
}

void path_sethelppath(void *, t_symbol *folder) {
  path_setprefstring(PATH_PREF_HELP, 0, folder ? folder : gensym(""), 0, nullptr);
}

void path_setactionpath(void *, t_symbol *) {}

void path_sendapppath(void *, t_symbol *target) {
  t_object *thing = target ? target->s_thing : nullptr;
  if (!object_islive(thing)) return;  // a plain value or a freed object is never read
  char name[QOR_PATH_CHARS];
  if (path_topathname(path_getapppath(), "", name)) return;
  size_t n = strlen(name);
  // Adds the slash only when both it and the closing null fit in name. n == 0 is tested first, so
  // name[n - 1] never reads before the buffer.
  if ((n == 0 || name[n - 1] != '/') && n + 1 < sizeof name) {
    name[n] = '/';
    name[n + 1] = 0;
  }
  typedmess(thing, gensym(name), 0, nullptr);
}

void path_test(void *, t_symbol *name, t_qor_int) {
  char filename[QOR_FILENAME_CHARS] = "";
  short vol = 0;
  short result = path_frompotentialpathname(name ? name->s_name : "", &vol, filename, sizeof filename);
  post("result is %d", (int)result);
  if (!result) post("filename is %s and vol is %d", filename, (int)vol);
}

void fileutils_setdlgtofilepath(t_qor_int on) { s_dlgtofilepath.store(on ? 1 : 0); }
t_qor_int fileutils_getdlgtofilepath(void) { return s_dlgtofilepath.load(); }
