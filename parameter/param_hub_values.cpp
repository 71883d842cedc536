// The hub's values: save and restore of the whole patcher tree, blobs, file
// references, remotes, automation and modulation input and the tick.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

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
#include "core/runtime/defer.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "parameter/param_hub_private.h"
#include "parameter/param_value.h"
#include "parameter/param_valueof.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"

using qor_method::as_method;
using namespace param_hub_private;

namespace {

// Carries parameter values between a host and the records of a patcher tree: as dictionaries, JSON
// text or a blob for saving, and as timed changes for automation and modulation. A restore is
// bracketed by begin and end; in between, incoming values are collected by long name in
// x->restore, and the outermost end applies them. Automation that arrives with no restore open
// goes straight to the record. The functions work on the hub's current set, so the records must
// have been gathered first; without a set there are no records to visit.
std::vector<t_param_object *> current_records(t_param_hub *x) {
  return x->current ? list_records(x->current->list) : std::vector<t_param_object *>();
}

t_hashtab *new_atomarray_table() { return hashtab_new(0); }

// Replaces an earlier entry, so the last value sent for a name wins. The atoms are copied into the
// array, as callers pass storage of their own that ends with the call.
void store_entry(t_hashtab *t, t_symbol *name, t_qor_int ac, t_atom *av) {
  if (!t || !name) return;
  hashtab_delete(t, name);
  if (t_atomarray *a = atomarray_new(ac, av)) hashtab_store(t, name, (t_object *)a);
}

void set_valueof(t_object *owner, t_qor_int ac, t_atom *av) {
  object_attr_setvalueof(owner, gensym("valueof"), ac, av);
}

bool is_file(const t_param_object *r) { return r->type == PARAM_TYPE_FILE; }

// Applies one automated value with the hub's own write marked.
void apply_automated(t_param_object *r, double v) {
  // The rate is cleared so that no earlier ramp carries on from the new value. While tick_depth is
  // nonzero, param_hub_create_param_automation returns early, which keeps a restored value from
  // being sent to the host as a user change.
  r->automation_value = v;
  r->automation_rate = 0;
  __atomic_add_fetch(&r->tick_depth, 1, __ATOMIC_SEQ_CST);
  param_object_parameter_setlval(r, v);
  __atomic_sub_fetch(&r->tick_depth, 1, __ATOMIC_SEQ_CST);
}

void blob_changed_call(t_param_hub *x, t_symbol *, t_qor_int, t_atom *) {
  // This runs deferred, so the host device is checked again: it may have gone since the call was
  // queued.
  if (x->host_device) object_method(x->host_device, gensym("blob_changed"));
}

void set_fileref(t_param_object *r, t_symbol *path, t_symbol *displayname, t_symbol *displaypath);

// ---- Restore --------------------------------------------------------------------------

t_qor_err hub_beginrestore(t_param_hub *x) {
  // A nested begin keeps the open restore: its values are applied at the
  // outermost end.
  if (x->restore) {
    printf("param hub restore -- recursive restore: THIS IS BAD\n");
    x->restore_depth++;
    return QOR_ERR_NONE;
  }
  if (x->ending_restore) printf("param hub restore -- recursive restore (inrestore): THIS IS BAD\n");
  x->restore = new_atomarray_table();
  for (t_param_object *r : current_records(x)) r->restored = 0;
  return QOR_ERR_NONE;
}

t_qor_err hub_endrestore(t_param_hub *x) {
  if (!x->restore) {
    printf("param hub restore -- end restore called without begin: THIS IS BAD\n");
    return QOR_ERR_NONE;
  }
  if (x->restore_depth > 0) {
    x->restore_depth--;
    return QOR_ERR_NONE;
  }
  // The table moves before anything is applied. With x->restore null, automation values that
  // arrive while owners react take effect at once instead of being stored in a table that is about
  // to be freed.
  x->ending_restore = x->restore;
  x->restore = nullptr;
  bool blob_changed = false;
  for (t_param_object *r : current_records(x)) {
    if (!r->owner) continue;
    r->restored = 1;
    t_object *entry = nullptr;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (!hashtab_lookup(x->ending_restore, r->longname, &entry) && entry &&
        !atomarray_getatoms((t_atomarray *)entry, &ac, &av) && ac > 0) {
      // A saved value goes back by the record's kind: automated numbers through the hub's own
      // write, files with their display names kept, the others as the owner's value.
      if (r->type <= PARAM_TYPE_ENUM && r->index >= 0 && r->invisible == PARAM_VISIBLE_AUTOMATED)
        apply_automated(r, atom_getfloat(av));
      else if (is_file(r))
        set_fileref(r, atom_getsym(av), r->fileref_displayname, r->fileref_displaypath);
      else
        set_valueof(r->owner, ac, av);
      continue;
    }
    // No value was collected for this stored-only record. Its initial value is used the first
    // time, if enabled; after that its owner's present value is set again.
    if (is_stored_only(r)) {
      t_qor_int vc = 0;
      t_atom *vv = nullptr;
      bool owned = false;
      if (r->initial_enable && !r->initial_applied && r->initial_value) {
        atomarray_getatoms(r->initial_value, &vc, &vv);
        r->initial_applied = 1;
      } else {
        object_attr_getvalueof(r->owner, gensym("valueof"), &vc, &vv);
        // Atoms from object_attr_getvalueof are freed here after use, while those of initial_value
        // stay with their array.
        owned = true;
      }
      x->value_guard = 1;
      if (vc > 0 && vv) set_valueof(r->owner, vc, vv);
      x->value_guard = 0;
      if (owned && vv) sysmem_freeptr(vv);
      blob_changed = true;
    } else if (r->type <= PARAM_TYPE_ENUM && r->invisible == PARAM_VISIBLE_AUTOMATED) {
      apply_automated(r, r->lval);
    }
  }
  object_free(x->ending_restore);
  x->ending_restore = nullptr;
  if (blob_changed && x->host_device) defer_blob_changed(x);
  // The pending blob serves hub_getblob while a restore is open, so it ends with the restore.
  if (x->pending_blob) sysmem_freeptr(x->pending_blob);
  x->pending_blob = nullptr;
  x->pending_blob_size = 0;
  return QOR_ERR_NONE;
}

// Stores the entries of a "blob" dictionary, rounding Int and Enum values.
void blob_restore(t_param_hub *x, t_dictionary *d) {
  // With a restore open the values join its table and wait for hub_endrestore; otherwise a
  // temporary table is filled, applied and freed here.
  t_hashtab *table = x->restore ? x->restore : new_atomarray_table();
  std::vector<t_param_object *> records = current_records(x);
  for (t_param_object *r : records) {
    if (!is_stored_only(r)) continue;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, r->longname, &ac, &av) || ac <= 0 || !av) continue;
    // The atoms belong to the dictionary, so strings are fixed and numbers rounded in a copy. For
    // an Int record the Float atom 3.0 becomes the Int atom 3.
    std::vector<t_atom> copy((size_t)ac);
    for (t_qor_int i = 0; i < ac; i++) {
      parameter_atom_fix_strings(av + i, &copy[(size_t)i]);
      if ((r->type == PARAM_TYPE_INT || r->type == PARAM_TYPE_ENUM) && atom_gettype(&copy[(size_t)i]) == A_FLOAT)
        atom_setlong(&copy[(size_t)i], (t_qor_int)param_round(atom_getfloat(&copy[(size_t)i])));
    }
    store_entry(table, r->longname, ac, copy.data());
  }
  if (table == x->restore) return;
  for (t_param_object *r : records) {
    t_object *entry = nullptr;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (!r->owner || !is_stored_only(r) || hashtab_lookup(table, r->longname, &entry) || !entry) continue;
    if (!atomarray_getatoms((t_atomarray *)entry, &ac, &av) && ac > 0) set_valueof(r->owner, ac, av);
  }
  object_free(table);
}

t_qor_err fileref_restore(t_param_hub *x, t_dictionary *d) {
  // Entries are just collected here; hub_endrestore sets them. Without an open restore there is no
  // table to hold them.
  if (!x->restore) return QOR_ERR_GENERIC;
  for (t_param_object *r : current_records(x)) {
    t_atom a;
    if (is_file(r) && !dictionary_getatom(d, r->longname, &a)) store_entry(x->restore, r->longname, 1, &a);
  }
  return QOR_ERR_NONE;
}

t_dictionary *blob_dictionary(t_param_hub *x) {
  t_dictionary *d = dictionary_new();
  if (!d) return nullptr;
  for (t_param_object *r : current_records(x)) {
    if (!is_stored_only(r) || is_placeholder(r)) continue;
    // A record without a cached blob value gets it from its owner first. One that still has no
    // atoms is left out of the dictionary.
    if (!r->blob_value && r->owner) {
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      object_getvalueof_ext(r->owner, &ac, &av, r);
      if (ac > 0 && av) param_object_parameter_setblobval(r, ac, av);
      if (av) sysmem_freeptr(av);
    }
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (r->blob_value && !atomarray_getatoms(r->blob_value, &ac, &av) && ac > 0)
      dictionary_appendatoms(d, r->longname, ac, av);
  }
  return d;
}

t_qor_err hub_saveparamstodictionary(t_param_hub *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  t_dictionary *blobs = dictionary_new(), *files = dictionary_new();
  // Automated values are written at the top level under their long names, narrowed to float;
  // stored-only values and file paths go into the sub-dictionaries "blob" and "fileref".
  for (t_qor_int i = 0; x->current && i < x->current->automated_count; i++)
    if (t_param_object *r = x->current->automated[i])
      dictionary_appendfloat(d, r->longname, (float)r->automation_value);
  t_qor_int nblob = 0, nfile = 0;
  for (t_param_object *r : current_records(x)) {
    if (is_placeholder(r)) continue;
    if (is_file(r)) {
      dictionary_appendsym(files, r->longname, r->fileref_path);
      nfile++;
    } else if (is_stored_only(r)) {
      nblob++;
    }
  }
  if (nblob) {
    object_free(blobs);
    blobs = blob_dictionary(x);
    // Once appended, the sub-dictionary belongs to d, so it is freed here just when it was not
    // appended.
    dictionary_appenddictionary(d, gensym("blob"), (t_object *)blobs);
  } else {
    object_free(blobs);
  }
  if (nfile) dictionary_appenddictionary(d, gensym("fileref"), (t_object *)files);
  else object_free(files);
  return QOR_ERR_NONE;
}

t_qor_err hub_restoreparamsfromdictionary(t_param_hub *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  // The open restore makes param_hub_set_automation_value store the clipped value instead of
  // starting a ramp, so the three kinds are applied together by hub_endrestore. Inside a restore
  // opened by the caller they wait for its outer end.
  hub_beginrestore(x);
  for (t_qor_int i = 0; x->current && i < x->current->automated_count; i++) {
    t_param_object *r = x->current->automated[i];
    t_atom a;
    if (!r || dictionary_getatom(d, r->longname, &a)) continue;
    if (atom_gettype(&a) == A_FLOAT || atom_gettype(&a) == A_INT)
      param_hub_set_automation_value(x, i, atom_getfloat(&a), 0, 0, 0);
  }
  t_object *sub = nullptr;
  if (!dictionary_getdictionary(d, gensym("blob"), &sub) && sub) blob_restore(x, (t_dictionary *)sub);
  if (!dictionary_getdictionary(d, gensym("fileref"), &sub) && sub) fileref_restore(x, (t_dictionary *)sub);
  hub_endrestore(x);
  return QOR_ERR_NONE;
}

t_qor_err hub_saveremotestodictionary(t_param_hub *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  for (t_qor_int i = 0; x->current && i < x->current->remote_count; i++) {
    t_object *r = x->current->remotes[i], *box = nullptr;
    if (!r || object_obex_lookup(r, gensym("#B"), &box) || !box) continue;
    dictionary_appendlong(d, jbox_get_boxpath(box), object_attr_getlong(r, gensym("lastindex")));
  }
  return QOR_ERR_NONE;
}

t_qor_err hub_restoreremotesfromdictionary(t_param_hub *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  t_object *h = nullptr;
  // Remotes are first sent -1, so that one which d does not mention does not keep an index from
  // before.
  if (x->patcher && !object_obex_lookup(x->patcher, gensym("_remote_hash"), &h) && h)
    hashtab_methodall((t_hashtab *)h, gensym("index"), (void *)(intptr_t)-1);
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (!dictionary_getkeys(d, &n, &keys) && keys) {
    for (t_qor_int i = 0; i < n; i++) {
      t_object *o = x->patcher ? jpatcher_resolveobj_boxpath(x->patcher, keys[i]) : nullptr;
      t_qor_int index = 0;
      if (o && !dictionary_getlong(d, keys[i], &index)) object_method(o, gensym("index"), (void *)(intptr_t)index);
    }
    dictionary_freekeys(d, n, keys);
  }
  if (x->current && x->current->remotes) {
    // Closes gaps left by null entries, then sorts by lastindex and numbers from 0. Three entries
    // with lastindex 4, a null and lastindex 2 become two, ordered 2 then 4, and are sent indices
    // 0 and 1; equal values keep their order.
    t_qor_int k = 0;
    for (t_qor_int i = 0; i < x->current->remote_count; i++)
      if (x->current->remotes[i]) x->current->remotes[k++] = x->current->remotes[i];
    x->current->remote_count = k;
    std::stable_sort(x->current->remotes, x->current->remotes + k, [](t_object *a, t_object *b) {
      return object_attr_getlong(a, gensym("lastindex")) < object_attr_getlong(b, gensym("lastindex"));
    });
    for (t_qor_int i = 0; i < k; i++) object_method(x->current->remotes[i], gensym("index"), (void *)(intptr_t)i);
  }
  return QOR_ERR_NONE;
}

// ---- JSON ---------------------------------------------------------------------------------

t_qor_err to_json(t_param_hub *x, t_handle *out, t_qor_err (*build)(t_param_hub *, t_dictionary *)) {
  if (!out || *out) return QOR_ERR_GENERIC;
  t_dictionary *d = dictionary_new();
  if (!d) return QOR_ERR_GENERIC;
  build(x, d);
  t_jsonwriter *w = jsonwriter_new();
  t_qor_err err = w ? jsonwriter_writedictionary(w, d) : QOR_ERR_GENERIC;
  if (!err) {
    jsonwriter_getoutput(w, out);
    // Detaching leaves the handle to the caller; it would otherwise go with the writer freed
    // below.
    jsonwriter_detachoutput(w, 1);
  }
  if (w) object_free(w);
  object_free(d);
  return err ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

t_qor_err from_json(t_param_hub *x, const char *text, t_qor_err (*apply)(t_param_hub *, t_dictionary *)) {
  if (!text) return QOR_ERR_GENERIC;
  t_jsonreader *r = jsonreader_new();
  if (!r) return QOR_ERR_GENERIC;
  t_atom result;
  // A null object is put in first, so a parse that fails without setting a result leaves nothing
  // to free.
  atom_setobj(&result, nullptr);
  t_qor_err err = jsonreader_parse(r, text, &result);
  object_free(r);
  t_object *o = atom_gettype(&result) == A_OBJ ? (t_object *)atom_getobj(&result) : nullptr;
  if (err || !o || !atomisdictionary(&result)) {
    if (o) object_free(o);
    return QOR_ERR_GENERIC;
  }
  // The dictionary is freed straight after, so apply must copy whatever it keeps.
  err = apply(x, (t_dictionary *)o);
  object_free(o);
  return err;
}

t_qor_err hub_saveparamstojson(t_param_hub *x, t_handle *out) { return to_json(x, out, hub_saveparamstodictionary); }
t_qor_err hub_saveremotestojson(t_param_hub *x, t_handle *out) {
  return to_json(x, out, hub_saveremotestodictionary);
}
t_qor_err hub_restoreparamsfromjson(t_param_hub *x, const char *text) {
  return from_json(x, text, hub_restoreparamsfromdictionary);
}
t_qor_err hub_restoreremotesfromjson(t_param_hub *x, const char *text) {
  return from_json(x, text, hub_restoreremotesfromdictionary);
}

// ---- Blobs --------------------------------------------------------------------------------

t_qor_err hub_getblob(t_param_hub *x, char **ptr, t_qor_int *size) {
  // The buffer handed out belongs to the hub and lasts until the next call, which frees it even
  // when that call then fails.
  if (x->blob) sysmem_freeptr(x->blob);
  x->blob = nullptr;
  if (!ptr || !size) return QOR_ERR_GENERIC;
  *ptr = nullptr;
  *size = 0;
  // While a restore is open the records do not have the new values yet, so the bytes passed to
  // hub_setblob are returned in place of a blob built from the records.
  if (x->restore && x->pending_blob) {
    if (!(x->blob = (char *)sysmem_newptr(x->pending_blob_size))) return QOR_ERR_GENERIC;
    memcpy(x->blob, x->pending_blob, (size_t)x->pending_blob_size);
    *ptr = x->blob;
    *size = x->pending_blob_size;
    return QOR_ERR_NONE;
  }
  t_dictionary *d = blob_dictionary(x);
  if (!d) return QOR_ERR_GENERIC;
  t_handle h = nullptr;
  dictionary_serializeblob(d, &h);
  object_free(d);
  if (!h) return QOR_ERR_GENERIC;
  // The size counts the terminating zero: a text of 10 characters gives 11.
  t_qor_int n = (t_qor_int)strlen(*h) + 1;
  x->blob = (char *)sysmem_newptr(n);
  if (x->blob) memcpy(x->blob, *h, (size_t)n);
  sysmem_freehandle(h);
  if (!x->blob) return QOR_ERR_GENERIC;
  *ptr = x->blob;
  *size = n;
  return QOR_ERR_NONE;
}

t_qor_err hub_setblob(t_param_hub *x, const char *ptr, t_qor_int size) {
  if (!ptr || size <= 0) return QOR_ERR_NONE;
  // The raw bytes are kept for hub_getblob. The blob is parsed below in either case, and an open
  // restore collects its values.
  if (x->restore) {
    if (x->pending_blob) sysmem_freeptr(x->pending_blob);
    if ((x->pending_blob = (char *)sysmem_newptr(size))) {
      memcpy(x->pending_blob, ptr, (size_t)size);
      x->pending_blob_size = size;
    }
  }
  // Copying by size gives dictionary_deserializeblob a terminated text even if the caller's bytes
  // have no final zero.
  std::string text(ptr, (size_t)size);
  t_dictionary *d = dictionary_new();
  if (!d) return QOR_ERR_NONE;
  x->value_guard = 1;
  if (!dictionary_deserializeblob(d, nullptr, text.c_str())) blob_restore(x, d);
  object_free(d);
  x->value_guard = 0;
  return QOR_ERR_NONE;
}

// Runs the hub's own blob through a restore: read, copied out of the hub's buffer, set again and
// applied at the end.
void hub_blobtest(t_param_hub *x) {
  hub_beginrestore(x);
  char *p = nullptr;
  t_qor_int n = 0;
  hub_getblob(x, &p, &n);
  std::string copy(p ? p : "", p ? (size_t)n : 0);
  if (!copy.empty()) hub_setblob(x, copy.data(), (t_qor_int)copy.size());
  hub_endrestore(x);
}

// ---- File references --------------------------------------------------------------------

t_param_object *fileref_record(t_param_hub *x, const char *name) {
  if (!name || !x->current || !x->current->fileref_table) return nullptr;
  t_symbol *s = gensym(name);
  t_object *o = nullptr;
  if (hashtab_lookup(x->current->fileref_table, s, &o) || !o) return nullptr;
  auto *r = (t_param_object *)o;
  // The record may have been renamed since the set was gathered, so the table key is checked
  // against its present name. Callers also rely on the owner being set.
  return r->longname == s && r->owner ? r : nullptr;
}

void set_fileref(t_param_object *r, t_symbol *path, t_symbol *displayname, t_symbol *displaypath) {
  // The display fields come first, so code that reacts to the path attribute or to the owner's new
  // value finds them up to date.
  r->fileref_displayname = displayname;
  r->fileref_displaypath = displaypath;
  t_atom a;
  atom_setsym(&a, path);
  object_attr_setvalueof(r, gensym("parameter_fileref_path"), 1, &a);
  set_valueof(r->owner, 1, &a);
}

t_qor_err hub_openfileref(t_param_hub *x, const char *name, const char *displayname, const char *displaypath,
                          const char *path) {
  if (t_param_object *r = fileref_record(x, name))
    set_fileref(r, gensym(path ? path : ""), gensym(displayname ? displayname : ""),
                gensym(displaypath ? displaypath : ""));
  return QOR_ERR_NONE;
}

t_qor_err hub_clearfileref(t_param_hub *x, const char *name) {
  if (t_param_object *r = fileref_record(x, name)) set_fileref(r, gensym(""), gensym(""), gensym(""));
  return QOR_ERR_NONE;
}

t_qor_err hub_filerefprogress(t_param_hub *x, const char *name, t_qor_int progress) {
  if (t_param_object *r = fileref_record(x, name)) object_attr_setlong(r->owner, gensym("filerefprogress"), progress);
  return QOR_ERR_NONE;
}

t_qor_err hub_filerefdecodemode(t_param_hub *x, const char *name, t_qor_int *mode) {
  if (t_param_object *r = fileref_record(x, name))
    if (mode) *mode = object_attr_getlong(r->owner, gensym("decodemode"));
  return QOR_ERR_NONE;
}

// ---- Automation and modulation -----------------------------------------------------------

void hub_setautomationvalue(t_param_hub *x, t_qor_int index, double *value, double *time, double *interval,
                            double *extra) {
  if (!value) return;
  param_hub_set_automation_value(x, index, *value, time ? *time : 0, interval ? *interval : 0, extra ? *extra : 0);
}

// Layout shared by the notices "param_modulate" and "param_automate" and by the host's output
// buffer. Receivers get a pointer to a local variable, so they must copy what they keep.
struct t_param_notice {
  double time;
  t_qor_int index;
  float value;
  double interval;
  double extra;
};

void hub_setmodulationvalue(t_param_hub *x, t_qor_int index, double *value, double *time, double *interval,
                            double *extra) {
  t_param_object *r = automated_at(x, index);
  // Modulation is dropped during a restore, whereas automation arriving in an open one is stored
  // for its end.
  if (!r || !value || param_hub_isrestoring(x)) return;
  double t = time ? *time : 0, i = interval ? *interval : 0;
  double d = *value - r->modulation_value;
  r->modulation_rate = d == 0 ? 0 : (i == 0 ? d : d / i);
  r->modulation_remaining = i;
  r->modulation_time = t;
  if (i == 0) param_object_tick(r, t, 1);
  if (r->autoclient_count) {
    t_param_notice n = {t, index, (float)*value, i, extra ? *extra : 0};
    object_notify(r, gensym("param_modulate"), &n);
  }
}

void hub_resendremotes(t_param_hub *x) {
  for (t_qor_int i = 0; x->current && i < x->current->remote_count; i++)
    if (x->current->remotes[i]) object_method(x->current->remotes[i], gensym("relink"));
}

void hub_tick_msg(t_param_hub *x) { param_hub_tick(x); }

}  // namespace

namespace param_hub_private {

void defer_blob_changed(t_param_hub *x) {
  if (x->host_device) defer_low(x, as_method(blob_changed_call), nullptr, 0, nullptr);
}

void free_value_state(t_param_hub *x) {
  // Covers a hub freed while a restore is open or being applied. The pointers are cleared so that
  // a second call finds nothing to free.
  if (x->restore) object_free(x->restore);
  if (x->ending_restore) object_free(x->ending_restore);
  x->restore = x->ending_restore = nullptr;
  x->restore_depth = 0;
  if (x->pending_blob) sysmem_freeptr(x->pending_blob);
  x->pending_blob = nullptr;
}

void add_value_methods(t_class *c) {
  struct Entry {
    method fn;
    const char *name;
  };
  const Entry entries[] = {
      {as_method(hub_saveparamstodictionary), "saveparamstodictionary"},
      {as_method(hub_saveparamstojson), "saveparamstojson"},
      {as_method(hub_restoreparamsfromdictionary), "restoreparamsfromdictionary"},
      {as_method(hub_restoreparamsfromjson), "restoreparamsfromjson"},
      {as_method(hub_saveremotestodictionary), "saveremotestodictionary"},
      {as_method(hub_saveremotestojson), "saveremotestojson"},
      {as_method(hub_restoreremotesfromdictionary), "restoreremotesfromdictionary"},
      {as_method(hub_restoreremotesfromjson), "restoreremotesfromjson"},
      {as_method(hub_beginrestore), "beginrestore"},
      {as_method(hub_endrestore), "endrestore"},
      {as_method(hub_getblob), "getblob"},
      {as_method(hub_setblob), "setblob"},
      {as_method(hub_blobtest), "blobtest"},
      {as_method(hub_setautomationvalue), "setautomationvalue"},
      {as_method(hub_setmodulationvalue), "setmodulationvalue"},
      {as_method(hub_tick_msg), "tick"},
      {as_method(hub_resendremotes), "resendremotes"},
      {as_method(hub_openfileref), "openfileref"},
      {as_method(hub_clearfileref), "clearfileref"},
      {as_method(hub_filerefprogress), "filerefprogress"},
      {as_method(hub_filerefdecodemode), "filerefdecodemode"},
  };
  // A_CANT methods get their arguments unchecked, so a caller must match the C signature of the
  // function behind the name.
  for (const Entry &e : entries) class_addmethod(c, e.fn, e.name, A_CANT, 0);
}

}  // namespace param_hub_private

void param_hub_set_automation_value(t_param_hub *x, t_qor_int index, double value, double time, double interval,
                                    double extra) {
  t_param_object *r = automated_at(x, index);
  if (!r) return;
  double v = param_object_clip_and_step(r, value);
  // The value is clipped before it is stored, so hub_endrestore can write it as it is. Once the
  // end has begun, x->restore is null and values take the path below.
  if (x->restore) {
    t_atom a;
    atom_setfloat(&a, v);
    store_entry(x->restore, r->longname, 1, &a);
    return;
  }
  double d = v - r->automation_value;
  // The rate is the change per ms: from 10 to 20 in 50 ms gives 0.2. An interval of 0 leaves the
  // whole step as the rate and calls the tick right away instead of waiting for param_hub_tick.
  r->automation_rate = d == 0 ? 0 : (interval == 0 ? d : d / interval);
  r->automation_remaining = interval;
  r->automation_time = time;
  if (interval == 0) param_object_tick(r, time, 1);
  if (r->autoclient_count) {
    t_param_notice n = {time, index, (float)v, interval, extra};
    object_notify(r, gensym("param_automate"), &n);
  }
}

void param_hub_create_param_automation(t_param_hub *x, t_param_object *r) {
  // A nonzero tick_depth marks a write made by the hub, which must not go back to the host as a
  // user change.
  if (!x || !r || !x->host_interface || r->tick_depth != 0) return;
  // The index can be out of date after a new gather, so the current set must hold this very record
  // there.
  if (r->index < 0 || automated_at(x, r->index) != r) return;
  auto *output = (t_object *)object_method(x->host_interface, gensym("automationoutput"));
  if (!output) return;
  double now = 0;
  if (auto *audio = (t_object *)object_method(x->host_interface, gensym("audiobuffer")))
    object_method(audio, gensym("server_getschedtime"), &now);
  t_param_notice n = {now, r->index, (float)r->automation_value, 0, 0};
  if (!object_method(output, gensym("write"), (void *)1, (void *)1, &n))
    printf("create_param_automation: parambuffer is full!\n");
}

// Tells the host device about a changed path, provided that the current set files this name; a
// null path is sent as an empty symbol.
void param_hub_fileref_changed(t_object *hub, t_symbol *longname, t_symbol *path) {
  auto *x = (t_param_hub *)hub;
  if (!x || !x->host_device || !x->current || !x->current->fileref_table || !longname) return;
  t_object *o = nullptr;
  if (hashtab_lookup(x->current->fileref_table, longname, &o) || !o) return;
  t_atom av[2];
  atom_setsym(av, longname);
  atom_setsym(av + 1, path ? path : gensym(""));
  object_method_typed(x->host_device, gensym("fileref_changed"), 2, av, nullptr);
}

void param_hub_tick(t_param_hub *x) {
  if (!x || !x->current) return;
  double now = -1;
  for (t_qor_int i = 0; i < x->current->automated_count; i++) {
    t_param_object *r = x->current->automated[i];
    if (!r) continue;
    // The time is read once, from the first record present, so that the records advance to the
    // same instant. The -1 marks it as not read yet.
    if (now < 0) now = param_object_now(r);
    param_object_tick(r, now, 0);
  }
}
