// The Extras and Templates menus over the menu layer's folder enumeration.
#include "ui/foldermenus.h"

#include <initializer_list>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/onecopy.h"
#include "patcher/accessors.h"
#include "ui/menu_enumerate.h"

namespace {

// What is remembered per menu. looked_up is separate from path because 0 also stands for a folder
// that was searched for and not found.
struct folder_menu {
  short path = 0;
  bool looked_up = false;
  bool watched = false;
  t_hashtab *items = nullptr;
};

folder_menu s_extras, s_templates;

// Prefers the "extras" folder inside "patches" and falls back on one found by name alone. A zero
// result from the path calls means success, and path 0 is rejected even then.
short find_extras() {
  short patches = 0, path = 0;
  if (!path_sysnameinpath("patches", &patches) && !path_getpath(patches, "extras", &path) && path) return path;
  return path_sysnameinpath("extras", &path) ? 0 : path;
}

short find_templates() {
  short path = 0;
  return path_sysnameinpath("templates", &path) ? 0 : path;
}

// A miss is remembered as well: a folder that appears later is not seen until foldermenus_reset.
short folder_of(folder_menu &f, short (*find)()) {
  if (!f.looked_up) {
    f.path = find();
    f.looked_up = true;
  }
  return f.path;
}

// Builds a new item table on each fill and frees the old one, so later lookups go by the latest
// fill. Without a folder it returns before the old table is touched.
bool fill(folder_menu &f, short path, t_object *menu, t_object *item) {
  if (!path) return false;
  if (f.items) object_free(f.items);
  f.items = jmenu_enumerate_newtable();
  jmenu_enumerate_path(menu, item, path, JMENU_ENUMERATE_SUBMENUS | JMENU_ENUMERATE_NOSUFFIX, nullptr, 1, f.items);
  return true;
}

// Only a patcher that has a view gets the attribute; anything else that loads is returned
// unchanged.
void *load_extra(const char *name, short path) {
  auto *loaded = (t_object *)onecopy_fileload(name, path);
  if (loaded && object_classname(loaded) == gensym("jpatcher"))
    if (t_object *view = jpatcher_get_firstview(loaded)) object_attr_setlong(view, gensym("listwindow"), 0);
  return loaded;
}

}  // namespace

short extras_folder(void) { return folder_of(s_extras, find_extras); }
short templates_folder(void) { return folder_of(s_templates, find_templates); }

void extras_enumerate(t_object *menu, t_object *item) { fill(s_extras, extras_folder(), menu, item); }

void templates_enumerate(t_object *menu, t_object *item) {
  const short path = templates_folder();
  // The watch is asked for once, and only after a fill that had a folder; a failed fill leaves it
  // to a later call.
  if (!fill(s_templates, path, menu, item) || s_templates.watched) return;
  s_templates.watched = true;
  jcommand_watchpath(item, path, 0);
}

void *extras_fromname(t_symbol *name) {
  // A lookup may come before the menu was ever opened, so the table is first built with no menu to
  // fill.
  if (!s_extras.items) extras_enumerate(nullptr, nullptr);
  char file[QOR_FILENAME_CHARS];
  short path = 0;
  t_qor_uint type = 0;
  // The name is tested first so that a null one is not dereferenced; a nonzero lookup result means
  // there is no file to load.
  if (!name || jmenu_enumerate_getfilebyname(s_extras.items, name->s_name, &type, file, &path, nullptr)) return nullptr;
  return load_extra(file, path);
}

void *extras_fromcmd(t_qor_int command) {
  if (!s_extras.items) extras_enumerate(nullptr, nullptr);
  char file[QOR_FILENAME_CHARS];
  short path = 0;
  t_qor_uint type = 0;
  if (jmenu_enumerate_getfile(s_extras.items, command, &type, file, &path, nullptr)) return nullptr;
  return load_extra(file, path);
}

short templates_fromcmd(t_qor_int command, char *file, short *path, t_qor_uint *type) {
  if (!s_templates.items) templates_enumerate(nullptr, nullptr);
  return jmenu_enumerate_getfile(s_templates.items, command, type, file, path, nullptr);
}

// A null name answers -1, which callers can treat like a failed lookup because success is 0.
short templates_fromname(t_symbol *name, char *file, short *path, t_qor_uint *type) {
  if (!s_templates.items) templates_enumerate(nullptr, nullptr);
  return name ? jmenu_enumerate_getfilebyname(s_templates.items, name->s_name, type, file, path, nullptr) : -1;
}

short templates_load(void) { return 0; }

void foldermenus_reset(void) {
  for (folder_menu *f : {&s_extras, &s_templates}) {
    // Freed before the assignment below, which would otherwise drop the last pointer to the table.
    if (f->items) object_free(f->items);
    *f = folder_menu();
  }
}
