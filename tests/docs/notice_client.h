// A client attached to a box that logs its notices: "action <symbol>",
// "searchtext <text>", "iconaltclicked <symbol>", "<attribute> <value>" for
// a changed long or symbol attribute,
// and the bare message otherwise ("mousedown", "modified").
#pragma once

#include <new>
#include <string>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace docs_test {

struct NoticeClient {
  t_object ob;
  t_object *box;
  std::vector<std::string> heard;
};

inline t_qor_err notice_client_notify(NoticeClient *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (sender != x->box) return QOR_ERR_NONE;
  if (msg == gensym("action") || msg == gensym("searchtext") || msg == gensym("iconaltclicked")) {
    x->heard.push_back(std::string(msg->s_name) + " " + ((t_symbol *)data)->s_name);
  } else if (msg == gensym("attr_modified")) {
    t_symbol *name = attr_getname((t_object *)data);
    if (attr_gettype((t_object *)data) == gensym("symbol"))
      x->heard.push_back(std::string(name->s_name) + " " + object_attr_getsym(sender, name)->s_name);
    else
      x->heard.push_back(std::string(name->s_name) + " " + std::to_string(object_attr_getlong(sender, name)));
  } else if (msg != gensym("free")) {
    x->heard.push_back(msg->s_name);
  }
  return QOR_ERR_NONE;
}

// Attached to the box until freed with free_notice_client.
inline NoticeClient *new_notice_client(t_object *box) {
  static t_class *c = [] {
    t_class *k = class_new("docs_test_client", nullptr, nullptr, sizeof(NoticeClient), nullptr, 0);
    class_addmethod(k, QOR_METHOD(notice_client_notify), "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (NoticeClient *)object_alloc(c);
  new (&x->heard) std::vector<std::string>();
  x->box = box;
  object_attach_byptr(x, box);
  return x;
}

inline void free_notice_client(NoticeClient *x) {
  object_detach_byptr(x, x->box);
  x->heard.~vector();
  object_free(x);
}

}  // namespace docs_test
