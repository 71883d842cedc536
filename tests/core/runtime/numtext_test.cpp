/*
 * Checks the helpers that turn numbers into text and back, mostly through tables of inputs and
 * expected results. Buffers too small for their text are tried as well.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>

#include "core/runtime/numtext.h"

namespace {

// Parsing stops at the first character that is not a digit. Only a minus is taken as a sign, so
// "+42" gives 0.
TEST(NumText, DecimalParsing) {
  EXPECT_EQ(atoul("1234xyz"), 1234u);
  EXPECT_EQ(atoul("x12"), 0u);
  EXPECT_EQ(atoul("4294967295"), 4294967295u);
  EXPECT_EQ(atoul("4294967296"), 0u);  // modulo 2^32
  EXPECT_EQ(atosl("-42abc"), -42);
  EXPECT_EQ(atosl("42"), 42);
  EXPECT_EQ(atosl("+42"), 0);
  EXPECT_EQ(atosl("-2147483648"), INT32_MIN);
  EXPECT_EQ(atoul(nullptr), 0u);
}

TEST(NumText, TruncateZeros) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"1.500", "1.5"}, {"000", "0"}, {"2.000", "2."}, {"100", "1"}, {"", ""}, {"12", "12"}};
  for (const Case &c : cases) {
    char t[16];
    strcpy(t, c.in);
    truncate_zeros(t);
    EXPECT_STREQ(t, c.out) << c.in;
  }
}

TEST(NumText, OSTypeStringMostSignificantFirstPerThread) {
  const char *mine = OSTypeString(0x54455854u);  // 'TEXT'
  EXPECT_STREQ(mine, "TEXT");
  std::string theirs;
  // A second thread makes its own string in between; the first result must survive that.
  std::thread t([&] { theirs = OSTypeString(0x716F7262u); });
  t.join();
  EXPECT_EQ(theirs, "qorb");
  EXPECT_STREQ(mine, "TEXT");
}

TEST(NumText, BinaryAndOctalDigits) {
  struct Case {
    t_qor_uint value;
    const char *text;
    t_qor_int high;
  } cases[] = {
      {0, "0", 0}, {1, "1", 0}, {5, "101", 2}, {0x80000000u, "10000000000000000000000000000000", 31},
  };
  for (const Case &c : cases) {
    char b[40];
    // The result is the position of the highest set bit: 5 is 101, so 2.
    EXPECT_EQ(NumToCBinary(c.value, b, sizeof b), c.high) << c.value;
    EXPECT_STREQ(b, c.text);
  }
  char small[4];
  memset(small, 0x7f, sizeof small);
  // A size of 3 leaves room for two digits and the terminator; the filler proves the fourth byte
  // is untouched.
  NumToCBinary(0xFF, small, 3);
  EXPECT_STREQ(small, "11");
  EXPECT_EQ(small[3], 0x7f);

  char o[16];
  NumToCOctal(19, o, sizeof o);
  EXPECT_STREQ(o, "34");
  NumToCOctal(0, o, sizeof o);
  EXPECT_STREQ(o, "11");
}

TEST(NumText, NoteNames) {
  struct Case {
    t_qor_int note, shift;
    const char *text;
  } cases[] = {
      {60, 0, "C3"}, {60, 1, "C4"},   {11, 0, "B-2"}, {0, 0, "C-2"},  {12, 0, "C-1"}, {23, 0, "B-1"},
      {24, 0, "C0"}, {61, 0, "C#3"},  {127, 0, "G8"}, {127, 1, "G9"}, {-1, 0, "-"},   {-1, 1, "-"},
      {128, 0, "+"}, {128, 1, "+"},   {70, 0, "A#3"},
  };
  for (const Case &c : cases) {
    char b[16];
    // The octave is note / 12 - 2 plus the shift: 60 gives 5 - 2 = 3, so C3.
    t_qor_int len = cnote2str(c.note, b, sizeof b, c.shift);
    EXPECT_STREQ(b, c.text) << c.note << " shift " << c.shift;
    EXPECT_EQ(len, (t_qor_int)strlen(c.text));
  }
  unsigned char p[16];
  NumToNote(66, p);
  // The first byte holds the length, and the text follows it.
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(memcmp(p + 1, "F#3", 3), 0);
  NumToNote(-1, p);  // below 0 the octave keeps falling
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(memcmp(p + 1, "B-3", 3), 0);

  char tiny[3];
  EXPECT_EQ(cnote2str(61, tiny, sizeof tiny, 0), 2);
  EXPECT_STREQ(tiny, "C#");
}

}  // namespace
