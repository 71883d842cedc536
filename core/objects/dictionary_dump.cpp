// The dictionary's dump and its JSON blob form.
#include <cstdio>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_blob.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

using namespace qor_dictionary;

namespace {

// Prints a dictionary's entries as text lines and moves a dictionary to and from its JSON blob. A
// dump goes through dictionary_funall, which hands the entries to dump_entry; nested dictionaries
// and atom arrays lead back into the same walk with both flags passed along unchanged. Reading a
// blob builds a separate dictionary first and then exchanges contents, so the target object itself
// stays in place.
constexpr t_qor_int kValueText = 2048;  // at most 2047 characters of a value

struct dump_walk {
  t_qor_int recurse;
  t_qor_int tostdout;
};

void line(const dump_walk &w, const char *text) {
  if (w.tostdout)
    cpost("%s\n", text);
  else
    post("%s", text);
}

void value_text(const t_atom *a, char (&text)[kValueText]) {
  char *p = text;
  t_qor_int size = kValueText;
  // Leaves an empty string if atom_gettext writes nothing.
  text[0] = 0;
  atom_gettext(1, a, &size, &p, 0);
}

void dump_dictionary(t_dictionary *d, const dump_walk &w);

void dump_nested(t_object *o, const dump_walk &w) {
  line(w, "--begin--");
  dump_dictionary(reinterpret_cast<t_dictionary *>(o), w);
  line(w, "--end--");
}

// Reached from dump_entry only when recurse is set, so it descends into dictionary items without
// testing the flag again.
void dump_array(t_atomarray *a, const dump_walk &w) {
  char text[POST_LINE_SIZE];
  char value[kValueText];
  std::snprintf(text, sizeof text, "-> atomarray (%ld items)", static_cast<long>(a->ac));
  line(w, text);
  for (t_qor_int i = 0; i < a->ac; i++) {
    value_text(a->av + i, value);
    std::snprintf(text, sizeof text, "%ld: %s", static_cast<long>(i), value);
    line(w, text);
    if (t_object *sub = object_of_class(a->av + i, syms().dictionary)) dump_nested(sub, w);
  }
}

t_qor_int dump_entry(void *entry, void *arg) {
  auto *e = static_cast<t_dictionary_entry *>(entry);
  const auto &w = *static_cast<dump_walk *>(arg);
  char value[kValueText];
  // Room for a full value next to the key and type; snprintf cuts off what an overlong key pushes
  // past the end.
  char text[POST_LINE_SIZE + kValueText];
  value_text(&e->value, value);
  std::snprintf(text, sizeof text, "key: %s, type %ld, value %s", e->key->s_name, static_cast<long>(e->value.a_type),
                value);
  line(w, text);
  if (!w.recurse) return 0;
  if (t_object *sub = object_of_class(&e->value, syms().dictionary))
    dump_nested(sub, w);
  else if (t_object *array = object_of_class(&e->value, syms().atomarray))
    dump_array(reinterpret_cast<t_atomarray *>(array), w);
  return 0;
}

void dump_dictionary(t_dictionary *d, const dump_walk &w) {
  // The walk takes a plain void pointer, so the const flags go in as a local copy, which outlives
  // the call.
  dump_walk copy = w;
  dictionary_funall(d, dump_entry, &copy);
}

}  // namespace

void dictionary_dump(t_dictionary *d, t_qor_int recurse, t_qor_int tostdout) {
  if (d) dump_dictionary(d, {recurse, tostdout});
}

t_qor_err dictionary_serializeblob(t_dictionary *d, t_handle *h) {
  if (!d || !h) return QOR_ERR_GENERIC;
  return blob_write(gensym("writedictionary"), &d->ob, h);
}

t_qor_err dictionary_deserializeblob(t_dictionary *d, t_symbol *s, const char *text) {
  if (!d || !text) return QOR_ERR_GENERIC;
  t_atom result;
  t_qor_err err = blob_read(text, &result);
  auto *o = static_cast<t_object *>(atom_getobj(&result));
  // Without an object there is nothing to swap or free, and d keeps its entries.
  if (!o) return err;
  if (auto *parsed = reinterpret_cast<t_dictionary *>(object_of_class(&result, syms().dictionary))) {
    // d takes the parsed contents; its old ones go with the parsed dictionary.
    swap_entries(d, parsed);
  }
  // Runs for an object of another class too; d was not touched in that case.
  object_free(o);
  return err;
}
