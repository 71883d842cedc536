// The documentation sidebar made without an owner view on the virtual screen:
// its view has a window of its own and is shown; embedded it has none.
#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/runtime/qor_receiver.h"
#include "docs/refbarwindow.h"
#include "patcher/accessors.h"
#include "window_view_fixture.h"

namespace {

TEST(RefbarWindowOnScreen, FreeStandingItOpensAWindowOfItsOwn) {
  if (!qor_receiver()) m_obj_init();
  jpatcher_api_init();
  t_atom av[3];
  atom_setsym(av, gensym(""));
  atom_setlong(av + 1, 0);
  atom_setobj(av + 2, nullptr);
  auto *x = (t_refbarwindow *)object_new_typed(gensym("nobox"), gensym("refbarwindow"), 3, av);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->view, nullptr);
  EXPECT_NE(((t_patcherview *)x->view)->v_holder, nullptr) << "a window of its own";
  EXPECT_TRUE(gui_test::run_until([&] { return patcherview_get_visible(x->view) != 0; })) << "shown";
  t_object *embedded = refbarwindow_makepatcherview(&x->ob, 1);
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(((t_patcherview *)embedded)->v_holder, nullptr) << "for a sidebar: no window";
  object_free(x);
}

}  // namespace
