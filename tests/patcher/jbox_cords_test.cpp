// A box's patch cords follow its inlets and outlets when they change, and
// survive being unplugged and plugged in again.
#include "jbox_fixture.h"

#include "patcher/jpatchline.h"

namespace jbox_test {
namespace {

t_jpatchline *connect(t_jpatcher *p, t_jbox *from, long outlet, t_jbox *to, long inlet) {
  jpatchline_initclass();
  t_atom av[5];
  atom_setobj(&av[0], p);
  atom_setobj(&av[1], from);
  atom_setlong(&av[2], outlet);
  atom_setobj(&av[3], to);
  atom_setlong(&av[4], inlet);
  return jpatchline_new(gensym("jpatchline"), 5, av);
}

TEST_F(BoxTest, CordMovesWithItsInletWhenOneIsInsertedBefore) {
  t_jpatcher *p = patcher();
  t_jbox *src = make_box(p, k_plain, "@test_outlets 1");
  t_jbox *dst = make_box(p, k_plain, "@test_inlets 1");
  t_jpatchline *cord = connect(p, src, 0, dst, 1);
  ASSERT_NE(cord, nullptr);
  void *attached = jbox_getinlet(dst, 1);
  ASSERT_EQ(cord->l_inlet, attached);
  jbox_dynlet_begin(dst);
  inlet_new(dst, nullptr);  // the new proxy goes to the head: it is inlet 1 now
  jbox_dynlet_end(dst);
  EXPECT_EQ(jbox_numinlets(dst), 3);
  EXPECT_EQ(cord->l_inletnum, 2);
  EXPECT_EQ(jbox_getinlet(dst, 2), attached);
}

TEST_F(BoxTest, UnpluggedCordsPlugInAgain) {
  t_jpatcher *p = patcher();
  t_jbox *src = make_box(p, k_plain, "@test_outlets 1");
  t_jbox *dst = make_box(p, k_plain);
  t_jpatchline *cord = connect(p, src, 0, dst, 0);
  ASSERT_NE(cord, nullptr);
  t_outlet *out = (t_outlet *)jbox_getoutlet(src, 0);
  ASSERT_NE(out->connections, nullptr);
  jbox_unpluglines(src);
  EXPECT_EQ(out->connections, nullptr);
  EXPECT_EQ(cord->l_outlet, nullptr);
  jbox_pluginlines(src);
  EXPECT_NE(out->connections, nullptr);
  EXPECT_EQ(cord->l_outlet, (void *)out);
}

}  // namespace
}  // namespace jbox_test
