// The preference-editor menu: the patchers of the "preference-editors" folder
// beside the application, opened once each when chosen.
#include <string.h>

#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/runtime/onecopy.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "projects/prefeditors.h"
#include "settings/preferences.h"
#include "ui/menu_enumerate.h"

namespace {

// Fills a menu from one folder and opens the chosen patcher by its menu id. The enumeration must
// run first, since it builds the id table that the command looks up.
bool s_looked = false;
short s_folder = 0;  // 0: no such folder
t_hashtab *s_items = nullptr;

// Case-sensitive, and matches the text anywhere in the name.
t_qor_int skip_status(const char *name) { return strstr(name, "Audio Status") != nullptr; }

}  // namespace

void prefeditors_enumerate(t_object *menu, t_object *item) {
  if (!s_looked) {
    s_looked = true;
    if (path_sysnameinpath("preference-editors", &s_folder)) s_folder = 0;
  }
  if (!s_folder) return;
  // The previous table dies here, so a pointer from prefeditors_items holds only until the next
  // enumeration.
  if (s_items) object_free(s_items);
  s_items = jmenu_enumerate_newtable();
  jmenu_enumerate_path(menu, item, s_folder, JMENU_ENUMERATE_NOSUFFIX | JMENU_ENUMERATE_ELLIPSIS, skip_status, 1,
                       s_items);
}

void prefeditors_fromcmd(t_qor_int id) {
  post("prefeditors_fromcmd cmd %lx", (unsigned long)id);
  char name[QOR_FILENAME_CHARS];
  short path = 0;
  t_qor_uint type = 0;
  // A zero answer means the id was found, with name and path filled in.
  if (!jmenu_enumerate_getfile(s_items, id, &type, name, &path, nullptr)) onecopy_fileload(name, path);
}

t_hashtab *prefeditors_items(void) { return s_items; }
