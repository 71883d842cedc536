// The operator pop-over's tests: an owner view that converts canvas points
// by an offset, and pop-overs made for a comment box at (100, 50, 40, 20).
#pragma once

#include <string>

#include "core/objects/attr_typed.h"
#include "core/runtime/sysmem.h"
#include "docs/docs_fixture.h"
#include "docs/helpover.h"
#include "patcher/accessors.h"

namespace docs_test {

// An owner view that converts canvas points by an offset and keeps the last.
struct OwnerView {
  t_object ob;
  double cx, cy;
};

inline void owner_canvastoscreen(OwnerView *v, double *x, double *y, int32_t *sx, int32_t *sy) {
  v->cx = *x;
  v->cy = *y;
  *sx = (int32_t)(*x + 1000);
  *sy = (int32_t)(*y + 500);
}

inline OwnerView *owner_view() {
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("helpover_test_view", nullptr, nullptr, sizeof(OwnerView), nullptr, 0);
    class_addmethod(c, QOR_METHOD(owner_canvastoscreen), "canvastoscreen", A_CANT, 0);
    class_register(gensym("nobox"), c);
  }
  return (OwnerView *)object_alloc(c);
}

class Helpover : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    owner_ = owner_view();
    box_ = make_box("comment", "@patching_rect 100 50 40 20 @text op");
  }
  void TearDown() override {
    if (t_helpover *x = helpover_latest()) object_free(x);
    object_free(owner_);
    DocsTest::TearDown();
  }
  t_helpover *make(const char *description) {
    t_atom av[5];
    atom_setobj(av, &owner_->ob);
    atom_setsym(av + 1, gensym("box"));
    atom_setobj(av + 2, box_);
    atom_setsym(av + 3, gensym("cycle"));
    atom_setsym(av + 4, gensym(description));
    return (t_helpover *)object_new_typed(gensym("nobox"), gensym("helpover"), 5, av);
  }
  t_rect rect_of(t_object *o, const char *attr) {
    t_rect r{0, 0, 0, 0};
    object_attr_get_rect(o, gensym(attr), &r);
    return r;
  }
  ExternalsOnThePath externals_;
  OwnerView *owner_ = nullptr;
  t_object *box_ = nullptr;
};

}  // namespace docs_test
