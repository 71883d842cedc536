/*
 * Runs the string helpers over small literal inputs and checks the result text, the return value
 * and, for most bounded writers, that no byte past the given size changes. Those bounds rest on a
 * shared canary-filled buffer: a test hands it to a helper with a size smaller than the buffer,
 * then looks at the bytes behind that size. Sizes count the closing NUL throughout, so a size of
 * 10 leaves room for 9 characters. The other groups cover allocation, case, quoting, in-place
 * edits, line reading and diagnostic output.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>

#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"

namespace {

// Must be a byte that the texts written into guarded buffers lack, since writing this same value
// past the end would go unnoticed.
constexpr char kCanary = 0x7f;

// A buffer of 32 canary bytes; tail_intact checks that nothing past the first
// size bytes was written.
struct Guarded {
  char b[32];
  // The fill leaves no NUL in the buffer, so a helper that appends needs a terminator put in
  // first.
  Guarded() { memset(b, kCanary, sizeof b); }
  // A size of 0 demands that the whole buffer is untouched. Bytes below size are not looked at, so
  // a helper may pad inside its bound.
  bool tail_intact(size_t size) const {
    for (size_t i = size; i < sizeof b; ++i)
      if (b[i] != kCanary) return false;
    return true;
  }
};

TEST(StrUtilBounded, StrncpyZeroCopiesAtMostSizeMinusOne) {
  struct Case {
    const char *src;
    t_qor_int size;
    const char *expect;  // null: returns null and writes nothing
  } cases[] = {
      {"0123456789", 11, "0123456789"},
      {"0123456789", 10, "012345678"},
      {"0123456789", 1, ""},
      {"", 5, ""},
      {"abc", 0, nullptr},
      {"abc", -3, nullptr},
  };
  for (const Case &c : cases) {
    Guarded g;
    char *r = strncpy_zero(g.b, c.src, c.size);
    if (!c.expect) {
      EXPECT_EQ(r, nullptr) << c.src << " size " << c.size;
      EXPECT_TRUE(g.tail_intact(0));
    } else {
      EXPECT_EQ(r, g.b);
      EXPECT_STREQ(g.b, c.expect) << "size " << c.size;
      EXPECT_TRUE(g.tail_intact((size_t)c.size)) << "size " << c.size;
    }
  }
  char b[4] = "xy";
  EXPECT_EQ(strncpy_zero(nullptr, "a", 4), nullptr);
  EXPECT_EQ(strncpy_zero(b, nullptr, 4), nullptr);
  EXPECT_STREQ(b, "xy");
}

TEST(StrUtilBounded, StrncatZeroBoundsByWholeBufferSize) {
  Guarded g;
  g.b[0] = 0;
  EXPECT_EQ(strncat_zero(g.b, "01234", 10), g.b);
  // The bound covers what is already there: 5 characters are in place and 10 - 1 - 5 leaves 4, so
  // "5678" is added and the 9 is dropped. A cut append still returns the destination.
  EXPECT_EQ(strncat_zero(g.b, "56789", 10), g.b);
  EXPECT_STREQ(g.b, "012345678");
  EXPECT_TRUE(g.tail_intact(10));

  // Already full: null, nothing changes.
  EXPECT_EQ(strncat_zero(g.b, "x", 10), nullptr);
  EXPECT_STREQ(g.b, "012345678");
  EXPECT_TRUE(g.tail_intact(10));

  // Fits exactly.
  Guarded h;
  strncpy_zero(h.b, "ab", 6);
  EXPECT_EQ(strncat_zero(h.b, "cde", 6), h.b);
  EXPECT_STREQ(h.b, "abcde");
  EXPECT_TRUE(h.tail_intact(6));

  // A destination with no NUL within size is never read past size.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(strncat_zero(unterminated, "x", 4), nullptr);
  // Compared as raw bytes because the array has no NUL to stop a string compare.
  EXPECT_EQ(memcmp(unterminated, "abcd", 4), 0);

  char b[8] = "a";
  EXPECT_EQ(strncat_zero(b, "b", 0), nullptr);
  EXPECT_EQ(strncat_zero(b, nullptr, 8), nullptr);
  EXPECT_STREQ(b, "a");
}

TEST(StrUtilBounded, SnprintfZeroTerminatesAndReturnsFormatterResult) {
  Guarded g;
  // The result is the full formatted length, 10, though just 9 characters fit; a result not below
  // the size therefore means the text was cut.
  EXPECT_EQ(snprintf_zero(g.b, 10, "%s", "0123456789"), 10);
  EXPECT_STREQ(g.b, "012345678");
  EXPECT_TRUE(g.tail_intact(10));

  Guarded h;
  // With no room at all the result is 0, not the 3 that the text would need.
  EXPECT_EQ(snprintf_zero(h.b, 0, "%s", "abc"), 0);
  EXPECT_TRUE(h.tail_intact(0));

  Guarded k;
  EXPECT_EQ(snprintf_zero(k.b, 20, "%d-%s", 42, "x"), 4);
  EXPECT_STREQ(k.b, "42-x");

  EXPECT_EQ(snprintf_zero(nullptr, 10, "%s", "abc"), 0);
}

TEST(StrUtilBounded, SelfCheckPrintsNothing) {
  testing::internal::CaptureStdout();
  test_string_functions();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(StrUtilAlloc, NewstrAndEnquoteText) {
  char *copy = newstr("hello");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hello");
  // Five characters plus the NUL.
  EXPECT_EQ(sysmem_ptrsize(copy), 6u);
  freestring(copy);
  EXPECT_EQ(newstr(nullptr), nullptr);

  char *out = nullptr;
  t_qor_int len = 0;
  EXPECT_EQ(enquote_text("say \"hi\" now", &out, &len), QOR_ERR_NONE);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "say \\\"hi\\\" now");
  // The 12 characters gain two backslashes and a NUL, giving 15. The length counts the NUL, and no
  // quotes are put around the text.
  EXPECT_EQ(len, (t_qor_int)strlen("say \"hi\" now") + 1 + 2);
  EXPECT_EQ(len, (t_qor_int)strlen(out) + 1);
  sysmem_freeptr(out);

  EXPECT_EQ(enquote_text(nullptr, &out, &len), QOR_ERR_GENERIC);
  EXPECT_EQ(enquote_text("x", nullptr, &len), QOR_ERR_GENERIC);
}

TEST(StrUtilAlloc, SetmemFillsWithLowByte) {
  unsigned char b[40];
  memset(b, 1, sizeof b);
  // 0x1AB keeps its low byte, 0xAB. The odd count checks that a fill ends on the exact byte, not
  // on a word boundary.
  setmem(b, 37, 0x1AB);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(b[i], 0xAB);
  EXPECT_EQ(b[37], 1);
  setmem(b, 35, 0);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(b[i], 0);
  // Still holds the first fill, which reached index 36.
  EXPECT_EQ(b[35], 0xAB);
}

TEST(StrUtilCase, StringcasecmpOrdersCaseInsensitively) {
  // Results are exactly -1, 0 or 1. The last row needs bytes compared as unsigned: 0xE0 is 224 and
  // follows 'a' (97), while as a signed char it would be negative and come first.
  struct Case {
    const char *a, *b;
    t_qor_int expect;
  } cases[] = {
      {"abc", "ABD", -1}, {"ab", "AB", 0}, {"ab", "abc", -1}, {"abc", "ab", 1},
      {"B", "a", 1},      {"", "", 0},     {"a", "", 1},      {"\xe0", "a", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(stringcasecmp(c.a, c.b), c.expect) << c.a << " / " << c.b;
}

TEST(StrUtilCase, LowerUpperAndLowstr) {
  char t[] = "MiXeD 12";
  lower_string(t);
  EXPECT_STREQ(t, "mixed 12");
  upper_string(t);
  EXPECT_STREQ(t, "MIXED 12");

  Guarded g;
  lowstrcpy(g.b, "ABCdef[XYZ]", 8);
  EXPECT_STREQ(g.b, "abcdef[");
  EXPECT_TRUE(g.tail_intact(8));

  EXPECT_EQ(lowstrcmp("ABC", "abc"), 0);
  EXPECT_LT(lowstrcmp("abc", "ABD"), 0);
  EXPECT_GT(lowstrcmp("b", "A"), 0);
  // Only A-Z are lowered: 'Z' reads as 'z', above '[', and bytes past ASCII
  // keep their case.
  EXPECT_LT(lowstrcmp("[", "Z"), 0);
  EXPECT_NE(lowstrcmp("\xc0", "\xe0"), 0);

  // Texts longer than any scratch buffer still compare to their ends.
  std::string a(5000, 'A'), b(5000, 'a');
  // The texts now differ in their last character alone, so a compare that stopped early would call
  // them equal.
  b.back() = 'b';
  EXPECT_LT(lowstrcmp(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(lowstrcmp(a.c_str(), std::string(5000, 'a').c_str()), 0);
}

TEST(StrUtilQuote, QuotestringQuotesOnlyTextWithWhiteSpace) {
  const char *plain = "ab";
  // Compares addresses: text without white space comes back as the caller's own pointer, not a
  // copy.
  EXPECT_EQ(quotestring(plain), plain);
  EXPECT_STREQ(quotestring("a b"), "\"a b\"");
  EXPECT_STREQ(quotestring("a\tb"), "\"a\tb\"");

  std::string longtext(3000, 'x');
  longtext[0] = ' ';
  const char *q = quotestring(longtext.c_str());
  // Two quotes and the NUL take 3 bytes, so QUOTESTRING_SIZE - 3 characters of the text survive
  // and the closing quote is kept even when the text is cut.
  ASSERT_EQ(strlen(q), (size_t)QUOTESTRING_SIZE - 1);
  EXPECT_EQ(q[0], '"');
  EXPECT_EQ(q[QUOTESTRING_SIZE - 2], '"');
  EXPECT_EQ(std::string(q + 1, QUOTESTRING_SIZE - 3), longtext.substr(0, QUOTESTRING_SIZE - 3));
}

TEST(StrUtilQuote, QuotestringBufferIsPerThread) {
  const char *mine = quotestring("main thread");
  std::string theirs;
  const char *their_ptr = nullptr;
  std::thread t([&] {
    their_ptr = quotestring("other thread");
    // Copied while the thread still runs, because its buffer may end with it; afterwards the
    // pointer is compared but not read.
    theirs = their_ptr;
  });
  t.join();
  EXPECT_NE(mine, their_ptr);
  EXPECT_STREQ(mine, "\"main thread\"");
  EXPECT_EQ(theirs, "\"other thread\"");
}

TEST(StrUtilQuote, QuotestringCopyPlainEscapedAndBounded) {
  char b[32];
  quotestring_copy("ab", b, sizeof b, 0);
  EXPECT_STREQ(b, "ab");
  quotestring_copy("a b", b, sizeof b, 0);
  EXPECT_STREQ(b, "\"a b\"");
  quotestring_copy("a b", b, sizeof b, 1);
  EXPECT_STREQ(b, "\"\\\"a b\\\"\"");

  Guarded g;
  quotestring_copy("hello world", g.b, 8, 0);
  EXPECT_STREQ(g.b, "\"hello\"");
  EXPECT_TRUE(g.tail_intact(8));
  Guarded h;
  // The plain and escaped quotes take 6 characters and the NUL one more, leaving 3 of the 10 bytes
  // for "hel".
  quotestring_copy("hello world", h.b, 10, 1);
  EXPECT_STREQ(h.b, "\"\\\"hel\\\"\"");
  EXPECT_TRUE(h.tail_intact(10));
  Guarded k;
  // Two bytes cannot hold a pair of quotes and a NUL, so the text is cut without quotes.
  quotestring_copy("a b", k.b, 2, 0);
  EXPECT_STREQ(k.b, "a");
  EXPECT_TRUE(k.tail_intact(2));
}

TEST(StrUtilEdit, InPlaceEdits) {
  // For debracket, each leading '[' also costs one character at the end, whatever it is: "[abc]x"
  // loses the x and keeps its ']'. Text of spaces alone keeps one space in eattrailingspaces but
  // none in despace.
  struct Case {
    void (*fn)(char *);
    const char *in, *out;
  } cases[] = {
      {[](char *t) { debracket(t); }, "[[abc]]", "abc"},
      {[](char *t) { debracket(t); }, "[abc]x", "abc]"},
      {[](char *t) { debracket(t); }, "abc]", "abc]"},
      {[](char *t) { debracket(t); }, "[", ""},
      {[](char *t) { debracket(t); }, "[[", ""},
      {eattrailingspaces, "abc   ", "abc"},
      {eattrailingspaces, "   ", " "},
      {eattrailingspaces, " a b ", " a b"},
      {despace, " a b  c ", "abc"},
      {despace, "   ", ""},
  };
  for (const Case &c : cases) {
    char t[32];
    strncpy_zero(t, c.in, sizeof t);
    c.fn(t);
    EXPECT_STREQ(t, c.out) << "from \"" << c.in << "\"";
  }
}

TEST(StrUtilEdit, FirstNChars) {
  Guarded g;
  // Returns the source length, 8, not the copied length. Text cut at the character limit gets the
  // byte 0x89 appended.
  EXPECT_EQ(firstNChars(g.b, 16, 4, "abcdefgh"), 8);
  EXPECT_STREQ(g.b, "abcd\x89");
  Guarded h;
  EXPECT_EQ(firstNChars(h.b, 16, 4, "abcd"), 4);
  EXPECT_STREQ(h.b, "abcd");
  EXPECT_EQ(firstNChars(h.b, 16, 10, "ab"), 2);
  EXPECT_STREQ(h.b, "ab");
  Guarded k;
  // Here the buffer size does the cutting, not the limit of 10, and no mark is added.
  EXPECT_EQ(firstNChars(k.b, 3, 10, "abcdef"), 6);
  EXPECT_STREQ(k.b, "ab");
  EXPECT_TRUE(k.tail_intact(3));
}

TEST(StrUtilEdit, GettextlineReadsTabSeparatedLines) {
  // The run of tab, space, tab counts as one separator, while the space inside "value one" stays
  // in the field.
  char buffer[] = "key\t \tvalue one\nsecond\tv2\rtail\tno end";
  t_qor_int size = (t_qor_int)strlen(buffer);
  t_qor_int offset = 0;
  char first[16], second[16];

  ASSERT_EQ(gettextline(buffer, size, &offset, first, sizeof first, second, sizeof second), 1);
  EXPECT_STREQ(first, "key");
  EXPECT_STREQ(second, "value one");
  EXPECT_EQ(buffer[offset - 1], '\r');  // the line feed became a carriage return
  EXPECT_EQ(offset, 16);

  ASSERT_EQ(gettextline(buffer, size, &offset, first, sizeof first, second, sizeof second), 1);
  EXPECT_STREQ(first, "second");
  EXPECT_STREQ(second, "v2");

  // The last line has no line end, so the call returns 0 and leaves the offset at that line's
  // start.
  t_qor_int before = offset;
  EXPECT_EQ(gettextline(buffer, size, &offset, first, sizeof first, second, sizeof second), 0);
  EXPECT_EQ(offset, before);

  // The size ends the buffer before its NUL.
  char two[] = "a\tb\nc\td\n";
  offset = 0;
  // Size 3 covers "a\tb" and leaves out the line feed at index 3, so there is no complete line.
  EXPECT_EQ(gettextline(two, 3, &offset, first, sizeof first, second, sizeof second), 0);

  // Fields longer than their buffers are cut, and the line is still consumed.
  char longline[] = "abcdefghij\tklmnopqrst\nx";
  offset = 0;
  Guarded f, s;
  ASSERT_EQ(gettextline(longline, sizeof longline, &offset, f.b, 4, s.b, 5), 1);
  EXPECT_STREQ(f.b, "abc");
  EXPECT_STREQ(s.b, "klmn");
  EXPECT_TRUE(f.tail_intact(4));
  EXPECT_TRUE(s.tail_intact(5));
  EXPECT_EQ(longline[offset], 'x');
}

TEST(StrUtilDiagnostics, DebugPrintfCutsAt255) {
  std::string text(400, 'q');
  testing::internal::CaptureStderr();
  debug_printf("%s", text.c_str());
  std::string out = testing::internal::GetCapturedStderr();
  // The newline comes on top of the 255 characters kept.
  EXPECT_EQ(out, std::string(255, 'q') + "\n");
}

}  // namespace
