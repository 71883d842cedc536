// The least of applying a prototype to a box: the attributes the prototype's
// box entry names are set on the box in one undoable transaction; the box
// keeps its place and its id.
#include <cstdio>

#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"

namespace {

// These entries hold the box's identity, place and inlet and outlet layout, which a prototype must
// not overwrite. Comparing pointers is enough because gensym gives one symbol for each name.
bool kept_by_the_box(t_symbol *key) {
  static t_symbol *const kept[] = {gensym("id"), gensym("qorclass"), gensym("patching_rect"),
                                   gensym("presentation_rect"), gensym("numinlets"), gensym("numoutlets"),
                                   gensym("outlettype")};
  for (t_symbol *k : kept)
    if (k == key) return true;
  return false;
}

}  // namespace

// Returns an error before any transaction is opened if the prototype can't be had. Otherwise the
// result is QOR_ERR_NONE, even if no key applied.
t_qor_err jpatchercontroller_applyboxprototype(t_jpatchercontroller *x, t_object *box, t_symbol *name,
                                               t_atom_long) {
  if (!x || !box || !name) return QOR_ERR_GENERIC;
  t_dictionary *proto = nullptr;
  if (prototype_getdictionary(jbox_getclassname((t_jbox *)box), name, &proto) || !proto) return QOR_ERR_GENERIC;
  t_object *inner = nullptr;
  // A prototype may wrap its attributes in a "box" dictionary or hold them directly. Either way
  // entry is part of proto, so proto must be freed last.
  t_dictionary *entry = dictionary_getdictionary(proto, gensym("box"), &inner) == QOR_ERR_NONE && inner
                            ? (t_dictionary *)inner
                            : proto;
  t_atom_long nkeys = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys_ordered(entry, &nkeys, &keys);
  char label[512];
  // For a prototype called big the label reads "applyprototype (big)"; snprintf cuts a longer name
  // to fit the buffer.
  snprintf(label, sizeof label, "%s (%s)", "applyprototype", name->s_name);
  jpatchercontroller_begintransaction(x, label);
  t_atom target;
  atom_setobj(&target, box);
  for (t_atom_long i = 0; i < nkeys; i++) {
    // Keys that are not attributes of this box are passed over.
    if (kept_by_the_box(keys[i]) || !object_attr_get(box, keys[i])) continue;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(entry, keys[i], &ac, &av) == QOR_ERR_NONE && ac > 0 && av)
      jpatchercontroller_setattr(x, 1, &target, keys[i], ac, av);
  }
  jpatchercontroller_endtransaction(x);
  if (keys) dictionary_freekeys(entry, nkeys, keys);
  object_free(proto);
  return QOR_ERR_NONE;
}
