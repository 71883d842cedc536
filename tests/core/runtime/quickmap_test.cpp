// The quick map: both directions, dropping, and keys that join alike.
#include <gtest/gtest.h>

#include "core/objects/object.h"
#include "core/runtime/quickmap.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

namespace {

// Fills one map with three symbol pairs, reads each back from both sides, then drops one pair and
// goes on through the object's messages. Later steps rely on the pairs that earlier ones left in
// the map.
TEST(QuickMap, LooksUpEitherWay) {
  t_quickmap *m = quickmap_new();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(object_classname(m), gensym("quickmap"));
  quickmap_add(m, gensym("x"), gensym("y"));
  // This pair and the next both give a_b_c when joined with an underscore, so a joined key would
  // confuse them.
  quickmap_add(m, gensym("a_b"), gensym("c"));
  quickmap_add(m, gensym("a"), gensym("b_c"));

  struct Case {
    const char *key1, *key2;
  } pairs[] = {{"x", "y"}, {"a_b", "c"}, {"a", "b_c"}};
  for (const Case &k : pairs) {
    SCOPED_TRACE(k.key1);
    t_symbol *out = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(m, gensym(k.key1), &out), QOR_ERR_NONE);
    EXPECT_EQ(out, gensym(k.key2));
    EXPECT_EQ(quickmap_lookup_key2(m, gensym(k.key2), &out), QOR_ERR_NONE);
    EXPECT_EQ(out, gensym(k.key1));
  }

  // Starts non-null, so the null below shows that a failed lookup clears its output.
  t_symbol *out = gensym("x");
  EXPECT_EQ(quickmap_lookup_key1(m, gensym("y"), &out), QOR_ERR_GENERIC);  // each direction apart
  EXPECT_EQ(out, nullptr);

  quickmap_drop(m, gensym("x"), gensym("y"));
  EXPECT_EQ(quickmap_lookup_key1(m, gensym("x"), &out), QOR_ERR_GENERIC);
  EXPECT_EQ(quickmap_lookup_key2(m, gensym("y"), &out), QOR_ERR_GENERIC);
  EXPECT_EQ(quickmap_lookup_key1(m, gensym("a_b"), &out), QOR_ERR_NONE);

  // Through the class's messages as well.
  quickmap_readonly(m, 1);
  object_method(m, gensym("add"), gensym("p"), gensym("q"));
  // object_method answers a pointer-sized value, which is narrowed through intptr_t to the error
  // code.
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(m, gensym("lookup_key2"), gensym("q"), &out), QOR_ERR_NONE);
  EXPECT_EQ(out, gensym("p"));
  object_free(m);
}

}  // namespace
