// Application-builder hooks.
#include "core/files/appbuilder.h"

#include <map>
#include <mutex>
#include <string>

#include "core/files/path.h"
#include "core/files/textpreferences.h"
#include "core/objects/binbuf.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"

// Keeps a mutex-guarded table of support functions by name and prepares a built application's
// folder, while the register and keyword hooks discard their arguments. Nothing here calls the
// stored functions; appbuilder_getsupport only hands them out. The two folder helpers work on the
// folder they are given, independently of the table.
void appbuilder_register(const char *, short) {}
void appbuilder_keyword(t_symbol *) {}

namespace {

std::mutex s_support_lock;
// Built on first use, so a registration made during static initialisation finds a constructed map.
// Callers hold s_support_lock while they use the reference.
std::map<std::string, t_appbuilder_supportfn> &supports() {
  static std::map<std::string, t_appbuilder_supportfn> m;
  return m;
}

}  // namespace

void appbuilder_addsupport(const char *name, t_appbuilder_supportfn fn) {
  if (!name) return;
  std::lock_guard<std::mutex> hold(s_support_lock);
  supports()[name] = fn;
}

t_appbuilder_supportfn appbuilder_getsupport(const char *name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> hold(s_support_lock);
  auto it = supports().find(name);
  return it == supports().end() ? nullptr : it->second;
}

short appbuilder_enabledatabase(short path) {
  short init = 0;
  short err = path_getpath(path, "init", &init);
  if (err) {
    error("error %d creating init folder", (int)err);
    return err;
  }
  t_binbuf *b = textpreferences_open();
  textpreferences_add(b, "sl", gensym("db.enable"), (t_qor_int)1);
  err = textpreferences_close(b, "database.txt", init);
  if (err) error("error %d creating database init file", (int)err);
  return err;
}

short appbuilder_copyextensions(short path) {
  short from = 0;
  char file[QOR_FILENAME_CHARS];
  short err = path_frompathname("K93:/extensions", &from, file, sizeof file);
  if (!err && file[0]) err = -1;  // a file of that name is not the folder
  if (err) {
    error("error %d locating extensions folder", (int)err);
    return err;
  }
  short old = 0;
  // An existing folder is removed before copying, so that its old files do not mix with the new
  // ones.
  if (!path_getpath(path, "extensions", &old)) path_deletefolder(path, "extensions");
  short made = 0;
  return path_copyfolder(from, path, "extensions", 1, &made);
}
