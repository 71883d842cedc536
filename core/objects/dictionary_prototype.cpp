// Class prototypes and the defaults of box descriptions.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/container_private.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/objects_hooks.h"

using namespace qor_dictionary;

namespace {

// Keeps a read-only dictionary of default attribute values per class and fills in box descriptions
// from it. class_buildprototype goes through a class's attributes and records those that have a
// default; dictionary_copyunique_defaults walks the result and adds the entries a description
// lacks, asking the defaults objects for a value before taking the prototype's. The prototype is
// stored with the class under one symbol, and this mutex guards its creation in
// dictionary_prototypefromclass.
std::mutex s_prototype_mutex;

t_symbol *ps_prototype() {
  static t_symbol *const s = gensym("prototype");
  return s;
}

struct defaults_walk {
  t_dictionary *d;
  t_symbol *classname;
  t_object *sources[2];
};

t_qor_int copy_default(void *entry, void *arg) {
  auto *e = static_cast<t_dictionary_entry *>(entry);
  auto *w = static_cast<defaults_walk *>(arg);
  // What the description already has wins, so its own settings are not overwritten.
  if (dictionary_hasentry(w->d, e->key)) return 0;
  t_atom value;
  bool found = false;
  // The first source that knows the key decides, the patcher's defaults coming before the global
  // ones. Null sources are passed over.
  for (t_object *source : w->sources)
    if (source && objhook_defaults_getatom(source, w->classname, e->key, &value) == QOR_ERR_NONE) {
      found = true;
      break;
    }
  if (!found) value = e->value;
  copy_value(w->d, e->key, &value, 0, "dictionary_copyunique_defaults_cb");
  return 0;
}

// The patcher being built ("#P"), when it is a live object.
t_object *building_patcher() {
  t_object *p = gensym("#P")->s_thing;
  return qor_containers::is_object(p) ? p : nullptr;
}

}  // namespace

t_dictionary *dictionary_prototypefromclass(t_class *c) {
  if (!c) return nullptr;
  // Held across lookup and store, so two threads cannot both miss and each make a prototype.
  std::lock_guard<std::mutex> g(s_prototype_mutex);
  auto *p = static_cast<t_dictionary *>(class_extra_lookup(c, ps_prototype()));
  if (p) return p;
  p = dictionary_new();
  if (!p) return nullptr;
  dictionary_readonly(p, 1);
  if (class_extra_store(c, ps_prototype(), &p->ob) != QOR_ERR_NONE) {
    object_free(p);
    return nullptr;
  }
  return p;
}

t_qor_err dictionary_copyunique_defaults(t_dictionary *d, t_class *c) {
  if (!d || !c) return QOR_ERR_NONE;
  defaults_walk w{d, class_nameget(c), {nullptr, nullptr}};
  t_object *patcher_defaults = nullptr;
  if (t_object *patcher = building_patcher()) object_obex_lookup(patcher, gensym("defaults"), &patcher_defaults);

  t_dictionary *made = nullptr;
  if (patcher_defaults) {
    made = static_cast<t_dictionary *>(
        object_method(patcher_defaults, gensym("createoverridenprototype"), c, static_cast<intptr_t>(1)));
    w.sources[0] = patcher_defaults;
    w.sources[1] = objhook_defaults_getinstance();
  } else {
    w.sources[0] = objhook_defaults_getinstance();
  }
  // Without an override the class's own prototype is walked; if it had none, an empty one is made
  // and nothing gets copied.
  t_dictionary *proto = made ? made : dictionary_prototypefromclass(c);
  if (proto) dictionary_funall(proto, copy_default, &w);
  // Only the override is freed, and only after the walk has read it; the class keeps its own
  // prototype.
  if (made) object_free(made);
  return QOR_ERR_NONE;
}

void class_buildprototype(t_class *c) {
  if (!c || !c->c_attributes) return;
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  if (hashtab_getkeys(c->c_attributes, &n, &names) != QOR_ERR_NONE || !names) return;
  // By name, so that the prototype's key order is the same in every run.
  std::vector<t_symbol *> sorted(names, names + n);
  // The vector has its own copy of the pointers, so the key block can go before the sort.
  sysmem_freeptr(names);
  std::sort(sorted.begin(), sorted.end(),
            [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  static t_symbol *const ps_default = gensym("default");
  static t_symbol *const ps_defaultname = gensym("defaultname");
  for (t_symbol *name : sorted) {
    t_object *attr = class_attr_get(c, name);
    if (!attr) continue;
    // An attribute that has both is recorded from default and is not registered with the defaults
    // hook.
    t_symbol *which = object_attr_get(attr, ps_default) ? ps_default
                      : object_attr_get(attr, ps_defaultname) ? ps_defaultname
                                                               : nullptr;
    if (!which) continue;
    dictionary_appendattribute(dictionary_prototypefromclass(c), name, which, attr);
    if (which == ps_defaultname) objhook_defaults_register(c, attr);
  }
}

t_dictionary *class_cloneprototype(t_class *c) {
  // Only looks the prototype up: a class without one gets a new empty dictionary, and nothing is
  // stored in the class.
  t_dictionary *proto = c ? static_cast<t_dictionary *>(class_extra_lookup(c, ps_prototype())) : nullptr;
  auto *copy = proto ? static_cast<t_dictionary *>(object_clone(proto)) : dictionary_new();
  if (copy) dictionary_readonly(copy, 1);
  return copy;
}
