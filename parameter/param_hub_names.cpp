// Filing parameter records under unique names, and the patcher dictionary
// key "parameters" that saves their names and orders.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/clock.h"
#include "core/runtime/sysmem.h"
#include "parameter/param_hub_private.h"
#include "parameter/param_valueof.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"

using qor_method::as_method;
using namespace param_hub_private;

namespace {

// Files parameter records in a top-level patcher's table under names unique there, and saves and
// restores those names by box path. Two tables are kept in step: long name to record, and record
// back to the name it was filed under, so that a renamed record's old entry can be found. Loading
// a record asks the hub for the names saved for its box, settles clashes and then files it. The
// saved names must therefore reach the hub before the records load.
t_symbol *empty() { return gensym(""); }

// Removes the record's reverse entry and the table entry it names.
void unfile_old_name(t_hashtab *table, t_hashtab *reverse, t_param_object *x) {
  // The name comes from the reverse table, not from longname, which may have changed since the
  // record was filed. The table entry goes only if it still leads to this record, because another
  // record may hold that name by now.
  t_object *old = nullptr;
  if (!reverse || hashtab_lookup(reverse, (t_symbol *)x, &old) || !old) return;
  t_object *filed = nullptr;
  if (table && !hashtab_lookup(table, (t_symbol *)old, &filed) && filed == (t_object *)x)
    hashtab_chuckkey(table, (t_symbol *)old);
  hashtab_chuckkey(reverse, (t_symbol *)x);
}

void delete_placeholder(t_hashtab *table, t_hashtab *reverse, t_param_object *p) {
  hashtab_chuckkey(table, p->longname);
  if (reverse) hashtab_chuckkey(reverse, (t_symbol *)p);
  p->hashtab_name = empty();
  object_free(p);
}

// Cuts at the first bracket, so that "gain[3]" gives "gain" and a new index replaces the old one
// instead of yielding "gain[3][1]".
std::string base_of(t_symbol *name) {
  std::string s = name->s_name;
  size_t bracket = s.find('[');
  return bracket == std::string::npos ? s : s.substr(0, bracket);
}

}  // namespace

// A free indexed name "base[n]" by bisection over 1 .. size + 10; null when
// the probe finds the record already filed under one of them.
t_symbol *param_hub_indexed_name(t_hashtab *table, t_hashtab *reverse, t_param_object *x, t_symbol *name) {
  // A free probe moves the search down and a taken one moves it up, so the result is free but not
  // surely the lowest where the indices in use have gaps. With two entries in the table the range
  // is 1 to 12 and the probes run 7, 4, 2, 1 while names are free; if "gain[1]" is taken,
  // "gain[2]" is returned.
  std::string base = base_of(name);
  t_qor_int lo = 1, hi = hashtab_getsize(table) + 10;
  t_qor_int mid = (t_qor_int)((lo + hi + 1) * 0.5);
  for (;;) {
    t_symbol *s = gensym((base + "[" + std::to_string((long)mid) + "]").c_str());
    t_object *filed = nullptr;
    if (!hashtab_lookup(table, s, &filed) && filed) {
      auto *r = (t_param_object *)filed;
      if (r == x) return nullptr;
      if (!is_placeholder(r)) {
        // The last candidate was taken, so the upper end moves out. Without this mid would fall
        // behind lo and the loop would probe the same name again and again.
        if (hi <= lo) hi = lo + 1;
        lo = mid + 1;
        mid = (t_qor_int)((hi + lo + 1) * 0.5);
        continue;
      }
      delete_placeholder(table, reverse, r);
    }
    hi = mid - 1;
    if (lo > hi) return s;
    mid = (t_qor_int)((lo + hi + 1) * 0.5);
  }
}

// May run more than once for a record: one already filed under the same top-level patcher returns
// early, while one that has moved to another is attached there and filed afresh.
void param_object_loadfn(t_param_object *x) {
  static t_symbol *const ps_getnames = gensym("getnamesforboxpath"), *const ps_getscheduler = gensym("getscheduler"),
                         *const ps_substitute = gensym("substitute_curdata"), *const ps_box = gensym("#B"),
                         *const ps_parameter = gensym("_parameter");
  if (!x) return;
  t_object *top = param_object_toplevelpatcher(x);
  if (!top) return;
  if (x->bogus != PARAM_STATE_ACTIVE && !x->initialized) return;
  if (x->patcher == top) {
    if (x->initialized) return;
  } else {
    if (x->patcher) object_detach_byptr(x, x->patcher);
    object_attach_byptr_register(x, top, gensym("box"));
    x->patcher = top;
    x->initialized = 0;
  }
  auto *hub = (t_param_hub *)parameter_get_hub_for_patcher(top, 1);
  if (!hub) printf("missing phub in loadfn\n");
  if (x->speedlim_clock) object_free(x->speedlim_clock);
  auto *sched = hub ? (struct _scheduler *)object_method(hub, ps_getscheduler) : nullptr;
  x->speedlim_clock = sched ? clock_new_withscheduler(x, as_method(param_object_slclock), sched)
                            : clock_new(x, as_method(param_object_slclock));
  x->hashtab_name = param_object_patcher_to_hashtab_name(top);
  t_hashtab *table = param_hub_table(top);
  if (!table) printf("missing htab in loadfn\n");
  t_hashtab *reverse = param_hub_reverse_table(top);
  if (!reverse) printf("missing rtab in loadfn\n");
  // Without a table the record cannot be filed. Its initialized flag is still 0 here, so a later
  // call goes through the steps again.
  if (!table) return;

  t_symbol *name = x->longname, *shortname = nullptr;
  t_qor_int order = -1;
  bool saved_short = false, saved_order = false;
  if (hub) {
    // The array, if there is one, is freed below. It holds long name, short name and order, and a
    // shorter one sets just the leading fields.
    auto *saved = (t_atomarray *)object_method(hub, ps_getnames, param_object_get_boxpath(x->owner));
    if (saved) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      atomarray_getatoms(saved, &ac, &av);
      t_atom fixed[3];
      for (t_qor_int i = 0; i < ac && i < 3; i++) parameter_atom_fix_strings(av + i, fixed + i);
      if (ac >= 3) {
        order = atom_getlong(fixed + 2);
        saved_order = true;
      }
      if (ac >= 2) {
        shortname = atom_getsym(fixed + 1);
        saved_short = true;
      }
      if (ac >= 1) name = atom_getsym(fixed);
      object_free(saved);
    }
  }
  if (!x->longname || !x->longname->s_name[0]) {
    t_object *box = nullptr;
    t_symbol *varname = nullptr;
    if (!object_obex_lookup(x->owner, ps_box, &box) && box) varname = jbox_get_varname(box);
    if (varname && varname->s_name[0]) name = varname;
    else name = jpatcher_uniqueboxname(top, object_classname(x->owner));
    x->longname = name;
  }
  if (!name || !name->s_name[0]) name = object_classname(x->owner);

  t_param_object *taken_over = nullptr;
  t_object *filed = nullptr;
  if (!hashtab_lookup(table, name, &filed) && filed) {
    auto *other = (t_param_object *)filed;
    if (other == x) {
      x->initialized = 1;
      return;
    }
    // The record takes the placeholder's place under the same name. The placeholder leaves the
    // tables now but is freed only after the hub's current set has been switched to the new
    // record.
    if (is_placeholder(other)) {
      unfile_old_name(table, reverse, x);
      if (other->bogus == PARAM_STATE_PLACEHOLDER) param_object_copy(other, x);
      x->bogus = PARAM_STATE_ACTIVE;
      hashtab_chuckkey(table, other->longname);
      if (reverse) hashtab_chuckkey(reverse, (t_symbol *)other);
      other->hashtab_name = empty();
      object_obex_storeflags(x->owner, ps_parameter, (t_object *)x, QOR_HOLD_DATA);
      taken_over = other;
    } else {
      // The live record keeps its name and the newcomer gets an indexed one. Null means that the
      // newcomer already holds one of the probed names.
      t_symbol *indexed = param_hub_indexed_name(table, reverse, x, name);
      if (!indexed) return;
      unfile_old_name(table, reverse, x);
      name = indexed;
    }
  }
  x->longname = name;
  if (saved_short) x->shortname = shortname;
  if (!x->shortname || !x->shortname->s_name[0]) x->shortname = x->longname;
  if (saved_order && order >= 0) x->order = (int32_t)order;
  x->readonly = (char)param_object_determine_readonly(x);
  unfile_old_name(table, reverse, x);
  hashtab_storeflags(table, x->longname, (t_object *)x, QOR_HOLD_OWNED);
  if (reverse) hashtab_storeflags(reverse, (t_symbol *)x, (t_object *)x->longname, QOR_HOLD_DATA);
  if (taken_over) {
    // The current list and automated array may still point to the placeholder, so they are
    // switched before it is freed.
    if (hub) object_method(hub, ps_substitute, taken_over, x);
    object_free(taken_over);
  }
  x->initialized = 1;
  param_object_parameter_setlval(x, x->lval);
  if (x->initial_value && x->initial_enable) {
    // The initial value is held back for an automated record under a host device, and for a record
    // that is not hidden while the hub has yet to gather.
    bool skip = x->index >= 0 && x->owner && param_object_toplevelpatcher(x) &&
                hub && hub->host_device;
    if (hub && !object_method(hub, gensym("has_gathered")) && x->invisible != PARAM_VISIBLE_HIDDEN) skip = true;
    if (!skip) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      if (!atomarray_getatoms(x->initial_value, &ac, &av) && ac > 0)
        object_attr_setvalueof(x, gensym("parameter_mval"), ac, av);
    }
  }
  param_object_get_automation_state(x);
}

namespace {

void hub_restorefromdictionary(t_param_hub *x, t_dictionary *d) {
  if (x->saved_names) object_free(x->saved_names);
  x->saved_names = d ? dictionary_clone(d) : nullptr;
}

// Looks first among the names read from the patcher dictionary, then among placeholders in the
// current set that were saved with this path. The caller owns the array it gets.
t_atomarray *hub_getnamesforboxpath(t_param_hub *x, t_symbol *path) {
  if (!path) return nullptr;
  if (x->saved_names && dictionary_hasentry(x->saved_names, path)) {
    t_atomarray *out = nullptr;
    t_object *array = nullptr;
    if (dictionary_entryisatomarray(x->saved_names, path) && !dictionary_getatomarray(x->saved_names, path, &array))
      out = atomarray_clone((t_atomarray *)array);
    else {
      t_atom a;
      if (!dictionary_getatom(x->saved_names, path, &a)) out = atomarray_new(1, &a);
    }
    // An entry is used up by the first request, so a second object with the same path does not get
    // the same names. The array was cloned because this removes the original.
    dictionary_deleteentry(x->saved_names, path);
    return out;
  }
  if (!x->current || !x->current->list) return nullptr;
  for (t_param_object *r : list_records(x->current->list)) {
    if (is_placeholder(r) && r->saved_boxpath == path) {
      t_atom av[3];
      atom_setsym(av, r->longname);
      atom_setsym(av + 1, r->shortname);
      atom_setlong(av + 2, r->order);
      return atomarray_new(3, av);
    }
  }
  return nullptr;
}

void hub_appendtodictionary(t_param_hub *x, t_dictionary *d) {
  static t_symbol *const ps_parameters = gensym("parameters"), *const ps_valueof = gensym("valueof"),
                         *const ps_path = gensym("parameter_path");
  t_hashtab *table = param_hub_table(x->patcher);
  if (!table || !d) return;
  if (hashtab_getsize(table) > 0) {
    t_dictionary *names = dictionary_new();
    t_qor_int kc = 0;
    t_symbol **kv = nullptr;
    if (names && !hashtab_getkeys(table, &kc, &kv) && kv) {
      for (t_qor_int i = 0; i < kc; i++) {
        t_object *o = nullptr;
        if (hashtab_lookup(table, kv[i], &o) || !o) continue;
        auto *r = (t_param_object *)o;
        t_object *value_attr = r->owner ? object_attr_get(r->owner, ps_valueof) : nullptr;
        if (!value_attr) continue;
        t_symbol *path = object_attr_getsym(value_attr, ps_path);
        if (!path || !path->s_name[0]) continue;
        t_atom av[3];
        atom_setsym(av, r->longname);
        atom_setsym(av + 1, r->shortname);
        atom_setlong(av + 2, r->order);
        dictionary_appendatoms(names, path, 3, av);
        if (r->index >= 0) r->dirty = 0;
      }
      sysmem_freeptr(kv);
    }
    if (names) {
      dictionary_deleteentry(d, ps_parameters);
      dictionary_appenddictionary(d, ps_parameters, (t_object *)names);
    }
  }
  // Saving also refreshes the current set when no host device is connected; with one, the set and
  // its indices are left in place.
  if (!x->host_device) gather_and_swap(x, 0);
}

}  // namespace

namespace param_hub_private {

void add_name_methods(t_class *c) {
  class_addmethod(c, as_method(hub_restorefromdictionary), "restorefromdictionary", A_CANT, 0);
  class_addmethod(c, as_method(hub_getnamesforboxpath), "getnamesforboxpath", A_CANT, 0);
  class_addmethod(c, as_method(hub_appendtodictionary), "appendtodictionary", A_CANT, 0);
}

}  // namespace param_hub_private
