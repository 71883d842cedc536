// Folder enumeration: items go into a menu kept as data and into the item
// table; nested folders fill menus registered as "enumeratepath_<folder>".
#include "ui/menu_enumerate.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/files/filewatch.h"
#include "core/files/path.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "ui/jmenu.h"

// Fills menus from folders or from a callback and records in a hash table what stands behind each
// item id. jmenu_enumerate_path removes the old items, then fill walks the folder and add_file
// makes an item and a table entry per file. The getfile functions turn an id or a text back into
// the file. A watched folder works the other way round: its change message invalidates the
// command. The number ties item and entry together, so both must carry the same one.
t_hashtab *jmenu_enumerate_newtable(void) {
  t_hashtab *t = hashtab_new(0);
  if (t) hashtab_flags(t, QOR_HOLD_MEMORY);
  return t;
}

namespace {

// Null or an object of another class gives null. jmenu_enumerate_path then still runs and fills
// only the table.
t_jm *as_items(t_object *menu) { return menu && object_classname(menu) == gensym("jm") ? (t_jm *)menu : nullptr; }

constexpr int kMaxDepth = 16;  // folders nested deeper are not shown

struct enumeration {
  long flags;
  t_jmenu_enumerate_filter filter;
  long typekinds;
  t_qor_uint types[32];
  short ntypes;
  t_hashtab *table;
  t_qor_int id;  // the last item id given, across submenus
  t_jcommand *command;  // items of a command take its fresh ids
};

void add_file(enumeration &e, t_jm *items, const char *name, t_qor_uint type, short path) {
  // A nonzero answer from the filter leaves the file out, before an id is spent on it.
  if (e.filter && e.filter(name)) return;
  std::string text = name;
  const size_t dot = text.rfind('.');
  // Only the last suffix goes: "a.b.wav" becomes "a.b". A dot in first place is no suffix, so such
  // a name is never cut to nothing.
  if ((e.flags & JMENU_ENUMERATE_NOSUFFIX) && dot != std::string::npos && dot > 0) text.erase(dot);
  if (e.flags & JMENU_ENUMERATE_ELLIPSIS) text += "...";
  t_qor_int id = ++e.id;
  // The command gives an id of its own, which replaces the counted one. If that is 0, no table
  // entry is made.
  if (items && e.command) id = jmenu_addenum3(items, e.command, text.c_str(), nullptr, 1);
  else if (items) jm_setcmdid(items, jm_appenditem(items, text.c_str()), id);
  if (!e.table || !id) return;
  // The entry keeps the real file name beside the shown text, since the text may have lost its
  // suffix or gained dots. Once stored, the block is held by the table.
  auto *entry = (t_jenum *)sysmem_newptrclear(sizeof(t_jenum));
  if (!entry) return;
  *entry = {type, gensym(name), path, gensym(text.c_str())};
  // The id itself serves as the key. It is a number cast to a pointer, so keys of this table must
  // not be read as symbols.
  hashtab_store(e.table, (t_symbol *)(intptr_t)id, (t_object *)entry);
}

// The emptied menu of a nested folder, made on first use and kept by name.
t_jm *folder_menu(const char *folder) {
  const std::string id = std::string("enumeratepath_") + folder;
  t_jm *sub = jmenu_lookup(gensym(id.c_str()));
  // A known menu is emptied and used again, so filling it a second time does not double its items.
  if (sub) jm_deleteallitems(sub);
  else sub = jmenu_new(gensym(id.c_str()), gensym(folder));
  if (sub) sub->menuflags |= JM_MENU_ENUMERATED | JM_MENU_NESTED;
  return sub;
}

// Entries in the folder's order. With type kinds, files of other types are
// left out and, with JMENU_ENUMERATE_SUBMENUS, folders become submenus;
// without, every entry is an item.
void fill(enumeration &e, t_jm *items, short path, int depth) {
  t_pathfolder *f = path_openfolder(path);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    // Names that begin with a dot are left out, whether files or folders.
    if (name[0] == '.') continue;
    // The folder walk may leave the type at 0. It is then looked up by name, because the choice
    // below depends on it.
    if (!type) getfiletype(name, path, &type);
    if (!e.typekinds || (type != QOR_PATH_TYPE_FOLDER && typelist_included(type, e.types, e.ntypes))) {
      add_file(e, items, name, type, path);
      continue;
    }
    short nested = 0;
    // The first folder has depth 0, so depth 15 is the last one filled: a folder found there would
    // be 16 and is skipped.
    if (type != QOR_PATH_TYPE_FOLDER || !(e.flags & JMENU_ENUMERATE_SUBMENUS) || depth + 1 >= kMaxDepth ||
        path_getpath(path, name, &nested) || !nested)
      continue;
    t_jm *submenu = items ? folder_menu(name) : nullptr;
    // Runs even without a submenu, so nested files still reach the table. The enumeration is
    // shared by reference, which keeps the ids counting on across folders.
    fill(e, submenu, nested, depth + 1);
    // The submenu is attached after it is filled. The comparison keeps a menu from being put
    // inside itself when a folder's name leads back to the menu being filled. The flag lets
    // clear_entries find the item next time.
    if (submenu && submenu != items)
      if (t_jm_item *entry = jm_item(items, jmenu_addsubmenu(items, submenu, e.command))) entry->flags |= JM_ITEM_ENUM;
  }
  path_closefolder(f);
}

}  // namespace

void jmenu_enumerate_path(t_object *menu, t_object *item, short path, long flags, t_jmenu_enumerate_filter filter,
                          long typekinds, t_hashtab *table) {
  t_jcommand *command = item && object_classname(item) == gensym("jcommand") ? (t_jcommand *)item : nullptr;
  enumeration e{flags, filter, typekinds, {}, 0, table, 0, command};
  if (typekinds) typelist_make(e.types, typekinds, &e.ntypes);
  t_jm *items = as_items(menu);
  // Old items go before new ones are added, or each run would double them. The table is not
  // emptied here.
  jmenu_clearenums(menu, item);
  fill(e, items, path, 0);
}

// Answers 0 when the id is known and -1 otherwise. Each output may be null, but a given name must
// have room for QOR_FILENAME_CHARS.
short jmenu_enumerate_getfile(t_hashtab *table, t_qor_int id, t_qor_uint *type, char *name, short *path, void *) {
  t_object *found = nullptr;
  if (!table || hashtab_lookup(table, (t_symbol *)(intptr_t)id, &found) || !found) return -1;
  const t_jenum *e = (const t_jenum *)found;
  if (type) *type = e->type;
  if (name) snprintf(name, QOR_FILENAME_CHARS, "%s", e->name->s_name);
  if (path) *path = e->path;
  return 0;
}


short jmenu_enumerate_getfilebyname(t_hashtab *table, const char *name, t_qor_uint *type, char *filename,
                                    short *path, void *extra) {
  t_qor_int count = 0;
  t_symbol **keys = nullptr;
  if (!table || !name || hashtab_getkeys(table, &count, &keys) || !keys) return -1;
  t_qor_int found = 0;
  for (t_qor_int i = 0; i < count && !found; ++i) {
    t_object *entry = nullptr;
    if (hashtab_lookup(table, keys[i], &entry) || !entry) continue;
    const t_jenum *e = (const t_jenum *)entry;
    // Either the shown text or the real file name may match, and the first hit in key order wins.
    if ((e->text && !strcmp(e->text->s_name, name)) || (e->name && !strcmp(e->name->s_name, name)))
      found = (t_qor_int)(intptr_t)keys[i];
  }
  sysmem_freeptr(keys);
  // 0 can stand for "not found" because items with id 0 are not stored.
  return found ? jmenu_enumerate_getfile(table, found, type, filename, path, extra) : -1;
}

void jmenu_enumerate_data(t_object *menu, t_object *command, t_qor_int, t_jmenu_enumerate_datafn fn, void *data,
                          t_hashtab *table) {
  t_jm *items = as_items(menu);
  if (!items || !fn) return;
  jmenu_clearenums(menu, command);
  t_jcommand *c = command && object_classname(command) == gensym("jcommand") ? (t_jcommand *)command : nullptr;
  char text[JMENU_ENUMERATE_TEXT_CHARS];
  // The callback is asked with 0, 1, 2 and so on until it answers 0, so it alone ends the loop.
  for (t_qor_int index = 0;; ++index) {
    // Emptied each round, so a callback that writes no text does not repeat the label before it.
    text[0] = 0;
    void *reference = nullptr;
    if (!fn(index, data, text, &reference)) break;
    text[sizeof text - 1] = 0;
    const t_qor_int id = c ? jmenu_addenum3(items, c, text, nullptr, 1) : jmenu_addenum(menu, command, text);
    // The reference is stored as it comes. The getfile functions read entries as t_jenum, so a
    // table meant for them must get references of that type. A null reference gives an item
    // without an entry.
    if (table && reference && id) hashtab_store(table, (t_symbol *)(intptr_t)id, (t_object *)reference);
  }
}

namespace {

// Watches one folder for a command; a change fills its menus again.
struct folder_watch {
  t_object ob;
  t_object *item;
  t_filewatcher *watcher;
};

void watch_changed(folder_watch *x, const char *, long) {
  const t_jcommand *c = x->item && object_classname(x->item) == gensym("jcommand") ? (t_jcommand *)x->item : nullptr;
  jmenu_command_invalidate(c ? c->name : nullptr, nullptr, nullptr);
}

t_class *watch_class() {
  // The class is made on the first call and kept, as a static local is initialised once.
  static t_class *c = [] {
    t_class *made = class_new("jcommandwatch", nullptr, nullptr, sizeof(folder_watch), nullptr, 0);
    if (made) {
      class_addmethod(made, qor_method::as_method(watch_changed), "filechanged", A_CANT, 0);
      class_register(gensym("nobox"), made);
    }
    return made;
  }();
  return c;
}

}  // namespace

namespace {

constexpr int kMaxClearDepth = 16;  // menus of folders that hold each other end here

void clear_entries(t_jm *m, t_object *command, int depth) {
  if (!m || depth > kMaxClearDepth) return;
  // Without a command every enumerated item matches, otherwise only those of that command.
  auto of_command = [command](const t_jm_item *i) {
    return (i->flags & JM_ITEM_ENUM) && (!command || i->command == command);
  };
  // Counts down so that a deletion does not shift the items still to be visited.
  for (t_qor_int n = jm_itemcount(m); n >= 1; --n) {
    t_jm_item *i = jm_item(m, n);
    if (!i) continue;
    if (of_command(i)) {
      // A folder's submenu loses the command's entries with its item.
      if (i->submenu) clear_entries(i->submenu, command, depth + 1);
      jm_deleteitem(m, n);
    } else if (i->cmdid && !i->command) {
      // Items with an id but no command, such as add_file and jmenu_addenum make, go whichever
      // command was asked for.
      jm_deleteitem(m, n);
    } else if ((i->flags & JM_ITEM_PLACEHOLDER) && i->submenu && i->command && (!command || i->command == command)) {
      // The command's own submenu keeps its place; its entries go, the
      // "standin" too.
      t_jm *sub = i->submenu;
      for (t_qor_int k = jm_itemcount(sub); k >= 1; --k)
        if (jm_item(sub, k)->command == i->command) jm_deleteitem(sub, k);
    }
  }
}

}  // namespace

void jmenu_clearenums(t_object *menu, t_object *command) {
  t_jm *m = as_items(menu);
  if (!m && !menu && command && object_classname(command) == gensym("jcommand")) {
    // No menu: every menu showing the command.
    std::vector<t_jm *> menus;
    // The menus are gathered first and cleared afterwards, because clearing deletes items that
    // this walk would still be visiting. A menu that shows the command twice is listed once.
    jmenu_command_eachitem(
        (t_jcommand *)command,
        [](t_jm *shown, t_qor_int, void *data) {
          auto *list = (std::vector<t_jm *> *)data;
          if (std::find(list->begin(), list->end(), shown) == list->end()) list->push_back(shown);
        },
        &menus);
    for (t_jm *shown : menus) clear_entries(shown, command, 0);
    return;
  }
  clear_entries(m, command, 0);
}

// Answers the new item's id, or 0 when the menu is of another kind or the item could not be added.
t_qor_int jmenu_addenum(t_object *menu, t_object *command, const char *label) {
  t_jm *m = as_items(menu);
  if (!m) return 0;
  if (command && object_classname(command) == gensym("jcommand"))
    return jmenu_addenum3(m, (t_jcommand *)command, label, nullptr, 1);
  // The new id is one above the highest among items without a command: 3 and 7 give 8, and an
  // empty menu starts at 1.
  t_qor_int highest = 0;
  for (t_qor_int n = 1; n <= jm_itemcount(m); ++n)
    if (t_jm_item *i = jm_item(m, n); i && !i->command && i->cmdid > highest) highest = i->cmdid;
  const t_qor_int n = jm_appenditem(m, label ? label : "");
  if (n <= 0) return 0;
  jm_setcmdid(m, n, highest + 1);
  if (label && !strcmp(label, "-")) jm_item(m, n)->flags |= JM_ITEM_SEPARATOR;  // shown as a separator
  return highest + 1;
}

void jcommand_watchpath(t_object *item, short path, long) {
  t_class *c = watch_class();
  // Path 0 or a failed allocation means that nothing is watched.
  auto *x = c && path ? (folder_watch *)object_alloc(c) : nullptr;
  if (!x) return;
  // Set before the watcher starts, because watch_changed reads the command from it.
  x->item = item;
  x->watcher = filewatcher_new(&x->ob, path, "");
  if (x->watcher) filewatcher_start(x->watcher);
}
