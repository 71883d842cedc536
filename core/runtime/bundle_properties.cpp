// The property cache: class file name -> table of its properties.
#include "core/runtime/bundle_properties.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "core/runtime/bundle.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/files/locatefile.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"

namespace {

// Answers property queries from a table of tables, filled one class file at a time. A query on an
// object goes to its class, then to the class's file name, then to the cache; a miss locates the
// file, reads its bundle's information dictionary and enters the text pairs as symbols. One mutex
// guards the cache and stays held during that file read, so two threads cannot read the same file
// for the cache at once.
constexpr size_t kKeyChars = 256;
constexpr size_t kValueChars = 512;

t_hashtab *s_cache = nullptr;  // file name -> hashtab (owned)
std::mutex s_mutex;

t_hashtab *data_table() {
  t_hashtab *t = hashtab_new(0);
  if (t) hashtab_flags(t, QOR_HOLD_DATA);
  return t;
}

// Enters each text pair of the dictionary, keys and values cut to fit.
void enter_pairs(t_dictionary *props, t_hashtab *table) {
  t_qor_int count = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys_ordered(props, &count, &keys) || !keys) return;
  for (t_qor_int i = 0; i < count; i++) {
    const char *value = nullptr;
    // Values that cannot be fetched as text are skipped and the remaining pairs still entered.
    if (dictionary_getstring(props, keys[i], &value) || !value) continue;
    char k[kKeyChars], v[kValueChars];
    // Keys keep at most 255 bytes and values 511, each with its NUL, before they become symbols.
    snprintf(k, sizeof k, "%s", keys[i]->s_name);
    snprintf(v, sizeof v, "%s", value);
    hashtab_storeflags(table, gensym(k), (t_object *)gensym(v), QOR_HOLD_DATA);
  }
  dictionary_freekeys(props, count, keys);
}

}  // namespace

t_qor_err classfilename_readproperties(t_symbol *filename, t_hashtab *table) {
  if (!filename || !table) return QOR_ERR_GENERIC;
  char name[QOR_PATH_CHARS];
  // The search gets this local buffer rather than the symbol's own text, and the same buffer then
  // names the file for path_tofsref.
  snprintf(name, sizeof name, "%s", filename->s_name);
  t_qor_uint types[8], type = 0;
  short count = 0, path = 0;
  typelist_make(types, 2, &count);
  if (locatefile_extended(name, &path, &type, types, count)) return QOR_ERR_NONE;
  t_pathref ref;
  if (short err = path_tofsref(path, name, &ref)) return err;
  t_qor_bundle *bundle = bundle_create(ref.p_native);
  if (!bundle) return QOR_ERR_GENERIC;
  t_dictionary *info = bundle_getinfodictionary(bundle);
  t_qor_err result = QOR_ERR_GENERIC;
  if (info) {
    t_object *props = nullptr;
    if (!dictionary_getdictionary(info, gensym("K93ObjectProperties"), &props) && props)
      enter_pairs((t_dictionary *)props, table);
    // An information dictionary without the properties entry also counts as success and leaves the
    // table as it was.
    result = QOR_ERR_NONE;
  }
  // The dictionary goes with the bundle, so the pairs have to be in the table before this.
  bundle_release(bundle);
  return result;
}

t_symbol *classfilename_getproperty(t_symbol *filename, t_symbol *property) {
  if (!filename || !property) return nullptr;
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_cache && !(s_cache = hashtab_new(0))) return nullptr;
  t_object *found = nullptr;
  t_hashtab *table = nullptr;
  if (hashtab_lookup(s_cache, filename, &found) == QOR_ERR_NONE) {
    table = (t_hashtab *)found;
  } else {
    if (!(table = data_table())) return nullptr;
    // The result is ignored on purpose of caching: the table is stored either way, so a file that
    // failed once is not searched for again.
    classfilename_readproperties(filename, table);  // an empty table when it fails
    hashtab_store(s_cache, filename, (t_object *)table);
  }
  t_object *value = nullptr;
  return hashtab_lookup(table, property, &value) == QOR_ERR_NONE ? (t_symbol *)value : nullptr;
}

t_symbol *class_getproperty(t_class *c, t_symbol *property) {
  // A class without a file name needs no test here, as the callee answers null for it.
  return c ? classfilename_getproperty(c->c_filename, property) : nullptr;
}

t_symbol *object_getproperty(t_object *x, t_symbol *property) {
  return class_getproperty(x ? object_class(x) : nullptr, property);
}
