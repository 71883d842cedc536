// The interface file: commands, menus and the menu bar built from its
// "interface" dictionary.
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/translate.h"
#include "patcher/dictionary_file.h"
#include "ui/jmenu.h"
#include "ui/jtoolbar.h"

namespace {

// Turns the "interface" dictionary of a file into commands, menus, a menu bar and toolbars.
// jmenu_interface_fromfile reads the file, takes that dictionary out and hands it to
// interface_fromdictionary, whose steps run in a fixed order because menus find their commands and
// submenus by name among those already read. The names read, the bar and the dictionary stay in
// statics, so a later file can refer to commands and menus of an earlier one and replaces the bar
// when it defines its own.
constexpr size_t kMaxName = 512;
constexpr t_qor_int kMaxBarMenus = 100;
constexpr t_qor_uint kTypeJson = 0x4A534F4E, kTypeText = 0x54455854;

bool s_initialised = false;
// Owned here: the next file with an "interface" dictionary frees this one, so pointers into it
// last only until then.
t_dictionary *s_interface = nullptr;
t_jmenubar *s_bar = nullptr;
std::set<t_symbol *> s_loaded;        // command messages read from a file
std::set<t_symbol *> s_loaded_menus;  // menu ids read from a file
std::set<t_symbol *> s_reported;      // undefined menu entries, reported once

t_symbol *key_sym(const std::string &key) { return gensym(key.c_str()); }

// A string entry's text as a symbol; other atoms name nothing.
t_symbol *entry_symbol(const t_atom *a) {
  if (a->a_type == A_SYM) return a->a_w.w_sym;
  // Text may also arrive as an object that hands out its characters through "getptr"; a dictionary
  // is excluded, as it is an entry of its own and not a name.
  if (a->a_type == A_OBJ && a->a_w.w_obj && object_classname(a->a_w.w_obj) != gensym("dictionary")) {
    auto *text = (const char *)object_method(a->a_w.w_obj, gensym("getptr"));
    if (text) return gensym(text);
  }
  return nullptr;
}

// Reads the key as it stands, without platform variants; the fallback covers a missing entry and a
// null symbol, but an empty string counts as found.
t_symbol *plain_sym(t_dictionary *d, const char *key, t_symbol *fallback) {
  t_symbol *s = nullptr;
  return dictionary_getsym(d, gensym(key), &s) == QOR_ERR_NONE && s ? s : fallback;
}

// The toolbar images and the translated captions of a command or menu.
template <typename T>
void read_toolbar_look(t_dictionary *d, T *x) {
  x->icon = plain_sym(d, "icon", nullptr);
  x->downicon = plain_sym(d, "downicon", nullptr);
  x->caption = symbol_tr(plain_sym(d, "caption", nullptr));
  x->downcaption = symbol_tr(plain_sym(d, "downcaption", nullptr));
}

// The first character of "navkey", 0 when there is none.
t_qor_int navkey_of(t_dictionary *d) {
  t_symbol *key = plain_sym(d, "navkey", nullptr);
  // The cast keeps bytes above 127 positive, 0xE9 giving 233 instead of a negative code where char
  // is signed; an empty string gives 0 through its terminator.
  return key ? (unsigned char)key->s_name[0] : 0;
}

t_dictionary *entry_dictionary(const t_atom *a) {
  if (a->a_type != A_OBJ || !a->a_w.w_obj || object_classname(a->a_w.w_obj) != gensym("dictionary"))
    return nullptr;
  return (t_dictionary *)a->a_w.w_obj;
}

template <typename Fn>
void each_entry(t_dictionary *d, const char *key, Fn fn) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A missing array is no error: fn is simply not called.
  if (jmenu_platform_getatomarray(d, key, &ac, &av)) return;
  for (t_qor_int i = 0; i < ac; ++i) fn(av + i);
}

void command_fromdictionary(t_dictionary *d) {
  t_symbol *empty = gensym("");
  t_symbol *message = plain_sym(d, "message", empty);
  // Pointer comparison is enough, since gensym answers the same symbol for the same text.
  if (message == empty) return;  // a command needs its message
  t_symbol *label = empty, *invlabel = empty, *shortcut = empty;
  t_qor_int flags = 0;
  jmenu_platform_getsym(d, "label", &label);
  jmenu_platform_getsym(d, "invlabel", &invlabel);
  jmenu_platform_getsym(d, "shortcut", &shortcut);
  jmenu_platform_getlong(d, "flags", &flags);
  // A repeated message is only reported; the later definition still goes on and takes over the
  // name.
  if (!s_loaded.insert(message).second) printf("jcommand_new: duplicate command for %s\n", message->s_name);
  t_jcommand *c = jcommand_new(message, symbol_tr(label), plain_sym(d, "target", gensym("qor")));
  if (!c) return;
  c->invlabel = invlabel;
  c->invmsg = plain_sym(d, "invmsg", empty);
  c->enummsg = plain_sym(d, "enummsg", empty);
  c->enumtarget = plain_sym(d, "enumtarget", empty);
  c->cluename = plain_sym(d, "cluename", empty);
  c->navkey = navkey_of(d);
  read_toolbar_look(d, c);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, gensym("attributes"), &ac, &av) == QOR_ERR_NONE)
    for (t_qor_int i = 0; i < ac; ++i)
      if (t_dictionary *a = entry_dictionary(av + i))
        jcommand_addattribute(c, plain_sym(a, "name", empty), plain_sym(a, "type", empty));
  c->flags = flags;
  // The initial check state comes from the flags: 17 (16 + 1) starts checked, 1 alone is a toggle
  // that starts unchecked.
  c->state = (flags & JCOMMAND_CHECKED) ? 1 : 0;
  jmenu_parseshortcut(shortcut->s_name, &c->keys);
  // Only a plain character key becomes the item's shortcut; other kinds and special keys stay in
  // keys alone.
  if (c->keys.kind == JMENU_SHORTCUT_KEY && !c->keys.special) c->shortcut = c->keys.key;
}

void menu_fromdictionary(t_dictionary *d) {
  t_symbol *empty = gensym("");
  t_symbol *label = empty;
  jmenu_platform_getsym(d, "label", &label);
  t_symbol *id = plain_sym(d, "id", empty);
  t_jm *menu = jmenu_new(id, symbol_tr(label));
  if (!menu) return;
  if (t_symbol *first = plain_sym(d, "defaultcommand", nullptr)) menu->defaultcommand = first;
  t_symbol *enabler = plain_sym(d, "enabler", empty);
  // An empty name becomes null, because the submenu branch below tests only the pointer before
  // looking the command up.
  menu->enabler = enabler != empty ? enabler : nullptr;
  menu->navkey = navkey_of(d);
  read_toolbar_look(d, menu);
  // Entries name commands and menus read before this one.
  each_entry(d, "commands", [&](const t_atom *a) {
    // Names resolve only when a file has defined them: the s_loaded checks come before the
    // look-ups, which would otherwise make a fixed command or menu on demand. A command wins over
    // a menu of the same name.
    t_symbol *name = entry_symbol(a);
    if (!name) return;
    if (name == gensym("-")) {
      jm_appendseparator(menu);
    } else if (t_jcommand *c = s_loaded.count(name) ? jcommand_lookup(name) : nullptr) {
      jmenu_add(menu, c);
    } else if (t_jm *sub = s_loaded_menus.count(name) ? jmenu_lookup(name) : nullptr) {
      // The item belongs to the submenu's enabler, when it names a command.
      jmenu_addsubmenu(menu, sub, sub->enabler ? jcommand_lookup(sub->enabler) : nullptr);
    } else {
      if (s_reported.insert(name).second)
        post("jmenu: %s: reference to undefined command or submenu", name->s_name);
    }
  });
  // Added only after the entries are read, so a menu naming its own id, when no earlier menu had
  // it, is reported as undefined and does not become its own submenu.
  s_loaded_menus.insert(id);
}

void menubar_fromdictionary(t_dictionary *d) {
  t_jmenubar *bar = jmenubar_new(plain_sym(d, "id", gensym("")));
  if (!bar) return;
  each_entry(d, "menus_runtime", [&](const t_atom *a) {
    // Unlike menu entries, bar entries are not checked against s_loaded_menus, so a fixed menu
    // such as "windowmenu" can stand in the bar without a definition in a file.
    t_symbol *id = entry_symbol(a);
    t_jm *menu = id ? jmenu_lookup(id) : nullptr;
    if (!menu) return;  // unknown ids are skipped silently
    // Only menus really added count towards the limit: with 100 in the bar, the next known one is
    // left out.
    if (bar->count >= kMaxBarMenus) {
      printf("jmenubar: more than %d menus, %s left out\n", (int)kMaxBarMenus, id->s_name);
      return;
    }
    jmenubar_addmenu(bar, menu, 0);
  });
  // The old bar goes only once the new one is filled; when jmenubar_new fails, the old one stays.
  if (s_bar) object_free(s_bar);
  s_bar = bar;
}

// Commands come before menus, and menus before the bar, because each step looks up what the one
// before it registered.
void interface_fromdictionary(t_dictionary *interface) {
  each_entry(interface, "commands", [](const t_atom *a) {
    if (t_dictionary *d = entry_dictionary(a)) command_fromdictionary(d);
  });
  each_entry(interface, "menus", [](const t_atom *a) {
    if (t_dictionary *d = entry_dictionary(a)) menu_fromdictionary(d);
  });
  t_object *bar = nullptr;
  if (dictionary_getdictionary(interface, gensym("menubar"), &bar) == QOR_ERR_NONE && bar)
    menubar_fromdictionary((t_dictionary *)bar);
  each_entry(interface, "toolbars", [](const t_atom *a) {
    if (t_dictionary *d = entry_dictionary(a)) jtoolbar_fromdictionary(d);
  });
}

}  // namespace

void jmenu_init(void) {
  if (s_initialised) return;
  s_initialised = true;  // the menu classes are made with their first object
}

t_qor_err jmenu_platform_getsym(t_dictionary *d, const char *key, t_symbol **value) {
  if (!d || !key) return QOR_ERR_GENERIC;
  // An entry under the plain key decides the result even when it cannot be read as a symbol;
  // "_mac" is tried only when the plain key is absent.
  if (dictionary_hasentry(d, gensym(key))) return dictionary_getsym(d, gensym(key), value);
  return dictionary_getsym(d, key_sym(std::string(key) + "_mac"), value);
}

t_qor_err jmenu_platform_getlong(t_dictionary *d, const char *key, t_qor_int *value) {
  if (!d || !key) return QOR_ERR_GENERIC;
  if (dictionary_hasentry(d, gensym(key))) return dictionary_getlong(d, gensym(key), value);
  return dictionary_getlong(d, key_sym(std::string(key) + "_mac"), value);
}

t_qor_err jmenu_platform_getatomarray(t_dictionary *d, const char *key, t_qor_int *argc, t_atom **argv) {
  if (!d || !key) return QOR_ERR_GENERIC;
  const std::string runtime = std::string(key) + "_runtime";
  // The first key present is used alone, without merging: for "menus", an empty "menus_runtime"
  // array still hides "menus".
  for (const std::string &k : {runtime, runtime + "_mac", std::string(key), std::string(key) + "_mac"})
    if (dictionary_hasentry(d, key_sym(k))) return dictionary_getatoms(d, key_sym(k), argc, argv);
  return QOR_ERR_GENERIC;
}

t_qor_err jmenu_interface_fromfile(const char *name, short path) {
  jmenu_init();
  // A cut name would read another file.
  if (!name || strlen(name) >= kMaxName) return QOR_ERR_GENERIC;
  static const t_qor_uint kTypes[2] = {kTypeJson, kTypeText};
  t_fileinfo info;
  if (path_extendedfileinfo(name, path, &info, kTypes, 2, 1)) return QOR_ERR_GENERIC;
  if (info.type != kTypeJson && info.type != kTypeText) return QOR_ERR_NONE;
  t_dictionary *d = nullptr;
  // A file that cannot be read as a dictionary also answers 0 and leaves the earlier interface in
  // place.
  if (dictionary_read(name, path, &d) != QOR_ERR_NONE || !d) return QOR_ERR_NONE;
  t_object *interface = nullptr;
  if (dictionary_getdictionary(d, gensym("interface"), &interface) == QOR_ERR_NONE && interface) {
    // Takes the entry out without freeing it, so that freeing d below leaves the interface
    // dictionary alive for s_interface.
    dictionary_chuckentry(d, gensym("interface"));
    interface_fromdictionary((t_dictionary *)interface);
    if (s_interface) object_free(s_interface);
    s_interface = (t_dictionary *)interface;
  }
  object_free(d);
  return QOR_ERR_NONE;
}

struct dictionary *jmenu_interface_getdictionary(void) { return s_interface; }
t_jmenubar *jmenu_interface_getbar(void) { return s_bar; }
