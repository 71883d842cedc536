// Menus, menu-bar models and commands as data records.
#include "ui/jmenu.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <set>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/eventcontext.h"
#include "core/runtime/sysmem.h"
#include "graphics/jkeyboard.h"
#include "ui/menu_enumerate.h"

namespace {

// The three classes stay null until make_classes builds them. jm_new, jmenubar_new and
// jcommand_new call it before they allocate, so callers need no start-up step.
t_class *s_menu_class = nullptr;
t_class *s_bar_class = nullptr;
t_class *s_command_class = nullptr;

// Keyed by symbol pointer: gensym gives one symbol per spelling, so equal names are equal keys. A
// later menu of the same name replaces the entry while the earlier one lives on.
std::map<t_symbol *, t_jm *> s_named_menus;
std::map<t_symbol *, t_jcommand *> s_commands;
// Holds each menu from jm_new until menu_free. It serves for walking to a command's items, and for
// testing whether a stored menu pointer still stands for a live menu without dereferencing it.
std::set<t_jm *> s_menus;
t_jmenubar *s_current = nullptr;
t_jmenubar *s_installed = nullptr;
// Raised before use, so the first id taken from it is 4353.
t_qor_int s_last_command_id = 4352;  // ids handed out start above the toolkit's own
t_object *s_targetwind = nullptr;  // the window a running command acts on
// Makes a window the target for the length of a command; the target is
// cleared afterwards, also when the command ran inside another.
struct TargetScope {
  explicit TargetScope(t_object *window) { s_targetwind = window; }
  ~TargetScope() { s_targetwind = nullptr; }
  TargetScope(const TargetScope &) = delete;
  TargetScope &operator=(const TargetScope &) = delete;
};
// While set, it replaces the target that jmenu_update_forwindow is given.
t_object *s_popuptarget = nullptr;  // the owner of a pop-up's window while it shows
// Where an id was last seen: checked on use, so stale entries cost a scan.
std::unordered_map<t_qor_int, t_jm *> s_menu_of_id;
std::unordered_map<t_qor_int, t_jcommand *> s_command_of_id;
// The menus each enumerated command fills.
std::map<t_jcommand *, std::vector<t_jm *>> s_enum_menus;
// Fixed ids commands are also found under (jmenu_command_setid).
std::unordered_map<t_qor_int, t_jcommand *> s_fixed_ids;

// Null becomes the empty symbol, so whoever stores the result can read its s_name without a check.
t_symbol *text_symbol(const char *text) { return gensym(text ? text : ""); }

// The toolkit's standard editing commands keep its ids; every other id is
// fresh and never reused.
t_qor_int new_command_id(t_symbol *message) {
  if (t_qor_int standard = jmenu_jucecommandid(message)) return standard;
  return ++s_last_command_id;
}

// Keeps shown equal to the number of items carrying the command. command_free, jcommand_enable and
// jmenu_command_eachitem skip their walk when it is 0, so an item must pass through here before it
// is dropped or overwritten. A second call on the same item does nothing, since the command is
// null by then.
void forget_command(t_jm_item *i) {
  if (i->command) --((t_jcommand *)i->command)->shown;
  i->command = nullptr;
}

void menu_free(t_jm *x) {
  // Leaves the set first, so the submenu loop below doesn't visit the dying menu. Bars are not
  // told: they keep the pointer, and jmenubar_getmenu checks it against this set.
  s_menus.erase(x);
  for (auto &entry : s_enum_menus) entry.second.erase(std::remove(entry.second.begin(), entry.second.end(), x), entry.second.end());
  // The commands outlive the menu, so their counts must drop while the items can still be read.
  for (t_qor_int i = 0; i < x->count; ++i) forget_command(x->items + i);
  if (x->name) {
    auto it = s_named_menus.find(x->name);
    // A newer menu may have taken the name since, and its entry has to stay.
    if (it != s_named_menus.end() && it->second == x) s_named_menus.erase(it);
  }
  // Other menus forget it as a submenu, models as a bar menu.
  for (t_jm *m : s_menus)
    for (t_qor_int i = 0; i < m->count; ++i)
      if (m->items[i].submenu == x) m->items[i].submenu = nullptr;
  if (x->items) sysmem_freeptr(x->items);
  x->items = nullptr;
}

void bar_free(t_jmenubar *x) {
  if (s_current == x) s_current = nullptr;
  if (s_installed == x) s_installed = nullptr;
  // Only the array of pointers goes; the menus in it are not the bar's to free.
  if (x->menus) sysmem_freeptr(x->menus);
  if (x->shortcuts) sysmem_freeptr(x->shortcuts);
}

void command_free(t_jcommand *x) {
  auto it = s_commands.find(x->name);
  if (it != s_commands.end() && it->second == x) s_commands.erase(it);
  s_enum_menus.erase(x);
  // Several fixed ids can lead to one command, so the whole map is walked; erase hands back the
  // next position, which keeps the loop valid.
  for (auto it = s_fixed_ids.begin(); it != s_fixed_ids.end();) it = it->second == x ? s_fixed_ids.erase(it) : std::next(it);
  // No item may keep a pointer to the command. This has to run while x is still readable, because
  // forget_command lowers x->shown for each item removed.
  if (x->shown > 0)
    for (t_jm *m : s_menus) jmenu_clearcommands(m, x);
}

void make_classes() {
  // The menu class stands for all three, so later calls return at once.
  if (s_menu_class) return;
  t_symbol *nobox = gensym("nobox");
  s_menu_class = class_new("jm", nullptr, QOR_METHOD(menu_free), sizeof(t_jm), nullptr, 0);
  s_bar_class = class_new("jmenubar", nullptr, QOR_METHOD(bar_free), sizeof(t_jmenubar), nullptr, 0);
  s_command_class = class_new("jcommand", nullptr, QOR_METHOD(command_free), sizeof(t_jcommand), nullptr, 0);
  class_obexoffset_set(s_command_class, offsetof(t_jcommand, obex));
  class_register(nobox, s_menu_class);
  class_register(nobox, s_bar_class);
  class_register(nobox, s_command_class);
}

// Makes room for one more item by doubling: 0, 8, 16, 32. When memory runs out, the old block and
// capacity stay as they were. Growing may move the block, so a t_jm_item pointer must not be kept
// across an insertion.
bool grow_items(t_jm *m) {
  if (m->count < m->capacity) return true;
  t_qor_int cap = m->capacity ? m->capacity * 2 : 8;
  void *p = m->items ? sysmem_resizeptr(m->items, (t_qor_size)(cap * (t_qor_int)sizeof(t_jm_item)))
                     : sysmem_newptr((t_qor_size)(cap * (t_qor_int)sizeof(t_jm_item)));
  if (!p) return false;
  m->items = (t_jm_item *)p;
  m->capacity = cap;
  return true;
}

// Inserts a fresh item at index (0-based); answers its number from 1.
t_qor_int insert_at(t_jm *m, t_qor_int index, t_symbol *text, t_qor_int flags) {
  if (!m || !grow_items(m)) return 0;
  // An index outside 0 to count means the end.
  if (index < 0 || index > m->count) index = m->count;
  // With 3 items and index 1, the items at 1 and 2 move to 2 and 3, the new one lands at 1, and
  // the answer is 2.
  memmove(m->items + index + 1, m->items + index, sizeof(t_jm_item) * (size_t)(m->count - index));
  // The new item carries no command and no id. A caller that sets a command must also raise the
  // command's shown.
  m->items[index] = {text, flags, 0, nullptr, nullptr, 0, 0};
  ++m->count;
  return index + 1;
}

// A row becomes a real command when jcommand_lookup is first asked for its name; target names the
// symbol whose object receives it.
struct fixed_command {
  const char *name, *label, *target;
};

// Stand-ins for the commands of the interface file.
const fixed_command kFixedCommands[] = {
    {"about", "About Qor", "qor"},           {"close", "Close", "qor"},
    {"qorwindow", "Qor Window", "qor"},      {"customabout", "About", "menubar"},
    {"customnew", "New", "menubar"},         {"customopen", "Open...", "menubar"},
    {"customclose", "Close", "menubar"},     {"customsaveas", "Save As...", "menubar"},
    {"customsave", "Save", "menubar"},       {"backtoqor", "Back to Qor", "menubar"},
};

// jmenu_lookup makes such a menu, empty, the first time its name is asked for.
struct fixed_menu {
  const char *name, *title;
};

const fixed_menu kFixedMenus[] = {
    {"customfilemenu", "File"}, {"customeditmenu", "Edit"}, {"windowmenu", "Window"}};

}  // namespace

// ---- The native menu layer --------------------------------------------------

t_jm *jm_new(const char *title) {
  make_classes();
  t_jm *m = (t_jm *)object_alloc(s_menu_class);
  if (!m) return nullptr;
  m->title = text_symbol(title);
  // Registration makes the menu's items reachable by id and by command. The caller owns the menu
  // and ends it with jm_delete, which leads to menu_free.
  s_menus.insert(m);
  return m;
}

void jm_delete(t_jm *menu) {
  if (menu) object_free(menu);
}

short jm_getid(t_jm *menu) { return menu ? menu->id : 0; }
const char *jm_gettitle(t_jm *menu) { return menu && menu->title ? menu->title->s_name : nullptr; }

// Item numbers run from 1 to count and anything else gives null, so the 0 of a failed insertion
// can be passed straight in. The pointer holds only until items are next inserted or removed.
t_jm_item *jm_item(t_jm *menu, t_qor_int n) {
  if (!menu || n < 1 || n > menu->count) return nullptr;
  return menu->items + (n - 1);
}

const char *jm_gettext(t_jm *menu, t_qor_int n) {
  t_jm_item *i = jm_item(menu, n);
  return i ? i->text->s_name : nullptr;
}

void jm_settext(t_jm *menu, t_qor_int n, const char *text) {
  t_jm_item *i = jm_item(menu, n);
  if (!i) return;
  i->text = text_symbol(text);
  // Only items with a command have a label to return to; a plain item keeps the new text.
  if (i->command) i->flags |= JM_ITEM_TEXTCHANGED;  // the label comes back at the next update
}

t_qor_int jm_appenditem(t_jm *menu, const char *text) {
  return insert_at(menu, menu ? menu->count : 0, text_symbol(text), JM_ITEM_ENABLED);
}

t_qor_int jm_appendseparator(t_jm *menu) {
  return insert_at(menu, menu ? menu->count : 0, text_symbol("-"), JM_ITEM_SEPARATOR);
}

t_qor_int jm_insertitem(t_jm *menu, t_qor_int n, const char *text) {
  if (!menu) return 0;
  // The new item goes after item n: 0 puts it first, and 2 makes it item 3.
  if (n < 0) n = 0;
  return insert_at(menu, n > menu->count ? menu->count : n, text_symbol(text), JM_ITEM_ENABLED);
}

void jm_deleteitem(t_jm *menu, t_qor_int n) {
  if (!jm_item(menu, n)) return;
  // The count must drop before the memmove writes over the item. With 5 items and n = 2, items 3
  // to 5 then move down one place.
  forget_command(menu->items + n - 1);
  memmove(menu->items + n - 1, menu->items + n, sizeof(t_jm_item) * (size_t)(menu->count - n));
  --menu->count;
}

void jm_deleteallitems(t_jm *menu) {
  if (!menu) return;
  for (t_qor_int i = 0; i < menu->count; ++i) forget_command(menu->items + i);
  // The block and its capacity stay for the next filling. Submenus of the items are let go, not
  // freed.
  menu->count = 0;
}

t_qor_int jm_itemcount(t_jm *menu) { return menu ? menu->count : 0; }

t_jm *jm_getsubmenu(t_jm *menu, t_qor_int n) {
  t_jm_item *i = jm_item(menu, n);
  return i ? i->submenu : nullptr;
}

void jm_assignsubmenu(t_jm *menu, t_qor_int n, t_jm *sub) {
  // A menu given as its own submenu clears the link instead. Longer loops are still possible, and
  // update_menu's depth limit ends those.
  if (t_jm_item *i = jm_item(menu, n)) i->submenu = sub != menu ? sub : nullptr;
}

namespace {
// Any nonzero value sets the flag, and an item number out of range is ignored.
void set_flag(t_jm *menu, t_qor_int n, t_qor_int flag, t_qor_int on) {
  if (t_jm_item *i = jm_item(menu, n)) i->flags = on ? (i->flags | flag) : (i->flags & ~flag);
}
}  // namespace

void jm_checkitem(t_jm *menu, t_qor_int n, t_qor_int state) { set_flag(menu, n, JM_ITEM_CHECKED, state); }
t_qor_int jm_getcheck(t_jm *menu, t_qor_int n) {
  t_jm_item *i = jm_item(menu, n);
  return i && (i->flags & JM_ITEM_CHECKED) ? 1 : 0;
}
void jm_setitem(t_jm *menu, t_qor_int n, t_qor_int enabled) { set_flag(menu, n, JM_ITEM_ENABLED, enabled); }
void jm_setheader(t_jm *menu, t_qor_int n, t_qor_int state) { set_flag(menu, n, JM_ITEM_HEADER, state); }
void jm_setcmdid(t_jm *menu, t_qor_int n, t_qor_int id) {
  if (t_jm_item *i = jm_item(menu, n)) i->cmdid = id;
}
void jm_setreference(t_jm *menu, t_qor_int reference) {
  if (menu) menu->reference = reference;
}
t_qor_int jm_getreference(t_jm *menu) { return menu ? menu->reference : 0; }

void jm_setshortcut(t_jmenubar *bar, t_qor_int cmd, t_qor_int key, t_qor_int modifiers) {
  if (!bar) return;
  // Grows by one entry per call and appends, without looking for an earlier shortcut of the same
  // command.
  void *p = bar->shortcuts
                ? sysmem_resizeptr(bar->shortcuts, (t_qor_size)((bar->nshortcuts + 1) * (t_qor_int)sizeof(t_jm_shortcut)))
                : sysmem_newptr((t_qor_size)sizeof(t_jm_shortcut));
  if (!p) return;
  bar->shortcuts = (t_jm_shortcut *)p;
  bar->shortcuts[bar->nshortcuts++] = {cmd, key, modifiers};
}

void jm_insertmenu(t_jmenubar *bar, t_jm *menu, t_qor_int position) {
  // The position only decides whether the menu is added: -1 adds nothing, any other value appends
  // it at the end.
  if (position != -1) jmenubar_addmenu(bar, menu, 0);
}

t_jmenubar *jm_getbar(void) { return s_installed; }
void jm_setbar(t_jmenubar *bar) { s_installed = bar; }

void jm_destroybar(t_jmenubar *bar) {
  if (bar) object_free(bar);
}

t_qor_int jm_gethelp(void) { return -1; }
void jm_copyitems(t_jm *, t_jm *) {}
void jm_sethelptext(t_jm *, t_qor_int, const char *) {}

// ---- Menu-bar models --------------------------------------------------------

t_jmenubar *jmenubar_new(t_symbol *name) {
  make_classes();
  t_jmenubar *b = (t_jmenubar *)object_alloc(s_bar_class);
  if (b) b->name = name;
  return b;
}

// The bar borrows the menu and appends it; the third argument has no effect. If growing fails, the
// bar stays as it was.
void jmenubar_addmenu(t_jmenubar *bar, t_jm *menu, t_qor_int) {
  if (!bar || !menu) return;
  if (bar->count == bar->capacity) {
    t_qor_int cap = bar->capacity ? bar->capacity * 2 : 8;
    void *p = bar->menus ? sysmem_resizeptr(bar->menus, (t_qor_size)(cap * (t_qor_int)sizeof(t_jm *)))
                         : sysmem_newptr((t_qor_size)(cap * (t_qor_int)sizeof(t_jm *)));
    if (!p) return;
    bar->menus = (t_jm **)p;
    bar->capacity = cap;
  }
  bar->menus[bar->count++] = menu;
}

t_jm *jmenubar_getmenu(t_jmenubar *bar, t_qor_int index) {
  if (!bar || index < 0 || index >= bar->count) return nullptr;
  // The stored pointer is compared, not followed, so a menu freed since it was added answers null.
  return s_menus.count(bar->menus[index]) ? bar->menus[index] : nullptr;
}

t_jmenubar *jmenubar_getcurrent(void) { return s_current; }
void jmenubar_setcurrent(t_jmenubar *bar) { s_current = bar; }

t_jmenubar *jmenubar_fromdictionary(struct dictionary *, t_symbol *name, t_symbol *) {
  t_jmenubar *b = jmenubar_new(name);
  if (!b) return nullptr;
  // jmenu_lookup answers the same menu each time while it lives, so bars made here share their
  // File and Edit menus.
  jmenubar_addmenu(b, jmenu_lookup(gensym("customfilemenu")), 0);
  jmenubar_addmenu(b, jmenu_lookup(gensym("customeditmenu")), 0);
  return b;
}


// ---- Named menus and commands -----------------------------------------------

t_jm *jmenu_lookup(t_symbol *name) {
  if (!name) return nullptr;
  auto it = s_named_menus.find(name);
  if (it != s_named_menus.end()) return it->second;
  // The made menu registers itself under the name, so the next lookup ends at the map above. If it
  // is freed, a later lookup makes a new, empty one.
  for (const fixed_menu &f : kFixedMenus)
    if (name == gensym(f.name)) return jmenu_new(name, gensym(f.title));
  return nullptr;
}

t_jm *jmenu_new(t_symbol *name, t_symbol *title) {
  t_jm *m = jm_new(title ? title->s_name : "");
  // Without a name the menu still lives in s_menus, but jmenu_lookup can't find it.
  if (m && name) {
    m->name = name;
    s_named_menus[name] = m;
  }
  return m;
}

namespace {
// jcommand_new fills unset messages with the empty symbol, so both null and empty count as having
// no enumeration.
bool enumerated(const t_jcommand *c) { return c->enummsg && c->enummsg != gensym(""); }

// Each item has an id of its own: the first item of a command takes the
// command's id, later ones fresh ids; the toolkit's editing ids are shared.
t_qor_int item_id(t_jcommand *c) {
  // The item being added is counted already.
  if (jmenu_jucecommandid(c->name) || c->shown <= 1 || !jmenuitem_fromid(c->id, nullptr)) return c->id;
  // Reached when another item already holds the command's id. With a command of id 4353, its first
  // item gets 4353 and a second one the next free number; jcommand_fromid then finds the command
  // through the item.
  return new_command_id(nullptr);
}
}  // namespace

t_qor_int jmenu_add(t_jm *menu, t_jcommand *command) {
  if (!menu || !command) return 0;
  if (enumerated(command)) {
    std::vector<t_jm *> &shown = s_enum_menus[command];
    // The menu is noted once, however often the command is added, so that jmenu_command_invalidate
    // can refill it later.
    if (std::find(shown.begin(), shown.end(), menu) == shown.end()) shown.push_back(menu);
    jmenu_enumerate(menu, command);
    // An enumeration may add any number of entries, so the answer is the number of the menu's last
    // item.
    return menu->count;
  }
  t_qor_int n = insert_at(menu, menu->count, command->label, JM_ITEM_ENABLED);
  t_jm_item *i = jm_item(menu, n);
  if (!i) return 0;
  i->command = (t_object *)command;
  // Must come before item_id, which takes a count of 1 to mean that this is the command's only
  // item.
  ++command->shown;
  // The first plain command added to the menu becomes its default.
  if (!menu->defaultcommand) menu->defaultcommand = command->name;
  i->cmdid = item_id(command);
  i->shortcut = command->shortcut;
  // The item was inserted enabled, so only a disabled command needs a change. State and shortcut
  // are likewise copied from the command as it stands now.
  if (!command->enabled) i->flags &= ~JM_ITEM_ENABLED;
  if (command->state) i->flags |= JM_ITEM_CHECKED;
  if (command->flags & JCOMMAND_HEADER) i->flags |= JM_ITEM_HEADER;
  return n;
}

t_qor_int jmenu_addseparator(t_jm *menu) { return jm_appendseparator(menu); }

t_qor_int jmenu_addsubmenu(t_jm *menu, t_jm *submenu, t_jcommand *command) {
  if (!menu || !submenu || submenu == menu) return 0;
  t_jm_item *i = jm_item(menu, insert_at(menu, menu->count, submenu->title, JM_ITEM_ENABLED));
  if (!i) return 0;
  i->submenu = submenu;
  if (command) {
    // The id stays 0, so jmenuitem_fromid doesn't find this item; the command is here to be asked
    // when the menu is updated.
    i->command = (t_object *)command;
    ++command->shown;
  }
  return menu->count;
}

void jmenu_clearitems(t_jm *menu) { jm_deleteallitems(menu); }

t_jm_item *jmenu_getitemforcommand(t_jm *menu, t_jcommand *command) {
  for (t_qor_int n = 1; command && n <= jm_itemcount(menu); ++n)
    if (menu->items[n - 1].command == (t_object *)command) return menu->items + n - 1;
  return nullptr;
}

// Changes the items only, not the commands' own enabled field. Items added later follow that
// field, and a receiver's answer at the next update can override the flag.
void jmenu_command_enableall_fortarget(t_symbol *target, t_qor_int flag) {
  for (t_jm *m : s_menus)
    for (t_qor_int n = 1; n <= m->count; ++n)
      if (auto *c = (t_jcommand *)m->items[n - 1].command; c && c->target == target) jm_setitem(m, n, flag);
}

t_qor_int jmenuitem_getcheck(t_jm *menu, t_qor_int n) { return jm_getcheck(menu, n); }

void jmenuitem_enable(t_jm *menu, t_qor_int n, t_qor_int state) { jm_setitem(menu, n, state); }
void jmenuitem_setshortcut(t_jm *menu, t_qor_int n, t_qor_int key) {
  if (t_jm_item *i = jm_item(menu, n)) i->shortcut = key;
}

// One pass: the items that stay move down over the removed ones.
void jmenu_clearcommands(t_jm *menu, t_jcommand *command) {
  if (!menu) return;
  // The next place to fill. With 5 items of which 2 and 4 go, item 3 moves to place 2, item 5 to
  // place 3, and the count becomes 3.
  t_qor_int kept = 0;
  for (t_qor_int i = 0; i < menu->count; ++i) {
    t_jm_item &item = menu->items[i];
    // A null command stands for all of them: each item with a command goes, while separators and
    // plain items stay.
    if (item.command && (!command || item.command == (t_object *)command)) {
      forget_command(&item);
      continue;
    }
    if (kept != i) menu->items[kept] = item;
    ++kept;
  }
  menu->count = kept;
}

void jmenu_checkitem(t_jm *menu, t_qor_int n, t_qor_int value) { jm_checkitem(menu, n, value); }
void jmenu_markitem(t_jm *menu, t_qor_int n, t_qor_int value) { set_flag(menu, n, JM_ITEM_MARKED, value); }
void jmenu_enableitem(t_jm *menu, t_qor_int n, t_qor_int value) { jm_setitem(menu, n, value); }

namespace {
// Every item of the command shows the text until the next update.
t_qor_int show_text(const char *name, t_symbol *(*text_for)(t_jcommand *, const void *), const void *data) {
  t_jcommand *c = jcommand_lookup(gensym(name ? name : ""));
  if (!c) return -1;
  // Worked out once for all items. The text goes to the items and not to the command, so an item
  // added later starts with the label again.
  t_symbol *text = text_for(c, data);
  for (t_jm *m : s_menus)
    for (t_qor_int i = 0; i < m->count; ++i)
      if (m->items[i].command == (t_object *)c) {
        m->items[i].text = text;
        // Tells update_menu to put the command's label back.
        m->items[i].flags |= JM_ITEM_TEXTCHANGED;
      }
  return 0;
}
}  // namespace

t_qor_int jmenu_command_settext(const char *name, const char *text) {
  return show_text(name, [](t_jcommand *, const void *t) { return text_symbol((const char *)t); }, text);
}

t_qor_int jmenu_command_invert(const char *name, t_qor_int flag) {
  // Showing invlabel does more than change the text: jmenu_command_process compares the item's
  // text with it to choose between invmsg and the command's name. Passing the address of flag is
  // fine because show_text reads it before returning.
  return show_text(name, [](t_jcommand *c, const void *f) { return *(const t_qor_int *)f ? c->invlabel : c->label; },
                   &flag);
}

void jmenu_command_checkitems(t_symbol *name, t_qor_int state) {
  t_jcommand *c = jcommand_lookup(name);
  if (!c) return;
  // Kept on the command too, so items that jmenu_add makes later start with the same check mark.
  c->state = state ? 1 : 0;
  for (t_jm *m : s_menus)
    for (t_qor_int i = 0; i < m->count; ++i)
      if (m->items[i].command == (t_object *)c) jm_checkitem(m, i + 1, state);
}

t_object *jmenu_gettargetwind(void) { return s_targetwind; }

void jmenu_cleartargetwind(t_object *window) {
  // A call for a window other than the target leaves the target alone.
  if (window && s_targetwind == window) s_targetwind = nullptr;
}

t_jcommand *jcommand_new(t_symbol *name, t_symbol *label, t_symbol *target) {
  make_classes();
  if (!name) return nullptr;
  t_jcommand *c = (t_jcommand *)object_alloc(s_command_class);
  if (!c) return nullptr;
  c->name = name;
  c->label = label ? label : name;
  c->target = target ? target : gensym("qor");
  // Taken from the name, so an editing command gets its standard id and others the next free one.
  c->id = new_command_id(name);
  c->enabled = 1;
  // Empty symbols rather than null, the value that enumerated and jmenu_command_process test for.
  c->invmsg = c->invlabel = c->enummsg = c->enumtarget = c->cluename = gensym("");
  // A command of the same name made earlier loses its entry but is not freed.
  s_commands[name] = c;
  return c;
}

t_jcommand *jcommand_lookup(t_symbol *name) {
  if (!name) return nullptr;
  auto it = s_commands.find(name);
  if (it != s_commands.end()) return it->second;
  // May create a command and so change s_commands; don't call it while walking that map.
  for (const fixed_command &f : kFixedCommands)
    if (name == gensym(f.name)) return jcommand_new(name, gensym(f.label), gensym(f.target));
  return nullptr;
}

t_jcommand *jcommand_fromid(t_qor_int id) {
  // Fixed ids come first, ahead of the commands' own.
  auto fixed = s_fixed_ids.find(id);
  if (fixed != s_fixed_ids.end()) return fixed->second;
  auto known = s_command_of_id.find(id);
  if (known != s_command_of_id.end()) {
    auto it = s_commands.find(known->second->name);
    if (it != s_commands.end() && it->second == known->second && known->second->id == id) return known->second;
    s_command_of_id.erase(known);
  }
  for (const auto &entry : s_commands)
    if (entry.second->id == id) {
      s_command_of_id[id] = entry.second;
      return entry.second;
    }
  // An enumerated entry runs its command.
  t_jm_item *item = id > 0 ? jmenuitem_fromid(id, nullptr) : nullptr;
  // Enumerated entries and a command's further items have ids that no command holds itself, so the
  // item is what leads to the command.
  return item ? (t_jcommand *)item->command : nullptr;
}

t_qor_int jmenu_command_setid(const char *name, t_qor_int id) {
  t_jcommand *c = name ? jcommand_lookup(gensym(name)) : nullptr;
  // Refuses 0, an unknown name and an id that already leads to a command, even this one. The
  // command's own id keeps working beside the fixed one.
  if (!c || !id || jcommand_fromid(id)) return -1;
  s_fixed_ids[id] = c;
  return 0;
}

void jcommand_enable(t_jcommand *command, t_qor_int state) {
  if (!command) return;
  // Stored before the early return, so a command shown nowhere yet still passes its state to items
  // added later.
  command->enabled = state ? 1 : 0;
  if (command->shown <= 0) return;
  for (t_jm *m : s_menus)
    for (t_qor_int i = 0; i < m->count; ++i)
      if (m->items[i].command == (t_object *)command) jm_setitem(m, i + 1, state);
}

void jcommand_setshortcut(t_jcommand *command, t_qor_int key) {
  // Items already in menus keep their key; jmenuitem_setshortcut changes those.
  if (command) command->shortcut = key;
}

// Sends the command straight to its target symbol's object, without setting a target window or an
// event context as jmenu_process does. The answer 1 means the message was sent, not that the
// receiver knew it.
t_qor_int jcommand_choose(t_jcommand *command) {
  if (!command || !command->enabled) return 0;
  t_object *target = command->target->s_thing;
  if (!object_islive(target)) return 0;
  // Sent typed with a result atom, so command-table commands ({gimmeback})
  // are reached as well as plainly typed methods.
  t_atom a, rv;
  atom_setlong(&a, command->id);
  object_method_typed(target, command->name, 1, &a, &rv);
  return 1;
}

t_qor_int jm_choose(t_jm *menu, t_qor_int n) {
  t_jm_item *i = jm_item(menu, n);
  // The item's flag and the command's own enabled field must both be on; jcommand_choose tests the
  // second.
  if (!i || !(i->flags & JM_ITEM_ENABLED) || !i->command) return 0;
  return jcommand_choose((t_jcommand *)i->command);
}

namespace {
// Id 0 means none and matches nothing. An item that was given an id but has no command is passed
// over too.
t_jm_item *item_in(t_jm *m, t_qor_int id) {
  for (t_qor_int i = 0; i < m->count; ++i)
    if (id && m->items[i].command && m->items[i].cmdid == id) return m->items + i;
  return nullptr;
}
}  // namespace

t_jm_item *jmenuitem_fromid(t_qor_int id, t_jm **menu) {
  auto known = s_menu_of_id.find(id);
  // The remembered menu may have been freed, so it must be in s_menus before its items are read.
  // If it no longer holds the id, the scan below finds the right menu and overwrites the entry.
  if (known != s_menu_of_id.end() && s_menus.count(known->second))
    if (t_jm_item *i = item_in(known->second, id)) {
      if (menu) *menu = known->second;
      return i;
    }
  for (t_jm *m : s_menus)
    if (t_jm_item *i = item_in(m, id)) {
      s_menu_of_id[id] = m;
      if (menu) *menu = m;
      return i;
    }
  return nullptr;
}

t_object *jcommand_windowreceiver(t_jcommand *c, t_object *window, t_object *owner) {
  if (!c) return nullptr;
  if (!window) return owner;
  // A window with a method of the command's name takes it itself; otherwise the object it gives
  // for "getassoc" does.
  return zgetfn(window, c->name) ? window : (t_object *)object_method(window, gensym("getassoc"));
}

namespace {

t_object *command_receiver(t_jcommand *c, t_object *window) {
  if (c->target == gensym("window")) return jcommand_windowreceiver(c, window, nullptr);
  if (c->target == gensym("owner") && window) return (t_object *)object_method(window, gensym("getassoc"));
  // Also reached by an "owner" command without a window, which then goes to whatever object is
  // bound to the symbol "owner".
  return c->target->s_thing;
}

void send_typed(t_object *to, t_symbol *message, t_qor_int ac, t_atom *av) {
  t_atom rv;
  object_method_typed(to, message, ac, av, &rv);
}

}  // namespace

// Sends one of three forms: a toggle gets its new state, an enumerated command gets the entry's
// text, id and reference, and any other gets the id. It answers -1 if nothing could receive it.
t_qor_int jmenu_command_process(t_jcommand *command, t_qor_int id, t_object *window) {
  if (!command) return -1;
  t_jm *menu = nullptr;
  t_jm_item *item = jmenuitem_fromid(id, &menu);
  t_symbol *text = item && item->text ? item->text : gensym("");
  t_object *to = command_receiver(command, window);
  if (!object_islive(to)) return -1;
  // Set after the receiver check, so a refused command leaves the target window as it was.
  TargetScope scope(window);
  t_atom args[4];
  if (command->flags & JCOMMAND_TOGGLE) {
    if (item) {
      // Sends the state wanted, not the present one: a checked item sends 0, an unchecked one 1.
      // The check mark itself isn't changed here.
      atom_setlong(args, (item->flags & JM_ITEM_CHECKED) ? 0 : 1);
      send_typed(to, command->name, 1, args);
      t_object *qor = gensym("qor")->s_thing;
      if (!(command->flags & JCOMMAND_TOGGLE_QUIET) && object_islive(qor)) send_typed(qor, gensym("optionsdirty"), 0, nullptr);
    }
  } else if (enumerated(command)) {
    long n = 0;
    atom_setsym(args + n++, text);
    atom_setlong(args + n++, id);
    // The optional argument sits between id and reference, so the receiver gets three or four
    // atoms, which args has room for.
    if (command->enumarg) atom_setsym(args + n++, command->enumarg);
    atom_setlong(args + n++, item ? (t_qor_int)item->reference : 0);
    send_typed(to, command->name, n, args);
  } else {
    // Decided by the text the item shows now, which jmenu_command_invert sets.
    const bool inverted = command->invmsg && command->invmsg != gensym("") && text == command->invlabel;
    atom_setlong(args, id);
    send_typed(to, inverted ? command->invmsg : command->name, 1, args);
  }
  return 0;
}

t_qor_int jmenu_process(t_qor_int id, t_object *window) {
  t_jcommand *command = jcommand_fromid(id);
  // Leaves before the event context begins, so begin and end stay paired.
  if (!command) return -1;
  eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_COMMAND, 0, window);
  t_qor_int result = jmenu_command_process(command, id, window);
  eventcontext_end();
  return result;
}

// Shows the names as a temporary menu at the owner's window and answers the chosen name's index
// from 0, or -1 for no choice. A name "-" becomes a separator, and a leading "(" is dropped and
// disables the item.
t_qor_int jmenu_proxy_popup(t_qor_int count, t_symbol **names, t_object *owner, t_qor_int x, t_qor_int y) {
  t_object *window = object_method_answer(owner, gensym("getwind"));
  if (!window || !names || count <= 0) return -1;
  t_jm *menu = jm_new("proxypop");
  if (!menu) return -1;
  for (t_qor_int i = 0; i < count; ++i) {
    const char *name = names[i] ? names[i]->s_name : "";
    if (!strcmp(name, "-")) {
      jm_appendseparator(menu);
    } else if (name[0] == '(') {
      jm_setitem(menu, jm_appenditem(menu, name + 1), 0);
    } else {
      jm_appenditem(menu, name);
    }
  }
  t_qor_int chosen = -1;
  t_jm_item *item = jm_item(menu, jm_popup(menu, window, x, y));
  // With Cut, -, (Copy and Paste, choosing item 4 finds the text Paste at index 3. Disabled items
  // and separators are shut out, so the text without its "(" never has to match.
  if (item && (item->flags & JM_ITEM_ENABLED) && !(item->flags & JM_ITEM_SEPARATOR))
    for (t_qor_int i = 0; i < count && chosen < 0; ++i)
      if (names[i] == item->text) chosen = i;
  // item points into this menu, so the index has to be worked out before the menu goes.
  object_free(menu);
  return chosen;
}

t_qor_int jmenu_command_enable(const char *name, t_qor_int flag) {
  t_jcommand *c = name ? jcommand_lookup(gensym(name)) : nullptr;
  if (!c) return -1;
  jcommand_enable(c, flag);
  return 0;
}

namespace {

// The last receiver asked during one update and its "updatecommand" method,
// looked up once.
struct asked {
  t_object *window = nullptr;  // the window the update is for: asked for "window" commands
  // Starts null together with fn, so a null receiver gives no answer without a lookup.
  t_object *last = nullptr;
  method fn = nullptr;
};

// Who is asked about a "window" command: a window answering "updatecommand"
// decides its own commands, else the command's receiver.
t_object *window_asked(t_jcommand *c, const asked &seen, t_object *target) {
  if (seen.window && zgetfn(seen.window, gensym("updatecommand"))) return seen.window;
  return jcommand_windowreceiver(c, seen.window, target);
}

// The receiver's "updatecommand" answer for the command: -1 for none. The
// receiver is the one the command would run on.
t_qor_int command_enabled_for(t_jcommand *c, t_object *target, asked &seen) {
  static t_symbol *const owner = gensym("owner"), *const window = gensym("window"),
                         *const updatecommand = gensym("updatecommand");
  // An "owner" command asks the target, a "window" command goes through window_asked, and others
  // ask the object bound to their target symbol.
  t_object *to = c->target == owner ? target : c->target == window ? window_asked(c, seen, target) : c->target->s_thing;
  if (to != seen.last) {
    seen.last = to;
    // A dead receiver or one without the method is remembered as null, so a run of its commands
    // costs one lookup.
    seen.fn = object_islive(to) ? zgetfn(to, updatecommand) : nullptr;
  }
  if (!seen.fn) return -1;
  // Some receivers take an optional out pointer after the name: none here.
  return (t_qor_int)(intptr_t)dispatch_call<void *, t_object *, t_symbol *, void *>(seen.fn, to, c->name, nullptr);
}

// Declared ahead because update_menu and update_submenu_item call each other.
void update_menu(t_jm *menu, t_object *target, int depth, asked &seen);

// A submenu item: its own "owner" command, else the submenu's enabler when it
// has one, decides; a submenu without enabler has its own items updated.
void update_submenu_item(t_jm *menu, t_qor_int n, t_object *target, int depth, asked &seen) {
  static t_symbol *const owner = gensym("owner");
  // A command that enumerates into its own submenu is asked as well: its
  // receiver may fill the submenu afresh, which the item then carries.
  if (auto *fills = (t_jcommand *)menu->items[n - 1].command;
      fills && (fills->flags & JCOMMAND_OWN_SUBMENU) && fills->target != owner)
    command_enabled_for(fills, target, seen);
  // The call above may have refilled or shortened the menu, so the number and the submenu are
  // checked again, and the reference is taken only now.
  if (n > menu->count || !menu->items[n - 1].submenu) return;
  t_jm_item &item = menu->items[n - 1];
  auto decide = [&](t_jcommand *decider) {
    const t_qor_int answer = command_enabled_for(decider, target, seen);
    // Set by number, since asking the receiver may have moved the items. An answer of -1 leaves
    // the item as it is.
    if (answer != -1) jm_setitem(menu, n, answer != 0);
  };
  auto *own = (t_jcommand *)item.command;
  if (own && own->target == owner && target) {
    // The item's own command has the last word, and the submenu's items are not updated in this
    // pass.
    decide(own);
    return;
  }
  if (!item.submenu->enabler) {
    update_menu(item.submenu, target, depth + 1, seen);
    return;
  }
  t_jcommand *enabler = jcommand_lookup(item.submenu->enabler);
  // An enabler with another target, or no target object, leaves the item's state unchanged.
  if (enabler && enabler->target == owner && target) decide(enabler);
}

void update_menu(t_jm *menu, t_object *target, int depth, asked &seen) {
  if (!menu || depth > 16) return;  // menus that hold each other end here
  // The entries of an enumerated submenu are not asked one by one.
  if (menu->menuflags & JM_MENU_ENUMERATED) return;
  for (t_qor_int n = 1; n <= menu->count; ++n) {
    t_jm_item &item = menu->items[n - 1];
    if (item.submenu) {
      update_submenu_item(menu, n, target, depth, seen);
      continue;
    }
    auto *c = (t_jcommand *)item.command;
    if (!c) continue;
    // The label returns before the receiver is asked, so a receiver that calls
    // jmenu_command_settext while answering still has its text shown.
    if (item.flags & JM_ITEM_TEXTCHANGED) {
      item.text = c->label;
      item.flags &= ~(JM_ITEM_TEXTCHANGED | JM_ITEM_MARKED);
    }
    const t_qor_int answer = command_enabled_for(c, target, seen);
    // Goes by number, because item may point to a moved block after the call.
    if (answer != -1) jm_setitem(menu, n, answer != 0);
  }
}

}  // namespace

void jmenu_command_eachitem(t_jcommand *command, t_jmenu_itemfn fn, void *data) {
  if (!command || !fn || command->shown <= 0) return;
  // fn must not free the menu it is given: the loop stands on that menu in s_menus.
  for (t_jm *m : s_menus)
    for (t_qor_int i = 0; i < m->count; ++i)
      if (m->items[i].command == (t_object *)command) fn(m, i + 1, data);
}

t_qor_int jcommand_getenable(t_jcommand *command, t_object *target) {
  // Asks as an update would, for the current target window, but changes no item; -1 means there is
  // no command or no answer.
  asked seen;
  seen.window = s_targetwind;
  return command ? command_enabled_for(command, target, seen) : -1;
}

void jmenu_update_forwindow(t_jm *menu, t_object *window, t_object *target) {
  // Starts fresh for each update, since receivers and their methods may change in between.
  asked seen;
  seen.window = window;
  update_menu(menu, s_popuptarget ? s_popuptarget : target, 0, seen);
}

void jmenu_update(t_jm *menu, t_object *target) { jmenu_update_forwindow(menu, s_targetwind, target); }

t_qor_int jmenu_popup(t_jm *menu, t_object *window, t_qor_int x, t_qor_int y, t_symbol *) {
  if (!menu) return 0;
  if (window) {
    // Both are set before the menu opens, so an update made while it shows asks this window and
    // its owner.
    s_targetwind = window;
    s_popuptarget = (t_object *)object_method(window, gensym("getassoc"));
  }
  const t_qor_int id = jm_popup_command(menu, window, x, y);
  // An id of 0 means nothing was chosen. jmenu_process clears the target window itself, but the
  // pop-up's owner stays set until the command has run.
  if (id) jmenu_process(id, window);
  s_popuptarget = nullptr;
  s_targetwind = nullptr;
  return id;
}

// ---- Enumeration ----------------------------------------------------------------

t_qor_int jmenu_addenum3(t_jm *menu, t_jcommand *command, const char *text, t_jm_item **out, t_qor_int enabled) {
  if (out) *out = nullptr;
  if (!menu || !command) return 0;
  t_jm_item *item = jm_item(menu, insert_at(menu, menu->count, text_symbol(text), JM_ITEM_ENUM));
  if (!item) return 0;
  item->command = (t_object *)command;
  ++command->shown;
  // Each entry gets its own id, which lets jmenu_command_process send the text and reference of
  // the one chosen.
  item->cmdid = new_command_id(nullptr);
  if (enabled) item->flags |= JM_ITEM_ENABLED;
  if (item->text == gensym("-")) item->flags |= JM_ITEM_SEPARATOR;  // shown as a separator
  if (out) *out = item;
  return item->cmdid;
}

t_qor_int jmenu_addenum2(t_jm *menu, t_jcommand *command, const char *text, t_jm_item **item) {
  return jmenu_addenum3(menu, command, text, item, 1);
}

namespace {

void fill_enumeration(t_jm *menu, t_jcommand *command) {
  t_object *enumerator = command->enumtarget ? command->enumtarget->s_thing : nullptr;
  if (!object_islive(enumerator)) {
    t_jm_item *standin = nullptr;
    // With no live enumerator, one placeholder entry keeps the command present in the menu.
    jmenu_addenum3(menu, command, "standin", &standin, 1);
    if (standin) standin->flags |= JM_ITEM_PLACEHOLDER;
    return;
  }
  // The enumerator adds the entries itself to the menu it is handed, which is the submenu for a
  // command that has its own.
  object_method(enumerator, command->enummsg, menu, command);
}

// The emptied "<message>_submenu" a command with its own submenu fills.
t_jm *own_submenu(t_jcommand *command) {
  // A command "patches" would fill the menu "patches_submenu". The name leads back to the same
  // menu each time, so the parents of one command share it.
  std::string id = std::string(command->name->s_name) + "_submenu";
  t_jm *sub = jmenu_lookup(gensym(id.c_str()));
  if (sub) {
    // Emptied, not replaced, so the pointers that parent items hold to it stay good.
    jm_deleteallitems(sub);
  } else if ((sub = jmenu_new(gensym(id.c_str()), command->label))) {
    sub->navkey = command->navkey;
  }
  // Keeps update_menu from asking the entries singly and jmenu_enumerate from starting another
  // enumeration inside this menu.
  if (sub) sub->menuflags |= JM_MENU_ENUMERATED;
  return sub;
}

// The parent's item of the command carries the submenu; without one a
// placeholder item of the command is added for it.
void carry_submenu(t_jm *parent, t_jcommand *command, t_jm *sub) {
  for (t_qor_int n = 1; n <= parent->count; ++n)
    if (parent->items[n - 1].command == (t_object *)command) {
      // Only the first item of the command is given the submenu.
      jm_assignsubmenu(parent, n, sub);
      return;
    }
  t_jm_item *item = jm_item(parent, insert_at(parent, parent->count, command->label, JM_ITEM_ENABLED | JM_ITEM_PLACEHOLDER));
  if (!item) return;
  item->command = (t_object *)command;
  ++command->shown;
  item->submenu = sub;
}

}  // namespace

void jmenu_enumerate(t_jm *menu, t_jcommand *command) {
  if (!menu || !command || !enumerated(command) || (menu->menuflags & JM_MENU_ENUMERATED)) return;
  if (!(command->flags & JCOMMAND_OWN_SUBMENU)) {
    fill_enumeration(menu, command);
    return;
  }
  t_jm *sub = own_submenu(command);
  if (!sub) return;
  // Calls fill_enumeration directly, because jmenu_enumerate would turn away a menu marked as
  // enumerated. The submenu is attached once it is filled.
  fill_enumeration(sub, command);
  carry_submenu(menu, command, sub);
}

void jmenu_command_invalidate(t_symbol *name, t_object *menu, t_object *owner) {
  t_jcommand *command = jcommand_lookup(name);
  if (!command || !enumerated(command)) return;
  t_symbol *owner_sym = gensym("owner");
  t_object *saved = owner_sym->s_thing;
  const bool swap = owner && command->enumtarget == owner_sym;
  // fill_enumeration finds its enumerator through this symbol, so the given owner is bound to it
  // for the refill and the former object put back at the end.
  if (swap) owner_sym->s_thing = owner;
  std::vector<t_jm *> menus;
  if (menu && object_classname(menu) == gensym("jm")) menus.push_back((t_jm *)menu);
  else if (!menu) menus = s_enum_menus[command];
  for (t_jm *m : menus) {
    // An enumerator run for an earlier menu may have freed this one.
    if (!s_menus.count(m)) continue;
    // Has to come first, because fill_enumeration only adds: without it the old entries would stay
    // beside the new.
    jmenu_clearenums((t_object *)m, (t_object *)command);
    jmenu_enumerate(m, command);
  }
  if (swap) owner_sym->s_thing = saved;
}
