// Debug counters: silent until the instance exists and is enabled; the first
// value of a name adds its attribute, later ones only set it.
#include <gtest/gtest.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/qordebug.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"

namespace {

// Follows the debug counters from a missing instance, through an enabled one, to a freed one,
// finding the instance through the s_thing of the symbol qordebug. That state outlives a test, so
// the check that s_thing is still null has to come before anything that calls
// qordebug_makeinstance. Counters are written through the qordebug setters and read back as
// attributes by the helper, which frees the atom array after taking one value. The helper answers
// -12345 when there is no instance, the read fails or the index is not below the count.
t_qor_int counter_value(t_symbol *name, t_qor_int index = 0) {
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  t_qordebug *x = (t_qordebug *)gensym("qordebug")->s_thing;
  if (!x || object_attr_getvalueof(x, name, &count, &atoms) || count <= index) return -12345;
  t_qor_int v = atom_getlong(&atoms[index]);
  sysmem_freeptr(atoms);
  return v;
}

// Runs first: nothing in the start-up makes the class.
TEST(Qordebug, PublishesNothingBeforeTheClassExists) {
  t_atom a;
  atom_setlong(&a, 3);
  EXPECT_EQ(qordebug_setatoms("boxes", 1, &a), QOR_ERR_GENERIC);
  EXPECT_EQ(qordebug_isenabled(), 0);
  EXPECT_EQ(gensym("qordebug")->s_thing, nullptr);
}

TEST(Qordebug, CountersAreAttributesOfTheEnabledInstance) {
  qordebug_makeinstance();
  auto *x = (t_qordebug *)gensym("qordebug")->s_thing;
  ASSERT_NE(x, nullptr);
  t_symbol *ns = nullptr, *name = nullptr;
  EXPECT_EQ(object_findregisteredbyptr(&ns, &name, x), QOR_ERR_NONE);
  EXPECT_EQ(ns, gensym("nobox"));
  EXPECT_EQ(object_attr_getlong(x, gensym("enabledebug")), 0);

  // Disabled: nothing changes.
  EXPECT_EQ(qordebug_setformat("qordebug_patchers", "l", (t_qor_int)7), QOR_ERR_NONE);
  EXPECT_EQ(qordebug_setparse("qordebug_patchers", "7"), QOR_ERR_NONE);
  // Both setters answered no error while disabled, so the missing attribute is what shows that
  // nothing was stored.
  EXPECT_EQ(object_attr_get(x, gensym("qordebug_patchers")), nullptr);

  object_attr_setlong(x, gensym("enabledebug"), 1);
  EXPECT_EQ(qordebug_isenabled(), 1);
  EXPECT_EQ(qordebug_setformat("qordebug_patchers", "l", (t_qor_int)7), QOR_ERR_NONE);
  // The pointer is kept to tell a later set, which leaves the attribute object in place, from a
  // second add.
  t_object *attr = object_attr_get(x, gensym("qordebug_patchers"));
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(counter_value(gensym("qordebug_patchers")), 7);
  // The text is split into two atoms, 8 at index 0 and 9 at index 1.
  EXPECT_EQ(qordebug_setparse("qordebug_patchers", "8 9"), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_get(x, gensym("qordebug_patchers")), attr);  // set, not added again
  EXPECT_EQ(counter_value(gensym("qordebug_patchers"), 1), 9);
  t_atom a[2];
  atom_setlong(&a[0], 4);
  atom_setsym(&a[1], gensym("kb"));
  EXPECT_EQ(qordebug_setatoms("qordebug_memory", 2, a), QOR_ERR_NONE);
  EXPECT_EQ(counter_value(gensym("qordebug_memory")), 4);
  EXPECT_EQ(qordebug_setatoms(nullptr, 1, a), QOR_ERR_GENERIC);
}

TEST(Qordebug, AFreedInstanceIsForgotten) {
  qordebug_makeinstance();
  auto *x = (t_qordebug *)gensym("qordebug")->s_thing;
  ASSERT_NE(x, nullptr);
  // Enabled before the free, so that the 0 from qordebug_isenabled afterwards comes from losing
  // the instance.
  object_attr_setlong(x, gensym("enabledebug"), 1);
  object_free(x);
  EXPECT_EQ(gensym("qordebug")->s_thing, nullptr);
  EXPECT_EQ(qordebug_isenabled(), 0);
  t_atom a;
  atom_setlong(&a, 1);
  EXPECT_EQ(qordebug_setatoms("boxes", 1, &a), QOR_ERR_GENERIC);  // a new, disabled instance
  EXPECT_NE(gensym("qordebug")->s_thing, nullptr);
}

}  // namespace
