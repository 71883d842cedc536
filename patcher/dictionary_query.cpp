// The box entries of a patcher document that carry given keys.
#include "patcher/dictionary_file.h"

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

#include <vector>

namespace {

bool has_key(t_dictionary *d, t_symbol *key) { return d && dictionary_hasentry(d, key); }

// Copies the keys of `keys` that d has, in order.
void copy_present(t_dictionary *from, t_dictionary *to, t_symbol **keys) {
  // Lets the caller pass a box without "instance_attributes", or a null optional list, without
  // testing first.
  if (!from || !keys) return;
  for (t_symbol **k = keys; *k; k++) {
    if (!has_key(from, *k)) continue;
    // The copy call takes a null-terminated key list, so each key that is present goes through
    // alone in a two-slot array.
    t_symbol *one[2] = {*k, nullptr};
    dictionary_copyentries(from, to, one);
  }
}

}  // namespace

t_qor_err jpatcher_dictionary_query(t_dictionary *d, t_symbol *, t_symbol **required, t_symbol **optional,
                                    t_qor_int *count, t_atom **atoms) {
  static t_symbol *const ps_patcher = gensym("patcher"), *const ps_boxes = gensym("boxes"),
                         *const ps_box = gensym("box"), *const ps_instance = gensym("instance_attributes");
  // Zeroed before the first test, so an error return leaves the caller with a count of 0.
  if (count) *count = 0;
  t_object *p = nullptr;
  if (!d || dictionary_getdictionary(d, ps_patcher, &p) || !p) return QOR_ERR_GENERIC;
  t_qor_int n = 0;
  t_atom *elements = nullptr;
  if (dictionary_getatoms((t_dictionary *)p, ps_boxes, &n, &elements)) return QOR_ERR_GENERIC;
  std::vector<t_atom> selected;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *element = (t_object *)atom_getobj(&elements[i]);
    // An element that is no dictionary is passed over, as is one without a "box" below; neither
    // fails the whole query.
    if (elements[i].a_type != A_OBJ || !element || object_classname(element) != gensym("dictionary")) continue;
    t_object *bo = nullptr;
    if (dictionary_getdictionary((t_dictionary *)element, ps_box, &bo) || !bo) continue;
    t_dictionary *b = (t_dictionary *)bo;
    t_object *io = nullptr;
    // The lookup answers 0 on success, hence the negation; inst stays null when the box has no
    // "instance_attributes".
    t_dictionary *inst = !dictionary_getdictionary(b, ps_instance, &io) && io ? (t_dictionary *)io : nullptr;
    bool rejected = false;
    for (t_symbol **k = required; k && *k && !rejected; k++)
      rejected = !has_key(b, *k) && inst && !has_key(inst, *k);
    if (rejected) continue;
    t_dictionary *out = dictionary_new();
    if (!out) continue;
    // Each list is taken from the box entry first and then from its attributes; a key found in
    // neither is left out of the result.
    copy_present(b, out, required);
    copy_present(inst, out, required);
    copy_present(b, out, optional);
    copy_present(inst, out, optional);
    t_atom a;
    atom_setobj(&a, out);
    selected.push_back(a);
  }
  // The array is made only when there is something to return and both outputs were given. With no
  // match *atoms is not written, so the caller must look at *count first.
  if (!selected.empty() && count && atoms) {
    *atoms = (t_atom *)sysmem_newptr((t_qor_size)(selected.size() * sizeof(t_atom)));
    // Without the array nobody could reach the dictionaries, so they are freed here and *count
    // stays 0.
    if (!*atoms) {
      for (t_atom &a : selected) object_free(a.a_w.w_obj);
      return QOR_ERR_OUT_OF_MEM;
    }
    for (size_t i = 0; i < selected.size(); i++) (*atoms)[i] = selected[i];
    *count = (t_qor_int)selected.size();
  } else {
    for (t_atom &a : selected) object_free(a.a_w.w_obj);
  }
  return QOR_ERR_NONE;
}
