// Dragged things for tests: objects with a "dragrole" and a name, as list
// and palette drag sources make them, and drags of them.
#pragma once

#include <stddef.h>

#include <vector>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jdrag.h"

namespace drag_items {

struct t_item {
  t_object ob;
  t_symbol *dragrole;
  t_symbol *name;
  long selectdropped;  // times "selectdropped" came
  t_object *created;   // the box of "dragobjectcreated"
};

inline void item_getname(t_item *x, t_symbol **name) { *name = x->name; }
inline void item_selectdropped(t_item *x, int32_t *) { x->selectdropped++; }
inline void item_dragobjectcreated(t_item *x, t_object *box) { x->created = box; }

inline t_class *item_class() {
  static t_class *c = [] {
    t_class *k = class_new("test_drag_item", nullptr, nullptr, sizeof(t_item), nullptr, 0);
    class_addmethod(k, QOR_METHOD(item_getname), "getname", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(item_selectdropped), "selectdropped", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(item_dragobjectcreated), "dragobjectcreated", A_CANT, 0);
    class_addattr(k, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_item, dragrole)));
    return k;
  }();
  return c;
}

// Makes items and drags of them, and frees the items with itself (a drag
// does not own the objects it carries).
class Items {
 public:
  Items() = default;
  Items(const Items &) = delete;
  Items &operator=(const Items &) = delete;
  ~Items() {
    for (t_object *o : owned_) object_free(o);
  }
  // role null: an item without a role.
  t_item *item(const char *role, t_symbol *name) {
    auto *x = (t_item *)object_alloc(item_class());
    x->dragrole = role ? gensym(role) : nullptr;
    x->name = name;
    owned_.push_back(&x->ob);
    return x;
  }
  // A drag of count items of the role, named by names (null: unnamed).
  t_object *drag(const char *role, long count, t_symbol **names) {
    t_object *d = jdrag_new();
    for (long i = 0; i < count; i++) jdrag_addsource(d, &item(role, names ? names[i] : nullptr)->ob, nullptr);
    return d;
  }
  t_object *drag(const char *role, const char *name) {
    t_symbol *n = gensym(name);
    return drag(role, 1, &n);
  }

 private:
  std::vector<t_object *> owned_;
};

}  // namespace drag_items
