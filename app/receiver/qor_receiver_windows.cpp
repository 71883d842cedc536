// Receiver messages that open documents, recent items, extras and tool
// windows, bring windows forward, and fill the dynamic menus.
#include <string.h>

#include "core/files/filewatch.h"
#include "ui/foldermenus.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/files/recent.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/extload.h"
#include "core/objects/hashtab.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "app/receiver/qor_receiver_groups.h"
#include "core/runtime/sysmem.h"
#include "internals/sysmidi.h"
#include "toolwindows/singleinspector.h"
#include "toolwindows/texteditor.h"
#include "ui/interface_menus.h"
#include "ui/jmenu.h"
#include "ui/menu_enumerate.h"
#include "patcher/ui_services.h"

namespace {

// The menu an enumerator fills: a menu kept as data, else none.
t_jm *as_menu(t_object *menu) { return menu && object_classname(menu) == gensym("jm") ? (t_jm *)menu : nullptr; }

// A missing argument reads as 0. For the recent lists that opens nothing, because their menu
// numbers start at 1.
t_qor_int long_arg(t_qor_int ac, t_atom *av) { return ac > 0 && av ? atom_getlong(av) : 0; }
// Gives null for a missing argument or one that is not a symbol, and the by-name handlers then do
// nothing.
t_symbol *sym_arg(t_qor_int ac, t_atom *av) {
  return ac > 0 && av && atom_gettype(av) == A_SYM ? atom_getsym(av) : nullptr;
}

// The last name of a full path.
const char *file_part(const char *full) {
  // "/work/a.qorpat" gives "a.qorpat", and a name without a slash is returned whole. The result
  // points into the given string, so it lasts only as long as that does.
  const char *slash = strrchr(full, '/');
  return slash ? slash + 1 : full;
}

// ---- Opening ------------------------------------------------------------------

void *qor_open(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  menuload();
  return nullptr;
}

void *qor_openastext(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  jed_open();
  return nullptr;
}

void *qor_newtext(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  // The title is asked for and set only if an editor was really made.
  if (t_object *editor = jed_new(0, 0)) object_attr_setsym(editor, gensym("title"), jwind_nextuntitled());
  return nullptr;
}

void *qor_preferences(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  singleinspector_show();
  return nullptr;
}

void *qor_midisetup(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  sysmidi_setup();
  return nullptr;
}

void *qor_install(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  Install();
  return nullptr;
}

void *qor_showwelcomescreen(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  static bool shown = false;
  if (shown) return nullptr;
  // Set before the load, so the welcome patcher is tried once per run of the program, even if
  // loading it fails or leads back here.
  shown = true;
  stringload("qor_welcome.qorpat");
  return nullptr;
}

// ---- Recent files and projects -------------------------------------------------

typedef void (*t_recent_list)(t_qor_int *count, t_atom **atoms);

// Opens a recent entry: menu number n (from 1), or the entry whose full path
// or file name is the given name.
void open_recent(t_recent_list list, t_qor_int n, t_symbol *name) {
  t_qor_int count = 0;
  t_atom *entries = nullptr;
  // The list function hands over an array that this function must free. Both locals start empty in
  // case it sets neither.
  list(&count, &entries);
  const char *chosen = nullptr;
  for (t_qor_int i = 0; i < count && !chosen; ++i) {
    const char *full = atom_getsym(entries + i)->s_name;
    // A given name decides alone and n is ignored; otherwise n = 2 picks entries[1]. Names are
    // compared with case, and the first match ends the loop, so of "/x/a.qorpat" and "/y/a.qorpat"
    // the one earlier in the list wins. An n of zero, below zero or past the count matches
    // nothing.
    if (name ? !strcmp(full, name->s_name) || !strcmp(file_part(full), name->s_name) : i + 1 == n) chosen = full;
  }
  char file[QOR_PATH_CHARS];
  short path = 0;
  // The full path is split into a folder id and a file name, which is the form dropload takes. A
  // nonzero result means the split failed, and then nothing is opened.
  if (chosen && !path_frompathname(chosen, &path, file, sizeof file)) dropload(file, path);
  // Reached whether or not an entry was opened, so the array is released in each case.
  if (entries) sysmem_freeptr(entries);
}

void *qor_openrecent(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  // The null name makes open_recent choose by menu number.
  open_recent(recent_getlist, long_arg(ac, av), nullptr);
  return nullptr;
}
void *qor_openrecentproject(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  open_recent(recent_project_getlist, long_arg(ac, av), nullptr);
  return nullptr;
}
void *qor_recentbyname(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  // The 0 is only a filler, as the name makes the choice.
  if (t_symbol *name = sym_arg(ac, av)) open_recent(recent_getlist, 0, name);
  return nullptr;
}
void *qor_recentprojectbyname(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  if (t_symbol *name = sym_arg(ac, av)) open_recent(recent_project_getlist, 0, name);
  return nullptr;
}
void *qor_listrecent(t_qor *, t_object *menu, t_object *item) {
  recent_enumerate(menu, item);
  return nullptr;
}
void *qor_listrecentprojects(t_qor *, t_object *menu, t_object *item) {
  recent_project_enumerate(menu, item);
  return nullptr;
}

// ---- Folder menus: templates, extras and clippings -------------------------------

struct folder_menu {
  // The name of the folder to list, looked up again on each fill.
  const char *folder;
  const char *within;  // a system folder looked in first, or null
  bool onsearchpath;  // found by its name on the search path, else as a system folder
  long typekinds;     // typelist_make's kinds of the files listed, 0 for all
  // Owned by this struct and replaced on each fill; null until the first one.
  t_hashtab *items;
};

folder_menu s_clippings = {"clippings", nullptr, true, 1, nullptr};

// Fills the menu (when given) and the folder's item table afresh; the
// folder's path id goes to found (0 when there is no folder).
t_hashtab *fill_folder_menu(folder_menu &f, t_object *menu, t_object *command, short *found = nullptr) {
  short path = 0, within = 0;
  // The -1 means "not found yet" and leads to the second lookup. It results when no outer folder
  // is named or when that folder can't be found; a failed path_getpath also leads there. For the
  // clippings, within is null, so nameinpath always does the search.
  short err = f.within && !path_sysnameinpath(f.within, &within) ? path_getpath(within, f.folder, &path) : -1;
  if (err) err = f.onsearchpath ? nameinpath(f.folder, &path) : path_sysnameinpath(f.folder, &path);
  // The old table is freed here, so a pointer kept from an earlier call is dead. Callers must
  // publish the returned table at once, as the clippings code does through bind_clippings.
  if (f.items) object_free(f.items);
  f.items = jmenu_enumerate_newtable();
  // Without a folder the new table stays empty, and without a table the menu is left unfilled. The
  // menu may be null, as it is on a refill by the watcher, when only the table matters.
  if (!err && f.items)
    jmenu_enumerate_path(menu, command, path, JMENU_ENUMERATE_SUBMENUS | JMENU_ENUMERATE_NOSUFFIX, nullptr, f.typekinds,
                         f.items);
  if (found) *found = err ? 0 : path;
  return f.items;
}

void *qor_listtemplates(t_qor *, t_object *menu, t_object *command) {
  templates_enumerate(menu, command);
  return nullptr;
}
void *qor_listextras(t_qor *, t_object *menu, t_object *command) {
  extras_enumerate(menu, command);
  return nullptr;
}
// Publishes the table through the symbol's s_thing, where other code can find it by name. It must
// be called after each refill, and a null table clears the binding.
void bind_clippings(t_hashtab *items) { gensym("__clippings_hashtab__")->s_thing = (t_object *)items; }

// The clippings folder's watcher: a change in the folder refills the table.
t_object *s_clippings_owner = nullptr;
// Null while no folder is being watched.
t_filewatcher *s_clippings_watcher = nullptr;

// Refills the table without a menu and asks for no path, so the watcher is not replaced from
// inside its own callback.
void clippings_changed(t_object *, const char *, long) { bind_clippings(fill_folder_menu(s_clippings, nullptr, nullptr)); }

// Moves the watch to the given folder. The old watcher goes first, so two never run together, and
// a path of 0 just ends the watching.
void watch_clippings(short path) {
  if (s_clippings_watcher) filewatcher_free(s_clippings_watcher);
  s_clippings_watcher = nullptr;
  if (!path) return;
  if (!s_clippings_owner) {
    // The watcher needs an object to notify, so a bare class is made whose one method receives
    // "filechanged". Class and object are made once and reused by later calls. If the class can't
    // be made, the owner stays null and the next listing tries again.
    t_class *c = class_new("clippingswatch", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    if (!c) return;
    class_addmethod(c, QOR_METHOD(clippings_changed), "filechanged", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_clippings_owner = (t_object *)object_alloc(c);
  }
  if (!s_clippings_owner) return;
  s_clippings_watcher = filewatcher_new(s_clippings_owner, path, "");
  // Creating the watcher is not enough; it has to be started as well.
  if (s_clippings_watcher) filewatcher_start(s_clippings_watcher);
}

void *qor_listclippings(t_qor *, t_object *menu, t_object *command) {
  short path = 0;
  // The fill must come first, as it supplies the path for the watcher. Looking the folder up on
  // each listing also means that the watch follows it if it is now found elsewhere.
  bind_clippings(fill_folder_menu(s_clippings, menu, command, &path));
  watch_clippings(path);
  return nullptr;
}

// Passes on the result of the call, where most handlers here return null. Without an argument the
// command number is 0.
void *qor_extra(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) { return extras_fromcmd(long_arg(ac, av)); }
void *qor_extrabyname(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  if (t_symbol *name = sym_arg(ac, av)) extras_fromname(name);
  return nullptr;
}

// ---- Windows ------------------------------------------------------------------

void *qor_listwindows(t_qor *, t_object *menu, t_object *command) {
  // The class is checked before the cast. A command of another class is treated as none and the
  // windows are still listed, but a menu of another class ends the request.
  t_jcommand *c = command && object_classname(command) == gensym("jcommand") ? (t_jcommand *)command : nullptr;
  if (t_jm *m = as_menu(menu)) interface_listwindows(m, c);
  return nullptr;
}

// A Window-menu entry sends its text, its id and its reference.
void *qor_window(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  // Tells the two message forms apart. A menu entry such as "Untitled", 12 and a reference takes
  // its id from the second atom, while a plain 12 takes it from the first; both select window 12.
  const bool entry = ac >= 2 && av && atom_gettype(av) == A_SYM;
  interface_selectwindow_fromcmd(entry ? atom_getlong(av + 1) : long_arg(ac, av));
  return nullptr;
}

void *qor_magnifier_message(t_qor *x, t_symbol *, t_qor_int, t_atom *) { return qor_magnifier((t_object *)x); }

}  // namespace

// The A_CANT handlers take a menu and a command object, while the A_GIMME ones take a symbol, a
// count and atoms. A handler moved from one kind to the other needs its parameters changed too.
// Some names share a handler, so a change to qor_open also affects "jopen", and one to qor_window
// also affects "subwindow".
const qor_message g_qor_window_messages[] = {
    {"open", QOR_METHOD(qor_open), {A_GIMME}},
    {"jopen", QOR_METHOD(qor_open), {A_GIMME}},
    {"openastext", QOR_METHOD(qor_openastext), {A_GIMME}},
    {"newtext", QOR_METHOD(qor_newtext), {A_GIMME}},
    {"runtime_newtext", QOR_METHOD(qor_newtext), {A_GIMME}},
    {"openrecent", QOR_METHOD(qor_openrecent), {A_GIMME}},
    {"openrecentproject", QOR_METHOD(qor_openrecentproject), {A_GIMME}},
    {"recentbyname", QOR_METHOD(qor_recentbyname), {A_GIMME}},
    {"recentprojectbyname", QOR_METHOD(qor_recentprojectbyname), {A_GIMME}},
    {"listrecent", QOR_METHOD(qor_listrecent), {A_CANT}},
    {"listrecentprojects", QOR_METHOD(qor_listrecentprojects), {A_CANT}},
    {"listtemplates", QOR_METHOD(qor_listtemplates), {A_CANT}},
    {"listwindows", QOR_METHOD(qor_listwindows), {A_CANT}},
    {"listextras", QOR_METHOD(qor_listextras), {A_CANT}},
    {"listclippings", QOR_METHOD(qor_listclippings), {A_CANT}},
    {"window", QOR_METHOD(qor_window), {A_GIMME}},
    {"subwindow", QOR_METHOD(qor_window), {A_GIMME}},
    {"magnifier", QOR_METHOD(qor_magnifier_message), {A_GIMME}},
    {"extra", QOR_METHOD(qor_extra), {A_GIMME}},
    {"extrabyname", QOR_METHOD(qor_extrabyname), {A_GIMME}},
    {"preferences", QOR_METHOD(qor_preferences), {A_GIMME}},
    {"midisetup", QOR_METHOD(qor_midisetup), {A_GIMME}},
    {"install", QOR_METHOD(qor_install), {A_GIMME}},
    {"showwelcomescreen", QOR_METHOD(qor_showwelcomescreen), {A_GIMME}},
    {nullptr, nullptr, {}}};
