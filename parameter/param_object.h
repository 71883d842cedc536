// The parameter record of an object in parameter mode (class `param_object`):
// names, type, range or enumeration, modulation, initial value, unit style
// and host state. The owner keeps it in its extension under "_parameter".
#pragma once

#include <stdint.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/critical.h"

QOR_BEGIN_C

struct atomarray;
struct _qelem;
struct _clock;

enum e_param_type {
  PARAM_TYPE_FLOAT = 0,
  PARAM_TYPE_INT = 1,
  PARAM_TYPE_ENUM = 2,
  PARAM_TYPE_BLOB = 3,
  PARAM_TYPE_FILE = 4
};

enum e_param_unitstyle {
  PARAM_UNIT_INT = 0,
  PARAM_UNIT_FLOAT = 1,
  PARAM_UNIT_TIME = 2,
  PARAM_UNIT_HERTZ = 3,
  PARAM_UNIT_DECIBEL = 4,
  PARAM_UNIT_PERCENT = 5,
  PARAM_UNIT_PAN = 6,
  PARAM_UNIT_SEMITONES = 7,
  PARAM_UNIT_MIDI = 8,
  PARAM_UNIT_CUSTOM = 9,
  PARAM_UNIT_NATIVE = 10
};

enum e_param_modmode {
  PARAM_MOD_NONE = 0,
  PARAM_MOD_UNIPOLAR = 1,
  PARAM_MOD_BIPOLAR = 2,
  PARAM_MOD_ADDITIVE = 3,
  PARAM_MOD_ABSOLUTE = 4
};

enum e_param_visibility {
  PARAM_VISIBLE_AUTOMATED = 0,
  PARAM_VISIBLE_STORED_ONLY = 1,
  PARAM_VISIBLE_HIDDEN = 2
};

enum e_param_state {
  PARAM_STATE_ACTIVE = 0,
  PARAM_STATE_INACTIVE = 1,
  PARAM_STATE_PLACEHOLDER = 2,
  PARAM_STATE_PLACEHOLDER_REPLACED = 3
};

// Info codes: the record attribute each number addresses.
enum e_param_info {
  PARAM_INFO_MVAL = 0,
  PARAM_INFO_INITIAL = 13,
  PARAM_INFO_FOCUS = 22,
  PARAM_INFO_DEVICESTATE = 35,
  PARAM_INFO_LAST = 36
};

// Bytes of the record's value text buffer.
#define PARAM_TEXT_CHARS 256

typedef struct param_object {
  t_object ob;
  t_object *owner;
  char enabled;
  int32_t type;
  char type_enable;
  int32_t order;
  int32_t index;
  char linknames;
  t_symbol *longname;
  t_symbol *shortname;
  double mmin;
  double mmax;
  t_atom *enum_items;
  int32_t enum_count;
  double lmin;
  double lmax;
  double lval;
  struct atomarray *blob_value;
  int32_t modmode;
  double modmin;
  double modmax;
  char initial_enable;
  struct atomarray *initial_value;
  char initial_applied;
  int32_t unitstyle;
  double exponent;
  int32_t steps;
  double speedlim;
  char deferred_output;
  t_symbol *units;
  t_symbol *info;
  t_object *patcher;
  t_symbol *hashtab_name;
  struct _qelem *load_qelem;
  int32_t bogus;
  char text[PARAM_TEXT_CHARS];
  char initialized;
  char focus;
  t_symbol *annotation_name;
  char invisible;
  char bypass;
  double pending_value;
  int32_t tick_depth;  // changed atomically
  char naming;
  double automation_value;
  double automation_rate;
  double automation_time;
  double automation_remaining;
  double modulation_value;
  double modulation_rate;
  double modulation_time;
  double modulation_remaining;
  int32_t automation_state;
  char dirty;
  t_symbol *assignment_text_midi;
  t_symbol *assignment_text_key;
  t_symbol *assignment_text_macro;
  int32_t learning_mode;
  t_symbol *fileref_path;
  t_symbol *fileref_displaypath;
  t_symbol *fileref_displayname;
  t_symbol *saved_boxpath;
  char readonly;
  char immediate;
  t_object *value_attr;
  double last_output;
  struct _clock *speedlim_clock;
  struct _qelem *defer_qelem;
  int32_t autoclient_count;
  char restored;
  t_critical lock;
} t_param_object;

// The record attribute named by an info code; the empty symbol for a code
// without one (19, 35 and codes outside 0..36).
QOR_API t_symbol *object_parameter_type2symbol(t_qor_int code);
// The info code of a record attribute name, -1 for none.
QOR_API t_qor_int object_parameter_symbol2type(t_symbol *name);

// Makes the record class and the label symbols; once.
QOR_API void param_object_initclass(void);
// The record class, or null before parameter_init.
QOR_API struct mclass *param_object_class(void);

// Labels of unit styles 0..10, types 0..4, modulation modes 0..4 and
// visibilities 0..2, in that order, translated.
#define PARAM_LABEL_COUNT 24
QOR_API extern t_symbol *param_label_symbols[PARAM_LABEL_COUNT];

// The hub's load step for one record: names, files and sets it up.
QOR_API void param_object_loadfn(t_param_object *x);
// Deferred output of a value on the main thread.
QOR_API void param_object_deferq(t_param_object *x);
// A copy of one atom fit for a stored value: strings become symbols,
// dictionaries are cloned, other objects become the empty symbol.
QOR_API void parameter_atom_fix_strings(const t_atom *src, t_atom *dst);

// Placeholder from a freed owner: detached both ways, the box path kept,
// state 2 (3 while the patcher's topmost transaction is "replace").
QOR_API void param_object_bogusify(t_param_object *x, t_object *owner);
// Copies the settings of a record that a new one replaces.
QOR_API void param_object_copy(t_param_object *src, t_param_object *dst);
// The top-level patcher above the owner; fills in the table name on first use.
QOR_API t_object *param_object_toplevelpatcher(t_param_object *x);
// "__parameter_%X" of the patcher; the empty symbol for none.
QOR_API t_symbol *param_object_patcher_to_hashtab_name(t_object *patcher);
// 1 when a patcher between the owner and the top level has a file path.
QOR_API t_qor_int param_object_determine_readonly(t_param_object *x);
// The owner's box path, or the empty symbol.
QOR_API t_symbol *param_object_get_boxpath(t_object *owner);
// Asks the host device for the state of the record's host index.
QOR_API void param_object_get_automation_state(t_param_object *x);

// The stored value of Stored Only and Blob records, from atoms.
QOR_API void param_object_parameter_setblobval(t_param_object *x, t_qor_int ac, t_atom *av);
// Re-applies a linear value: with an owner and once initialized, writes it
// to the owner and notifies the linear and real value attributes.
QOR_API void param_object_parameter_setlval(t_param_object *x, double v);
// Writes a linear value to the owner's "valueof" as its real value.
QOR_API void param_object_parameter_lval_setter(t_param_object *x, double v);

// The owner's record, or null.
QOR_API t_param_object *object_parameter_getrecord(t_object *owner);

QOR_END_C
