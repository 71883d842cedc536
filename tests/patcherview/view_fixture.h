// View tests: a patcher with boxes and cords and a view without a holder
// (made without a display), on the cord tests' fixture.
#pragma once

#include "core/objects/obex.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jpatchline_fixture.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/patchlinecomponent.h"

namespace view_test {

using namespace qor_view;

class ViewTest : public cord_test::CordTest {
 protected:
  t_object *make_view() {
    t_atom av[2];
    atom_setobj(&av[0], p_);
    atom_setsym(&av[1], gensym(""));
    return (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  }
  // A view whose surface shows its content unlocked at 600 by 400, notices delivered.
  t_object *make_unlocked_view() {
    t_object *v = make_view();
    ((t_patcherview *)v)->v_locked = 0;
    surface(v).updateVisibilityOfContent(false, true);
    surface(v).setSize(600, 400);
    deliver();
    return v;
  }
  static PatcherComponent &surface(t_object *view) { return *patcherview_getsurface(view); }
  // Delivers the patcher's deferred notices.
  void deliver() { tick(); }
};

}  // namespace view_test
