// The per-patcher parameter hub (class `param_hub`): the records of a
// patcher tree filed by unique name, gathered in order, indexed, saved and
// restored, and bridged to a host device.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "parameter/param_object.h"

QOR_BEGIN_C

struct hashtab;
struct linklist;
struct dictionary;

// An ordered snapshot of the parameter table.
typedef struct param_hub_set {
  struct linklist *list;         // records by order, then long name
  t_param_object **automated;    // automatable records, by parameter index
  t_qor_int automated_count;   // -1: never gathered
  t_object **remotes;            // remote objects by "lastindex"
  t_qor_int remote_count;      // -1: never gathered
  struct hashtab *fileref_table; // long name to File record (references)
  struct linklist *fileref_list;
  t_qor_int fileref_count;     // -1: never gathered
} t_param_hub_set;

typedef struct param_hub {
  t_object ob;
  t_object *patcher;
  t_object *window;
  t_param_hub_set set_a;
  t_param_hub_set set_b;
  t_param_hub_set *current;
  t_object *host_interface;
  t_object *host_device;
  struct hashtab *restore;
  struct hashtab *ending_restore;
  char *blob;
  char *pending_blob;
  t_qor_int pending_blob_size;
  float sr;
  double msr;
  struct dictionary *saved_names;
  t_param_object *focused;
  char value_guard;
  t_qor_int device_state;
  char owns_records;
  t_qor_int restore_depth;  // begins nested inside the open restore
} t_param_hub;

// Registers the hub class; once.
QOR_API void param_hub_initclass(void);
// The top-level patcher of the hub, null once freed.
QOR_API t_object *param_hub_getpatcher(t_param_hub *x);
// True while a restore is open or being applied.
QOR_API t_qor_int param_hub_isrestoring(t_param_hub *x);
// The parameter table and reverse table of a top-level patcher, or null.
QOR_API struct hashtab *param_hub_table(t_object *patcher);
QOR_API struct hashtab *param_hub_reverse_table(t_object *patcher);

// Automation input for the record at index (interval and time in ms).
QOR_API void param_hub_set_automation_value(t_param_hub *x, t_qor_int index, double value, double time,
                                            double interval, double extra);
// Sends a user change of an automated record's value to the host interface.
QOR_API void param_hub_create_param_automation(t_param_hub *x, t_param_object *record);
// "getparamvalue": the automation value of the record at index; the out
// value is left alone for a record without owner; -1 out of range.
QOR_API t_qor_err param_hub_getparamvalue(t_param_hub *x, t_qor_int index, float *value);
// Advances every automated record to the current time.
QOR_API void param_hub_tick(t_param_hub *x);

QOR_END_C

QOR_BEGIN_C
// A free indexed name "base[n]" for the record by the table's bisection
// (base: the name up to its first "["); placeholders met on the way are
// deleted. Null when the record is already filed under a probed name.
QOR_API t_symbol *param_hub_indexed_name(struct hashtab *table, struct hashtab *reverse, t_param_object *x,
                                        t_symbol *name);
QOR_END_C
