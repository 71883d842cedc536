/*
 * Checks the helpers that set, clear and read bits in arrays of 32-bit words, and the two that
 * read and replace a field within one word.
 */
#include <gtest/gtest.h>

#include "core/runtime/bitset.h"

namespace {

TEST(BitSet, SetAllAndClearAllCoverWholeWords) {
  t_qor_uint bits[4] = {0, 0, 0, 0};
  // Counts round up to whole words: 40 bits fill two words, so bits 40 to 63 are set as well.
  BSetAll(bits, 40);
  EXPECT_EQ(bits[0], 0xFFFFFFFFu);
  EXPECT_EQ(bits[1], 0xFFFFFFFFu);
  EXPECT_EQ(bits[2], 0u);
  BSetAll(bits, 96);
  BClearAll(bits, 33);
  EXPECT_EQ(bits[0], 0u);
  EXPECT_EQ(bits[1], 0u);
  EXPECT_EQ(bits[2], 0xFFFFFFFFu);
  BClearAll(bits, 0);
  EXPECT_EQ(bits[2], 0xFFFFFFFFu);
}

TEST(BitSet, SetAndGetSingleBits) {
  t_qor_uint bits[3] = {0, 0, 0};
  // 33 = 32 + 1, so it is bit 1 of word 1, value 2.
  BSet1(bits, 33);
  EXPECT_EQ(bits[1], 2u);
  EXPECT_EQ(BGet1(bits, 33), 1);
  EXPECT_EQ(BGet1(bits, 32), 0);
  BSet1(bits, 0);
  BSet1(bits, 31);
  EXPECT_EQ(bits[0], 0x80000001u);
  EXPECT_EQ(BGet1(bits, 31), 1);
  EXPECT_EQ(BGet1(bits, 95), 0);

  // Indices are 16-bit: 65536 + 1 is bit 1; negative ones are ignored.
  t_qor_uint guard[3] = {0, 0, 0};
  // Passing guard + 1 leaves a word on either side that a stray index would change.
  BSet1(guard + 1, 65537);
  EXPECT_EQ(guard[1], 2u);
  BSet1(guard + 1, -1);
  BSet1(guard + 1, 40000);  // negative as 16 bits
  EXPECT_EQ(guard[0], 0u);
  EXPECT_EQ(guard[2], 0u);
  EXPECT_EQ(BGet1(guard + 1, -1), 0);
}

TEST(BitSet, BitFields) {
  struct Case {
    t_qor_uint x;
    t_qor_int p, n;
    t_qor_uint get;
  } cases[] = {
      {0xF0, 7, 4, 15}, {0xF0, 3, 4, 0},         {0xABCD1234, 31, 32, 0xABCD1234}, {0xABCD1234, 31, 8, 0xAB},
      {0x80, 7, 1, 1},  {0xFFFF, 3, 5, 0},        {0xFFFF, 32, 1, 0},               {0xFFFF, 3, 0, 0},
  };
  // A field is n bits with bit p on top: 0xF0 with p 7 and n 4 gives 15. One reaching below bit 0
  // gives 0.
  for (const Case &c : cases) EXPECT_EQ(getbits(c.x, c.p, c.n), c.get) << c.x << " " << c.p << " " << c.n;

  EXPECT_EQ(setbits(0xFFFF, 7, 4, 0x5), 0xFF5Fu);
  EXPECT_EQ(setbits(0, 31, 32, 0x12345678), 0x12345678u);
  EXPECT_EQ(setbits(0, 3, 2, 0xFF), 0xCu);  // only the low n bits of y
  EXPECT_EQ(setbits(0x1234, 3, 5, 0), 0x1234u);
  t_qor_uint x = 0xDEADBEEF;
  EXPECT_EQ(getbits(setbits(x, 19, 8, 0x42), 19, 8), 0x42u);
}

}  // namespace
