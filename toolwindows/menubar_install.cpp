// Installing a menubar's menus, restoring the application's bar, and the
// menu events passed on by the receiver.
#include <stdio.h>

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "toolwindows/menubar_private.h"
#include "core/runtime/qor_settings.h"
#include "ui/sysmenu.h"

namespace {

// The bar in use before the first install, kept until restored.
bool s_saved = false;
t_jmenubar *s_savedbar = nullptr;

// Rebuilds a slot's menu from its items (appended ones included: they are
// part of the menu once made). The slot's menu shows only the slot's
// commands; each item keeps the command its first build made.
struct slot_build {
  t_menubar *x;
  t_jm *menu;
};

t_qor_int build_item(void *item, void *arg) {
  slot_build *b = (slot_build *)arg;
  menubar_item_build(b->x, (t_mbitem *)item, b->menu);
  return 0;
}

void build_slot(t_menubar *x, t_qor_int slot) {
  t_mbmenu &m = x->menus[slot];
  t_jm *menu = menubar_slot_menu(x, slot);
  if (!menu || !m.items || !m.commands) return;
  if (linklist_getsize(m.commands)) jmenu_clearcommands(menu, nullptr);
  for (t_qor_int n = 1; n <= jm_itemcount(menu); ++n)
    if (t_jm_item *i = jm_item(menu, n)) jmenuitem_setshortcut(menu, n, i->shortcut);
  slot_build b = {x, menu};
  linklist_funall(m.items, build_item, &b);
}

// The item table, keyed by command id, is made large enough for every item of
// the menus about to be built. Items keep their commands and so their ids: a
// rebuild stores over the same keys.
void size_itemtable(t_menubar *x) {
  t_qor_int n = 0;
  for (t_qor_int slot = 1; slot < x->count; ++slot)
    if (x->menus[slot].items) n += linklist_getsize(x->menus[slot].items);
  if (x->itemtable && x->itemtable->slotcount >= n) return;
  if (x->itemtable) object_free(x->itemtable);
  x->itemtable = hashtab_new(n);
  if (x->itemtable) hashtab_flags(x->itemtable, QOR_HOLD_REF);
}

void send_outlet(t_menubar *x, t_qor_int slot, t_qor_int value) {
  if (slot >= 0 && slot < x->count && x->menus[slot].outlet) outlet_int(x->menus[slot].outlet, value);
}

void *restore_low(t_menubar *x, t_symbol *, t_qor_int, t_atom *) {
  if (x->installed) menubar_restore(x);
  return nullptr;
}

// The front window's object; none without the window layer.
void to_front_window(t_symbol *message) {
  t_object *w = jmenu_gettargetwind();
  if (w) object_method(w, message);
}

}  // namespace

void menubar_item_build(t_menubar *x, t_mbitem *item, t_jm *menu) {
  t_mbmenu &m = x->menus[item->slot];
  if (!menu || !m.commands) return;
  // One selector serves every item: the receiver finds the item by the id.
  static t_symbol *const name = gensym("menubar_item");
  t_jcommand *c = item->command;
  if (!c) {
    c = jcommand_new(name, item->text, menubar_sym().menubar);
    if (!c) return;
    linklist_append(m.commands, c);
    item->command = c;
  }
  c->label = item->text;
  jcommand_setshortcut(c, item->shortcut);
  c->enabled = item->enabled;  // shown by no item yet
  jmenu_add(menu, c);
  hashtab_store(x->itemtable, (t_symbol *)(intptr_t)c->id, (t_object *)item);
}

void menubar_install(t_menubar *x) {
  const menubar_symbols &s = menubar_sym();
  if (!s_saved) {
    s_savedbar = sysmenu_getbar();
    s_saved = true;
  }
  sysmenu_clearbar();
  // (a) the About text
  t_jcommand *appabout = jcommand_lookup(s.about);
  const char *text = x->about && *x->about->s_name ? x->about->s_name : (appabout ? appabout->label->s_name : "");
  if (t_jcommand *about = jcommand_lookup(s.customabout)) about->label = gensym(text);
  jmenu_command_settext(s.customabout->s_name, text);
  // (b) the model
  if (x->model) object_free(x->model);
  x->model = jmenubar_fromdictionary(jmenu_interface_getdictionary(), gensym("menus_menubar"), s.menubar);
  // (c) - (f) the item table, File, Edit and the script menus
  size_itemtable(x);
  jcommand_enable(jcommand_lookup(s.close), x->closeenabled);
  for (t_qor_int slot = 1; slot < x->count; ++slot) {
    if (slot == 3 || (slot >= 4 && !x->menus[slot].active)) continue;
    build_slot(x, slot);
    if (slot >= 4 && x->model) jmenubar_addmenu(x->model, menubar_slot_menu(x, slot), 0);
  }
  // (g) Window and Help
  if (x->model) {
    t_jm *window = jmenu_lookup(s.windowmenu);
    t_jcommand *console = jcommand_lookup(s.qorwindow);
    jmenu_clearcommands(window, console);
    if (!g_qor_hideconsoleitem) jmenu_add(window, console);
    jmenubar_addmenu(x->model, window, 0);
    jmenubar_addmenu(x->model, jmenu_lookup(s.customhelpmenu), 0);
  }
  sysmenu_setbar(x->model);
  x->installed = 1;
  object_attach_byptr(x, menubar_receiver());
}

void menubar_restore(t_menubar *x) {
  object_detach_byptr(x, menubar_receiver());
  x->installed = 0;
  if (x->model && sysmenu_getbar() == x->model) {
    sysmenu_clearbar();
    sysmenu_destroybar(x->model);
    x->model = nullptr;
  }
  if (s_saved) {
    if (s_savedbar) sysmenu_setbar(s_savedbar);
    s_savedbar = nullptr;
    s_saved = false;
  }
}

void *menubar_notify(t_menubar *x, t_symbol *, t_symbol *msg, void *, void *data) {
  const menubar_symbols &s = menubar_sym();
  if (!x->installed) return nullptr;
  if (msg == s.itemchosen) {
    t_object *found = nullptr;
    if (hashtab_lookup(x->itemtable, (t_symbol *)data, &found) || !found) return nullptr;
    t_mbitem *i = (t_mbitem *)found;
    if (i->slot < MENUBAR_MAXMENUS && x->menus[i->slot].active) send_outlet(x, i->slot, i->item);
  } else if (msg == s.customabout) {
    send_outlet(x, 0, 1);
  } else if (msg == s.customnew) {
    if (x->newitem)
      send_outlet(x, 1, x->newitem);
    else if (s.qor->s_thing)
      typedmess(s.qor->s_thing, s.newjpatcher, 0, nullptr);
  } else if (msg == s.customopen) {
    if (x->openitem)
      send_outlet(x, 1, x->openitem);
    else if (s.qor->s_thing)
      typedmess(s.qor->s_thing, s.jopen, 0, nullptr);
  } else if (msg == s.customsaveas) {
    if (x->saveasitem)
      send_outlet(x, 1, x->saveasitem);
    else
      to_front_window(s.windsaveas);
  } else if (msg == s.customsave) {
    if (x->saveasitem)
      send_outlet(x, 1, x->saveasitem - 1);
    else
      to_front_window(s.windsave);
  } else if (msg == s.backtoqor) {
    defer_low(x, QOR_METHOD(restore_low), nullptr, 0, nullptr);
  } else if (msg == s.windowmenuindex) {
    send_outlet(x, 3, (t_qor_int)(intptr_t)data);
  }
  return nullptr;
}
