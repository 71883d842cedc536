// Stands in for the application's receiver while it lives: keeps the
// document texts "showdoc" was sent ("?" for anything but one symbol).
#pragma once

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace docs_test {

// Takes the place of the object bound to the symbol "qor" and puts the former one back when it
// ends, so instances must end in the reverse order of their making.
class ShowdocReceiver {
 public:
  ShowdocReceiver() : saved_(gensym("qor")->s_thing) {
    record_ = (Record *)object_alloc(record_class());
    // Set before the object is bound, since a message may arrive as soon as it is.
    record_->shown = &shown_;
    gensym("qor")->s_thing = &record_->ob;
  }
  ~ShowdocReceiver() {
    // Rebinding comes first, so the symbol does not point at a freed object.
    gensym("qor")->s_thing = saved_;
    object_free(record_);
  }
  ShowdocReceiver(const ShowdocReceiver &) = delete;
  ShowdocReceiver &operator=(const ShowdocReceiver &) = delete;
  const std::vector<std::string> &shown() const { return shown_; }
  void clear() { shown_.clear(); }

 private:
  struct Record {
    // Must stay first: the record is used as a `t_object`.
    t_object ob;
    std::vector<std::string> *shown;
  };
  static void showdoc(Record *x, t_symbol *, long ac, t_atom *av) {
    x->shown->push_back(ac == 1 && atom_gettype(av) == A_SYM ? atom_getsym(av)->s_name : "?");
  }
  static t_class *record_class() {
    static t_class *c = [] {
      t_class *k = class_new("docs_test_showdoc_receiver", nullptr, nullptr, sizeof(Record), nullptr, 0);
      class_addmethod(k, QOR_METHOD(showdoc), "showdoc", A_GIMME, 0);
      return k;
    }();
    return c;
  }
  t_object *saved_;
  Record *record_ = nullptr;
  std::vector<std::string> shown_;
};

}  // namespace docs_test
