// Port records of the MIDI port manager: creation, look-ups, deletion and
// the listings and menu items the MIDI objects show.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/traversal.h"
#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/runtime/translate.h"
#include "core/runtime/sysmem.h"
#include "internals/sysmidi_private.h"
#include "patcher/patcher_hooks.h"

namespace {

// Starts at 1 because id_of gives 0 for "no port". Atomic, so callers on different threads get
// different numbers.
std::atomic<t_qor_int> s_nextid{1};

t_linklist *list_of(t_qor_int isinput) { return sysmidi_list(sysmidi_getinstance(), isinput); }

// Returns the match nearest the head of the list, or null when none fits or there is no list.
// Where ports share the value tested, such as a p_abbrev of 0, the earlier one wins.
template <typename Test>
t_sysmidi_port *find(t_qor_int isinput, Test test) {
  t_linklist *l = list_of(isinput);
  for (t_qor_int i = 0, n = l ? linklist_getsize(l) : 0; i < n; ++i) {
    t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i);
    if (test(p)) return p;
  }
  return nullptr;
}

t_qor_int id_of(t_sysmidi_port *p) { return p ? p->p_id : 0; }

// Passed as the void pointer of the patcher walk and then used for the watched objects. The set
// lets an object reached both ways be told only once.
struct t_deletion {
  t_symbol *sel;
  t_sysmidi_port *port;
  std::unordered_set<t_object *> told;
};

// The MIDI objects that hold a port. The walk of the open patchers reaches
// only patchers in a window; these are told even when theirs has none.
std::mutex s_watchlock;
// An object may stand here more than once, as sysmidi_watch does not look for it first;
// sysmidi_unwatch takes out every entry.
std::vector<t_object *> s_watched;

// The lock is held for the search only, never while an object is being messaged.
bool watched(t_object *o) {
  std::lock_guard<std::mutex> hold(s_watchlock);
  return std::find(s_watched.begin(), s_watched.end(), o) != s_watched.end();
}

t_qor_int tell_object(void *arg, t_object *o) {
  t_deletion *d = (t_deletion *)arg;
  // The insert succeeds only the first time an object is seen, and objects without a method for
  // the selector are passed over.
  if (o && zgetfn(o, d->sel) && d->told.insert(o).second) object_method(o, d->sel, d->port);
  return 0;
}

t_qor_int tell_patcher(t_object *patcher, void *arg) {
  if (patcher && zgetfn(patcher, gensym("iterate")))
    object_method(patcher, gensym("iterate"), (void *)tell_object, arg, (void *)(intptr_t)2, nullptr);
  return 0;
}

// Under the scheduler timer's critical region, which the poll holds while it
// dispatches: no packet reaches the objects while they move off the port.
void remove_port(t_linklist *l, t_sysmidi_port *p, t_qor_int isinput) {
  critical_enter(g_timer_critical);
  // The record is still needed after this step: the objects and the setup hook below are handed p,
  // so it may be retired only after them.
  sysmidi_ring_remove(l, p, isinput);
  t_deletion d = {gensym(isinput ? "inportdeleted" : "outportdeleted"), p, {}};
  patcher_eachdo(tell_patcher, &d);
  std::vector<t_object *> rest;
  {
    // The list is copied and the lock released before the messages go out. An object told may call
    // sysmidi_unwatch, which takes the same mutex, and a std::mutex cannot be locked twice by one
    // thread.
    std::lock_guard<std::mutex> hold(s_watchlock);
    rest = s_watched;
  }
  for (t_object *o : rest)
    if (!d.told.count(o) && watched(o)) tell_object(&d, o);  // one told before may have freed another
  patcherhook_midisetup_portdeleted(p);
  sysmidi_ring_retire(p);
  sysmidi_finishsetup();
  critical_exit(g_timer_critical);
}

void list_ports(t_qor_int isinput) {
  t_linklist *l = list_of(isinput);
  for (t_qor_int i = 0, n = l ? linklist_getsize(l) : 0; i < n; ++i) {
    t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i);
    t_sysmidi_driver *d = (t_sysmidi_driver *)p->p_driver;
    // The index is shown from 1. A p_abbrev of 3 prints as 'c' (96 + 3 = 99) and 0 as '-'; the
    // last three numbers are the driver word, the id and the channel offset.
    post(" %ld -- %s (%s) %c %ld %ld %ld", (long)(i + 1), p->p_name->s_name, d && d->d_name ? d->d_name->s_name : "",
         p->p_abbrev ? (char)(96 + p->p_abbrev) : '-', (long)p->p_driverword, (long)p->p_id, (long)p->p_chanoffset);
  }
}

}  // namespace

// With no manager, this and the next three functions answer as if there were one port of 16
// channels, not zero.
t_qor_int sysmidi_numinports(void) { return sysmidi_getinstance() ? linklist_getsize(list_of(1)) : 1; }
t_qor_int sysmidi_numoutports(void) { return sysmidi_getinstance() ? linklist_getsize(list_of(0)) : 1; }
t_qor_int sysmidi_inchans(void) { return sysmidi_getinstance() ? 16 * linklist_getsize(list_of(1)) : 16; }
t_qor_int sysmidi_outchans(void) { return sysmidi_getinstance() ? 16 * linklist_getsize(list_of(0)) : 16; }

t_sysmidi_port *sysmidi_indextoport(t_qor_int index, t_qor_int isinput) {
  t_linklist *l = list_of(isinput);
  return l ? (t_sysmidi_port *)linklist_getindex(l, index) : nullptr;
}
t_qor_int sysmidi_indextoid(t_qor_int index, t_qor_int isinput) { return id_of(sysmidi_indextoport(index, isinput)); }
t_symbol *sysmidi_indextoname(t_qor_int index, t_qor_int isinput) {
  t_sysmidi_port *p = sysmidi_indextoport(index, isinput);
  return p ? p->p_name : nullptr;
}

t_sysmidi_port *sysmidi_idtoport(t_qor_int id, t_qor_int isinput) {
  return find(isinput, [id](t_sysmidi_port *p) { return p->p_id == id; });
}
// An unknown id gives 0, which is also a valid offset; use sysmidi_idtoport to tell the two apart.
t_qor_int sysmidi_idtooffset(t_qor_int id, t_qor_int isinput) {
  t_sysmidi_port *p = sysmidi_idtoport(id, isinput);
  return p ? p->p_chanoffset : 0;
}
t_symbol *sysmidi_idtoname(t_qor_int id, t_qor_int isinput) {
  t_sysmidi_port *p = sysmidi_idtoport(id, isinput);
  return p ? p->p_name : nullptr;
}
// An unknown id gives 0, the same answer as for the first port, whereas sysmidi_porttoindex gives
// -1 for a null port.
t_qor_int sysmidi_idtoindex(t_qor_int id, t_qor_int isinput) {
  t_sysmidi_port *p = sysmidi_idtoport(id, isinput);
  return p ? sysmidi_porttoindex(p, isinput) : 0;
}
t_qor_int sysmidi_nametoid(t_symbol *name, t_qor_int isinput) {
  return id_of(sysmidi_nametoport(sysmidi_getinstance(), name, isinput));
}
// Compares symbol pointers, which works because gensym returns the same symbol for the same text.
// The manager passed is only tested for null; the list searched is that of the global one.
t_sysmidi_port *sysmidi_nametoport(t_sysmidi *x, t_symbol *name, t_qor_int isinput) {
  if (!x) return nullptr;
  return find(isinput, [name](t_sysmidi_port *p) { return p->p_name == name; });
}
// Asking for 0 finds the first port that has no letter.
t_sysmidi_port *sysmidi_abbrevtoport(t_qor_int abbrev, t_qor_int isinput) {
  return find(isinput, [abbrev](t_sysmidi_port *p) { return p->p_abbrev == abbrev; });
}
t_qor_int sysmidi_abbrevtoid(t_qor_int abbrev, t_qor_int isinput) { return id_of(sysmidi_abbrevtoport(abbrev, isinput)); }
t_sysmidi_port *sysmidi_offsettoport(t_qor_int offset, t_qor_int isinput) {
  return find(isinput, [offset](t_sysmidi_port *p) { return p->p_chanoffset == offset; });
}
t_qor_int sysmidi_offsettoid(t_qor_int offset, t_qor_int isinput) { return id_of(sysmidi_offsettoport(offset, isinput)); }
// Channels count from 0 and are rounded down to a multiple of 16: 37 becomes 32, and the port
// whose offset is exactly 32 answers. With no such port the result is 0.
t_qor_int sysmidi_chantoid(t_qor_int channel, t_qor_int isinput) {
  return sysmidi_offsettoid(channel - channel % 16, isinput);
}
t_qor_int sysmidi_rawport(t_qor_int isinput, t_qor_int n) { return sysmidi_offsettoid(16 * n, isinput); }
t_sysmidi_port *sysmidi_data1toport(t_qor_int value, t_qor_int isinput) {
  return find(isinput, [value](t_sysmidi_port *p) { return p->p_data1 == value; });
}
t_qor_int sysmidi_porttoindex(t_sysmidi_port *port, t_qor_int isinput) {
  t_linklist *l = list_of(isinput);
  return l && port ? linklist_objptr2index(l, port) : -1;
}

t_qor_int sysmidi_numdriverports(t_sysmidi *x, t_object *driver, t_qor_int isinput) {
  t_linklist *l = sysmidi_list(x, isinput);
  t_qor_int count = 0;
  for (t_qor_int i = 0, n = l ? linklist_getsize(l) : 0; i < n; ++i)
    if (((t_sysmidi_port *)linklist_getindex(l, i))->p_driver == driver) ++count;
  return count;
}

// The count drops only at ports of this driver, since the && skips the decrement for others. If
// its ports are at list indexes 1, 4 and 6, n = 1 passes over 1 and returns the port at 4. A
// negative n finds nothing.
t_sysmidi_port *sysmidi_indextodriverport(t_sysmidi *x, t_object *driver, t_qor_int n, t_qor_int isinput) {
  t_linklist *l = sysmidi_list(x, isinput);
  for (t_qor_int i = 0, size = l ? linklist_getsize(l) : 0; i < size; ++i) {
    t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i);
    if (p->p_driver == driver && n-- == 0) return p;
  }
  return nullptr;
}

t_object *sysmidi_idtodriver(t_sysmidi *x, t_qor_int id, t_qor_int isinput) {
  t_sysmidi_port *p = x ? sysmidi_idtoport(id, isinput) : nullptr;
  return p ? p->p_driver : nullptr;
}

// Under the ring's mutex, so that a driver thread may look a port up and
// queue a packet for it while no deletion can take the port away.
t_qor_int sysmidi_iterate(t_sysmidi_iterfn fn, void *arg, t_qor_int isinput) {
  t_linklist *l = list_of(isinput);
  // A result of 0 means no list or no function; an empty list still gives 1.
  if (!l || !fn) return 0;
  sysmidi_critical_enter();
  // The size is read inside the mutex, so it holds for the whole walk.
  for (t_qor_int i = 0, n = linklist_getsize(l); i < n; ++i)
    if (t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i)) fn(p, arg);
  sysmidi_critical_exit();
  return 1;
}

t_qor_int sysmidi_uniqueid(void) { return s_nextid.fetch_add(1); }

// Does not check that the id or name is new to the list; the caller must see to it. Returns null,
// with nothing added, when the list or name is null or memory runs out.
t_sysmidi_port *sysmidi_createport(t_qor_int id, t_qor_int driverword, t_symbol *name, t_object *driver,
                                   t_qor_int isinput, t_qor_int flags) {
  t_linklist *l = list_of(isinput);
  if (!l || !name) return nullptr;
  t_sysmidi_port *p = (t_sysmidi_port *)sysmem_newptrclear(sizeof(t_sysmidi_port));
  if (!p) return nullptr;
  p->p_name = name;
  p->p_driver = driver;
  p->p_driverword = (int32_t)driverword;
  p->p_id = (short)id;
  p->p_enabled = (flags & SYSMIDI_PORT_ENABLED) ? 1 : 0;
  p->p_requested = (flags & SYSMIDI_PORT_REQUESTED) ? 1 : 0;
  p->p_saved = (flags & SYSMIDI_PORT_SAVED) ? 1 : 0;
  // Appended only once the fields above are set, so a walk of the list does not meet a half-filled
  // record.
  linklist_append(l, p);
  sysmidi_finishsetup();
  return p;
}

void sysmidi_deletemarked(t_qor_int isinput) {
  t_linklist *l = list_of(isinput);
  // Searches from the head again after each removal, because a removal shifts the indexes. The
  // loop ends only because remove_port takes the port off the list.
  while (t_sysmidi_port *p = find(isinput, [](t_sysmidi_port *q) { return q->p_marked != 0; }))
    remove_port(l, p, isinput);
}

void sysmidi_deleteport(t_symbol *name, t_qor_int isinput) {
  if (t_sysmidi_port *p = sysmidi_nametoport(sysmidi_getinstance(), name, isinput))
    remove_port(list_of(isinput), p, isinput);
}

// Tries the full name, then a single letter, then falls back to the first port with *found left 0.
// A port actually named "b" thus wins over the port with letter b (98 - 96 = 2). The result is -1
// only when there are no ports.
t_qor_int sysmidi_parseport(t_symbol *name, t_qor_int isinput, t_qor_int *abbrev, t_qor_int *found) {
  t_qor_int a = 0, f = 0, id = -1;
  // p stays in scope in the else branches, where it is null and is set again by the search for the
  // letter.
  if (t_sysmidi_port *p = sysmidi_nametoport(sysmidi_getinstance(), name, isinput)) {
    f = 1;
    a = p->p_abbrev;
    id = p->p_id;
  } else if (name && name->s_name[0] && !name->s_name[1] &&
             (p = sysmidi_abbrevtoport((unsigned char)name->s_name[0] - 96, isinput))) {
    f = 1;
    a = (unsigned char)name->s_name[0] - 96;
    id = p->p_id;
  } else if (t_sysmidi_port *first = sysmidi_indextoport(0, isinput)) {
    id = first->p_id;
  }
  if (abbrev) *abbrev = a;
  if (found) *found = f;
  return id;
}

void sysmidi_sendbytes(t_sysmidi_port *port, t_qor_int count, t_qor_int b1, t_qor_int b2, t_qor_int b3) {
  if (!sysmidi_getinstance() || !port || !port->p_driver) return;
  t_sysmidi_driver *d = (t_sysmidi_driver *)port->p_driver;
  // A driver without a send function drops the bytes silently. The call runs on the caller's
  // thread.
  if (d->d_send) d->d_send(d, port, count, b1, b2, b3);
}

void sysmidi_listinfo(void) {
  post("input ports");
  list_ports(1);
  post("output ports");
  list_ports(0);
}

void sysmidi_listportitems(t_qor_int flags, t_sysmidi_port *current, t_qor_int isinput, t_qor_int *count,
                           t_symbol ***items) {
  // Cleared before any early return, so a caller always finds either a full array or 0 and null.
  if (count) *count = 0;
  if (items) *items = nullptr;
  t_linklist *l = list_of(isinput);
  const t_qor_int ports = l ? linklist_getsize(l) : 0;
  if (!ports || !count || !items) return;
  const bool channels = !(flags & 1);
  // Three ports give 4 items, a "-" and the names, or 6 in the channel form, which adds the
  // all-devices item and a second "-".
  const t_qor_int total = ports + 1 + (channels ? 2 : 0);
  t_symbol **out = (t_symbol **)sysmem_newptrclear(total * sizeof(t_symbol *));
  if (!out) return;
  t_qor_int k = 0;
  out[k++] = gensym("-");
  char text[512];
  if (channels) {
    // A leading "!" marks the current choice, here when current is null. In the other form a null
    // current leaves every item unmarked.
    snprintf(text, sizeof text, "%s%s", current ? "" : "!", str_tr("All Devices by Channel"));
    out[k++] = gensym(text);
    out[k++] = gensym("-");
  }
  for (t_qor_int i = 0; i < ports; ++i) {
    t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i);
    snprintf(text, sizeof text, "%s%s", p == current ? "!" : "", p->p_name->s_name);
    out[k++] = gensym(text);
  }
  *count = total;
  *items = out;
}

// The pointer is kept and messaged when a port is deleted, so the object must call sysmidi_unwatch
// before it is freed.
void sysmidi_watch(t_object *o) {
  if (!o) return;
  std::lock_guard<std::mutex> hold(s_watchlock);
  s_watched.push_back(o);
}

void sysmidi_unwatch(t_object *o) {
  std::lock_guard<std::mutex> hold(s_watchlock);
  s_watched.erase(std::remove(s_watched.begin(), s_watched.end(), o), s_watched.end());
}

// Resets only the dispatch fields; name, id, driver and flags stay, so it can be used on a port
// already in the list.
void sysmidi_initstate(t_sysmidi_port *state) {
  if (!state) return;
  state->p_running = state->p_channel = state->p_sysex = state->p_length = 0;
  state->p_data = nullptr;
}
