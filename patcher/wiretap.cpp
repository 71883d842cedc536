/*
 * Monitors one outlet connection per watchpoint: while tracing is on, wiretap_monitor stores each
 * message, counts it, adds it to the history when that is enabled, and then notifies clients.
 * Readers take the watchpoint's own lock, while a separate table lock guards the ids and the
 * number of live watchpoints. Making a watchpoint switches tracing on if it is off, and giving
 * back the last watchpoint's id switches it off. wiretap_remove has to come before the object is
 * freed, because wiretap_free leaves the outlet alone.
 */
#include "patcher/wiretap.h"

#include <stddef.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/msgstack.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_hooks.h"

namespace {

std::mutex s_tablelock;
// A slot is null when free, kReserved when the id alone is taken, or else points to the watchpoint
// holding it. Read and written under s_tablelock.
t_wiretap *s_table[QOR_WIRETAP_MAXID + 1];  // by id; slot 0 unused
// Watchpoints in the table; reserved ids are left out, so they do not keep tracing on.
t_qor_int s_live;

// The lock is kept behind a void pointer because the struct is declared in a C header.
std::mutex &lock_of(t_wiretap *x) { return *static_cast<std::mutex *>(x->w_lock); }

t_symbol *monitor_key() {
  static t_symbol *const s = gensym("monitor");
  return s;
}

// Ids taken through wiretap_newid without a watchpoint.
char s_reservedmark;
// The address of a private byte, so it equals neither null nor a watchpoint. It is compared, not
// dereferenced; watchpoint_at turns it into null for loops over the table.
t_wiretap *const kReserved = reinterpret_cast<t_wiretap *>(&s_reservedmark);

t_wiretap *watchpoint_at(t_qor_int id) { return s_table[id] == kReserved ? nullptr : s_table[id]; }

// If ids 1 to 3 and 7 are taken, a request for 7 fails the first test and the scan answers 4; a
// request for 9 is granted directly. A null x reserves the id.
t_qor_int take_id(t_qor_int requested, t_wiretap *x) {
  std::lock_guard<std::mutex> lock(s_tablelock);
  t_qor_int id = 0;
  if (requested >= 1 && requested <= QOR_WIRETAP_MAXID && !s_table[requested]) id = requested;
  for (t_qor_int i = 1; !id && i <= QOR_WIRETAP_MAXID; i++)
    if (!s_table[i]) id = i;
  if (id) {
    s_table[id] = x ? x : kReserved;
    if (x) s_live++;
  }
  return id;
}

// Frees an id; true when it was the last watchpoint's.
bool give_id(t_qor_int id) {
  std::lock_guard<std::mutex> lock(s_tablelock);
  if (id < 1 || id > QOR_WIRETAP_MAXID || !s_table[id]) return false;
  bool watchpoint = s_table[id] != kReserved;
  s_table[id] = nullptr;
  // The short circuit keeps reservations out of the count. With two watchpoints and one
  // reservation, freeing the reservation answers false, the first watchpoint false and the second
  // true.
  return watchpoint && --s_live == 0;
}

// The caller holds the watchpoint's lock. The buffer has room for at least w_lastcount atoms, so
// it is resized just when ac exceeds that; if resizing fails, the old message and its count stay
// together.
void set_last(t_wiretap *x, t_qor_int ac, const t_atom *av) {
  if (ac > x->w_lastcount) {
    t_atom *grown = (t_atom *)sysmem_resizeptr(x->w_lastmessage, (t_qor_size)ac * (t_qor_size)sizeof(t_atom));
    if (!grown) return;
    x->w_lastmessage = grown;
  }
  if (ac > 0) memcpy(x->w_lastmessage, av, (size_t)ac * sizeof(t_atom));
  x->w_lastcount = ac;
}

t_class *wiretap_class();

void wiretap_monitor(t_wiretap *x, t_symbol *s, void *acp, t_atom *av) {
  if (!g_qor_trace) return;
  static t_symbol *const ps_bang = gensym("bang"), *const ps_int = gensym("int"), *const ps_float = gensym("float"),
                         *const ps_list = gensym("list"), *const ps_empty = gensym("");
  // The atom count arrives in a pointer-sized argument of an A_CANT method and is cast back here.
  t_qor_int ac = (t_qor_int)(intptr_t)acp;
  if (ac < 0 || (ac > 0 && !av)) return;
  {
    std::lock_guard<std::mutex> lock(lock_of(x));
    t_atom one;
    // Plain values are stored without their selector: int 5 becomes one atom and list 1 2 3
    // becomes three. A bang is stored as its own symbol, and "set 4" takes the general branch,
    // which keeps the selector and stores two atoms.
    if (s == ps_bang) {
      atom_setsym(&one, ps_bang);
      set_last(x, 1, &one);
    } else if ((s == ps_int || s == ps_float) && ac > 0) {
      set_last(x, 1, av);
    } else if ((s == ps_list || s == ps_empty) && ac > 0 &&
               (atom_gettype(av) == A_INT || atom_gettype(av) == A_FLOAT)) {
      set_last(x, ac, av);
    } else {
      t_atom stack[64];
      // The selector and up to 63 arguments fit on the stack; 64 arguments make 65 atoms and need
      // the heap.
      t_atom *all = ac + 1 <= 64 ? stack : (t_atom *)sysmem_newptr((t_qor_size)(ac + 1) * sizeof(t_atom));
      if (!all) return;
      atom_setsym(all, s ? s : ps_empty);
      if (ac > 0) memcpy(all + 1, av, (size_t)ac * sizeof(t_atom));
      set_last(x, ac + 1, all);
      if (all != stack) sysmem_freeptr(all);
    }
    x->w_count++;
    if (x->w_historyon) history_append(x->w_history, x->w_lastcount, x->w_lastmessage);
  }
  // What setting "lastmessage" does, its setter being empty: the notice alone.
  static t_object *const lastmessage = class_attr_get(wiretap_class(), gensym("lastmessage"));
  static t_symbol *const ps_attr_modified = gensym("attr_modified");
  // Sent after the lock's scope has ended: a client that answers by reading the value locks the
  // same mutex, which is not recursive.
  object_notify(x, ps_attr_modified, lastmessage);
}

t_qor_err lastmessage_get(t_wiretap *x, t_object *, t_qor_int *ac, t_atom **av) {
  std::lock_guard<std::mutex> lock(lock_of(x));
  if (x->w_lastcount == 0) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  char alloc = 0;
  // The caller gets a copy made under the lock, since the monitor may resize the stored buffer as
  // soon as the lock is released.
  t_qor_err err = atom_alloc_array(x->w_lastcount, ac, av, &alloc);
  if (err) return err;
  memcpy(*av, x->w_lastmessage, (size_t)x->w_lastcount * sizeof(t_atom));
  return QOR_ERR_NONE;
}

// Setting the last message only tells the rows and the cord to redraw.
t_qor_err lastmessage_set(t_wiretap *, t_object *, t_qor_int, t_atom *) { return QOR_ERR_NONE; }

t_qor_err flags_set(t_wiretap *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  t_qor_int flags = atom_getlong(av);
  // After wiretap_remove the outlet is null, and a change of flags then reaches just the field and
  // the cord.
  if (x->w_outlet) outlet_addmonitor(x->w_outlet, &x->w_ob, x->w_inlet, monitor_key(), flags);
  x->w_flags = flags;
  if (x->w_cord) jpatchline_notifychanged((t_jpatchline *)x->w_cord);
  return QOR_ERR_NONE;
}

void wiretap_free(t_wiretap *x) {
  // The id goes first, so the table no longer leads to x while its parts are freed. When
  // wiretap_new found no id, w_id is 0 and give_id answers false.
  bool last = give_id(x->w_id);
  if (x->w_lastmessage) sysmem_freeptr(x->w_lastmessage);
  if (x->w_history) object_free(x->w_history);
  delete static_cast<std::mutex *>(x->w_lock);
  if (last) patcherhook_trace_enable(0);
}

t_class *wiretap_class() {
  // The static initialiser runs once, even with several threads, so the class is registered a
  // single time on first use.
  static t_class *const c = [] {
    t_class *k = class_new("wiretap", nullptr, QOR_METHOD(wiretap_free), sizeof(t_wiretap), nullptr, 0);
    class_addmethod(k, QOR_METHOD(wiretap_monitor), "monitor", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(wiretap_remove), "remove", 0);
    class_addattr(k, attr_offset_new("id", gensym("long"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                     offsetof(t_wiretap, w_id)));
    class_addattr(k, attr_offset_new("lastmessage", gensym("atom"), QOR_ATTR_NOUSERSET,
                                     QOR_METHOD(lastmessage_get), QOR_METHOD(lastmessage_set),
                                     offsetof(t_wiretap, w_lastmessage)));
    class_addattr(k, attr_offset_new("flags", gensym("long"), QOR_ATTR_NOUSERSET, nullptr, QOR_METHOD(flags_set),
                                     offsetof(t_wiretap, w_flags)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

t_qor_int wiretap_newid(t_qor_int requested) { return take_id(requested, nullptr); }

void wiretap_freeid(t_qor_int id) {
  // Freeing an id that was merely reserved answers false and leaves tracing as it is.
  if (give_id(id)) patcherhook_trace_enable(0);
}

t_object *wiretap_new(void *outlet, t_object *source, t_object *destination, void *inlet, t_object *patcher,
                      t_object *cord, t_qor_int id, t_qor_int flags) {
  t_class *c = wiretap_class();
  t_wiretap *x = c ? (t_wiretap *)object_alloc(c) : nullptr;
  if (!x) return nullptr;
  // Made before take_id, which puts x in the table where wiretap_foreach can hand it to a reader
  // that locks it.
  x->w_lock = new std::mutex;
  x->w_id = take_id(id, x);
  if (!x->w_id) {
    error("wiretap: all %d watchpoint ids are in use", QOR_WIRETAP_MAXID);
    object_free(x);
    return nullptr;
  }
  if (!g_qor_trace) patcherhook_trace_enable(1);
  x->w_outlet = outlet;
  x->w_source = source;
  x->w_destination = destination;
  x->w_inlet = inlet;
  x->w_patcher = patcher;
  x->w_cord = cord;
  x->w_classname = source ? object_classname(source) : gensym("");
  x->w_historyon = 1;
  x->w_history = history_new(QOR_HISTORY_DEFAULT_SIZE);
  // Comes after the lock and history are set up, because messages may reach wiretap_monitor from
  // here on.
  if (outlet) outlet_addmonitor(outlet, &x->w_ob, inlet, monitor_key(), flags);
  object_register(gensym("nobox"), symbol_unique(), x);
  x->w_flags = flags;
  patcherhook_tapviewer_addwiretap(&x->w_ob, nullptr);
  return &x->w_ob;
}

void wiretap_remove(t_object *watchpoint) {
  t_wiretap *x = (t_wiretap *)watchpoint;
  // A second call finds the outlet null and does nothing.
  if (!x || !x->w_outlet) return;
  outlet_removemonitor(x->w_outlet, x->w_inlet, monitor_key(), x->w_flags);
  x->w_outlet = nullptr;
}

t_qor_err wiretap_setflags(t_object *watchpoint, t_qor_int flags) {
  return watchpoint ? object_attr_setlong(watchpoint, gensym("flags"), flags) : QOR_ERR_GENERIC;
}

void wiretap_redraw(void) {
  {
    // The table stays locked during the cord notices, so no watchpoint can leave it midway; code
    // run by a notice must not take or give back an id or ask for wiretap_count.
    std::lock_guard<std::mutex> lock(s_tablelock);
    for (t_qor_int i = 1; i <= QOR_WIRETAP_MAXID; i++)
      if (t_wiretap *x = watchpoint_at(i); x && x->w_cord) jpatchline_notifychanged((t_jpatchline *)x->w_cord);
  }
  patcherhook_tapviewer_redraw();
}

void wiretap_foreach(void (*fn)(t_object *watchpoint, void *arg), void *arg) {
  if (!fn) return;
  // The pointers are copied so that fn runs without the table lock and may itself call functions
  // that take it. fn must not free a watchpoint whose turn is still to come.
  std::vector<t_object *> all;
  {
    std::lock_guard<std::mutex> lock(s_tablelock);
    for (t_qor_int i = 1; i <= QOR_WIRETAP_MAXID; i++)
      if (t_wiretap *x = watchpoint_at(i)) all.push_back(&x->w_ob);
  }
  for (t_object *w : all) fn(w, arg);
}

t_qor_int wiretap_count(void) {
  std::lock_guard<std::mutex> lock(s_tablelock);
  return s_live;
}

t_qor_int wiretap_getcount(t_object *watchpoint) {
  t_wiretap *x = (t_wiretap *)watchpoint;
  if (!x) return 0;
  std::lock_guard<std::mutex> lock(lock_of(x));
  return x->w_count;
}

void wiretap_valuetext(t_object *watchpoint, t_qor_int size, char *text) {
  t_wiretap *x = (t_wiretap *)watchpoint;
  if (!text || size <= 0) return;
  *text = 0;
  if (!x) return;
  std::lock_guard<std::mutex> lock(lock_of(x));
  t_qor_int textsize = size;
  if (x->w_lastcount > 0) atom_gettext(x->w_lastcount, x->w_lastmessage, &textsize, &text, 0);
}

void wiretap_historytext(t_object *watchpoint, t_qor_int size, char *text) {
  t_wiretap *x = (t_wiretap *)watchpoint;
  if (!text || size <= 0) return;
  *text = 0;
  if (!x) return;
  std::lock_guard<std::mutex> lock(lock_of(x));
  history_textrecent(x->w_history, 0, size, text);
}

void wiretap_withhistory(t_object *watchpoint, void (*fn)(t_history *h, void *arg), void *arg) {
  t_wiretap *x = (t_wiretap *)watchpoint;
  if (!x || !fn) return;
  // fn runs with the lock held, so it must not call the other readers on this watchpoint, which
  // would lock the same mutex again.
  std::lock_guard<std::mutex> lock(lock_of(x));
  fn(x->w_history, arg);
}
