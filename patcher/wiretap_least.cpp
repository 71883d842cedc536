/*
 * Makes plain watchpoint objects that remember the ends of their connection and hold a unique id
 * while they live. The id enters a locked set when the object is made and leaves it in the class's
 * free function, so the size of that set is also the number of live watchpoints.
 */
#include "patcher/wiretap_least.h"

#include <stddef.h>

#include <mutex>
#include <set>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

std::mutex s_idlock;
// Callers hold s_idlock while they use the set this returns.
std::set<t_qor_int> &ids_in_use() {
  static std::set<t_qor_int> ids;
  return ids;
}

// With 1, 2 and 4 in use, a request for 4 or for 0 gives 3, while a request for 9 is kept. There
// is no upper limit.
t_qor_int take_id(t_qor_int wanted) {
  std::lock_guard<std::mutex> lock(s_idlock);
  std::set<t_qor_int> &ids = ids_in_use();
  if (wanted <= 0 || ids.count(wanted)) {
    wanted = 1;
    while (ids.count(wanted)) wanted++;
  }
  ids.insert(wanted);
  return wanted;
}

void give_id(t_qor_int id) {
  std::lock_guard<std::mutex> lock(s_idlock);
  ids_in_use().erase(id);
}

void wiretap_free(t_wiretap *x) { give_id(x->w_id); }

t_class *wiretap_class() {
  static t_class *const c = [] {
    t_class *k = class_new("wiretap", nullptr, QOR_METHOD(wiretap_free), sizeof(t_wiretap), nullptr, 0);
    class_addattr(k, attr_offset_new("id", gensym("long"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                     offsetof(t_wiretap, w_id)));
    class_addattr(k, attr_offset_new("flags", gensym("long"), 0, nullptr, nullptr, offsetof(t_wiretap, w_flags)));
    class_addattr(k, attr_offset_new("lastmessage", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_wiretap, w_lastmessage)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

t_object *wiretap_new(void *outlet, t_object *source, t_object *destination, void *inlet, t_object *patcher,
                      t_object *cord, t_qor_int id, t_qor_int flags) {
  t_class *c = wiretap_class();
  t_wiretap *x = c ? (t_wiretap *)object_alloc(c) : nullptr;
  if (!x) return nullptr;
  x->w_outlet = outlet;
  x->w_source = source;
  x->w_destination = destination;
  x->w_inlet = inlet;
  x->w_patcher = patcher;
  x->w_cord = cord;
  x->w_id = take_id(id);
  x->w_flags = flags;
  x->w_lastmessage = gensym("");
  return &x->w_ob;
}

// Drops the outlet pointer alone: the id stays taken and counted until the object is freed.
void wiretap_remove(t_object *watchpoint) {
  if (watchpoint) ((t_wiretap *)watchpoint)->w_outlet = nullptr;
}

void wiretap_redraw(void) {}  // no watchpoint displays or window to redraw yet

t_qor_int wiretap_count(void) {
  std::lock_guard<std::mutex> lock(s_idlock);
  return (t_qor_int)ids_in_use().size();
}
