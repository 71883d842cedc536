// What the hub's files share.
#pragma once

#include <vector>

#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "parameter/param_hub.h"

namespace param_hub_private {

inline t_symbol *sym(const char *s) { return gensym(s); }

// The hub class, for message registration by the hub's files.
void add_value_methods(t_class *c);
void add_name_methods(t_class *c);
void add_host_methods(t_class *c);
void add_window_methods(t_class *c);

// The hub's order: by order, then long name; nonzero keeps a before b.
t_qor_int record_compare(void *a, void *b);

// Automatable: Float, Int or Enum, active, "Automated and Stored".
inline bool is_automatable(const t_param_object *r) {
  return r->type <= PARAM_TYPE_ENUM && r->bogus == PARAM_STATE_ACTIVE && r->invisible == PARAM_VISIBLE_AUTOMATED;
}
inline bool is_placeholder(const t_param_object *r) {
  return r->bogus == PARAM_STATE_PLACEHOLDER || r->bogus == PARAM_STATE_PLACEHOLDER_REPLACED;
}
// Stored only: its value travels as atoms in the "blob" dictionary.
inline bool is_stored_only(const t_param_object *r) {
  return (r->type <= PARAM_TYPE_ENUM && r->invisible == PARAM_VISIBLE_STORED_ONLY) ||
         (r->type == PARAM_TYPE_BLOB && r->invisible != PARAM_VISIBLE_HIDDEN);
}

// The records of a list, in list order.
std::vector<t_param_object *> list_records(struct linklist *l);

// The automated record at index in the current set, or null.
t_param_object *automated_at(t_param_hub *x, t_qor_int index);
// Gathers into the spare set and makes it current.
void gather_and_swap(t_param_hub *x, t_qor_int flag);
void hub_gather(t_param_hub *x, t_qor_int flag);
void hub_swap(t_param_hub *x);
// Replaces old by new in the current list and automated array.
void hub_substitute_curdata(t_param_hub *x, t_param_object *old_record, t_param_object *new_record);
// Deletes the patcher's parameter table.
void delete_table(t_param_hub *x);
// Frees the hub's restore and blob state.
void free_value_state(t_param_hub *x);
// Defers "blob_changed" to the host device.
void defer_blob_changed(t_param_hub *x);
// 1 when the object carries a live object header.
bool is_live(void *o);

}  // namespace param_hub_private
