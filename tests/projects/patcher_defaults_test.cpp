// Per-patcher defaults: inheritance along the parent patchers, removal, and
// the bounded read that never writes past the caller's atoms.
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/tick.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "projects/patcher_defaults.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

// The long value in force for a patcher, or -1 when none is found.
t_qor_int value_for(t_object *patcher, t_symbol *key) {
  t_qor_int n = 0;
  t_atom a[4];
  if (patcher_getdefault(patcher, key, &n, a) != QOR_ERR_NONE || n < 1) return -1;
  return atom_getlong(a);
}

void set_long(t_object *patcher, t_symbol *key, t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  EXPECT_EQ(patcher_setdefault(patcher, key, 1, &a), QOR_ERR_NONE);
}

}  // namespace

TEST(PatcherDefaults, InheritanceTable) {
  t_symbol *key = gensym("test_inherited_key");
  t_jpatcher *top = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_jpatcher *other = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  // A subpatcher: its parent is the patcher of the box holding it.
  t_jpatcher *sub = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_jbox holder = {};
  holder.b_patcher = &top->p_ob;
  sub->p_box = &holder.b_ob;
  ASSERT_EQ(object_attr_getobj(sub, gensym("parentpatcher")), (void *)top);

  set_long(PATCHER_DEFAULT_APPLICATION, key, 5);
  set_long(&top->p_ob, key, 7);
  struct {
    t_object *patcher;
    t_qor_int expected;
  } const before[] = {{&sub->p_ob, 7}, {&top->p_ob, 7}, {&other->p_ob, 5}, {nullptr, 5}};
  for (const auto &r : before) EXPECT_EQ(value_for(r.patcher, key), r.expected);

  EXPECT_EQ(patcher_removedefault(&top->p_ob, key), QOR_ERR_NONE);
  EXPECT_EQ(patcher_removedefault(&top->p_ob, key), QOR_ERR_GENERIC);
  EXPECT_EQ(value_for(&sub->p_ob, key), 5);
  set_long(&sub->p_ob, key, 9);  // a subpatcher's value overrides its parent's
  set_long(&top->p_ob, key, 7);
  EXPECT_EQ(value_for(&sub->p_ob, key), 9);
  set_long(&sub->p_ob, key, 11);  // replaced
  EXPECT_EQ(value_for(&sub->p_ob, key), 11);

  EXPECT_EQ(patcher_removedefault(PATCHER_DEFAULT_APPLICATION, key), QOR_ERR_NONE);
  EXPECT_EQ(value_for(&other->p_ob, key), -1);
  EXPECT_EQ(value_for(nullptr, key), -1);

  // A key never set answers -1 to both.
  t_qor_int n = 0;
  t_atom a;
  EXPECT_EQ(patcher_getdefault(&top->p_ob, gensym("test_never_set"), &n, &a), QOR_ERR_GENERIC);
  EXPECT_EQ(patcher_removedefault(&top->p_ob, gensym("test_never_set")), QOR_ERR_GENERIC);

  sub->p_box = nullptr;
  object_free(sub);
  object_free(top);
  object_free(other);
  for (int i = 0; i < 3; i++) qor_tick();
}

TEST(PatcherDefaults, TheBoundedReadStopsAtTheCallersCount) {
  t_symbol *key = gensym("test_long_value");
  t_atom six[6];
  for (int i = 0; i < 6; i++) atom_setlong(six + i, i + 1);
  ASSERT_EQ(patcher_setdefault(PATCHER_DEFAULT_APPLICATION, key, 6, six), QOR_ERR_NONE);
  t_atom room[4];
  t_atom guard;
  atom_setlong(&guard, -99);
  for (t_atom &a : room) a = guard;
  t_qor_int n = 0;
  ASSERT_EQ(patcher_getdefault_bounded(nullptr, key, 2, &n, room), QOR_ERR_NONE);
  EXPECT_EQ(n, 6);  // the value's own count
  EXPECT_EQ(atom_getlong(room + 1), 2);
  EXPECT_EQ(atom_getlong(room + 2), -99);  // untouched
  EXPECT_EQ(atom_getlong(room + 3), -99);
  patcher_removedefault(PATCHER_DEFAULT_APPLICATION, key);
}

TEST(PatcherDefaults, TheApplicationEntryIsReadWithoutAWalk) {
  // The application-wide patcher value is no patcher: asking for it reads
  // that entry alone, set or not.
  t_symbol *key = gensym("test_application_entry");
  t_jpatcher *top = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  set_long(&top->p_ob, key, 3);  // the key has a table, without an application-wide value
  EXPECT_EQ(value_for(PATCHER_DEFAULT_APPLICATION, key), -1);
  set_long(PATCHER_DEFAULT_APPLICATION, key, 4);
  EXPECT_EQ(value_for(PATCHER_DEFAULT_APPLICATION, key), 4);
  EXPECT_EQ(patcher_removedefault(PATCHER_DEFAULT_APPLICATION, key), QOR_ERR_NONE);
  EXPECT_EQ(value_for(PATCHER_DEFAULT_APPLICATION, key), -1);
  patcher_removedefault(&top->p_ob, key);
  object_free(top);
  for (int i = 0; i < 3; i++) qor_tick();
}

}  // namespace settings_test
