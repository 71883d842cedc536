// Toolbars and their items.
#include "ui/jtoolbar.h"

#include <map>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Builds toolbars from dictionaries and keeps them in a map by id for lookup, iteration and
// clicks. Building one creates the classes on first use, resolves each entry to a command, a menu
// or a special name, and then takes over the id in the map, freeing the toolbar that held it.
// Items keep the pointers found at build time, while a menu's default command is looked up at each
// click.
t_class *s_toolbar_class = nullptr, *s_item_class = nullptr;
std::map<t_symbol *, t_jtoolbar *> s_toolbars;

void toolbar_free(t_jtoolbar *x) {
  // The entry goes only if it still points at this toolbar; another toolbar registered under the
  // same id stays reachable.
  auto it = s_toolbars.find(x->id);
  if (it != s_toolbars.end() && it->second == x) s_toolbars.erase(it);
  if (x->items) object_free(x->items);
}

void make_classes() {
  if (s_toolbar_class) return;
  s_toolbar_class = class_new("toolbar", nullptr, QOR_METHOD(toolbar_free), sizeof(t_jtoolbar), nullptr, 0);
  s_item_class = class_new("toolbaritem", nullptr, nullptr, sizeof(t_jtoolbaritem), nullptr, 0);
  class_register(gensym("nobox"), s_toolbar_class);
  class_register(gensym("nobox"), s_item_class);
}

// A symbol is the name itself; an object other than a dictionary is asked for its text through
// "getptr". Null means no usable name, and the caller skips the entry.
t_symbol *entry_name(const t_atom *a) {
  if (a->a_type == A_SYM) return a->a_w.w_sym;
  if (a->a_type == A_OBJ && a->a_w.w_obj && object_classname(a->a_w.w_obj) != gensym("dictionary"))
    if (auto *text = (const char *)object_method(a->a_w.w_obj, gensym("getptr"))) return gensym(text);
  return nullptr;
}

}  // namespace

t_jtoolbar *jtoolbar_fromdictionary(struct dictionary *d) {
  make_classes();
  if (!d) return nullptr;
  auto *x = (t_jtoolbar *)object_alloc(s_toolbar_class);
  if (!x) return nullptr;
  t_symbol *id = nullptr;
  x->id = dictionary_getsym(d, gensym("id"), &id) == QOR_ERR_NONE && id ? id : gensym("");
  x->items = linklist_new();
  t_qor_int flags = 0;
  if (dictionary_getlong(d, gensym("flags"), &flags) == QOR_ERR_NONE) x->flags = flags;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (!jmenu_platform_getatomarray(d, "commands", &ac, &av))
    for (t_qor_int i = 0; i < ac; ++i) {
      t_symbol *name = entry_name(av + i);
      t_jcommand *command = name ? jcommand_lookup(name) : nullptr;
      // A command wins over a menu of the same name, so an item never holds both.
      t_jm *menu = name && !command ? jmenu_lookup(name) : nullptr;
      // Unknown names are left out silently; the separator and spacers stay.
      if (!command && !menu && !jtoolbar_isspecialname(name)) continue;
      // The object header set up by object_alloc must survive, so the assignment below copies ob
      // back in with the new fields.
      auto *item = (t_jtoolbaritem *)object_alloc(s_item_class);
      if (!item) continue;
      *item = {item->ob, name, command, menu};
      linklist_append(x->items, item);
    }
  t_jtoolbar *&slot = s_toolbars[x->id];
  if (slot) object_free(slot);
  // Freeing the old toolbar runs toolbar_free, which erases its map entry and leaves slot
  // dangling. The map is therefore indexed again instead of writing through slot.
  s_toolbars[x->id] = x;
  return x;
}

t_qor_int jtoolbar_isspecialname(t_symbol *name) {
  return name && (name == gensym("-") || name == gensym(" ") || name == gensym("--"));
}

t_jtoolbar *jtoolbar_lookup(t_symbol *id) {
  auto it = id ? s_toolbars.find(id) : s_toolbars.end();
  return it == s_toolbars.end() ? nullptr : it->second;
}

void jtoolbar_funall(t_jtoolbar *toolbar, t_llfn fn, void *arg) {
  if (toolbar && toolbar->items && fn) linklist_funall(toolbar->items, fn, arg);
}

t_qor_int jtoolbaritem_processclick(t_jtoolbaritem *item, t_object *window, t_qor_int popup, t_qor_int x,
                                      t_qor_int y) {
  if (!item) return -1;
  if (item->menu && popup) return jmenu_popup(item->menu, window, x, y, item->name) ? 0 : -1;
  t_jcommand *command = item->command;
  // A click without popup on a menu item runs the menu's default command, if it names one that
  // exists.
  if (!command && item->menu && item->menu->defaultcommand) command = jcommand_lookup(item->menu->defaultcommand);
  return command ? jmenu_command_process(command, command->id, window) : -1;
}

void jtoolbaritem_getstatus(t_jtoolbaritem *item, t_object *target, t_qor_int *checked, t_qor_int *enabled) {
  if (!item || !item->command) return;
  if (checked) *checked = item->command->state;
  // An answer of -1 means nobody decided, so *enabled keeps the value the caller put there.
  const t_qor_int answer = jcommand_getenable(item->command, target);
  if (enabled && answer != -1) *enabled = answer != 0;
}
