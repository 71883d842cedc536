// Element labels read from "qorelements.json": one label table per category.
#include "ui/localize.h"

#include <string.h>

#include <unordered_map>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/dictionary_file.h"

namespace {

using label_table = std::unordered_map<t_symbol *, t_symbol *>;
// Keeps labels in a two-level table, from category to element id to label, and answers lookups
// from it. Loading runs from localize_init through the file functions to
// localize_class_fromdictionary, which fills one category per entry. Lookups load nothing: until a
// table has been made, each id answers with its own text. Keys are compared as pointers, so they
// must be interned symbols.
std::unordered_map<t_symbol *, label_table> *s_categories = nullptr;
bool s_initialised = false;

constexpr size_t kMaxName = 512;

std::unordered_map<t_symbol *, label_table> &categories() {
  if (!s_categories) s_categories = new std::unordered_map<t_symbol *, label_table>;
  return *s_categories;
}

// The dictionaries of an array entry; other atoms are skipped.
template <typename Fn>
void each_dictionary(t_dictionary *d, const char *key, Fn fn) {
  t_object *array = nullptr;
  // A missing key is no error here, so a file without "qorelements" still loads with success.
  if (dictionary_getatomarray(d, gensym(key), &array) || !array) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atomarray_getatoms((t_atomarray *)array, &ac, &av);
  for (t_qor_int i = 0; i < ac; ++i) {
    auto *entry = (t_object *)atom_getobj(av + i);
    if (av[i].a_type == A_OBJ && entry && object_classname(entry) == gensym("dictionary"))
      fn((t_dictionary *)entry);
  }
}

}  // namespace

void localize_init(void) {
  if (s_initialised) return;
  // Set before the work, so a missing folder is not searched for again.
  s_initialised = true;
  short folder = 0;
  if (path_sysnameinpath("interfaces", &folder)) return;
  categories();
  localize_interface_fromfile("qorelements.json", folder);
}

t_qor_err localize_interface_fromfile(const char *name, short path) {
  // A cut name would open another file.
  if (!name || strlen(name) >= kMaxName) return QOR_ERR_GENERIC;
  t_fileinfo info;
  if (path_fileinfo(name, path, &info)) return QOR_ERR_GENERIC;
  return localize_interface_fromjsonfile(name, path);
}

t_qor_err localize_interface_fromjsonfile(const char *name, short path) {
  t_dictionary *d = nullptr;
  t_qor_err err = dictionary_read(name, path, &d);
  if (err || !d) return err;
  each_dictionary(d, "qorelements", [](t_dictionary *entry) { localize_class_fromdictionary(entry); });
  // The labels outlive the dictionary because the table holds symbols, not text that belongs to
  // it.
  object_free(d);
  return QOR_ERR_NONE;
}

t_qor_err localize_class_fromdictionary(struct dictionary *d) {
  t_symbol *name = nullptr;
  if (!d || dictionary_getsym(d, gensym("class"), &name) || !name) return QOR_ERR_GENERIC;
  label_table &labels = categories()[name];
  // Cleared before the elements are read, so an entry without any leaves its category empty.
  labels.clear();
  each_dictionary(d, "elements", [&labels](t_dictionary *element) {
    t_symbol *id = nullptr, *label = nullptr;
    if (dictionary_getsym(element, gensym("id"), &id) || !id) return;
    if (dictionary_getsym(element, gensym("label"), &label) || !label) return;
    // When an id appears twice, the later label wins.
    labels[id] = label;
  });
  return QOR_ERR_NONE;
}

t_qor_err localize_lookupstring(t_symbol *category, t_symbol *id, const char **text) {
  // The fallback is written first, so every failing return below already leaves the id's text in
  // place.
  if (text) *text = id ? id->s_name : nullptr;
  if (!s_categories || !category || !id) return QOR_ERR_GENERIC;
  auto c = s_categories->find(category);
  if (c == s_categories->end()) return QOR_ERR_GENERIC;
  auto l = c->second.find(id);
  if (l == c->second.end()) return QOR_ERR_GENERIC;
  if (text) *text = l->second->s_name;
  return QOR_ERR_NONE;
}
