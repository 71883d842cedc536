// Object Defaults on disk: definition files read at start-up, the settings
// file written at shutdown after a change, skins, class dumps; and the
// messages that reset values and serve owners with named defaults.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary_box.h"
#include "core/files/filetype.h"
#include "core/files/preferences_path.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/dictionary_file.h"
#include "settings/defaults.h"
#include "settings/defaults_private.h"
#include "settings/preferences.h"
#include "settings/settings_hooks.h"

using namespace qor_defaults;

namespace {

const char kSettingsFile[] = "defaults.qordefaults";
const char kSkinSuffix[] = ".qordefaults";
// The dictionary read from the settings file at start-up, held until defaults_shutdown has saved.
t_dictionary *s_restored = nullptr;
// Skins read in this run: their values may be dictionaries the Object
// Defaults refer to, so they live until the settings file is written.
std::vector<t_dictionary *> s_skins;

// A folder beside the application, remembered once found.
short found_folder(const char *name, short *remembered) {
  // 0 stands for not found, so a failed search is repeated at the next call, while a folder once
  // found is not searched for again.
  if (!*remembered && path_sysnameinpath(name, remembered)) *remembered = 0;
  return *remembered;
}

short s_definitions = 0;
short s_settings = 0;

// A file of another type, or one that cannot be read, is skipped and the loop goes on with the
// next. Entries that are not dictionaries, or that define_from_entry turns down, are passed over
// in the same way.
void read_definitions(t_object *x, short folder) {
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    // The folder listing may leave the type at 0; then it is looked up from the file itself before
    // the test.
    if (!type) getfiletype(name, folder, &type);
    if (type != FILETYPE_JSON) continue;
    t_dictionary *d = nullptr;
    if (dictionary_read(name, folder, &d) != QOR_ERR_NONE || !d) continue;
    t_qor_int n = 0;
    t_atom *entries = nullptr;
    if (dictionary_getatoms(d, gensym("definitions"), &n, &entries) == QOR_ERR_NONE)
      for (t_qor_int i = 0; i < n; i++)
        if (atomisdictionary(entries + i))
          if (t_object *od = define_from_entry((t_dictionary *)atom_getobj(entries + i))) object_addattr(x, od);
    // Must come after the loop, whose entries are dictionaries held in d. The values live on
    // because defaults_define copies them.
    object_free(d);
  }
  path_closefolder(f);
}

// The attribute-attribute as a dictionary entry, when the attribute has it.
void append_attrattr(t_dictionary *d, const char *key, t_object *attr, t_symbol *name) {
  if (!object_attr_get(attr, name)) return;
  t_qor_int n = 0;
  t_atom *v = nullptr;
  if (object_attr_getvalueof(attr, name, &n, &v) == QOR_ERR_NONE && n > 0) {
    // A single value is stored as a plain atom, several as a list: one style symbol stays a
    // symbol, three enum values become a list of three.
    if (n == 1)
      dictionary_appendatom(d, gensym(key), v);
    else
      dictionary_appendatoms(d, gensym(key), n, v);
  }
  sysmem_freeptr(v);
}

}  // namespace

short qor_defaults::definitions_folder() { return found_folder("default-definitions", &s_definitions); }
short qor_defaults::settings_folder() { return found_folder("default-settings", &s_settings); }

// The order matters: the definition files first create the Object Defaults, then the settings file
// gives them their saved values, and last the change mark is cleared.
void defaults_startup(void) {
  t_object *x = defaults_getinstance();
  if (!x) return;
  if (short folder = definitions_folder()) read_definitions(x, folder);
  if (t_hashtab *table = own_table(x)) hashtab_readonly(table, 1);
  short prefs = 0;
  // A nonzero result means there is no preferences folder; the values then stay as defined.
  if (!preferences_path("", 1, &prefs)) {
    t_dictionary *sub = nullptr;
    // A repeated start-up releases the dictionary of the earlier one before reading again.
    if (s_restored) object_free(s_restored);
    s_restored = nullptr;
    preferences_restore(x, kSettingsFile, syms().defaults, prefs, &s_restored, &sub);
  }
  // What the settings file holds is no change of this run.
  clear_changed();
}

// Saving comes before the dictionaries are freed, because values about to be written may still
// refer to them. Without a change in this run no file is written, but the dictionaries are
// released all the same.
void defaults_shutdown(void) {
  t_object *x = defaults_getinstance();
  short prefs = 0;
  if (x && changed() && !preferences_path("", 1, &prefs))
    preferences_savefile(x, syms().defaults, kSettingsFile, prefs, PREFERENCES_SAVE_ALL | PREFERENCES_SAVE_CHANGED);
  if (s_restored) object_free(s_restored);
  s_restored = nullptr;
  for (t_dictionary *skin : s_skins) object_free(skin);
  s_skins.clear();
}

// Works from the class's attributes, not from the values of the `defaults` object, and writes
// entries with the keys that define_from_entry reads. Without a namespace the class is looked up
// in "box". Class "dial" goes to "dial.qordefines" in the definitions folder.
void defaults_dumpclass(t_object *, t_symbol *classname, t_symbol *name_space) {
  if (!classname) return;
  if (!name_space || name_space == syms().empty) name_space = gensym("box");
  t_class *c = class_findbyname(name_space, classname);
  if (!c) {
    error("defaults dump: unknown class %s", classname->s_name);
    return;
  }
  short folder = definitions_folder();
  if (!folder) {
    error("defaults dump: no default-definitions folder");
    return;
  }
  std::vector<t_atom> entries;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  // A class without an attribute table leaves n at 0, so the loop is skipped and no file is
  // written.
  if (c->c_attributes) hashtab_getkeys(c->c_attributes, &n, &names);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *attr = class_attr_get(c, names[i]);
    if (!attr || !object_attr_get(attr, syms().defaultname)) continue;
    t_dictionary *e = dictionary_new();
    append_attrattr(e, "default", attr, syms().defaultname);
    dictionary_appendsym(e, gensym("class"), classname);
    dictionary_appendsym(e, gensym("attr"), names[i]);
    append_attrattr(e, "label", attr, syms().label);
    append_attrattr(e, "style", attr, syms().style);
    append_attrattr(e, "enumvals", attr, syms().enumvals);
    t_atom a;
    atom_setobj(&a, e);
    entries.push_back(a);
  }
  sysmem_freeptr(names);
  // A class with no attribute that has "defaultname" leaves no empty file behind.
  if (entries.empty()) return;
  t_dictionary *d = dictionary_new();
  dictionary_appendatoms(d, gensym("definitions"), (t_qor_int)entries.size(), entries.data());
  std::string file = std::string(classname->s_name) + ".qordefines";
  dictionary_write(d, file.c_str(), folder);
  object_free(d);
}

// The first atom names the skin without its suffix: "dark" reads "dark.qordefaults" from the
// settings folder. A missing name, an atom that is not a symbol or a missing folder ends the call
// quietly, and the result is QOR_ERR_NONE in every case, so a caller cannot learn from it whether
// a skin was loaded.
t_qor_err defaults_loadskin(t_object *x, t_symbol *, t_qor_int ac, t_atom *av) {
  short folder = settings_folder();
  if (!x || !folder || ac < 1 || !av || atom_gettype(av) != A_SYM) return QOR_ERR_NONE;
  std::string file = std::string(atom_getsym(av)->s_name) + kSkinSuffix;
  t_dictionary *d = nullptr, *sub = nullptr;
  if (preferences_restore(x, file.c_str(), syms().defaults, folder, &d, &sub) == QOR_ERR_NONE) s_skins.push_back(d);
  return QOR_ERR_NONE;
}

t_qor_err defaults_saveskin(t_object *x, t_symbol *, t_qor_int, t_atom *) {
  short folder = settings_folder();
  if (!x || !folder) return QOR_ERR_NONE;
  const t_qor_settingshooks *hooks = qor_settingshooks();
  char *text = nullptr;
  // Without the hook, after a refused dialog or with an empty name, nothing is written.
  if (hooks->showtext && hooks->showtext("Settings Filename", "untitled", 0, &text) && text && *text) {
    std::string file = std::string(text) + kSkinSuffix;
    preferences_savefile(x, syms().defaults, file.c_str(), folder, PREFERENCES_SAVE_ALL);
    // The folder now holds another skin, so the state of the "loadskin" command is marked as out
    // of date.
    if (hooks->command_invalidate) hooks->command_invalidate(gensym("loadskin"), nullptr, nullptr);
  }
  return QOR_ERR_NONE;
}

// Sets each attribute of x that has an entry in the prototype of the `defaults` class back to the
// factory value that defaults_define stored there. An attribute without an entry keeps its value.
// Since x may be an owner's object, only that object is reset, not the global one.
t_qor_err defaults_defaultdefaults(t_object *x, t_symbol *, t_qor_int, t_atom *) {
  t_dictionary *proto = dictionary_prototypefromclass(defaults_class());
  if (!x || !proto) return QOR_ERR_NONE;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  object_attr_getnames(x, &n, &names);
  for (t_qor_int i = 0; i < n; i++) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(proto, names[i], &ac, &av) == QOR_ERR_NONE && ac > 0)
      object_attr_setvalueof(x, names[i], ac, av);
  }
  sysmem_freeptr(names);
  return QOR_ERR_NONE;
}

// attrname is the joined name, such as "dial_size". The global object is left alone, and so is an
// owner that already has this default, so repeated calls do not overwrite the owner's value.
void defaults_initnameddefault(t_object *x, t_symbol *attrname) {
  t_object *global = defaults_getinstance();
  if (!x || !attrname || x == global || own_attribute(x, attrname)) return;
  t_object *source = own_attribute(global, attrname);
  if (!source) return;
  t_object *copy = attr_clone(source);
  if (!copy) return;
  t_atom value;
  // An atom array is replaced by a copy of its own before the attribute is added, so that a change
  // to the owner's array does not reach the global default. A plain value needs no such step.
  if (first_value(copy, &value) && atomisatomarray(&value)) {
    t_atom own = copied(value);
    object_attr_setvalueof(copy, syms().value, 1, &own);
  }
  object_addattr(x, copy);
}

// Works on a clone, so the class's own prototype stays as it is for other users.
t_dictionary *defaults_createoverridenprototype(t_object *x, t_class *c) {
  if (!x || !c) return nullptr;
  auto *proto = (t_dictionary *)class_extra_lookup(c, syms().prototype);
  if (!proto) return nullptr;
  t_dictionary *copy = dictionary_clone(proto);
  t_hashtab *table = own_table(x);
  // With no table of own attributes there is nothing to override, and the plain clone is returned;
  // a failed clone comes back as null.
  if (!copy || !table) return copy;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  hashtab_getkeys(table, &n, &names);
  t_symbol *classname = class_nameget(c);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *od = own_attribute(x, names[i]);
    t_atom value;
    // x may hold defaults of many classes, so those of other classes are skipped, as are those
    // without a value; the clone then keeps the prototype's entry.
    if (!od || object_attr_getsym(od, syms().classname) != classname || !first_value(od, &value)) continue;
    t_atom stored = copied(value);
    // The entry goes under the attribute's name, not the joined one: "dial_size" replaces "size".
    // The copied value lets the caller free the result without touching the Object Default's
    // array.
    dictionary_appendatom(copy, object_attr_getsym(od, syms().attrname), &stored);
  }
  sysmem_freeptr(names);
  return copy;
}
