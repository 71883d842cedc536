/*
 * Checks the byte-reversing helpers and the two rounding helpers against bytes and values written
 * out by hand. The swap cases go from reversing in place, through reversing into a second buffer,
 * to reading floats out of big-endian bytes. All data sits in local arrays, so the tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "core/runtime/byteorder.h"
#include "core/runtime/rounding.h"

namespace {

TEST(ByteOrder, InPlaceAndCopySwaps) {
  unsigned char b2[2] = {1, 2};
  EXPECT_EQ(swap_pointer_16(b2), b2);
  EXPECT_EQ(b2[0], 2);
  EXPECT_EQ(b2[1], 1);

  unsigned char b4[4] = {1, 2, 3, 4};
  swap_pointer_32(b4);
  const unsigned char r4[4] = {4, 3, 2, 1};
  EXPECT_EQ(memcmp(b4, r4, 4), 0);

  unsigned char b8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  swap_pointer_64(b8);
  const unsigned char r8[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(memcmp(b8, r8, 8), 0);

  // One dst serves all three widths, narrowest first, so the byte just past each copy (index 2,
  // then 4, then 8) still holds 0x7f when it is checked.
  unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[10];
  memset(dst, 0x7f, sizeof dst);
  EXPECT_EQ(swap_pointer_16_copy(src, dst), dst);
  EXPECT_EQ(dst[0], 2);
  EXPECT_EQ(dst[1], 1);
  EXPECT_EQ(dst[2], 0x7f);
  swap_pointer_32_copy(src, dst);
  EXPECT_EQ(memcmp(dst, r4, 4), 0);
  EXPECT_EQ(dst[4], 0x7f);
  swap_pointer_64_copy(src, dst);
  EXPECT_EQ(memcmp(dst, r8, 8), 0);
  EXPECT_EQ(dst[8], 0x7f);
  EXPECT_EQ(src[0], 1);
}

TEST(ByteOrder, FloatsFromBigEndianBytes) {
  const unsigned char one[4] = {0x3F, 0x80, 0x00, 0x00};
  EXPECT_EQ(swap_pointer_32_to_float32(one), 1.0f);
  const unsigned char minus_two[8] = {0xC0, 0x00, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(swap_pointer_64_to_float64(minus_two), -2.0);

  // The bits 0x0000803F hold the bytes 3F 80 00 00 reversed on this machine.
  EXPECT_EQ(swapf32(0x0000803Fu), 1.0f);
  double d = 1.5, swapped = swapf64(d);
  unsigned char a[8], b[8];
  memcpy(a, &d, 8);
  memcpy(b, &swapped, 8);
  // Compares bytes, since the swapped double has no useful numeric value of its own: a[0] must
  // turn up as b[7].
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], b[7 - i]);
  EXPECT_EQ(swapf64(swapped), 1.5);
}

TEST(Rounding, TruncAndRoundHalvesAwayFromZero) {
  // Negative halves show the direction: -2.5 rounds to -3, away from zero, but truncates to -2,
  // toward it.
  struct Case {
    double x, trunc, round;
  } cases[] = {{2.5, 2.0, 3.0}, {-2.5, -2.0, -3.0}, {-2.7, -2.0, -3.0}, {2.49, 2.0, 2.0}, {0.0, 0.0, 0.0}};
  for (const Case &c : cases) {
    EXPECT_EQ(qor_trunc(c.x), c.trunc) << c.x;
    EXPECT_EQ(qor_round(c.x), c.round) << c.x;
  }
}

}  // namespace
