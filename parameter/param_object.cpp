// The parameter record class: creation, freeing, notices, placeholders and copies.
#include "parameter/param_object.h"

#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "parameter/param_object_private.h"
#include "parameter/param_value.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"

using qor_method::as_method;

namespace {

t_class *s_class = nullptr;

// The position is the info code, so entries can't be moved: 4 is parameter_longname. The empty
// strings at 19 and 35 hold the place of codes without a name.
const char *const k_info_names[PARAM_INFO_LAST + 1] = {
    "parameter_mval", "parameter_type", "parameter_type_enable", "parameter_order", "parameter_longname",
    "parameter_shortname", "parameter_mmin", "parameter_mmax", "parameter_enum", "parameter_modmode",
    "parameter_modmin", "parameter_modmax", "parameter_initial_enable", "parameter_initial",
    "parameter_initial_editable", "parameter_unitstyle", "parameter_exponent", "parameter_steps",
    "parameter_speedlim", "", "parameter_units", "parameter_info", "parameter_focus", "parameter_invisible",
    "parameter_automation_value", "parameter_automation_state", "parameter_modulation_value", "parameter_dirty",
    "parameter_assignment_text_midi", "parameter_assignment_text_key", "parameter_assignment_text_macro",
    "parameter_learning_mode", "parameter_fileref_path", "parameter_fileref_displaypath",
    "parameter_fileref_displayname", "", "parameter_defer"};

// Text fields get the empty symbol rather than null, so s_name can be read without a check;
// saved_boxpath starts as null. An index of -1 means the record has no number yet, and
// param_object_get_automation_state skips it.
void init_fields(t_param_object *x, t_object *owner) {
  t_symbol *empty = gensym("");
  x->owner = owner;
  x->index = -1;
  x->longname = x->shortname = x->units = x->info = x->hashtab_name = x->annotation_name = empty;
  x->assignment_text_midi = x->assignment_text_key = x->assignment_text_macro = empty;
  x->fileref_path = x->fileref_displaypath = x->fileref_displayname = empty;
  x->saved_boxpath = nullptr;
  x->mmax = x->lmax = x->modmax = 127;
  x->unitstyle = PARAM_UNIT_NATIVE;
  x->exponent = 1;
  x->speedlim = 1;
  x->restored = 1;
}

void load_step(t_param_object *x) { param_object_loadfn(x); }
void deferq(t_param_object *x) { param_object_deferq(x); }

t_param_object *param_object_new(t_object *owner) {
  static t_symbol *const ps_nobox = gensym("nobox"), *const ps_box = gensym("box"), *const ps_patcher = gensym("#P");
  auto *x = (t_param_object *)object_alloc(s_class);
  if (!x) return nullptr;
  init_fields(x, owner);
  x->defer_qelem = qelem_new(x, as_method(deferq));
  critical_new(&x->lock);
  // The registered pointer replaces the allocated one, so the attachments below use what
  // object_register returned.
  x = (t_param_object *)object_register(ps_nobox, symbol_unique(), x);
  if (owner) {
    // The owner becomes a listener of the record. A record can also be made without an owner, and
    // then has no patcher either.
    object_attach_byptr_register(owner, x, ps_nobox);
    t_object *patcher = nullptr;
    // object_obex_lookup returns 0 when it finds the key. The record then listens to the patcher
    // that holds its owner, and param_object_notify handles what it sends.
    if (!object_obex_lookup(owner, ps_patcher, &patcher) && patcher) {
      object_attach_byptr_register(x, patcher, ps_box);
      x->patcher = patcher;
    }
  }
  x->load_qelem = qelem_new(x, as_method(load_step));
  return x;
}

// Removes the record from the tables of the hub it was filed in.
void unfile(t_param_object *x) {
  static t_symbol *const ps_namespace = gensym("\"parameter\"");
  // An empty table name means the record was not filed under a hub.
  if (!x->hashtab_name || !x->hashtab_name->s_name[0]) return;
  if (auto *names = (t_hashtab *)object_findregistered(ps_namespace, x->hashtab_name)) {
    t_object *filed = nullptr;
    // The entry is removed only if it still leads to this record, since another record may have
    // taken the same long name. Removing the key this way does not free the record, which is
    // already being freed.
    if (!hashtab_lookup(names, x->longname, &filed) && filed == (t_object *)x) hashtab_chuckkey(names, x->longname);
  }
}

// Undoes what param_object_new and later use set up. Clock and deferred call go first, so they
// can't fire on a record that is partly taken down.
void param_object_free(t_param_object *x) {
  static t_symbol *const ps_parameter = gensym("_parameter");
  if (x->speedlim_clock) object_free(x->speedlim_clock);
  if (x->defer_qelem) qelem_free(x->defer_qelem);
  if (x->owner) {
    object_detach_byptr(x->owner, x);
    object_detach_byptr(x, x->owner);
    t_object *kept = nullptr;
    // The owner may already hold a different record under this key; that one is left in place.
    if (!object_obex_lookup(x->owner, ps_parameter, &kept) && kept == (t_object *)x)
      object_obex_chuck(x->owner, ps_parameter);
  }
  if (x->patcher) object_detach_byptr(x, x->patcher);
  object_unregister(x);
  if (x->load_qelem) qelem_free(x->load_qelem);
  if (x->enum_items) sysmem_freeptr(x->enum_items);
  if (x->initial_value) object_free(x->initial_value);
  // Can run this late because it needs just the long name and table name, which are symbols and
  // not freed here.
  unfile(x);
  if (x->blob_value) object_free(x->blob_value);
  critical_free(x->lock);
}

// Automation and modulation notices go out while at least one client is counted. Each
// parameter_autoclient_add therefore needs its matching remove, or the count stays wrong.
void notify_clients(t_param_object *x, t_symbol *msg, void *data) {
  if (x->autoclient_count > 0) object_notify(x, msg, data);
}

void param_object_automate(t_param_object *x, void *data) { notify_clients(x, gensym("param_automate"), data); }
void param_object_modulate(t_param_object *x, void *data) { notify_clients(x, gensym("param_modulate"), data); }
void autoclient_add(t_param_object *x) { x->autoclient_count++; }
void autoclient_remove(t_param_object *x) { x->autoclient_count--; }

// The attribute object itself is sent as the data, and a listener asks it for its name, as
// param_object_notify does. An unknown name sends nothing.
void notify_attr(t_param_object *x, const char *name) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified");
  if (t_object *a = object_attr_get(x, gensym(name))) object_notify(x, ps_attr_modified, a);
}

t_qor_err param_object_notify(t_param_object *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  static t_symbol *const ps_free = gensym("free"), *const ps_loadbang = gensym("loadbang_parameter"),
                         *const ps_imbed = gensym("imbed"), *const ps_attr_modified = gensym("attr_modified"),
                         *const ps_varname = gensym("varname"), *const ps_modified = gensym("modified"),
                         *const ps_getname = gensym("getname");
  if (msg == ps_free) {
    // A freed owner does not free the record: it stays on as a placeholder.
    if (sender && sender == x->owner) param_object_bogusify(x, x->owner);
    else if (sender && sender == x->patcher) {
      // Nulled so that param_object_free does not detach from a patcher that is gone.
      object_detach_byptr(x, x->patcher);
      x->patcher = nullptr;
    }
  } else if (msg == ps_loadbang || msg == ps_imbed) {
    param_object_loadfn(x);
  } else if (msg == ps_attr_modified) {
    auto name = data ? (t_symbol *)object_method(data, ps_getname) : nullptr;
    // With linked names, a new scripting name on the box becomes the long name. It is set through
    // value_attr, not by writing the field. The step is skipped while naming is set, and for a
    // placeholder, whose value_attr is null.
    if (name == ps_varname && x->linknames && !x->naming && x->value_attr && sender) {
      t_atom a;
      atom_setsym(&a, jbox_get_varname((t_object *)sender));
      object_attr_setvalueof(x->value_attr, gensym("parameter_longname"), 1, &a);
    }
  } else if (msg == ps_modified && x->owner) {
    notify_attr(x, "parameter_lval");
    notify_attr(x, "parameter_mval");
  }
  return QOR_ERR_NONE;
}

const char *const k_unit_labels[] = {"Integer", "Floating-point", "Milliseconds", "Frequency (Hertz)",
                                     "Loudness (Decibels)", "Percent", "Stereo Pan", "Semitones",
                                     "Midi Note Names", "Custom", "Native (Type-based)"};
const char *const k_type_labels[] = {"Float", "Int (0-255)", "Enum", "Blob", "File"};
const char *const k_mod_labels[] = {"None", "Unipolar", "Bipolar", "Additive", "Absolute"};
const char *const k_visibility_labels[] = {"Automated and Stored", "Stored Only", "Hidden"};

}  // namespace

// One flat list in the order param_object_initclass fills it: unit styles at 0 to 10, types at 11
// to 15, modulation modes at 16 to 20, visibility at 21 to 23.
t_symbol *param_label_symbols[PARAM_LABEL_COUNT];

t_class *param_object_class(void) { return s_class; }

// A code out of range gives the empty symbol, and so do the two unnamed codes inside the range.
t_symbol *object_parameter_type2symbol(t_qor_int code) {
  if (code < 0 || code > PARAM_INFO_LAST) return gensym("");
  return gensym(k_info_names[code]);
}

t_qor_int object_parameter_symbol2type(t_symbol *name) {
  // An empty name is turned away first, because it would match the unnamed entry at 19.
  if (!name || !name->s_name[0]) return -1;
  for (t_qor_int i = 0; i <= PARAM_INFO_LAST; i++)
    if (!strcmp(k_info_names[i], name->s_name)) return i;
  return -1;
}

// Runs once, guarded by s_class. Methods and attributes are added before the class is registered,
// and the constructor takes a plain owner pointer from C.
void param_object_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("param_object", as_method(param_object_new), as_method(param_object_free),
                         sizeof(t_param_object), nullptr, A_CANT, 0);
  class_addmethod(c, as_method(param_object_notify), "notify", A_CANT, 0);
  class_addmethod(c, as_method(param_object_automate), "param_automate", A_CANT, 0);
  class_addmethod(c, as_method(param_object_modulate), "param_modulate", A_CANT, 0);
  class_addmethod(c, as_method(autoclient_add), "parameter_autoclient_add", A_CANT, 0);
  class_addmethod(c, as_method(autoclient_remove), "parameter_autoclient_remove", A_CANT, 0);
  param_private::add_attributes(c);
  class_register(gensym("nobox"), c);
  s_class = c;
  int k = 0;
  for (const char *t : k_unit_labels) param_label_symbols[k++] = gensym_tr(t);
  for (const char *t : k_type_labels) param_label_symbols[k++] = gensym_tr(t);
  for (const char *t : k_mod_labels) param_label_symbols[k++] = gensym_tr(t);
  for (const char *t : k_visibility_labels) param_label_symbols[k++] = gensym_tr(t);
}

// Null covers both a missing owner and an owner without a record.
t_param_object *object_parameter_getrecord(t_object *owner) {
  static t_symbol *const ps_parameter = gensym("_parameter");
  t_object *r = nullptr;
  if (!owner || object_obex_lookup(owner, ps_parameter, &r)) return nullptr;
  return (t_param_object *)r;
}

t_symbol *param_object_get_boxpath(t_object *owner) {
  static t_symbol *const ps_box = gensym("#B");
  t_object *box = nullptr;
  if (!owner || object_obex_lookup(owner, ps_box, &box) || !box) return gensym("");
  return jbox_get_boxpath(box);
}

// Turns the record into a placeholder that outlives its owner. Both listening directions are
// undone first. A null owner skips that and saves an empty box path.
void param_object_bogusify(t_param_object *x, t_object *owner) {
  if (!x) return;
  if (owner) {
    object_detach_byptr(x, owner);
    object_detach_byptr(owner, x);
  }
  // The editing controller keeps no named transactions yet, so a freed owner
  // never counts as replaced.
  int32_t state = PARAM_STATE_PLACEHOLDER;
  // The path is taken now, while the owner can still be asked; afterwards the record has no link
  // to it.
  x->saved_boxpath = param_object_get_boxpath(owner);
  x->owner = nullptr;
  x->value_attr = nullptr;
  // Set last, when owner and value_attr are already null, so the flag goes on with the record
  // already cut off.
  param_private::set_long(x, "parameter_bogus", state);
}

// Names, order and state are copied in every case, the settings only from a writable source.
// Owner, patcher and table name of the target stay its own. The two must be different records,
// since the target's lists are freed before the source's are read.
void param_object_copy(t_param_object *src, t_param_object *dst) {
  if (!src || !dst) return;
  dst->order = src->order;
  dst->longname = src->longname;
  dst->shortname = src->shortname;
  dst->index = src->index;
  dst->automation_state = src->automation_state;
  dst->dirty = src->dirty;
  dst->assignment_text_midi = src->assignment_text_midi;
  dst->assignment_text_key = src->assignment_text_key;
  dst->assignment_text_macro = src->assignment_text_macro;
  dst->learning_mode = src->learning_mode;
  dst->fileref_path = src->fileref_path;
  dst->fileref_displaypath = src->fileref_displaypath;
  dst->fileref_displayname = src->fileref_displayname;
  if (!src->readonly) {
    dst->type = src->type;
    dst->type_enable = src->type_enable;
    dst->mmin = src->mmin;
    dst->mmax = src->mmax;
    // Pointer and count are reset before the new block is asked for, so a failed allocation leaves
    // an empty list rather than a freed one.
    if (dst->enum_items) sysmem_freeptr(dst->enum_items);
    dst->enum_items = nullptr;
    dst->enum_count = 0;
    if (src->enum_count > 0 && src->enum_items) {
      size_t bytes = sizeof(t_atom) * (size_t)src->enum_count;
      if ((dst->enum_items = (t_atom *)sysmem_newptr(bytes))) {
        memcpy(dst->enum_items, src->enum_items, bytes);
        dst->enum_count = src->enum_count;
      }
    }
    dst->lmin = src->lmin;
    dst->lmax = src->lmax;
    dst->modmode = src->modmode;
    dst->modmin = src->modmin;
    dst->modmax = src->modmax;
    dst->initial_enable = src->initial_enable;
    // Each record frees its own initial value, so the array is cloned, not shared.
    if (dst->initial_value) object_free(dst->initial_value);
    dst->initial_value = src->initial_value ? atomarray_clone(src->initial_value) : nullptr;
    dst->initial_applied = src->initial_applied;
    dst->unitstyle = src->unitstyle;
    dst->exponent = src->exponent;
    dst->steps = src->steps;
    dst->speedlim = src->speedlim;
    dst->deferred_output = src->deferred_output;
    dst->units = src->units;
    dst->info = src->info;
    dst->annotation_name = src->annotation_name;
    dst->invisible = src->invisible;
    // Unlike the initial value, a missing blob in the source leaves the target's blob as it was.
    if (src->blob_value) {
      if (dst->blob_value) object_free(dst->blob_value);
      dst->blob_value = atomarray_clone(src->blob_value);
    }
  }
  // Opens the target for param_object_parameter_setlval, which ignores a record until this is set.
  dst->initialized = 1;
}

// The pointer in hexadecimal makes the name, so a patcher at 0x1A2B gives "__parameter_1A2B".
// Records under the same top patcher get the same name and share a table.
t_symbol *param_object_patcher_to_hashtab_name(t_object *patcher) {
  if (!patcher) return gensym("");
  char name[64];
  snprintf(name, sizeof name, "__parameter_%lX", (unsigned long)(uintptr_t)patcher);
  return gensym(name);
}

t_object *param_object_toplevelpatcher(t_param_object *x) {
  static t_symbol *const ps_patcher = gensym("#P");
  if (!x || !x->owner) return nullptr;
  t_object *p = nullptr;
  if (object_obex_lookup(x->owner, ps_patcher, &p) || !p) return nullptr;
  t_object *top = jpatcher_get_toppatcher(p);
  // A patcher that reports no top counts as its own top.
  if (!top) top = p;
  // Filled in as a side effect the first time and then kept, even if the top patcher is different
  // later.
  if (!x->hashtab_name || !x->hashtab_name->s_name[0]) x->hashtab_name = param_object_patcher_to_hashtab_name(top);
  return top;
}

// Walks from the owner's patcher up towards the top one and gives 1 as soon as a patcher on the
// way has a file of its own. The top patcher is not checked: a box directly in it gives 0, and so
// does one in a subpatcher without a file, while one inside a loaded abstraction gives 1.
t_qor_int param_object_determine_readonly(t_param_object *x) {
  static t_symbol *const ps_patcher = gensym("#P");
  t_object *p = nullptr;
  if (!x || !x->owner || object_obex_lookup(x->owner, ps_patcher, &p) || !p) return 0;
  t_object *top = jpatcher_get_toppatcher(p);
  for (; p && p != top; p = jpatcher_get_parentpatcher(p)) {
    t_symbol *path = jpatcher_get_filepath(p);
    if (path && path->s_name[0]) return 1;
  }
  return 0;
}

void param_object_get_automation_state(t_param_object *x) {
  static t_symbol *const ps_device = gensym("##plugdevice##"), *const ps_state = gensym("getparameterstate");
  // Without an owner or a number there is nothing to ask for, and the stored state is left alone.
  if (!x || !x->owner || x->index < 0) return;
  t_object *device = nullptr;
  t_qor_int state = 0;
  t_object *top = param_object_toplevelpatcher(x);
  // With no device found, or a reply that is not an integer, state stays 0 and is still written
  // below.
  if (top && !object_obex_lookup(top, ps_device, &device) && device) {
    t_atom in, out;
    atom_setlong(&in, x->index);
    atom_setlong(&out, 0);
    object_method_typed(device, ps_state, 1, &in, &out);
    if (atom_gettype(&out) == A_INT) state = atom_getlong(&out);
  }
  param_private::set_long(x, "parameter_automation_state", state);
}

void param_object_parameter_setblobval(t_param_object *x, t_qor_int ac, t_atom *av) {
  // Values are kept for two cases: Float, Int and Enum records that are stored only, and Blob
  // records that are not hidden. All other records return without a change.
  bool stored_only = x->type <= PARAM_TYPE_ENUM && x->invisible == PARAM_VISIBLE_STORED_ONLY;
  bool blob = x->type == PARAM_TYPE_BLOB && x->invisible != PARAM_VISIBLE_HIDDEN;
  if (!stored_only && !blob) return;
  // The array is made before the atoms are checked, so a first call without atoms still leaves an
  // empty one. A later call without atoms keeps the old contents.
  if (!x->blob_value && !(x->blob_value = atomarray_new(0, nullptr))) return;
  if (ac <= 0 || !av) return;
  t_atom *copy = (t_atom *)sysmem_newptr(sizeof(t_atom) * (size_t)ac);
  if (!copy) return;
  // Strings and dictionaries are converted in a scratch block, so the caller's atoms are not
  // changed. atomarray_setatoms copies them, and the block can be freed straight after.
  for (t_qor_int i = 0; i < ac; i++) parameter_atom_fix_strings(av + i, copy + i);
  atomarray_setatoms(x->blob_value, ac, copy);
  sysmem_freeptr(copy);
}

// Makes an atom fit to keep: numbers and symbols pass as they are and strings become symbols. A
// dictionary is cloned, so dst refers to a new object independent of the source. Other objects
// become the empty symbol, so no pointer to them is stored.
void parameter_atom_fix_strings(const t_atom *src, t_atom *dst) {
  *dst = *src;
  if (atom_gettype(src) != A_OBJ) return;
  if (atomisstring(src)) {
    const char *t = string_getptr((t_string *)atom_getobj(src));
    atom_setsym(dst, gensym(t ? t : ""));
  } else if (atomisdictionary(src)) {
    atom_setobj(dst, (t_object *)dictionary_clone((t_dictionary *)atom_getobj(src)));
  } else {
    atom_setsym(dst, gensym(""));
  }
}

void param_object_parameter_setlval(t_param_object *x, double v) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified"), *const ps_lval = gensym("parameter_lval"),
                         *const ps_mval = gensym("parameter_mval");
  // Placeholders and records not yet initialized ignore the value.
  if (!x || !x->owner || !x->initialized) return;
  param_object_parameter_lval_setter(x, v);
  // Sent after the setter has run, so listeners that read the record back find the new value. The
  // change is announced under both attribute names.
  if (t_object *a = object_attr_get(x, ps_lval)) object_notify(x, ps_attr_modified, a);
  if (t_object *a = object_attr_get(x, ps_mval)) object_notify(x, ps_attr_modified, a);
}
