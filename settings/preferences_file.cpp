// Restoring and saving an object's attributes as one JSON dictionary file,
// the preference file at start-up and shutdown, and dictionary files in the
// preferences folder.
#include <stdio.h>

#include <filesystem>
#include <string>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/filehandle.h"
#include "core/files/filetype.h"
#include "core/files/path_replace.h"
#include "core/files/preferences_path.h"
#include "core/objects/hashtab.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/dictionary_file.h"
#include "settings/preferences.h"
#include "settings/preferences_private.h"

namespace {

// Moves attribute values between objects and JSON dictionary files. A restore reads the file,
// takes the sub-dictionary under a key and sets one attribute per entry, creating plain ones for
// unknown keys; a save walks the class's and the object's own attribute tables into such a
// sub-dictionary and writes it as text. Start-up and shutdown run this pair on the `qor` receiver,
// with the restored dictionary held between them. Start-up must come first, since shutdown writes
// the receiver's current values over the file.
const char kFileName[] = "qorpreferences.qorpref";

t_symbol *ps_preferences() {
  static t_symbol *const s = gensym("preferences");
  return s;
}

t_symbol *ps_save() {
  static t_symbol *const s = gensym("save");
  return s;
}

t_hashtab *own_attributes(t_object *x) {
  t_object *table = nullptr;
  // The table stays null when the object has no attributes of its own, which save_table accepts.
  object_obex_lookup(x, gensym("attributes"), &table);
  return (t_hashtab *)table;
}

// A key no attribute answers to becomes a plain saved attribute: of the
// class for the qor object, of the object itself for any other.
void make_plain_attribute(t_object *x, t_symbol *key) {
  const bool is_qor = x == qor_prefs::receiver();
  t_class *c = object_class(x);
  // For the qor object just the class is searched, since that is where its new attribute would go;
  // for others object_attr_get decides. An existing attribute keeps its definition.
  if (is_qor ? class_attr_get(c, key) != nullptr : object_attr_get(x, key) != nullptr) return;
  t_object *attr = attribute_new(key->s_name, gensym("atom"), 0, nullptr, nullptr);
  if (!attr) return;
  if (is_qor) {
    class_addattr(c, attr);
    // Added after the attribute is in place, because it is found by name. With "save" 1, save_one
    // writes the value back at the next save, so an entry that nothing has defined survives from
    // one run to the next.
    class_attr_addattr_parse(c, key->s_name, "save", gensym("long"), 0, "1");
  } else {
    object_addattr(x, attr);
    object_attr_addattr_parse(x, key->s_name, "save", gensym("long"), 0, "1");
  }
}

bool same_atoms(t_qor_int ac, const t_atom *av, t_qor_int bc, const t_atom *bv) {
  if (ac != bc) return false;
  for (t_qor_int i = 0; i < ac; i++)
    if (!atom_equal(av + i, bv + i)) return false;
  return true;
}

// What the walk over both tables shares: the object read from, the dictionary filled, and the
// prototype values to compare with, null when nothing is to be left out as unchanged.
struct save_walk {
  t_object *x;
  t_dictionary *inner;
  t_dictionary *proto;
  t_qor_int flags;
};

// The attribute found in the walk is read directly: tables of many
// attributes are slow to search again by name.
void save_one(save_walk &w, t_symbol *name, t_object *attr) {
  if (!attr) return;
  // PREFERENCES_SAVE_ALL skips the test of the "save" mark; otherwise an attribute without it, or
  // with 0, is passed over.
  if (!(w.flags & PREFERENCES_SAVE_ALL) && !object_attr_getlong(attr, ps_save())) return;
  t_qor_int ac = 0, pc = 0;
  t_atom *av = nullptr, *pv = nullptr;
  // Unreadable and empty values are left out. With PREFERENCES_SAVE_CHANGED a value of 12 is
  // dropped when the prototype also has 12, but written when the prototype has 14 or no entry of
  // that name.
  if (attr_get(attr, w.x, &ac, &av) == QOR_ERR_NONE && ac >= 1 && av &&
      !((w.flags & PREFERENCES_SAVE_CHANGED) && w.proto &&
        dictionary_getatoms(w.proto, name, &pc, &pv) == QOR_ERR_NONE && same_atoms(ac, av, pc, pv))) {
    // As dictionary_appendattribute stores it: objects by reference, arrays always as arrays.
    if (ac == 1 && object_classname(attr) != gensym("attr_offset_array"))
      dictionary_appendatom_flags(w.inner, name, av, QOR_HOLD_REF);
    else
      dictionary_appendatoms_flags(w.inner, name, ac, av, QOR_HOLD_REF);
  }
  sysmem_freeptr(av);
}

void save_table(save_walk &w, t_hashtab *table) {
  if (!table) return;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  if (hashtab_getkeys(table, &n, &names) != QOR_ERR_NONE) return;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *attr = nullptr;
    hashtab_lookup(table, names[i], &attr);
    save_one(w, names[i], attr);
  }
  // Frees the list of names, not the symbols in it.
  sysmem_freeptr(names);
}

}  // namespace

t_qor_err preferences_restore(t_object *x, const char *name, t_symbol *key, short path, t_dictionary **d,
                              t_dictionary **sub) {
  // Cleared before any check, so each failure leaves the caller with null pointers.
  if (d) *d = nullptr;
  if (sub) *sub = nullptr;
  if (!x || !name || !key) return QOR_ERR_GENERIC;
  t_dictionary *read = nullptr;
  if (dictionary_read(name, path, &read) != QOR_ERR_NONE || !read) {
    // A failed read may still have produced a dictionary, which is released here.
    if (read) object_free(read);
    return QOR_ERR_GENERIC;
  }
  t_object *inner = nullptr;
  if (dictionary_getdictionary(read, key, &inner) != QOR_ERR_NONE || !inner) {
    // The sub-dictionary lives inside the one read, so freeing the outer one is enough. For the
    // same reason *sub is valid just as long as *d is.
    object_free(read);
    return QOR_ERR_GENERIC;
  }
  t_dictionary *values = (t_dictionary *)inner;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys_ordered(values, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    if (preferences_obsolete(keys[i])) continue;
    // Must come before the value is set: a key without an attribute would have nowhere to go.
    make_plain_attribute(x, keys[i]);
    dictionary_getattribute(values, keys[i], keys[i], x);
  }
  if (keys) dictionary_freekeys(values, n, keys);
  // A caller that passes no d gets no sub either, because the whole dictionary is freed below and
  // sub would point into it.
  if (d) {
    *d = read;
    if (sub) *sub = values;
  } else {
    object_free(read);
  }
  return QOR_ERR_NONE;
}

t_qor_err preferences_savetohandle(t_object *x, t_symbol *key, t_handle *text, t_qor_int flags) {
  if (text) *text = nullptr;
  if (!x || !key || !text) return QOR_ERR_GENERIC;
  t_dictionary *outer = dictionary_new();
  t_dictionary *inner = dictionary_new();
  if (!outer || !inner) {
    // Either allocation may have failed, so whichever dictionary exists is freed.
    if (outer) object_free(outer);
    if (inner) object_free(inner);
    return QOR_ERR_OUT_OF_MEM;
  }
  // From here the outer dictionary owns the inner one, and the single object_free at the end
  // releases both.
  dictionary_appenddictionary(outer, key, (t_object *)inner);
  t_class *c = object_class(x);
  save_walk w{x, inner, (flags & PREFERENCES_SAVE_CHANGED) ? dictionary_prototypefromclass(c) : nullptr, flags};
  save_table(w, c ? c->c_attributes : nullptr);
  save_table(w, own_attributes(x));
  t_jsonwriter *writer = jsonwriter_new();
  t_qor_err err = writer ? jsonwriter_writedictionary(writer, outer) : QOR_ERR_GENERIC;
  // Each step runs just if the one before succeeded, so a missing writer is not used.
  if (!err) err = jsonwriter_getoutput(writer, text);
  // The handle is detached before the writer is freed, so that it stays valid for the caller, who
  // must free it.
  if (!err) jsonwriter_detachoutput(writer, 1);
  else *text = nullptr;
  if (writer) object_free(writer);
  object_free(outer);
  return err ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

void preferences_savefile(t_object *x, t_symbol *key, const char *name, short path, t_qor_int flags) {
  if (!name) return;
  t_handle text = nullptr;
  // The text is built completely before the file is touched; if that fails, nothing is written and
  // the error reported is -1.
  short err = preferences_savetohandle(x, key, &text, flags) ? (short)-1 : (short)0;
  if (!err) err = path_writetextfile_replacing(name, path, FILETYPE_JSON, text, TEXT_LB_NATIVE);
  if (err) error("error %d writing %s", (int)err, name);
  if (text) sysmem_freehandle(text);
}

namespace {

// A preference file that is there but gives no preferences is kept beside
// itself under a name of its own ("... .unreadable", then "-2", "-3" ...)
// before the defaults are written over it at quit; the console names both.
void keep_unreadable(short folder) {
  char name[QOR_PATH_CHARS], full[QOR_PATH_CHARS];
  // Without a full native path there is nothing to rename, and the function returns with no
  // message.
  if (path_topotentialname(folder, kFileName, name, 0) ||
      path_nameconform(name, full, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT))
    return;
  std::error_code ec;
  // On a first run there is no file yet, so this is the ordinary way out, without a console
  // message.
  if (!std::filesystem::is_regular_file(full, ec)) return;
  for (int n = 1; n < 1000; n++) {
    const std::string copy = std::string(full) + ".unreadable" + (n > 1 ? "-" + std::to_string(n) : "");
    // Names in use are skipped, since a rename may replace an existing file. With .unreadable and
    // .unreadable-2 present, the file becomes .unreadable-3; the last name tried ends in -999.
    if (std::filesystem::exists(copy, ec)) continue;
    std::filesystem::rename(full, copy, ec);
    // A failed rename ends the search and leads to the message after the loop, which names no
    // copy. Running out of names ends there too.
    if (ec) break;
    error("preferences: could not read %s; kept it as %s and started from the defaults", full, copy.c_str());
    return;
  }
  error("preferences: could not read %s; started from the defaults", full);
}

}  // namespace

void preferences_startup(void) {
  short folder = 0;
  if (preferences_path("", 1, &folder)) return;
  t_dictionary *d = nullptr, *sub = nullptr;
  t_object *qor = qor_prefs::receiver();
  if (qor && preferences_restore(qor, kFileName, ps_preferences(), folder, &d, &sub) == QOR_ERR_NONE) {
    // Kept until shutdown, so that preferences_getatomforkey can return raw values from the file.
    qor_prefs::hold_restored(d, sub);
  } else {
    // A file that lacks the "preferences" key counts as unreadable too. It is moved aside now
    // because shutdown will write to the same name.
    keep_unreadable(folder);
    preferences_defaults();
  }
  // Clients hear the same event whether the values came from the file or from the defaults.
  preferences_callclients(PREFERENCES_RESTORED, folder);
}

void preferences_shutdown(void) {
  short folder = 0;
  if (preferences_path("", 1, &folder)) return;
  // Flags of 0 write the attributes marked "save", including those still at their default value.
  if (t_object *qor = qor_prefs::receiver()) preferences_savefile(qor, ps_preferences(), kFileName, folder, 0);
  preferences_callclients(PREFERENCES_SAVED, folder);
  // Freed after the clients have run, so they can still look up raw values. The held pointers are
  // then cleared, as both would refer to freed memory.
  if (t_dictionary *d = qor_prefs::restored()) object_free(d);
  qor_prefs::hold_restored(nullptr, nullptr);
}

t_qor_err preferences_readdictionary(const char *name, t_dictionary **d) {
  // Cleared first, so that a folder error also leaves the caller with null.
  if (d) *d = nullptr;
  short folder = 0;
  short err = preferences_path("", 1, &folder);
  if (err) return err;
  return dictionary_read(name, folder, d);
}

t_qor_err preferences_writedictionary(t_dictionary *d, const char *name) {
  short folder = 0;
  short err = preferences_path("", 1, &folder);
  if (err) return err;
  return dictionary_write(d, name, folder);
}
