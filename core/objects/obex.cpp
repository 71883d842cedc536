// Object extensions: where they are kept, their record of fast fields, and
// storing and looking up values in them.
#include "core/objects/obex.h"

#include <stdlib.h>

#include <vector>

#include "core/objects/attr_generation.h"
#include "core/runtime/console.h"
#include "core/objects/obex_init.h"
#include "core/objects/obex_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// The symbols are interned once, on first use. The initialisers are positional: a field added to
// obex_symbols needs its symbol at the same place here, or the later keys shift.
const obex_symbols &obex_sym() {
  static const obex_symbols s = {
      gensym("attributes"), gensym("#P"),        gensym("#B"),
      gensym("time"),       gensym("#S"),        gensym("dumpout"),
      gensym("nobox"),      gensym("box"),       gensym("glimra"),
      gensym("?"),          gensym("notify"),    gensym("newcopy"),
      gensym("free"),       gensym("subscribe_attach"), gensym("subscribe_detach")};
  return s;
}

// Constant, so the warning in object_obex_free about objects still attached is not printed.
bool obex_kernel_debug() { return false; }

t_hashtab *obex_table_new(t_qor_int slots, t_qor_int flags) {
  t_hashtab *t = hashtab_new(slots);
  if (t) hashtab_flags(t, flags | QOR_HOLD_SILENT);
  return t;
}

// ---------------------------------------------------------------------------
// The extension table and its record.

t_hashtab *obex_new(void) {
  t_hashtab *t = hashtab_new(7);
  if (!t) return nullptr;
  hashtab_flags(t, QOR_HOLD_SILENT);
  // Cleared memory gives null pointers, no flags and no servers; only notify and refcount need
  // another starting value.
  t_obex_record *r = (t_obex_record *)sysmem_newptrclear(sizeof(t_obex_record));
  if (!r) {
    // Without a record the table is given up too, so a caller gets both or null.
    object_free(t);
    return nullptr;
  }
  // Null would mean that the object has no notify method, so "not looked up yet" needs a value of
  // its own.
  r->notify = OBEX_NOTIFY_UNKNOWN;
  r->refcount = 1;
  t->reserved = r;
  return t;
}

t_obex_record *obex_record_get(t_hashtab *extension) {
  return extension ? (t_obex_record *)extension->reserved : nullptr;
}

int32_t obex_record_refcount_add(t_obex_record *record, int32_t delta) {
  if (!record) return 0;
  return __atomic_add_fetch(&record->refcount, delta, __ATOMIC_SEQ_CST);
}

void obex_free(t_hashtab *extension) {
  if (!extension) return;
  const obex_symbols &s = obex_sym();
  // Values kept elsewhere: the outlet belongs to the object, patcher and box
  // to the patcher.
  hashtab_chuckkey(extension, s.dumpout);
  hashtab_chuckkey(extension, s.patcher);
  hashtab_chuckkey(extension, s.box);
  t_obex_record *r = obex_record_get(extension);
  // The table lets go of the record before it is freed, so anything that runs while the table is
  // freed finds null instead of a dead record.
  extension->reserved = nullptr;
  if (r) {
    // With one server the pointer is that object, which the record does not own. Only from two on
    // is it a list to dispose of.
    if (r->servercount > 1 && r->servers) linklist_chuck((t_linklist *)r->servers);
    sysmem_freeptr(r);
  }
  object_free(extension);
}

// ---------------------------------------------------------------------------
// Where the extension is kept.

namespace {

enum class obex_place { offset, container, none };

// A positive offset is a byte position inside the object, zero means the first-inlet slot, and a
// negative one means no extension. For example, 64 puts the pointer 64 bytes into the object,
// while 0 in a class with a small header gives none.
obex_place place_of(t_class *c, t_qor_int *offset) {
  if (!c) return obex_place::none;
  t_qor_int off = c->c_obexoffset;
  *offset = off;
  if (off > 0) return obex_place::offset;
  if (off == 0 && !c->c_tiny) return obex_place::container;
  return obex_place::none;
}

void obex_container_free(t_obex_container *c) {
  // An extension still held here goes with the container.
  if (c->obex) {
    t_hashtab *ext = c->obex;
    c->obex = nullptr;
    obex_free(ext);
  }
  // Empties the owner's slot, but only while it still points here, so a freed container is not
  // reached through it and another inlet is not unhooked.
  if (c->owner && c->owner->o_inlet == (struct inlet *)c) c->owner->o_inlet = nullptr;
}

// A real inlet can sit in the same slot, so the class is what tells the two apart.
bool is_container(void *inlet) { return inlet && object_class(inlet) == obex_container_class(); }

}  // namespace

t_class *obex_container_class(void) {
  static t_class *const container = [] {
    t_class *c = class_new("obex_container", nullptr, QOR_METHOD(obex_container_free),
                           sizeof(t_obex_container), nullptr, 0);
    if (c) c->c_tiny = 1;  // small header, so it never gets an extension of its own
    return c;
  }();
  return container;
}

t_hashtab *object_obex_get(t_object *o) {
  if (!o) return nullptr;
  t_qor_int off = 0;
  switch (place_of(object_class(o), &off)) {
    case obex_place::offset:
      return *(t_hashtab **)((char *)o + off);
    case obex_place::container:
      // A real first inlet keeps the extension in the same place.
      return o->o_inlet ? ((t_obex_container *)o->o_inlet)->obex : nullptr;
    case obex_place::none:
      break;
  }
  return nullptr;
}

// Ignores the class's extension offset and looks only in the first-inlet slot, so for a class with
// an offset the answer can differ from object_obex_get. Small headers are turned away first
// because they have no o_inlet field.
t_hashtab *object_obex_get_sneaky(t_object *o) {
  if (!o) return nullptr;
  t_class *c = object_class(o);
  if (!c || c->c_tiny || !o->o_inlet) return nullptr;
  return ((t_obex_container *)o->o_inlet)->obex;
}

t_qor_err object_obex_set(t_object *o, t_hashtab *extension) {
  if (!o) return QOR_ERR_GENERIC;
  // The object's own attributes went with the extension it had.
  t_hashtab *had = object_obex_get(o);
  // A first extension, or the same one set again, takes no attributes away and needs no bump.
  if (had && had != extension) attr_generation_bump();
  t_qor_int off = 0;
  switch (place_of(object_class(o), &off)) {
    case obex_place::offset:
      *(t_hashtab **)((char *)o + off) = extension;
      // The extension that was here is overwritten, not freed; the caller has to deal with it.
      return QOR_ERR_NONE;
    case obex_place::container: {
      t_obex_container *holder = (t_obex_container *)o->o_inlet;
      if (holder) {
        // A held extension is not replaced by a different one: the slot must be set to null first.
        // Classes with an offset have no such check.
        if (extension && holder->obex && holder->obex != extension) {
          error("object_obex_set_sneaky: already existing outlet object %s for %s",
                object_classname(holder->obex)->s_name, object_classname(o)->s_name);
          return QOR_ERR_GENERIC;
        }
        holder->obex = extension;
        return QOR_ERR_NONE;
      }
      // There is nothing to clear, so no container is made just to hold null.
      if (!extension) return QOR_ERR_NONE;
      t_class *cc = obex_container_class();
      holder = cc ? (t_obex_container *)object_alloc(cc) : nullptr;
      if (!holder) return QOR_ERR_GENERIC;
      // The owner is what lets obex_container_free empty the object's slot later.
      holder->owner = o;
      holder->obex = extension;
      o->o_inlet = (struct inlet *)holder;
      return QOR_ERR_NONE;
    }
    case obex_place::none:
      break;
  }
  return QOR_ERR_GENERIC;
}

t_hashtab *object_obex_enforce(t_object *o) {
  if (!o) return nullptr;
  t_hashtab *ext = object_obex_get(o);
  if (ext) return ext;
  t_qor_int off = 0;
  // Asked before anything is allocated: an object with no place for an extension gets null.
  if (place_of(object_class(o), &off) == obex_place::none) return nullptr;
  ext = obex_new();
  if (!ext) return nullptr;
  if (object_obex_set(o, ext) != QOR_ERR_NONE) {
    // The table never reached the object, so it is still ours to free.
    obex_free(ext);
    return nullptr;
  }
  return ext;
}

t_obex_record *object_obex_record(t_object *o) { return obex_record_get(object_obex_get(o)); }

// ---------------------------------------------------------------------------
// Values.

t_qor_err object_obex_lookup(t_object *o, t_symbol *key, t_object **value) {
  if (!value) return QOR_ERR_GENERIC;
  *value = nullptr;
  t_hashtab *ext = object_obex_get(o);
  if (!ext) return QOR_ERR_GENERIC;
  const obex_symbols &s = obex_sym();
  t_obex_record *r = obex_record_get(ext);
  // These keys are answered from the record without a table search. They succeed even when the
  // field is null, so callers must test the value as well as the error.
  if (r) {
    if (key == s.attributes) return *value = (t_object *)r->attributes, QOR_ERR_NONE;
    if (key == s.patcher) return *value = r->patcher, QOR_ERR_NONE;
    if (key == s.box) return *value = r->box, QOR_ERR_NONE;
    if (key == s.time) return *value = (t_object *)r->time, QOR_ERR_NONE;
    if (key == s.scheduler) return *value = r->scheduler, QOR_ERR_NONE;
  }
  return hashtab_lookup(ext, key, value);
}

t_qor_err object_obex_store(void *o, t_symbol *key, t_object *value) {
  return object_obex_storeflags(o, key, value, 0);
}

t_qor_err object_obex_storeflags(void *x, t_symbol *key, t_object *value, t_qor_int flags) {
  t_object *o = (t_object *)x;
  t_hashtab *ext = object_obex_enforce(o);
  if (!ext) return QOR_ERR_GENERIC;
  const obex_symbols &s = obex_sym();
  t_obex_record *r = obex_record_get(ext);
  // These three live only in the record: they never enter the table, and flags has no effect on
  // them.
  if (key == s.patcher || key == s.box || key == s.scheduler) {
    if (r) {
      if (key == s.patcher) r->patcher = value;
      else if (key == s.box) r->box = value;
      else r->scheduler = value;
    }
    return QOR_ERR_NONE;
  }
  // "attributes" and "time" go into the table as well as the record, and the record's copy serves
  // the fast lookup.
  t_qor_err err = hashtab_storeflags(ext, key, value, flags);
  if (r) {
    if (key == s.attributes) r->attributes = (t_hashtab *)value;
    else if (key == s.time) r->time = value;
  }
  if (key == s.attributes) attr_generation_bump();  // another table of own attributes
  return err;
}

t_qor_err object_obex_chuck(t_object *o, t_symbol *key) {
  t_hashtab *ext = object_obex_get(o);
  if (!ext) return QOR_ERR_GENERIC;
  const obex_symbols &s = obex_sym();
  t_obex_record *r = obex_record_get(ext);
  // The record must not keep a value the table no longer holds.
  if (r) {
    // The three keys kept only in the record are done here; "time" and "attributes" must go on to
    // leave the table too.
    if (key == s.patcher) return r->patcher = nullptr, QOR_ERR_NONE;
    if (key == s.box) return r->box = nullptr, QOR_ERR_NONE;
    if (key == s.scheduler) return r->scheduler = nullptr, QOR_ERR_NONE;
    if (key == s.time) r->time = nullptr;
  }
  if (key == s.attributes && r) r->attributes = nullptr;
  const t_qor_err err = hashtab_chuckkey(ext, key);
  // Bumped only once both the record and the table have dropped the attributes.
  if (key == s.attributes) attr_generation_bump();
  return err;
}

void object_obex_free(t_object *o) {
  t_hashtab *ext = object_obex_get(o);
  if (!ext) return;
  // An extension without the validity word is reported and left untouched, as following its record
  // could read freed memory.
  if (ext->ob.o_magic != QOR_OBJECT_MAGIC) {
    cpost("object_obex_free: %lx: bad obex object", (unsigned long)(uintptr_t)ext);
    return;
  }
  t_obex_record *r = obex_record_get(ext);
  if (r && r->servercount > 0) {
    if (obex_kernel_debug())
      post("warning: object %p was freed but was still attached to %d registered object(s)", (void *)o,
           (int)r->servercount);
    // Detaching changes the list: work from a copy.
    std::vector<t_object *> servers;
    // The guard lasts to the end of this block, so it covers the copy and all the detaches, and is
    // released before the extension is freed.
    region_guard g;
    if (r->servercount == 1) {
      servers.push_back((t_object *)r->servers);
    } else {
      t_linklist *list = (t_linklist *)r->servers;
      for (t_qor_int i = 0, n = linklist_getsize(list); i < n; i++)
        servers.push_back((t_object *)linklist_getindex(list, i));
    }
    // Here o is the client and each server a registered object it was attached to. This must come
    // before obex_free, which frees the record.
    for (t_object *server : servers) object_detach_byptr(o, server);
  }
  obex_free(ext);
  // The slot still holds the freed address. object_obex_set only compares it with null, which
  // bumps the attribute generation, and then clears it, so the container freed below does not free
  // the extension again.
  object_obex_set(o, nullptr);
  // A container that only held the extension goes with it.
  if (is_container(o->o_inlet)) {
    t_object *holder = (t_object *)o->o_inlet;
    // Slot and owner are both cleared before the free, so obex_container_free finds nothing left
    // to undo. A real inlet in the slot is not touched.
    o->o_inlet = nullptr;
    ((t_obex_container *)holder)->owner = nullptr;
    object_free(holder);
  }
}

// Succeeds even when the object has no extension or no outlet stored, so the answer does not tell
// whether anything was sent.
t_qor_err object_obex_dumpout(t_object *o, t_symbol *selector, t_qor_int count, t_atom *atoms) {
  t_object *outlet = nullptr;
  if (object_obex_lookup(o, obex_sym().dumpout, &outlet) == QOR_ERR_NONE && outlet)
    typedmess(outlet, selector, count, atoms);  // an outlet sends what it receives
  return QOR_ERR_NONE;
}

void object_obex_quickref(void *o, t_qor_int *count, t_symbol **names) {
  // count and names are not written, so a caller must not read them afterwards.
  warn("object_obex_quickref obsolete");
}

// ---------------------------------------------------------------------------
// Flags.

t_qor_int object_obex_registered_get(t_object *o) {
  t_obex_record *r = object_obex_record(o);
  return (obex_flags_get(r) & OBEX_FLAG_REGISTERED) != 0;
}

void obex_flags_change(t_obex_record *r, t_qor_uint bit, bool on) {
  if (!r) return;
  // Each change is one atomic step, so threads changing different bits do not lose each other's
  // work. Clearing 0x2 from 0x3 leaves 0x1.
  if (on) __atomic_fetch_or(&r->flags, bit, __ATOMIC_SEQ_CST);
  else __atomic_fetch_and(&r->flags, ~bit, __ATOMIC_SEQ_CST);
}

void object_obex_registered_set(t_object *o, t_qor_int flag) {
  // object_obex_record never makes an extension, so on an object without one this quietly does
  // nothing.
  obex_flags_change(object_obex_record(o), OBEX_FLAG_REGISTERED, flag != 0);
}

void object_obex_has_clients_set(t_object *o, t_qor_int flag) {
  obex_flags_change(object_obex_record(o), OBEX_FLAG_HASCLIENTS, flag != 0);
}

t_qor_err object_obex_autostimulate_set(t_object *o, t_qor_int flag) {
  // Unlike the two setters above, this makes the extension when it is missing, and reports an
  // error if that cannot be done.
  t_obex_record *r = obex_record_get(object_obex_enforce(o));
  if (!r) return QOR_ERR_GENERIC;
  obex_flags_change(r, OBEX_FLAG_SELFATTACHED, flag != 0);
  return QOR_ERR_NONE;
}
