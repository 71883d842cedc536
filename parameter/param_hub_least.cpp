// The least parameter hub: it keeps the "parameters" dictionary of a
// document until parameter objects exist, and writes it back. It does not
// register, name, gather or restore parameters yet.
#include <mutex>

#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/method_cast_private.h"
#include "core/runtime/clock.h"
#include "parameter/param_object.h"
#include "parameter/param_valueof.h"
#include "parameter/parameter.h"

namespace {

struct t_param_hub {
  t_object ob;
  t_dictionary *values;  // the restored entries, by parameter name
};

void hub_free(t_param_hub *x) {
  if (x->values) object_free(x->values);
  x->values = nullptr;
}

// Keeps the entries of d, each replacing a kept entry of the same name.
void hub_restorefromdictionary(t_param_hub *x, t_dictionary *d) {
  if (!x || !d) return;
  if (!x->values && !(x->values = dictionary_new())) return;
  t_atom_long n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys_ordered(d, &n, &keys) || !keys) return;
  for (t_atom_long i = 0; i < n; i++) {
    dictionary_deleteentry(x->values, keys[i]);
    t_symbol *one[2] = {keys[i], nullptr};
    dictionary_copyentries(d, x->values, one);
  }
  dictionary_freekeys(d, n, keys);
}

// Writes the kept entries under "parameters".
void hub_appendtodictionary(t_param_hub *x, t_dictionary *d) {
  static t_symbol *const ps_parameters = gensym("parameters");
  if (!x || !d || !x->values || dictionary_getentrycount(x->values) == 0) return;
  if (t_dictionary *copy = dictionary_clone(x->values)) {
    dictionary_deleteentry(d, ps_parameters);
    dictionary_appenddictionary(d, ps_parameters, (t_object *)copy);
  }
}

t_param_hub *hub_new(t_symbol *, t_object *) {
  static t_class *c = [] {
    t_class *k = class_new("param_hub", (method)(void *)hub_new, (method)(void *)hub_free, sizeof(t_param_hub),
                           nullptr, A_CANT, 0);
    class_addmethod(k, (method)(void *)hub_restorefromdictionary, "restorefromdictionary", A_CANT, 0);
    class_addmethod(k, (method)(void *)hub_appendtodictionary, "appendtodictionary", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (t_param_hub *)object_alloc(c);
  if (x) x->values = nullptr;
  return x;
}

}  // namespace

t_object *parameter_get_hub_for_patcher(t_object *patcher, t_atom_long create) {
  static t_symbol *const ps_hub = gensym("_parameter_hub");
  if (!patcher) return nullptr;
  t_object *hub = nullptr;
  if (!object_obex_lookup(patcher, ps_hub, &hub) && hub) return hub;
  if (!create) return nullptr;
  hub = (t_object *)hub_new(nullptr, patcher);
  if (hub) object_obex_store(patcher, ps_hub, hub);
  return hub;
}

// The hub keeps no file references yet.
void param_hub_fileref_changed(t_object *, t_symbol *, t_symbol *) {}

// Least load step: the record learns its table name and whether it lies in
// a file below the top level, and counts as set up. The hub does not name or
// file records yet.
void param_object_loadfn(t_param_object *x) {
  if (!x || !x->owner) return;
  parameter_get_hub_for_patcher(param_object_toplevelpatcher(x), 1);
  x->readonly = (char)param_object_determine_readonly(x);
  if (!x->speedlim_clock) x->speedlim_clock = clock_new(x, qor_method::as_method(param_object_slclock));
  x->initialized = 1;
}
