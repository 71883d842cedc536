// A web view box record without its views, with its outlet heard by a
// listener and its "read" requests kept: enough for links and history.
#pragma once

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "docs/zuve.h"

namespace zuve_test {

struct heard {
  std::string selector;
  std::vector<t_atom> atoms;
};

struct listener {
  t_object ob;
  std::vector<heard> *messages;
};

inline std::vector<std::string> &read_requests() {
  static std::vector<std::string> urls;
  return urls;
}

inline void listener_anything(listener *l, t_symbol *s, long ac, t_atom *av) {
  l->messages->push_back({s->s_name, std::vector<t_atom>(av, av + ac)});
}

inline void box_read(t_zuve *, t_symbol *, long ac, t_atom *av) {
  if (ac > 0 && atom_gettype(av) == A_SYM) read_requests().push_back(atom_getsym(av)->s_name);
}

inline t_class *box_class() {
  static t_class *c = [] {
    t_class *k = class_new("zuve_test_box", nullptr, nullptr, sizeof(t_zuve), nullptr, 0);
    class_addmethod(k, QOR_METHOD(box_read), "read", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

inline t_class *listener_class() {
  static t_class *c = [] {
    t_class *k = class_new("zuve_test_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, QOR_METHOD(listener_anything), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// The box record, its outlet heard; freed with the fixture.
struct Box {
  Box() {
    x = (t_zuve *)object_alloc(box_class());
    x->outlet = outlet_new(x, nullptr);
    x->url = x->title = gensym("");
    x->pushflag = 1;
    l = (listener *)object_alloc(listener_class());
    l->messages = &messages;
    outlet_add(x->outlet, l);
  }
  ~Box() {
    zuve_history_free(x);
    object_free(x);
    object_free(l);
  }
  // A visit to the URL with the title, as the page's history callback makes it.
  t_zuve_history *visit(const char *url, const char *title = "") {
    x->title = gensym(title);
    char buffer[2048];
    snprintf(buffer, sizeof buffer, "%s", url);
    t_zuve_history *e = zuve_history_add(x, buffer, sizeof buffer, x->title);
    x->url = gensym(buffer);
    return e;
  }
  t_zuve *x;
  listener *l;
  std::vector<heard> messages;
};

}  // namespace zuve_test
