// The parameter hub: its tables, gathered sets, queries and notices.
#include "parameter/param_hub.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "parameter/param_hub_private.h"
#include "parameter/param_value.h"
#include "parameter/param_valueof.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_traverse.h"

using qor_method::as_method;
using namespace param_hub_private;

namespace {

// Null until param_hub_initclass has finished; it doubles as the guard against registering twice,
// and hub_new allocates from it.
t_class *s_class = nullptr;

// Registering and finding tables both go through this symbol, so the two cannot disagree on the
// namespace, whose name contains literal quote marks.
t_symbol *table_namespace() {
  static t_symbol *const s = gensym("\"parameter\"");
  return s;
}

void set_init(t_param_hub_set *s) {
  memset(s, 0, sizeof *s);
  // A count of -1 means never gathered, while 0 means gathered and found empty. The count queries
  // and hub_has_gathered rely on the difference.
  s->automated_count = s->remote_count = s->fileref_count = -1;
}

// Frees a set's containers; the records too once the hub owns them.
void set_free(t_param_hub *x, t_param_hub_set *s) {
  if (s->list) {
    if (x->owns_records) {
      // The records are copied out because the list cannot be walked once it is chucked. The
      // pointer is cleared before the frees so that code reached from them finds no list.
      std::vector<t_param_object *> records = list_records(s->list);
      linklist_chuck(s->list);
      s->list = nullptr;
      for (t_param_object *r : records) object_free(r);
    } else {
      linklist_chuck(s->list);
    }
  }
  if (s->automated) sysmem_freeptr(s->automated);
  if (s->remotes) sysmem_freeptr(s->remotes);
  if (s->fileref_table) hashtab_chuck(s->fileref_table);
  if (s->fileref_list) linklist_chuck(s->fileref_list);
  // The set returns to its never-gathered state, so hub_gather can fill it again.
  set_init(s);
}

t_linklist *new_ref_list() {
  t_linklist *l = linklist_new();
  // The list only refers to the records. Clearing or chucking it must leave them alive, as
  // sort_list and set_free depend on that.
  if (l) linklist_flags(l, QOR_HOLD_REF);
  return l;
}

}  // namespace

// Returns nonzero when `a` belongs before `b`, not a three-way result. Lower order goes first and
// equal orders fall back to the long name by byte value: order 2 "Gain" precedes order 2 "Tone",
// and both precede order 3 "Attack". Equal records give 0 either way, as std::stable_sort
// requires.
t_qor_int param_hub_private::record_compare(void *a, void *b) {
  auto *x = (t_param_object *)a, *y = (t_param_object *)b;
  if (x->order != y->order) return x->order < y->order;
  return strcmp(x->longname->s_name, y->longname->s_name) < 0;
}

namespace {

bool record_before(t_param_object *x, t_param_object *y) { return record_compare(x, y) != 0; }

void sort_list(t_linklist *l) {
  if (!l) return;
  std::vector<t_param_object *> v = list_records(l);
  std::stable_sort(v.begin(), v.end(), record_before);
  // The list is emptied and refilled in place, so pointers to the list itself stay valid.
  linklist_clear(l);
  for (t_param_object *r : v) linklist_append(l, r);
}

t_qor_int remote_lastindex(t_object *r) {
  return object_attr_getlong(r, gensym("lastindex"));
}

// The sort is stable, so remotes that share a lastindex keep the order they were collected in.
void sort_remotes(t_object **remotes, t_qor_int n) {
  std::stable_sort(remotes, remotes + n,
                   [](t_object *a, t_object *b) { return remote_lastindex(a) < remote_lastindex(b); });
}

// Null covers both a missing object and an object with no patcher entry.
t_object *object_patcher(t_object *o) {
  t_object *p = nullptr;
  if (!o || object_obex_lookup(o, gensym("#P"), &p)) return nullptr;
  return p;
}

t_hashtab *remote_hash(t_param_hub *x) {
  t_object *h = nullptr;
  if (!x->patcher || object_obex_lookup(x->patcher, gensym("_remote_hash"), &h)) return nullptr;
  return (t_hashtab *)h;
}

// The result is a snapshot, so callers can remove entries from the table while looping over it, as
// hub_gather does when pruning. Null values are skipped, and the key array from hashtab_getkeys is
// freed here.
std::vector<t_object *> hashtab_values(t_hashtab *h) {
  std::vector<t_object *> out;
  if (!h) return out;
  t_qor_int kc = 0;
  t_symbol **kv = nullptr;
  if (hashtab_getkeys(h, &kc, &kv) || !kv) return out;
  for (t_qor_int i = 0; i < kc; i++) {
    t_object *v = nullptr;
    if (!hashtab_lookup(h, kv[i], &v) && v) out.push_back(v);
  }
  sysmem_freeptr(kv);
  return out;
}

std::vector<t_param_object *> table_records(t_param_hub *x) {
  std::vector<t_param_object *> v;
  for (t_object *o : hashtab_values(param_hub_table(x->patcher))) v.push_back((t_param_object *)o);
  return v;
}

// With no current set this yields set_a, so the first gather fills set_a and the next one set_b.
t_param_hub_set *spare_set(t_param_hub *x) { return x->current == &x->set_a ? &x->set_b : &x->set_a; }

void look_up_host(t_param_hub *x) {
  t_object *iface = nullptr, *device = nullptr;
  if (!x->patcher || object_obex_lookup(x->patcher, gensym("##pluginterface##"), &iface) || !iface) return;
  // Only plugcontext 1 counts as hosted. Otherwise host_device stays null, which switches the hub
  // to its hostless behaviour, such as swapping at once on a patcher update.
  if (object_attr_getlong(iface, gensym("plugcontext")) != 1) return;
  x->host_interface = iface;
  if (!object_obex_lookup(x->patcher, gensym("##plugdevice##"), &device)) x->host_device = device;
}

// Removes hubs of patchers that are no longer top-level.
t_qor_int one_hub_visit(t_object *patcher, void *) {
  if (!patcher || jpatcher_get_toppatcher(patcher) == patcher) return 0;
  t_object *hub = nullptr;
  if (object_obex_lookup(patcher, gensym("_parameter_hub"), &hub) || !hub) return 0;
  // delete_table has to come first because it needs the hub and its patcher. The hub is then taken
  // off the patcher before it is freed, so no entry is left pointing at it.
  delete_table((t_param_hub *)hub);
  object_obex_chuck(patcher, gensym("_parameter_hub"));
  object_free(hub);
  return 0;
}

void one_hub_rule(t_param_hub *x, t_symbol *, t_qor_int, t_atom *) {
  // Only a hub on a top-level patcher sweeps; one on a nested patcher leaves the work to the hub
  // above it.
  if (!x->patcher || jpatcher_get_toppatcher(x->patcher) != x->patcher) return;
  t_qor_int result = 0;
  jpatcher_traverse((t_jpatcher *)x->patcher, one_hub_visit, nullptr, &result);
}

t_param_hub *hub_new(t_symbol *, t_qor_int ac, t_atom *av) {
  auto *x = (t_param_hub *)object_alloc(s_class);
  if (!x) return nullptr;
  // The patcher is expected as an object in the first atom. Without it the hub exists but has no
  // table, host or patcher notices.
  t_object *patcher = ac > 0 ? (t_object *)atom_getobj(av) : nullptr;
  x->patcher = patcher;
  x->window = nullptr;
  set_init(&x->set_a);
  set_init(&x->set_b);
  x->current = nullptr;
  x->host_interface = x->host_device = nullptr;
  x->restore = x->ending_restore = nullptr;
  x->blob = x->pending_blob = nullptr;
  x->pending_blob_size = 0;
  x->sr = 0;
  x->msr = 0;
  x->saved_names = nullptr;
  x->focused = nullptr;
  x->value_guard = 0;
  x->device_state = 0;
  x->owns_records = 0;
  x->restore_depth = 0;
  if (patcher) {
    object_attach_byptr_register(x, patcher, gensym("nobox"));
    look_up_host(x);
    // Attaching to the table is what brings in the entry notices that hub_notify turns into
    // add_record calls. The table must therefore exist before the hub is made.
    if (t_hashtab *table = param_hub_table(patcher)) object_attach_byptr(x, table);
  }
  // The sweep traverses patchers and may free other hubs, so it is put off until construction is
  // over.
  defer_low(x, as_method(one_hub_rule), nullptr, 0, nullptr);
  return x;
}

void hub_free(t_param_hub *x) {
  if (x->window) {
    object_detach_byptr(x, x->window);
    object_free(x->window);
    x->window = nullptr;
  }
  if (x->patcher) object_detach_byptr(x, x->patcher);
  if (x->current) {
    // Detaching happens while the lists still exist and before set_free may free the records, so
    // their free notices do not reach a hub that is being torn down.
    for (t_param_object *r : list_records(x->current->list)) object_detach_byptr(x, r);
    for (t_qor_int i = 0; i < x->current->remote_count; i++)
      if (x->current->remotes[i]) object_detach_byptr(x, x->current->remotes[i]);
  }
  set_free(x, &x->set_a);
  set_free(x, &x->set_b);
  free_value_state(x);
  if (x->saved_names) object_free(x->saved_names);
  x->saved_names = nullptr;
  if (x->blob) sysmem_freeptr(x->blob);
  x->blob = nullptr;
}

// ---- Adding records ---------------------------------------------------------------

t_param_object *find_by_name(t_linklist *l, t_symbol *name) {
  // Comparing pointers is enough, since gensym gives equal names the same symbol.
  for (t_param_object *r : list_records(l))
    if (r->longname == name) return r;
  return nullptr;
}

void add_record(t_param_hub *x, t_param_object *r) {
  // Records can arrive before any gather. They go into set_a with its automated count still at -1,
  // so the first count query gathers properly.
  if (!x->current) x->current = &x->set_a;
  t_param_hub_set *s = x->current;
  if (!s->list && !(s->list = new_ref_list())) return;
  t_param_object *same = find_by_name(s->list, r->longname);
  if (!same) {
    t_param_object *before = nullptr;
    // The new record goes in front of the first one whose order is not lower. With orders 1, 3, 3,
    // a new 3 lands right after the 1, and a new 4 is appended. Names are not compared here;
    // sort_list does that.
    for (t_param_object *o : list_records(s->list))
      if (o->order >= r->order) {
        before = o;
        break;
      }
    if (before) linklist_insertbeforeobjptr(s->list, r, before);
    else linklist_append(s->list, r);
    object_attach_byptr(x, r);
  } else if (same == r) {
    object_attach_byptr(x, r);
  } else {
    // A record of the same name normally replaces a placeholder. Replacing a real record is
    // reported but still carried out.
    if (!is_placeholder(same)) object_error(&x->ob, "attempting to replace a non-bogus object in param_hub_add_parameter!");
    linklist_substitute(s->list, same, r);
    object_attach_byptr(x, r);
    // The newcomer inherits the old record's slot and index, so the host's numbering of parameters
    // does not shift. On a set that was never gathered the count is -1 and the loop does not run.
    for (t_qor_int i = 0; i < s->automated_count; i++)
      if (s->automated[i] == same) {
        s->automated[i] = r;
        r->index = (int32_t)i;
      }
  }
}

}  // namespace

namespace param_hub_private {

t_qor_int collect_record(void *o, void *arg) {
  static_cast<std::vector<t_param_object *> *>(arg)->push_back((t_param_object *)o);
  return 0;
}

// Returns a copy, so callers may change the list, or free its records, while looping. A null list
// gives an empty vector.
std::vector<t_param_object *> list_records(t_linklist *l) {
  std::vector<t_param_object *> v;
  if (l) linklist_funall(l, collect_record, &v);
  return v;
}

// Reads the object header, so the pointer must still refer to readable memory; null gives false.
bool is_live(void *o) { return o && ((t_object *)o)->o_magic == QOR_OBJECT_MAGIC; }

t_param_object *automated_at(t_param_hub *x, t_qor_int index) {
  // A count of -1 makes this reject any index. An index in range can still yield null, because
  // slots of freed records are cleared and not closed up, so callers must test the result.
  if (!x || !x->current || index < 0 || index >= x->current->automated_count) return nullptr;
  return x->current->automated[index];
}

void hub_substitute_curdata(t_param_hub *x, t_param_object *old_record, t_param_object *new_record) {
  if (!x->current) x->current = &x->set_a;
  t_param_hub_set *s = x->current;
  if (!s->list && !(s->list = new_ref_list())) return;
  linklist_clear(s->list);
  for (t_param_object *r : table_records(x)) linklist_append(s->list, r);
  // The new record takes over the old one's slot and index, which keeps host indices steady.
  for (t_qor_int i = 0; i < s->automated_count; i++)
    if (s->automated[i] == old_record) {
      s->automated[i] = new_record;
      new_record->index = (int32_t)i;
    }
}

// Builds a complete set in the spare and leaves the current lists and tables in use until
// hub_swap, apart from the placeholders pruned here. Record indices are written directly, so they
// already follow the new set before the swap. A nonzero flag holds back newcomers that sit
// directly in the hub's own patcher.
void hub_gather(t_param_hub *x, t_qor_int flag) {
  t_hashtab *table = param_hub_table(x->patcher);
  t_hashtab *reverse = param_hub_reverse_table(x->patcher);
  // Prune the placeholders left by freed owners.
  for (t_param_object *r : table_records(x)) {
    if (!is_placeholder(r)) continue;
    if (x->current) {
      // A placeholder is about to be freed, so the current set must drop it from both the list and
      // its slot.
      if (x->current->list) linklist_chuckobject(x->current->list, r);
      if (r->index >= 0 && r->index < x->current->automated_count && x->current->automated[r->index] == r)
        x->current->automated[r->index] = nullptr;
    }
    // Detaching before the free keeps the record's own free notice from coming back to this hub.
    object_detach_byptr(x, r);
    hashtab_chuckkey(table, r->longname);
    // The reverse table is keyed by the record's address, cast to a symbol pointer.
    if (reverse) hashtab_chuckkey(reverse, (t_symbol *)r);
    r->hashtab_name = gensym("");
    object_free(r);
  }
  t_param_hub_set *s = spare_set(x);
  // An earlier gather that was never swapped in may still occupy the spare, so it is emptied
  // first.
  set_free(x, s);
  s->list = new_ref_list();
  for (t_param_object *r : table_records(x)) linklist_append(s->list, r);
  sort_list(s->list);
  std::vector<t_param_object *> records = list_records(s->list);
  std::vector<t_param_object *> automated;
  for (t_param_object *r : records) {
    bool in = is_automatable(r);
    // With flag set, a record that had no index and whose owner lies directly in the hub's patcher
    // stays out. One that already had an index, or whose owner lies in a nested patcher, is taken
    // in. A new dial in the top patcher thus keeps index -1 until a gather with flag 0.
    if (in && flag && r->index == -1 && r->owner && object_patcher(r->owner) == x->patcher) in = false;
    if (in) automated.push_back(r);
    else r->index = -1;
  }
  s->automated_count = (t_qor_int)automated.size();
  // With no automated records the array stays null and the count is 0, so a loop bounded by the
  // count never touches it.
  if (!automated.empty()) {
    s->automated = (t_param_object **)sysmem_newptr(sizeof(t_param_object *) * automated.size());
    for (size_t i = 0; i < automated.size(); i++) {
      s->automated[i] = automated[i];
      // A record's index is its position in this array. Because `records` is already sorted,
      // indices follow parameter order with no gaps at this point.
      automated[i]->index = (int32_t)i;
    }
  }
  std::vector<t_object *> remotes;
  std::vector<t_object *> all = hashtab_values(remote_hash(x));
  // The same rule applies to remotes: those directly in the hub's patcher are carried over from
  // the current set, and those in nested patchers are read afresh. Without a current remote array,
  // or with flag 0, all are taken.
  if (flag && x->current && x->current->remotes) {
    for (t_qor_int i = 0; i < x->current->remote_count; i++)
      if (x->current->remotes[i] && object_patcher(x->current->remotes[i]) == x->patcher)
        remotes.push_back(x->current->remotes[i]);
    for (t_object *r : all)
      if (object_patcher(r) != x->patcher) remotes.push_back(r);
  } else {
    remotes = all;
  }
  s->remote_count = (t_qor_int)remotes.size();
  if (!remotes.empty()) {
    s->remotes = (t_object **)sysmem_newptr(sizeof(t_object *) * remotes.size());
    std::copy(remotes.begin(), remotes.end(), s->remotes);
    sort_remotes(s->remotes, s->remote_count);
  }
  // Moves the count from -1 to 0, which marks file references as gathered even if none are found.
  s->fileref_count = 0;
  for (t_param_object *r : records) {
    if (r->type != PARAM_TYPE_FILE || is_placeholder(r)) continue;
    // The containers are made at the first file parameter, so both stay null when there is none;
    // hub_getfilerefname checks for that.
    if (!s->fileref_table) {
      s->fileref_table = hashtab_new(0);
      hashtab_flags(s->fileref_table, QOR_HOLD_REF);
      s->fileref_list = new_ref_list();
    }
    hashtab_store(s->fileref_table, r->longname, (t_object *)r);
    linklist_append(s->fileref_list, r);
    s->fileref_count++;
  }
}

// The records of the current set are held through attachment: a "free"
// notice clears a record's slot, so no freed record is reached here.
void refresh_automation_states(t_param_hub *x, t_symbol *, t_qor_int, t_atom *) {
  for (t_qor_int i = 0; x->current && i < x->current->automated_count; i++)
    if (x->current->automated[i]) param_object_get_automation_state(x->current->automated[i]);
}

void hub_swap(t_param_hub *x) {
  t_param_hub_set *old = x->current;
  t_param_hub_set *next = spare_set(x);
  // The old set's attachments are dropped while its lists can still be walked. The new set becomes
  // current next, and the old containers are freed last.
  if (old) {
    for (t_param_object *r : list_records(old->list)) object_detach_byptr(x, r);
    for (t_qor_int i = 0; i < old->remote_count; i++)
      if (old->remotes[i]) object_detach_byptr(x, old->remotes[i]);
  }
  x->current = next;
  for (t_param_object *r : list_records(next->list)) object_attach_byptr(x, r);
  for (t_qor_int i = 0; i < next->remote_count; i++) {
    object_attach_byptr(x, next->remotes[i]);
    // Each remote learns its new position, which is its slot in the remote array.
    object_method(next->remotes[i], gensym("index"), (void *)(intptr_t)i);
  }
  if (old) set_free(x, old);
  // Only a host has automation states to report. The refresh is deferred and rereads the current
  // set when it runs, so a further swap in between does no harm.
  if (x->host_device) defer_low(x, as_method(refresh_automation_states), nullptr, 0, nullptr);
}

void gather_and_swap(t_param_hub *x, t_qor_int flag) {
  hub_gather(x, flag);
  hub_swap(x);
}

void delete_table(t_param_hub *x) {
  if (!x->patcher) return;
  t_symbol *name = param_object_patcher_to_hashtab_name(x->patcher);
  auto *table = (t_hashtab *)object_findregistered(table_namespace(), name);
  // Deletion starts from the registry, so a second call for the same patcher finds no table and
  // does nothing.
  if (!table) return;
  object_obex_chuck(x->patcher, gensym("_parameter_hash"));
  object_detach_byptr(x, table);
  object_unregister(table);
  // The reverse table hangs on the name symbol, which outlives the hub. The binding is cleared so
  // that param_hub_reverse_table gives null afterwards.
  if (name->s_thing) {
    object_free(name->s_thing);
    name->s_thing = nullptr;
  }
  hashtab_chuck(table);
}

}  // namespace param_hub_private

namespace {

// ---- Notices ------------------------------------------------------------------------

void notify_modify(t_param_hub *x, t_param_object *r, t_symbol *name, t_object *attr) {
  // The array lives on the stack, so listeners must read the three words during the notice and not
  // keep the pointer.
  void *words[3] = {r, name, attr};
  static t_symbol *const ps_modify = gensym("param_modify");
  object_notify(x, ps_modify, words);
}

// Notices come from the records, the table, the patcher, the window and the remotes. The message
// is compared by symbol pointer, and the sender decides what a "free" notice means.
t_qor_err hub_notify(t_param_hub *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified"), *const ps_new = gensym("hashtab_entry_new"),
                         *const ps_entry_free = gensym("hashtab_entry_free"), *const ps_pupdate = gensym("pupdate"),
                         *const ps_free = gensym("free"), *const ps_getname = gensym("getname"),
                         *const ps_order = gensym("parameter_order"), *const ps_lval = gensym("parameter_lval"),
                         *const ps_valueof = gensym("valueof");
  t_class *record_class = param_object_class();
  // The sender must be live before its class is read; the later casts to t_param_object rest on
  // this test.
  bool from_record = sender && is_live(sender) && object_class(sender) == record_class;
  if (msg == ps_attr_modified && from_record) {
    auto *r = (t_param_object *)sender;
    auto name = data ? (t_symbol *)object_method(data, ps_getname) : nullptr;
    // Only the list is sorted again. The automated array and the indices keep their order until
    // the next gather and swap.
    if (name == ps_order && x->current) sort_list(x->current->list);
    // A value change made while tick_depth is nonzero does not create automation.
    if (name == ps_lval && r->tick_depth == 0) param_hub_create_param_automation(x, r);
    // A stored-only parameter marks the saved blob as changed. This is skipped during a restore or
    // under the value guard, where the hub itself may be the source of the change, and without a
    // host.
    if (!param_hub_isrestoring(x) && is_stored_only(r) && r->immediate && (name == ps_lval || name == ps_valueof) &&
        x->host_device && !x->value_guard)
      defer_blob_changed(x);
    notify_modify(x, r, name, (t_object *)data);
  } else if (msg == ps_new || msg == ps_entry_free) {
    t_object *r = nullptr;
    // `data` is the entry's key. If it no longer resolves to a record, there is nothing to add or
    // detach.
    if (hashtab_lookup(param_hub_table(x->patcher), (t_symbol *)data, &r) || !r) return QOR_ERR_NONE;
    if (msg == ps_new) {
      add_record(x, (t_param_object *)r);
      object_notify(x, gensym("param_add"), r);
    } else {
      object_detach_byptr(x, r);
      object_notify(x, gensym("param_remove"), r);
    }
  } else if (msg == ps_pupdate && sender == x->patcher) {
    // Without a host the new set takes effect at once. With one it waits in the spare until a
    // "swap" message arrives, and the host keeps its present numbering meanwhile.
    hub_gather(x, 1);
    if (!x->host_device) hub_swap(x);
  } else if (msg == ps_free) {
    if (sender && sender == x->patcher) {
      // When the top-level patcher goes, the hub takes over the records and set_free frees them
      // later. For a nested patcher they are left alone.
      if (jpatcher_get_toppatcher(x->patcher) == x->patcher) x->owns_records = 1;
      object_detach_byptr(x, x->patcher);
      // delete_table finds the table through x->patcher, so the pointer may be cleared only
      // afterwards.
      delete_table(x);
      x->patcher = nullptr;
    } else if (sender && sender == x->window) {
      object_detach_byptr(x, x->window);
      x->window = nullptr;
    } else if (from_record) {
      object_detach_byptr(x, sender);
      if (x->focused == sender) x->focused = nullptr;
      // The slot is cleared instead of removed, so the remaining parameters keep their indices
      // until the next gather. This is why automated_at can return null for an index in range.
      for (t_qor_int i = 0; x->current && i < x->current->automated_count; i++)
        if (x->current->automated[i] == sender) x->current->automated[i] = nullptr;
      if (x->current && x->current->list) linklist_chuckobject(x->current->list, sender);
      object_notify(x, gensym("param_remove"), sender);
    } else if (sender && x->current) {
      // A sender that is no patcher, window or record is looked for among the remotes, whose slots
      // are likewise cleared in place.
      for (t_qor_int i = 0; i < x->current->remote_count; i++)
        if (x->current->remotes[i] == sender) {
          object_detach_byptr(x, sender);
          x->current->remotes[i] = nullptr;
        }
    }
  }
  return QOR_ERR_NONE;
}

// ---- Queries ------------------------------------------------------------------------

t_qor_err hub_getparamcount(t_param_hub *x, t_qor_int *count) {
  if (!count) return QOR_ERR_GENERIC;
  // A set that holds records but was never gathered is gathered first, so
  // the count is never -1.
  if (!x->current || x->current->automated_count < 0) gather_and_swap(x, 0);
  *count = x->current ? std::max<t_qor_int>(0, x->current->automated_count) : 0;
  return QOR_ERR_NONE;
}

t_qor_err name_query(t_param_hub *x, t_qor_int index, const char **out, bool longname) {
  // The output is nulled before the index is checked, so a failed call leaves no stale name. The
  // returned text belongs to the symbol and must not be freed.
  if (out) *out = nullptr;
  t_param_object *r = automated_at(x, index);
  if (!r || !out) return QOR_ERR_GENERIC;
  *out = (longname ? r->longname : r->shortname)->s_name;
  return QOR_ERR_NONE;
}
t_qor_err hub_getparamname(t_param_hub *x, t_qor_int i, const char **out) { return name_query(x, i, out, true); }
t_qor_err hub_getparamshortname(t_param_hub *x, t_qor_int i, const char **out) {
  return name_query(x, i, out, false);
}

t_qor_err hub_getparamtype(t_param_hub *x, t_qor_int index, t_qor_int *type) {
  t_param_object *r = automated_at(x, index);
  // A bad index writes -1 as well as returning an error.
  if (type) *type = r ? r->type : -1;
  return r ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err hub_getparamvaluerange(t_param_hub *x, t_qor_int index, float *lo, float *hi) {
  t_param_object *r = automated_at(x, index);
  if (!r || !lo || !hi) return QOR_ERR_GENERIC;
  // Enum values are positions, so four entries give the range 0 to 3.
  if (r->type == PARAM_TYPE_ENUM) {
    *lo = 0;
    *hi = (float)(r->enum_count - 1);
  } else {
    *lo = (float)r->mmin;
    *hi = (float)r->mmax;
  }
  return QOR_ERR_NONE;
}

t_qor_err hub_getparammodmode(t_param_hub *x, t_qor_int index, t_qor_int *mode) {
  t_param_object *r = automated_at(x, index);
  if (!r || !mode) return QOR_ERR_GENERIC;
  // Float parameters report their mode as it is. Integer ones report either absolute or 0, and
  // other types report 0.
  if (r->type == PARAM_TYPE_FLOAT) *mode = r->modmode;
  else if (r->type == PARAM_TYPE_INT) *mode = r->modmode == PARAM_MOD_ABSOLUTE ? PARAM_MOD_ABSOLUTE : 0;
  else *mode = 0;
  return QOR_ERR_NONE;
}

t_qor_err hub_getparammodrange(t_param_hub *x, t_qor_int index, float *lo, float *hi) {
  t_param_object *r = automated_at(x, index);
  if (!r || !lo || !hi) return QOR_ERR_GENERIC;
  *lo = (float)r->modmin;
  *hi = (float)r->modmax;
  return QOR_ERR_NONE;
}

t_qor_err hub_getparamdefault(t_param_hub *x, t_qor_int index, float *value, t_qor_int *flag) {
  t_param_object *r = automated_at(x, index);
  if (!r || !value || !flag) return QOR_ERR_GENERIC;
  // With an initial value enabled, its first atom is converted to the linear scale; a missing or
  // empty list counts as 0. Otherwise the present linear value stands in as the default, with flag
  // 1.
  if (r->initial_enable) {
    *flag = r->initial_enable;
    double v = 0;
    if (r->initial_value) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      if (!atomarray_getatoms(r->initial_value, &ac, &av) && ac > 0) v = atom_getfloat(av);
    }
    *value = (float)param_object_real2linear(r, v);
  } else {
    *flag = 1;
    *value = (float)r->lval;
  }
  return QOR_ERR_NONE;
}

t_qor_err hub_getparamvaluestring(t_param_hub *x, t_qor_int index, double *value, const char **out) {
  t_param_object *r = automated_at(x, index);
  // The empty string goes in first, so `*out` is usable even when the call fails.
  if (out) *out = "";
  if (!r || !out || !value) return QOR_ERR_GENERIC;
  *out = param_object_parameter_string_get(r, *value, nullptr);
  return QOR_ERR_NONE;
}

t_qor_err hub_getparamvalue(t_param_hub *x, t_qor_int index, float *value) {
  return param_hub_getparamvalue(x, index, value);
}

t_qor_err hub_getnamedparameter(t_param_hub *x, t_symbol *name, t_param_object **out) {
  if (!out) return QOR_ERR_GENERIC;
  *out = nullptr;
  // Only automated parameters are found by this query. Slots cleared by a freed record are
  // skipped.
  for (t_qor_int i = 0; x->current && i < x->current->automated_count; i++)
    if (x->current->automated[i] && x->current->automated[i]->longname == name) {
      *out = x->current->automated[i];
      return QOR_ERR_NONE;
    }
  return QOR_ERR_GENERIC;
}

t_qor_err count_query(t_param_hub *x, t_qor_int *out, bool remotes) {
  if (!out) return QOR_ERR_GENERIC;
  t_qor_int c = x->current ? (remotes ? x->current->remote_count : x->current->fileref_count) : -1;
  // A negative count means the current set was never gathered, or that there is none. Gathering
  // and swapping then gives a real count, so a hub with no remotes answers 0 and not -1.
  if (c < 0) {
    gather_and_swap(x, 0);
    c = x->current ? (remotes ? x->current->remote_count : x->current->fileref_count) : 0;
  }
  *out = std::max<t_qor_int>(0, c);
  return QOR_ERR_NONE;
}
t_qor_err hub_getremotecount(t_param_hub *x, t_qor_int *out) { return count_query(x, out, true); }
t_qor_err hub_getfilerefcount(t_param_hub *x, t_qor_int *out) { return count_query(x, out, false); }

t_qor_err hub_getremoteindex(t_param_hub *x, t_symbol *path, t_qor_int *out) {
  if (!out) return QOR_ERR_GENERIC;
  *out = -1;
  // The path is resolved to an object first and matched by pointer, so an object that is no remote
  // leaves -1 and an error.
  t_object *o = x->patcher && path ? jpatcher_resolveobj_boxpath(x->patcher, path) : nullptr;
  for (t_qor_int i = 0; o && x->current && i < x->current->remote_count; i++)
    if (x->current->remotes[i] == o) *out = i;
  return *out < 0 ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

t_qor_err hub_getfilerefname(t_param_hub *x, t_qor_int index, const char **out) {
  if (!out) return QOR_ERR_GENERIC;
  *out = "";
  if (!x->current || !x->current->fileref_list) return QOR_ERR_GENERIC;
  auto *r = (t_param_object *)linklist_getindex(x->current->fileref_list, index);
  if (!r) return QOR_ERR_GENERIC;
  *out = r->longname->s_name;
  return QOR_ERR_NONE;
}

// A count of 0 is still gathered; records added before the first gather leave -1 and give false.
t_qor_int hub_has_gathered(t_param_hub *x) { return x->current && x->current->automated_count != -1; }

t_scheduler *hub_getscheduler(t_param_hub *x) {
  return x->patcher ? scheduler_fromobject(x->patcher) : nullptr;
}

void hub_setsr(t_param_hub *x, double *sr) {
  // A missing, zero or negative rate keeps the previous values and avoids dividing by zero.
  if (!sr || *sr <= 0) return;
  x->sr = (float)*sr;
  // This is the length of a sample in milliseconds: 48000 gives about 0.0208.
  x->msr = 1000.0 / *sr;
}

void hub_gather_msg(t_param_hub *x, t_qor_int flag) { hub_gather(x, flag); }
void hub_swap_msg(t_param_hub *x) { hub_swap(x); }
void hub_substitute_msg(t_param_hub *x, t_param_object *o, t_param_object *n) { hub_substitute_curdata(x, o, n); }

// ---- Listing --------------------------------------------------------------------------

const char *state_word(const t_param_object *r) {
  // The placeholder test comes first, so such a record is not also listed as inactive.
  if (is_placeholder(r)) return "bogus";
  return r->bogus == PARAM_STATE_INACTIVE ? "inactive" : "";
}

void hub_print(t_param_hub *x) {
  if (!x->current) return;
  if (x->current->list) {
    post("==================Qor List");
    t_qor_int i = 0;
    for (t_param_object *r : list_records(x->current->list))
      post("%ld: %s (%ld) %s", (long)i++, r->longname->s_name, (long)r->order, state_word(r));
  }
  if (x->current->automated) {
    post("==================VuK Table");
    for (t_qor_int i = 0; i < x->current->automated_count; i++) {
      t_param_object *r = x->current->automated[i];
      // Slots can be null after a record is freed, so each is checked before its name is read.
      if (!r || !is_live(r)) post("%ld: MISSING or NOGOOD!", (long)i);
      else post("%ld: %s (%ld) %s", (long)i, r->longname->s_name, (long)r->order, state_word(r));
    }
  }
}

}  // namespace

void param_hub_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("param_hub", as_method(hub_new), as_method(hub_free), sizeof(t_param_hub), nullptr,
                         A_GIMME, 0);
  struct Entry {
    method fn;
    const char *name;
  };
  // The functions have different signatures and are registered without type checks, so a change to
  // one must be matched by the callers that send its message.
  const Entry entries[] = {
      {as_method(hub_notify), "notify"},
      {as_method(hub_gather_msg), "gather"},
      {as_method(hub_swap_msg), "swap"},
      {as_method(hub_substitute_msg), "substitute_curdata"},
      {as_method(hub_setsr), "setsr"},
      {as_method(hub_getparamcount), "getparamcount"},
      {as_method(hub_getparamname), "getparamname"},
      {as_method(hub_getparamshortname), "getparamshortname"},
      {as_method(hub_getparamtype), "getparamtype"},
      {as_method(hub_getparamvaluerange), "getparamvaluerange"},
      {as_method(hub_getparammodmode), "getparammodmode"},
      {as_method(hub_getparammodrange), "getparammodrange"},
      {as_method(hub_getparamdefault), "getparamdefault"},
      {as_method(hub_getparamvaluestring), "getparamvaluestring"},
      {as_method(hub_getparamvalue), "getparamvalue"},
      {as_method(hub_getnamedparameter), "getnamedparameter"},
      {as_method(hub_getremotecount), "getremotecount"},
      {as_method(hub_getfilerefcount), "getfilerefcount"},
      {as_method(hub_getremoteindex), "getremoteindex"},
      {as_method(hub_getfilerefname), "getfilerefname"},
      {as_method(hub_has_gathered), "has_gathered"},
      {as_method(hub_getscheduler), "getscheduler"},
      {as_method(hub_print), "print"},
  };
  for (const Entry &e : entries) class_addmethod(c, e.fn, e.name, A_CANT, 0);
  add_value_methods(c);
  add_name_methods(c);
  add_host_methods(c);
  add_window_methods(c);
  class_register(gensym("nobox"), c);
  // Set last, so the guard at the top and hub_new see the class only once it is registered.
  s_class = c;
}

t_qor_err param_hub_getparamvalue(t_param_hub *x, t_qor_int index, float *value) {
  t_param_object *r = automated_at(x, index);
  if (!r || !value) return QOR_ERR_GENERIC;
  // A record without an owner leaves `*value` untouched yet returns no error, so callers should
  // initialise it.
  if (r->owner) *value = (float)r->automation_value;
  return QOR_ERR_NONE;
}

t_object *param_hub_getpatcher(t_param_hub *x) { return x ? x->patcher : nullptr; }

// The ending phase counts as restoring too, so changes that arrive then do not mark the blob as
// changed.
t_qor_int param_hub_isrestoring(t_param_hub *x) { return x && (x->restore || x->ending_restore); }

t_hashtab *param_hub_table(t_object *patcher) {
  if (!patcher) return nullptr;
  // The table is looked up by a name derived from the patcher, not kept in the hub, so this works
  // before the hub exists and gives null after delete_table.
  return (t_hashtab *)object_findregistered(table_namespace(), param_object_patcher_to_hashtab_name(patcher));
}

t_hashtab *param_hub_reverse_table(t_object *patcher) {
  if (!patcher) return nullptr;
  return (t_hashtab *)param_object_patcher_to_hashtab_name(patcher)->s_thing;
}

t_object *parameter_get_hub_for_patcher(t_object *patcher, t_qor_int create) {
  static t_symbol *const ps_hub = gensym("_parameter_hub"), *const ps_hash = gensym("_parameter_hash");
  if (!patcher) return nullptr;
  t_object *hub = nullptr;
  if (!object_obex_lookup(patcher, ps_hub, &hub) && hub) return hub;
  // With create 0 this is a pure query that makes neither table nor hub.
  if (!create) return nullptr;
  param_hub_initclass();
  // Both tables are set up before the hub, because hub_new attaches to the table only if it is
  // already registered.
  if (!param_hub_table(patcher)) {
    t_symbol *name = param_object_patcher_to_hashtab_name(patcher);
    t_hashtab *table = hashtab_new(0);
    if (!table) return nullptr;
    // object_register may hand back a different pointer, so its result replaces the local one.
    table = (t_hashtab *)object_register(table_namespace(), name, table);
    // The patcher's entry is only a reference; delete_table removes the table itself.
    object_obex_storeflags(patcher, ps_hash, (t_object *)table, QOR_HOLD_REF);
    t_hashtab *reverse = hashtab_new(0);
    if (reverse) hashtab_flags(reverse, QOR_HOLD_DATA);
    name->s_thing = (t_object *)reverse;
  }
  t_atom a;
  atom_setobj(&a, patcher);
  hub = (t_object *)object_new_typed(gensym("nobox"), gensym("param_hub"), 1, &a);
  // Storing the hub on the patcher makes later calls return this one, and lets one_hub_visit find
  // it.
  if (hub) object_obex_store(patcher, ps_hub, hub);
  return hub;
}
