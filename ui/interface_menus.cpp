// Start-up of the menus, the menu update for the front window, the Window
// menu and running commands chosen in menus.
#include "ui/interface_menus.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "ui/jwind.h"
#include "ui/localize.h"
#include "ui/menu_enumerate.h"
#include "ui/qor_menumodel.h"
#include "patcher/ui_services.h"

namespace {

// While set, menu updates ignore the window and force editing items on and window and owner items
// off.
char s_editmenuoverride = 0;
bool s_started = false;

t_symbol *sym(const char *s) { return gensym(s); }

// The symbol may be bound to nothing or to an object that is no longer live; both come back as
// null, so callers need only one test.
t_object *qor_receiver() {
  t_object *q = sym("qor")->s_thing;
  return object_islive(q) ? q : nullptr;
}

bool is_editing(t_symbol *message) {
  // Symbols are unique per name, so comparing pointers is enough. Being local statics, they are
  // looked up on the first call rather than at program load.
  static t_symbol *const names[] = {sym("cut"), sym("copy"), sym("paste"), sym("undo"), sym("redo"), sym("selectall")};
  for (t_symbol *name : names)
    if (message == name) return true;
  return false;
}

bool window_or_owner(const t_jcommand *c) {
  static t_symbol *const window = sym("window"), *const owner = sym("owner");
  return c && (c->target == window || c->target == owner);
}

// Every command item of the menu and its submenus.
template <typename Fn>
void each_item(t_jm *menu, Fn &&fn, int depth = 0) {
  // The depth limit ends the walk even if submenus form a loop. Items count from 1, and an item
  // that opens a submenu is descended into without being passed to fn itself.
  if (!menu || depth > 16) return;
  for (t_qor_int n = 1; n <= jm_itemcount(menu); ++n) {
    t_jm_item *item = jm_item(menu, n);
    if (item->submenu) each_item(item->submenu, fn, depth + 1);
    else if (item->command) fn(menu, n, (t_jcommand *)item->command);
  }
}

// Window and owner commands of every menu of the bar: enabled or not.
void enable_window_commands(t_jm *menu, bool enabled) {
  each_item(menu, [enabled](t_jm *m, t_qor_int n, t_jcommand *c) {
    if (window_or_owner(c)) jm_setitem(m, n, enabled);
  });
}

// The editing test comes first, so an editing command stays enabled even when its target is the
// window or owner.
void apply_override(t_jm *menu) {
  each_item(menu, [](t_jm *m, t_qor_int n, t_jcommand *c) {
    if (is_editing(c->name)) jm_setitem(m, n, 1);
    else if (window_or_owner(c)) jm_setitem(m, n, 0);
  });
}

void enable_command(t_jm *menu, const char *name, bool enabled) {
  t_symbol *s = sym(name);
  each_item(menu, [s, enabled](t_jm *m, t_qor_int n, t_jcommand *c) {
    if (c->name == s) jm_setitem(m, n, enabled);
  });
}

// Packs four characters with the first in the highest byte: "quit" becomes 0x71756974. The casts
// to unsigned char keep characters above 127 from spreading their sign into the higher bytes.
constexpr t_qor_int qor_fourcc(const char (&code)[5]) {
  return ((t_qor_int)(unsigned char)code[0] << 24) | ((unsigned char)code[1] << 16) | ((unsigned char)code[2] << 8) |
         (unsigned char)code[3];
}

bool is_window_object(t_object *w) { return w && object_classname(w) == sym("jwind"); }

struct listed {
  t_object *owner;
  std::string title;
};

}  // namespace

void interface_init(void) {
  gensym("g_qor_snaptogrid")->s_thing = interface_snaptogrid_binding();
  jwind_initclass();
  short folder = 0;
  // A nonzero result means the folder was not found. Start-up then stops with the window class
  // registered but no menus loaded, no command ids set and no localization.
  if (path_sysnameinpath("interfaces", &folder)) {
    cpost("no interfaces folder, you are in serious trouble!\n");
    return;
  }
  jmenu_init();
  jmenu_interface_fromfile("qorinterface.json", folder);
  jmenu_command_setid("quit", qor_fourcc("quit"));
  jmenu_command_setid("about", qor_fourcc("abou"));
  jmenu_command_setid("preferences", qor_fourcc("pref"));
  localize_init();
}

// First tick: the interface file's bar becomes the application's bar.
void jmenu_startup(void) {
  if (s_started) return;
  s_started = true;
  // A bar that is already installed is kept; the interface file's bar only fills the gap.
  if (!jm_getbar() && jmenu_interface_getbar()) jm_setbar(jmenu_interface_getbar());
  qor_menumodel().reportSharedKeys();
  // Without a message manager there is no toolkit menu to refresh, so the notification is left
  // out.
  if (juce::MessageManager::getInstanceWithoutCreating()) qor_menumodel().menuItemsChanged();
}

short interface_process(t_qor_int id, t_object *window) { return (short)jmenu_process(id, window); }

t_object *interface_gettopwindow(void) {
  t_object *q = qor_receiver();
  return q ? (t_object *)object_attr_getobj(q, sym("activewindow")) : nullptr;
}

void interface_editmenuoverride_enable(t_qor_int flag) { s_editmenuoverride = flag ? 1 : 0; }
t_qor_int interface_editmenuoverride(void) { return s_editmenuoverride; }

void interface_setmenus_default(void) {
  t_jmenubar *bar = qor_menumodel().bar();
  // The first null menu ends the loop. The override runs after the general disabling, so its
  // editing items end up enabled.
  for (int i = 0; t_jm *m = qor_menumodel().menuAt(i); ++i) {
    enable_window_commands(m, false);
    if (s_editmenuoverride) apply_override(m);
  }
  (void)bar;
}

// The override replaces the whole window-based update and, given no menu, covers the entire bar.
// Otherwise a null menu does nothing.
void interface_setmenus_forwindow(t_object *window, t_jm *menu) {
  if (s_editmenuoverride) {
    if (menu) apply_override(menu);
    else
      for (int i = 0; t_jm *m = qor_menumodel().menuAt(i); ++i) apply_override(m);
    return;
  }
  // A target window set in the menu code takes precedence over the window passed in.
  if (t_object *target = jmenu_gettargetwind()) window = target;
  if (!menu) return;
  if (!is_window_object(window)) {
    enable_window_commands(menu, false);
    // From here on null stands for "no usable window": the owner stays null too, and the update
    // below receives both as null.
    window = nullptr;
  } else {
    each_item(menu, [](t_jm *m, t_qor_int n, t_jcommand *c) {
      if (c->target == sym("window")) jm_setitem(m, n, 1);
    });
  }
  t_object *owner = nullptr;
  if (window) {
    owner = (t_object *)object_method(window, sym("getassoc"));
    enable_command(menu, "close", object_method(window, sym("canclose")) != nullptr);
    // Selecting the window that is already on top would change nothing, so the item is enabled
    // only for other windows.
    enable_command(menu, "selectwindow", window != jwind_gettopwindow());
  }
  jmenu_update_forwindow(menu, window, owner);
  if (menu->name == sym("windowmenu") || menu->name == sym("windowsubmenu"))
    jmenu_command_invalidate(sym("window"), nullptr, nullptr);
}

// Rebuilds the window list: old entries go first so repeated updates do not pile up, then visible,
// listable windows with an owner are added by title. An entry made for a command stores the owner
// as its reference, which interface_selectwindow_fromcmd uses to find the window again.
void interface_listwindows(t_jm *menu, t_jcommand *command) {
  if (!menu) return;
  jmenu_clearenums((t_object *)menu, (t_object *)command);
  std::vector<listed> windows;
  for (t_qor_int i = 0; i < jwind_getcount(); ++i) {
    t_object *w = jwind_getat(i);
    t_object *owner = w ? (t_object *)object_method(w, sym("getassoc")) : nullptr;
    // The owner test comes first because a null window also leaves the owner null, so the
    // attributes are read only from a real window.
    if (!owner || !object_attr_getlong(w, sym("listwindow")) || !object_attr_getlong(w, sym("visible"))) continue;
    t_symbol *title = object_attr_getsym(w, sym("title"));
    windows.push_back({owner, title && *title->s_name ? title->s_name : "<untitled>"});
  }
  // The order is by byte value, so "Zoo" comes before "apple"; windows with equal titles keep
  // their order from the window list.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const listed &a, const listed &b) { return strcmp(a.title.c_str(), b.title.c_str()) < 0; });
  for (const listed &l : windows) {
    t_jm_item *item = nullptr;
    if (command) jmenu_addenum3(menu, command, l.title.c_str(), &item, 1);
    else jm_appenditem(menu, l.title.c_str());
    if (item) item->reference = (intptr_t)l.owner;
  }
}

// The stored reference is only compared with the owners of the current windows and not followed,
// so an entry whose window has since closed simply matches nothing. The first match wins, and the
// result is 1 only if a window was brought to the front; the menu-bar object is told either way.
t_qor_int interface_selectwindow_fromcmd(t_qor_int id) {
  t_jm_item *item = jmenuitem_fromid(id, nullptr);
  t_object *window = nullptr;
  if (item && item->reference)
    for (t_qor_int i = 0; i < jwind_getcount() && !window; ++i)
      if (t_object *w = jwind_getat(i); w && (intptr_t)object_method(w, sym("getassoc")) == item->reference) window = w;
  if (window) {
    // With option held, the window moves to the main screen before it is raised.
    if (cocoa_utils_optiondown()) object_method(window, sym("movetomainscreen"));
    object_method(window, sym("bringtofront"));
  }
  interface_menubar_process(id);
  return window ? 1 : 0;
}

// The menu-bar object hears which item of a menu ran.
void interface_menubar_process(t_qor_int id) {
  t_object *bar = sym("menubar")->s_thing;
  t_jm *menu = nullptr;
  // Without a live menu-bar object the lookup is skipped, and the null item ends the call below.
  t_jm_item *item = object_islive(bar) ? jmenuitem_fromid(id, &menu) : nullptr;
  if (!item || !menu) return;
  t_atom position;
  // The items lie in one array, so the pointer difference is a zero-based index; adding 1 matches
  // the numbering of jm_item, making the third item 2 + 1 = 3.
  atom_setlong(&position, (t_qor_int)(item - menu->items) + 1);
  t_atom rv;
  object_method_typed(bar, sym("windowmenuindex"), 1, &position, &rv);
}
