// The menubar class: creating, the script messages, checking and freeing.
#include "toolwindows/menubar_private.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"

namespace {

// Turns script messages into a custom set of menus and keeps the state that installing them needs.
// menubar_new prepares the slots and binds the object to #X; "about" then opens the script,
// "file", "edit", "menutitle" and "item" fill the slots' item lists, and "end" closes it and gives
// up #X. "append" and the check, mark and enable messages work on menus outside a script as well.
// An int installs or restores the menus through deferred calls. Messages number script menus from
// 1 while x->menus counts from 0, so menu 5 is slot 4.
t_class *s_menubar_class = nullptr;
t_class *s_item_class = nullptr;

// The text of the atoms, or "" for none.
t_symbol *atoms_symbol(t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) return gensym("");
  char *text = nullptr;
  t_qor_int size = 0;
  // A failed conversion gives the empty symbol rather than null, so callers can read s_name
  // without a test.
  if (atom_gettext(ac, av, &size, &text, 0) || !text) return gensym("");
  t_symbol *s = gensym(text);
  sysmem_freeptr(text);
  return s;
}

bool reading(t_menubar *x, t_symbol *s) {
  if (x->readingscript) return true;
  object_error((t_object *)x, "%s: not reading a script", s->s_name);
  return false;
}

// Wants n leading integers and at least one atom after them. With n = 2, "5 2 Play" passes, while
// "5 2" has only two atoms where three are needed and is refused.
bool longs_first(t_qor_int ac, t_atom *av, int n) {
  if (ac < n + 1 || !av) return false;
  for (int i = 0; i < n; ++i)
    if (atom_gettype(av + i) != A_INT) return false;
  return true;
}

void bad_arguments(t_menubar *x, t_symbol *s) { object_error((t_object *)x, "%s: bad or missing arguments", s->s_name); }

void *menubar_int(t_menubar *x, t_qor_int n);

void *install_deferred(t_menubar *x, t_symbol *, t_qor_int, t_atom *) {
  // The flag is tested again here because it may have changed since the call was queued: two quick
  // 1s can both queue an install before either runs.
  if (!x->installed) menubar_install(x);
  return nullptr;
}

void *restore_deferred(t_menubar *x, t_symbol *, t_qor_int, t_atom *) {
  if (x->installed) menubar_restore(x);
  return nullptr;
}

void *menubar_int(t_menubar *x, t_qor_int n) {
  if (n && !x->installed)
    defer(x, QOR_METHOD(install_deferred), nullptr, 0, nullptr);
  else if (!n && x->installed)
    defer(x, QOR_METHOD(restore_deferred), nullptr, 0, nullptr);
  return nullptr;
}

void *menubar_about(t_menubar *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) {
    bad_arguments(x, s);
    return nullptr;
  }
  // Opens the script: "file", "edit", "menutitle" and "item" are refused until this is set. An
  // "about" without text returns above and leaves it as it was.
  x->readingscript = 1;
  x->about = atoms_symbol(ac, av);
  return nullptr;
}

// slot counts from 0 and must be one that has an item list: File, Edit or a script slot below
// x->count.
void add_item(t_menubar *x, t_qor_int slot, t_qor_int item, t_qor_int ac, t_atom *av, char appended) {
  t_mbitem *i = menubar_item_new(slot, item, atoms_symbol(ac, av)->s_name, appended);
  if (!i) return;
  linklist_append((t_linklist *)x->menus[slot].items, i);
  // Script items only join the list here; an appended one is also built into the slot's menu at
  // once.
  if (appended) menubar_item_build(x, i, menubar_slot_menu(x, slot));
}

void *menubar_fileedit(t_menubar *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!reading(x, s)) return nullptr;
  if (!longs_first(ac, av, 1)) {
    bad_arguments(x, s);
    return nullptr;
  }
  // One method serves both messages and the message name picks the slot: "file 3 Export" adds
  // Export as item 3 of slot 1, "edit 3 Export" to slot 2.
  add_item(x, s == gensym("file") ? 1 : 2, atom_getlong(av), ac - 1, av + 1, 0);
  return nullptr;
}

void *menubar_menutitle(t_menubar *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!reading(x, s)) return nullptr;
  if (!longs_first(ac, av, 1)) {
    bad_arguments(x, s);
    return nullptr;
  }
  t_qor_int n = atom_getlong(av);
  if (n < MENUBAR_FIRSTSCRIPTMENU) {
    object_error((t_object *)x, "menutitle: index must be >= 5 (was %ld)", (long)n);
    return nullptr;
  }
  // The index counts from 1, so with a count of 6 the message "menutitle 6" fills slot 5 and
  // "menutitle 7" is refused.
  if (n > x->count) {
    object_error((t_object *)x, "menutitle: index must be <= %ld (was %ld)", (long)x->count, (long)n);
    return nullptr;
  }
  t_mbmenu &m = x->menus[n - 1];
  // From here "item" and "append" accept this menu; script_item turns away a slot that is not
  // active.
  m.active = 1;
  m.title = atoms_symbol(ac - 1, av + 1);
  m.customname = m.title;
  // Called for its effect: it makes the slot's menu if there is none yet, using the title, which
  // must therefore be stored first.
  menubar_slot_menu(x, n - 1);
  return nullptr;
}

// Checks the menu and item numbers of "item" and "append".
bool script_item(t_menubar *x, t_qor_int n, t_qor_int item, bool append) {
  // The range tests stand before menus[n - 1] is read, so a number outside the script menus never
  // becomes an index.
  if (n < MENUBAR_FIRSTSCRIPTMENU || n > x->count || !x->menus[n - 1].active) {
    if (append)
      object_error((t_object *)x, "append: menu %d not initialized", (int)n);
    else
      object_error((t_object *)x, "item: menu %ld not initialized with menutitle message", (long)n);
    return false;
  }
  if (item < 1) {
    if (append)
      object_error((t_object *)x, "append: %d illegal as item number", (int)item);
    else
      object_error((t_object *)x, "item: %ld illegal as item number", (long)item);
    return false;
  }
  return true;
}

void *menubar_item(t_menubar *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!reading(x, s)) return nullptr;
  if (!longs_first(ac, av, 2)) {
    bad_arguments(x, s);
    return nullptr;
  }
  t_qor_int n = atom_getlong(av), item = atom_getlong(av + 1);
  if (script_item(x, n, item, false)) add_item(x, n - 1, item, ac - 2, av + 2, 0);
  return nullptr;
}

// Unlike "item" this does not need an open script, so menus can grow after "end"; the menu must
// still have had its "menutitle".
void *menubar_append(t_menubar *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!longs_first(ac, av, 2)) {
    bad_arguments(x, s);
    return nullptr;
  }
  t_qor_int n = atom_getlong(av), item = atom_getlong(av + 1);
  if (script_item(x, n, item, true)) add_item(x, n - 1, item, ac - 2, av + 2, 1);
  return nullptr;
}

// Only records the number on the object, as "newitem" and "saveas" do below; no menu is touched
// here.
void *menubar_open(t_menubar *x, t_qor_int n) {
  x->openitem = n;
  return nullptr;
}
void *menubar_newitem(t_menubar *x, t_qor_int n) {
  x->newitem = n;
  return nullptr;
}
void *menubar_saveas(t_menubar *x, t_qor_int n) {
  x->saveasitem = n;
  return nullptr;
}
void *menubar_closeitem(t_menubar *x) {
  x->closeenabled = 1;
  return nullptr;
}

void *menubar_end(t_menubar *x) {
  t_symbol *poundX = menubar_sym().poundX;
  // Another menubar may have bound itself to #X since, so the symbol is cleared only while it
  // still points to this object.
  if (poundX->s_thing == (t_object *)x) poundX->s_thing = nullptr;
  x->readingscript = 0;
  return nullptr;
}

// Here 1 and 2 mean File and Edit and equal their slot indexes, while script menus keep their
// script number, so 5 is slot 4. Numbers 3 and 4, and script menus without a title message, give
// null.
t_jm *checked_menu(t_menubar *x, t_qor_int n) {
  if (n == 1) return jmenu_lookup(menubar_sym().customfilemenu);
  if (n == 2) return jmenu_lookup(menubar_sym().customeditmenu);
  if (n >= MENUBAR_FIRSTSCRIPTMENU && n <= x->count && x->menus[n - 1].active) return menubar_slot_menu(x, n - 1);
  return nullptr;
}

void *menubar_checkitem(t_menubar *x, t_qor_int n, t_qor_int item, t_qor_int v) {
  jmenu_checkitem(checked_menu(x, n), item, v);
  return nullptr;
}
void *menubar_markitem(t_menubar *x, t_qor_int n, t_qor_int item, t_qor_int v) {
  jmenu_markitem(checked_menu(x, n), item, v);
  return nullptr;
}
void *menubar_enableitem(t_menubar *x, t_qor_int n, t_qor_int item, t_qor_int v) {
  jmenu_enableitem(checked_menu(x, n), item, v);
  return nullptr;
}

void *menubar_stop(t_menubar *x) {
  // Restores directly instead of deferring as an int 0 does; the test makes a repeated stop do
  // nothing.
  if (x->installed) menubar_restore(x);
  return nullptr;
}

void *menubar_assist(t_menubar *x, void *, t_qor_int io, t_qor_int n, char *text) {
  if (!text) return nullptr;
  if (io == 1) {
    snprintf(text, 512, "1 Enables Menus, 0 Disables Menus");
  } else if (n >= 0 && n < x->count) {
    // A script slot has no title until "menutitle" arrives, and the title may be empty; both fall
    // back to the number, so outlet 4 reads "Menu 5 Item Index Chosen". The caller's buffer must
    // hold 512 bytes.
    t_symbol *title = x->menus[n].title;
    if (title && *title->s_name)
      snprintf(text, 512, "%s Menu Item Index Chosen", title->s_name);
    else
      snprintf(text, 512, "Menu %ld Item Index Chosen", (long)(n + 1));
  }
  return nullptr;
}

void *menubar_new(t_symbol *, t_qor_int ac, t_atom *av) {
  t_menubar *x = (t_menubar *)object_alloc(s_menubar_class);
  if (!x) return nullptr;
  t_qor_int count = ac > 0 && atom_gettype(av) == A_INT ? atom_getlong(av) : MENUBAR_MINMENUS;
  // Clamping keeps every later index below x->count inside the menus array. A missing or
  // non-integer first argument has already become the minimum.
  if (count < MENUBAR_MINMENUS) count = MENUBAR_MINMENUS;
  if (count > MENUBAR_MAXMENUS) count = MENUBAR_MAXMENUS;
  x->count = count;
  x->flags = ac > 1 && atom_gettype(av + 1) == A_INT ? atom_getlong(av + 1) : 0;
  x->about = gensym("About Qor");
  x->closeenabled = 1;
  // Needs x->count set, since script slots get their lists only below it.
  menubar_slots_init(x);
  // Outlets are made from the last menu down to the first, so menus[0] gets the one made last;
  // menubar_assist relies on outlet n belonging to menus[n].
  for (t_qor_int i = count - 1; i >= 0; --i) x->menus[i].outlet = intout(x);
  // Bound last, so that a message arriving through #X finds the slots and outlets ready.
  menubar_sym().poundX->s_thing = (t_object *)x;
  return x;
}

void menubar_free(t_menubar *x) {
  // Restoring comes first, while the slots, their items and the model still exist.
  if (x->installed) menubar_restore(x);
  menubar_slots_free(x);
  if (x->model) {
    object_free(x->model);
    x->model = nullptr;
  }
  t_symbol *poundX = menubar_sym().poundX;
  if (poundX->s_thing == (t_object *)x) poundX->s_thing = nullptr;
}

}  // namespace

const menubar_symbols &menubar_sym() {
  // Filled once, on the first call. The values go in by position, so their order must match the
  // members of menubar_symbols.
  static const menubar_symbols s = {
      gensym("#X"), gensym("menubar"), gensym("itemchosen"), gensym("customabout"), gensym("customnew"),
      gensym("customopen"), gensym("customclose"), gensym("customsaveas"), gensym("customsave"),
      gensym("backtoqor"), gensym("windowmenuindex"), gensym("customfilemenu"), gensym("customeditmenu"),
      gensym("windowmenu"), gensym("customhelpmenu"), gensym("qorwindow"), gensym("about"), gensym("close"),
      gensym("qor"), gensym("newjpatcher"), gensym("jopen"), gensym("windsaveas"), gensym("windsave")};
  return s;
}

// Splits the script's text into state, title and key: "(Save/S" gives a disabled item titled
// "Save" with shortcut S.
t_mbitem *menubar_item_new(t_qor_int slot, t_qor_int item, const char *text, char appended) {
  t_mbitem *i = (t_mbitem *)object_alloc(s_item_class);
  if (!i) return nullptr;
  i->slot = slot;
  i->item = item;
  i->enabled = 1;
  i->appended = appended;
  i->command = nullptr;
  const char *t = text ? text : "";
  if (*t == '(') {
    i->enabled = 0;
    ++t;
  }
  size_t len = strlen(t);
  unsigned char last = len ? (unsigned char)t[len - 1] : 0;
  // The key must be a visible ASCII character and some title must precede the slash, so "/S" alone
  // and "Open/ " stay plain titles.
  if (len >= 3 && t[len - 2] == '/' && last > ' ' && last < 0x7f) {
    i->shortcut = last;
    i->text = gensym(std::string(t, len - 2).c_str());
  } else {
    i->text = gensym(t);
  }
  return i;
}

// The reverse of menubar_item_new's parsing: a disabled "Save" with shortcut S comes out as
// "(Save/S". A result longer than size is cut short.
void menubar_item_scripttext(const t_mbitem *i, char *text, size_t size) {
  char key[3] = {0};
  if (i->shortcut) {
    key[0] = '/';
    key[1] = (char)i->shortcut;
  }
  snprintf(text, size, "%s%s%s", i->enabled ? "" : "(", i->text->s_name, key);
}

void menubar_slots_init(t_menubar *x) {
  static const char *const kTitles[] = {"Application", "File", "Edit", "Window"};
  // Covers all the slots, not just those below x->count, because menubar_slots_free walks the same
  // full range and tests these pointers.
  for (t_qor_int i = 0; i < MENUBAR_MAXMENUS; ++i) {
    t_mbmenu &m = x->menus[i];
    m.items = nullptr;
    m.commands = nullptr;
    // The first four menus are active from the start; script menus wait for "menutitle".
    m.active = i < 4 ? 1 : 0;
    m.title = i < 4 ? gensym(kTitles[i]) : nullptr;
    m.customname = i == 1 ? gensym("customfile") : i == 2 ? gensym("customedit") : nullptr;
    m.menuname = i == 1 ? menubar_sym().customfilemenu : i == 2 ? menubar_sym().customeditmenu : nullptr;
    // Only File, Edit and the script slots in use take items. Application and Window keep null
    // lists.
    if (i == 1 || i == 2 || (i >= 4 && i < x->count)) {
      m.items = linklist_new();
      m.commands = linklist_new();
    }
    // Gives each script slot a name of its own, so two menubars never look up each other's menus.
    // menubar_slots_free releases it.
    if (i >= 4) m.menuname = symbol_unique();
  }
  x->itemtable = hashtab_new(0);
  if (x->itemtable) hashtab_flags(x->itemtable, QOR_HOLD_REF);
}

t_jm *menubar_slot_menu(t_menubar *x, t_qor_int slot) {
  if (slot < 0 || slot >= MENUBAR_MAXMENUS || !x->menus[slot].menuname) return nullptr;
  t_mbmenu &m = x->menus[slot];
  // Looking up first makes repeated calls return the same menu. File and Edit are never made here:
  // if their menu does not exist, the result is null.
  if (t_jm *menu = jmenu_lookup(m.menuname)) return menu;
  return slot >= 4 ? jmenu_new(m.menuname, m.title) : nullptr;
}

namespace {
// Called by linklist_funall for each command of a slot, with the menu as the extra argument.
t_qor_int clear_command(void *c, void *menu) {
  jmenu_clearcommands((t_jm *)menu, (t_jcommand *)c);
  return 0;
}
}  // namespace

void menubar_slots_free(t_menubar *x) {
  for (t_qor_int i = 0; i < MENUBAR_MAXMENUS; ++i) {
    t_mbmenu &m = x->menus[i];
    // The menu is found by name each time because no pointer to it is kept in the slot; it may be
    // null.
    t_jm *menu = m.menuname ? jmenu_lookup(m.menuname) : nullptr;
    if (m.commands) {
      // A script menu is the slot's own; File and Edit may show other commands.
      if (i >= 4)
        jmenu_clearcommands(menu, nullptr);
      else
        linklist_funall(m.commands, clear_command, menu);
      // The commands have been taken out of the menu by now, so it is not left pointing at entries
      // of a list that is gone.
      object_free(m.commands);
      m.commands = nullptr;
    }
    if (i >= 4 && menu) object_free(menu);
    // The name goes after the menu, as it is the key the menu was found under.
    if (i >= 4 && m.menuname) symbol_unique_release(m.menuname);
    if (m.items) object_free(m.items);
    m.items = nullptr;
    // With its pointers cleared, a slot passed over a second time has nothing left to free.
    m.menuname = nullptr;
  }
  if (x->itemtable) object_free(x->itemtable);
  x->itemtable = nullptr;
}

void menubar_initclass(void) {
  // The class pointer doubles as the done flag, so a second call registers nothing.
  if (s_menubar_class) return;
  s_item_class = class_new("mbitem", nullptr, nullptr, sizeof(t_mbitem), nullptr, 0);
  class_register(gensym("nobox"), s_item_class);
  t_class *c = class_new("menubar", QOR_METHOD(menubar_new), QOR_METHOD(menubar_free), sizeof(t_menubar), nullptr, A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(menubar_int), "int", A_INT, 0);
  class_addmethod(c, QOR_METHOD(menubar_about), "about", A_GIMME, 0);
  // "apple" is a second name for "about", handled by the same method, so it opens a script too.
  class_addmethod(c, QOR_METHOD(menubar_about), "apple", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(menubar_fileedit), "file", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(menubar_fileedit), "edit", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(menubar_menutitle), "menutitle", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(menubar_item), "item", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(menubar_append), "append", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(menubar_open), "open", A_INT, 0);
  class_addmethod(c, QOR_METHOD(menubar_newitem), "newitem", A_INT, 0);
  class_addmethod(c, QOR_METHOD(menubar_saveas), "saveas", A_INT, 0);
  class_addmethod(c, QOR_METHOD(menubar_closeitem), "closeitem", 0);
  class_addmethod(c, QOR_METHOD(menubar_end), "end", 0);
  class_addmethod(c, QOR_METHOD(menubar_checkitem), "checkitem", A_INT, A_INT, A_INT, 0);
  class_addmethod(c, QOR_METHOD(menubar_markitem), "markitem", A_INT, A_INT, A_INT, 0);
  class_addmethod(c, QOR_METHOD(menubar_enableitem), "enableitem", A_INT, A_INT, A_INT, 0);
  // A_CANT marks methods with C argument lists of their own, which are called from code and cannot
  // be sent as typed messages.
  class_addmethod(c, QOR_METHOD(menubar_save), "save", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(menubar_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(menubar_stop), "stop", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(menubar_assist), "assist", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(menubar_notify), "notify", A_CANT, 0);
  class_register(gensym("box"), c);
  s_menubar_class = c;
  menubar_receiver_initclass();
}
