// dict's JSON files, coll exchange and text editor.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/files/filedialogs.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/obex.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/ouch.h"
#include "core/runtime/sysmem.h"
#include "internals/dict_private.h"
#include "internals/dictobj.h"
#include "patcher/dictionary_file.h"
#include "patcher/patcher_hooks.h"

namespace dict_impl {
namespace {

constexpr t_qor_uint kTypeText = 0x54455854;  // 'TEXT'

// The name into buf; a name that does not fit is refused, never cut.
bool copy_name(t_dict_object *x, t_symbol *name, char *buf, size_t size) {
  // The length must stay below size to leave room for the closing zero: an 8-byte buffer takes at
  // most 7 characters.
  const size_t len = strlen(name->s_name);
  if (len >= size) {
    object_error(&x->d_ob, "file name too long (%ld characters)", (long)len);
    return false;
  }
  memcpy(buf, name->s_name, len + 1);
  return true;
}

bool has_name(t_symbol *s) { return s && s != gensym(""); }

// The coll storage bound to the name, or null with the error posted.
t_dict_collstore *coll_storage(t_dict_object *x, t_symbol *name) {
  if (!name) return nullptr;
  t_object *thing = name->s_thing;
  if (!thing) {
    object_error(&x->d_ob, "%s is not an object reference", name->s_name);
    return nullptr;
  }
  auto *store = (t_dict_collstore *)thing;
  // A symbol can be bound to any kind of object, so the magic is tested before the class is asked
  // for, and the class before s_name is read through the cast pointer. The storage must also carry
  // the very name it was found under.
  if (thing->o_magic != QOR_OBJECT_MAGIC || object_classname(thing) != gensym(DICT_COLLSTORE_CLASS) ||
      store->s_name != name) {
    object_error(&x->d_ob, "%s is not a valid coll reference", name->s_name);
    return nullptr;
  }
  return store;
}

}  // namespace

// The file is read into a separate dictionary, and the object's contents are replaced only once
// that has succeeded, so a failed read leaves the old contents as they were.
void dict_import(t_dict_object *x, t_symbol *name) {
  if (!x->d_dictionary) return;
  char file[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  if (has_name(name)) {
    if (!copy_name(x, name, file, sizeof file)) return;
    if (locatefile_extended(file, &path, &type, nullptr, 0)) {
      object_error(&x->d_ob, "file not found: %s", name->s_name);
      // A missing file posts an error, while a dialog that returns nonzero ends the import
      // silently.
      return;
    }
  } else if (open_dialog(file, &path, &type, nullptr, 0)) {
    return;
  }
  t_dictionary *read = nullptr;
  t_qor_err err = dictionary_read(file, path, &read);
  if (err || !read) {
    // The reader can report no error and still give no dictionary; the generic code is then posted
    // in place of a misleading 0.
    object_error(&x->d_ob, "cannot read dictionary: %ld", (long)(err ? err : QOR_ERR_GENERIC));
    if (read) object_free(read);
    return;
  }
  // The contents change inside the same dictionary object, so pointers to d_dictionary held
  // elsewhere stay valid.
  replace_contents(x->d_dictionary, read);
  object_free(read);
  notify_modified(x->d_dictionary);
}

void dict_export(t_dict_object *x, t_symbol *name) {
  if (!x->d_dictionary) return;
  char file[QOR_FILENAME_CHARS] = "";
  short path = 0;
  if (has_name(name)) {
    if (!copy_name(x, name, file, sizeof file)) return;
  } else {
    saveas_promptset("Export as JSON file...");
    t_qor_uint type = kTypeText;
    if (saveasdialog_extended(file, &path, &type, &type, 1)) return;
  }
  const char *dot = strrchr(file, '.');
  // Only the exact lower-case ending counts: "a.json" stays, "a.txt" becomes "a.txt.json" and
  // "a.JSON" becomes "a.JSON.json".
  if (!dot || strcmp(dot, ".json") != 0) {
    // The 5 is the length of ".json"; equality is refused too, because strcat also writes the
    // closing zero.
    if (strlen(file) + 5 >= sizeof file) {
      object_error(&x->d_ob, "file name too long (%ld characters)", (long)strlen(file) + 5);
      return;
    }
    strcat(file, ".json");
  }
  dictionary_write(x->d_dictionary, file, path);
}

// Merges the coll's rows into the dictionary: keys that the coll doesn't have keep their values.
void dict_pull_from_coll(t_dict_object *x, t_symbol *name) {
  t_dict_collstore *store = coll_storage(x, name);
  if (!store || !x->d_dictionary) return;
  for (t_dict_collrow *r = store->s_rows; r; r = r->r_next) {
    t_symbol *key = nullptr;
    char text[32];
    // A symbol key goes before an integer key, which is turned into decimal text, so 12 is stored
    // under "12". A row with neither is skipped.
    if ((r->r_flags & DICT_COLLROW_SYMKEY) && r->r_symkey) {
      key = r->r_symkey;
    } else if (r->r_flags & DICT_COLLROW_INTKEY) {
      snprintf(text, sizeof text, "%lld", (long long)r->r_intkey);
      key = gensym(text);
    }
    if (!key) continue;
    // The old entry goes even when the row has no atoms, so an empty row removes its key from the
    // dictionary.
    dictionary_deleteentry(x->d_dictionary, key);
    if (r->r_count > 0) dictionary_appendatoms(x->d_dictionary, key, r->r_count, r->r_atoms);
  }
  notify_modified(x->d_dictionary);
}

void dict_push_to_coll(t_dict_object *x, t_symbol *name) {
  // The name must already lead to a coll storage; without this check the coll made below could
  // start a new one under a mistyped name.
  if (!coll_storage(x, name) || !x->d_dictionary) return;
  t_atom args[2];
  atom_setsym(&args[0], name);
  atom_setlong(&args[1], 1);
  t_object *coll = (t_object *)object_new_typed(gensym("box"), gensym("coll"), 2, args);
  if (!coll) {
    object_error(&x->d_ob, "cannot make a coll object for %s", name->s_name);
    return;
  }
  t_symbol **keys = nullptr;
  // keys_of gives a private copy in insertion order, which has to be freed here with
  // sysmem_freeptr.
  const t_qor_int n = keys_of(x->d_dictionary, false, &keys);
  static t_symbol *const ps_store = gensym("store");
  for (t_qor_int i = 0; i < n; i++) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(x->d_dictionary, keys[i], &ac, &av) != 0) continue;
    // Each entry becomes one "store" message, the key first: key a with values 1 2 is sent as
    // "store a 1 2". The values are copied so that dictobj_atom_safety changes the message and not
    // the dictionary's own atoms.
    std::vector<t_atom> msg(1 + (size_t)(ac > 0 ? ac : 0));
    atom_setsym(&msg[0], keys[i]);
    for (t_qor_int k = 0; k < ac; k++) {
      msg[1 + k] = av[k];
      dictobj_atom_safety(&msg[1 + k]);
    }
    object_method_typed(coll, ps_store, (t_qor_int)msg.size(), msg.data(), nullptr);
  }
  sysmem_freeptr(keys);
  object_free(coll);
}

// ---- Editor -------------------------------------------------------------------------

void dict_edit(t_dict_object *x) {
  if (!x->d_dictionary) return;
  // One editor per object: while d_editor is set, asking again only makes the open window visible,
  // and its text is not reloaded.
  if (x->d_editor) {
    object_attr_setlong(x->d_editor, gensym("visible"), 1);
    return;
  }
  std::string text;
  if (t_jsonwriter *w = jsonwriter_new()) {
    t_handle out = nullptr;
    jsonwriter_writedictionary(w, x->d_dictionary);
    jsonwriter_getoutput(w, &out);
    // Copied into a string so that the text outlives the writer, which is freed next.
    if (out && *out) text = *out;
    object_free(w);
  }
  t_atom owner;
  atom_setobj(&owner, x);
  patcherhook_editor_initclass();
  x->d_editor = (t_object *)object_new_typed(gensym("nobox"), gensym("jed"), 1, &owner);
  if (!x->d_editor) return;
  object_attr_setsym(x->d_editor, gensym("title"), gensym("Dictionary Editor"));
  object_attr_setlong(x->d_editor, gensym("scratch"), 1);
  if (!text.empty()) object_method(x->d_editor, gensym("settext"), text.c_str(), gensym("utf-8"));
}

void dict_edclose(t_dict_object *x) {
  // The pointer is cleared before anyone is notified, so a listener that calls dict_edit again
  // gets a new editor instead of the closing one.
  x->d_editor = nullptr;
  object_notify(x, gensym("editor_closed"), x->d_name);
  notify_modified(x->d_dictionary);
}

// Takes over the edited text when the window is about to close. The answer is 3 when the text was
// accepted or discarded and 4 when the user chose to stop and fix it; an empty text leaves both
// the answer and the dictionary alone.
void dict_okclose(t_dict_object *x, char *, short *answer) {
  if (!x->d_editor || !x->d_dictionary) return;
  t_handle text = nullptr;
  object_method(x->d_editor, gensym("gettext"), &text);
  if (!text || !*text || !**text) {
    if (text) sysmem_freehandle(text);
    return;
  }
  t_dictionary *parsed = nullptr;
  // The parser is given no buffer size, so the buffer takes the larger of the two lengths.
  char why[JSONREADER_ERRORSTRING_SIZE > 4096 ? JSONREADER_ERRORSTRING_SIZE : 4096] = "";
  if (dictobj_dictionaryfromstring(&parsed, *text, 1, why) == 0 && parsed) {
    replace_contents(x->d_dictionary, parsed);
    if (answer) *answer = 3;
  } else {
    const t_qor_int button = wind_advise_explain(x->d_editor, "Cannot Parse JSON: Please Fix The Errors", why,
                                                   "Stop and Fix Problem", "Discard Changes and Continue", nullptr);
    // Button 1 is the first label, "Stop and Fix Problem"; any other result discards the edit and
    // keeps the old dictionary contents.
    if (button == 1) {
      if (answer) *answer = 4;
    } else {
      if (answer) *answer = 3;
      object_error(&x->d_ob, "unable to parse dictionary from the editor window");
    }
  }
  if (parsed) object_free(parsed);
  sysmem_freehandle(text);
}

}  // namespace dict_impl
