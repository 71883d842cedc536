/*
 * Pins the atom and integer sizes and the version text the core reports.
 */
#include <gtest/gtest.h>

#include "core/objects/qor_types.h"
#include "core/runtime/qor_version.h"

TEST(Types, AtomIsSixteenBytesWithThirtyTwoBitLong) {
  EXPECT_EQ(sizeof(t_atom), 16u);
  EXPECT_EQ(sizeof(t_qor_int), 4u);
  EXPECT_STREQ(qor_version_string(), "0.1.0");
}
