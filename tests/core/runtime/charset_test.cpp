/*
 * Runs encoding checks, guesses, character stepping and conversions on short byte strings, with
 * results written out by hand or, for Mac Roman, taken from an external iconv command. The object
 * kernel and the charset code are started once for the suite, because the cases need symbols and
 * converter objects. Console errors are drained before each test, so the lines a test reads back
 * are its own. Converted text comes back as a heap block that the test releases with
 * sysmem_freeptr, and it is mostly compared by explicit length because it may hold NUL bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/runtime/charset.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/console_capture.h"
#include "tests/core/charset_iconv_command.h"
#include "core/runtime/console_ring.h"

namespace {

// Error lines posted since the last call.
std::vector<std::string> take_errors() {
  // Lines of other kinds are dropped along with the batch, so a later call cannot find them.
  std::vector<std::string> lines;
  for (auto &l : console_capture::console_lines())
    if (l.kind == 1) lines.push_back(l.text);
  return lines;
}

class Charset : public ::testing::Test {
 protected:
  // The kernel comes up before charset_init; if it fails, the ASSERT returns from here and
  // charset_init is not reached.
  static void SetUpTestSuite() {
    ASSERT_EQ(obex_kernel_startup(), 0);
    charset_init();
  }
  // Called for its side effect: lines left by an earlier test would otherwise break the checks
  // that expect an exact list of errors or none.
  void SetUp() override { take_errors(); }
};

// Takes the length from the caller so that NULs inside or at the end of a block count in the
// comparison; building from the pointer alone would stop at the first one.
std::string block_text(const char *p, long n) { return std::string(p, (size_t)n); }

// Every byte but the C0 controls, as one Mac Roman text.
std::string macroman_sample() {
  // Gives 224 bytes, 0x20 to 0xFF, with 0x7F among them. The counter is an int because an unsigned
  // char could never reach 0x100 to end the loop.
  std::string s;
  for (int b = 0x20; b < 0x100; b++) s.push_back((char)b);
  return s;
}

TEST_F(Charset, Utf8ValidityAndAsciiFlag) {
  struct Case {
    std::string bytes;
    long length;  // 0: up to the NUL
    long valid;
    // The two results are independent. A NUL inside the counted bytes makes the text invalid yet
    // still ASCII ("ab\0c" gives 0 and 1), while a NUL as the last counted byte is accepted
    // ("abc\0" gives 1 and 1).
    long ascii;
  } cases[] = {
      {"caf\xC3\xA9", 0, 1, 0},
      {"abc", 0, 1, 1},
      {"\xE9", 0, 0, 0},
      {std::string("ab\0c", 4), 4, 0, 1},
      {std::string("abc\0", 4), 4, 1, 1},
      {"\xF0\x9D\x84\x9E", 0, 1, 0},      // four-byte sequence
      {"\xE2\x82", 0, 0, 0},              // cut at the NUL
      {"a\xE2\x82\xAC", 3, 0, 0},         // cut by the length
      {"\x80", 0, 0, 0},                  // lone continuation
      {"\xC0\xAF", 0, 0, 0},              // C0 and C1 never lead
      {"\xF5\x80\x80\x80", 0, 0, 0},      // beyond the range
      {"\xE0\x80\x80", 0, 1, 0},          // overlong three-byte forms pass
      // Long texts, read eight bytes at a time where they are plain ASCII.
      {"0123456789abcdefghij", 20, 1, 1},
      {"0123456789caf\xC3\xA9 and more text", 29, 1, 0},
      {"0123456789abcdef\x80xyz", 20, 0, 0},
      {std::string("0123456789ab\0defghij", 20), 20, 0, 1},
      {std::string("0123456789abcdefghi\0", 20), 20, 1, 1},
      {"0123456789abcdefghi\xE2\x82", 21, 0, 0},  // cut by the length after a long run
  };
  for (const Case &c : cases) {
    // Starts at -1, which no case expects, so a call that left the flag unwritten would fail the
    // check below.
    long ascii = -1;
    EXPECT_EQ(charset_isvalidutf8(c.bytes.c_str(), c.length, &ascii), c.valid) << c.bytes;
    EXPECT_EQ(ascii, c.ascii) << c.bytes;
  }
  // With null text the answer is 0 and the caller's flag is not written, which the surviving 7
  // shows.
  long untouched = 7;
  EXPECT_EQ(charset_isvalidutf8(nullptr, 0, &untouched), 0);
  EXPECT_EQ(untouched, 7);
}

TEST_F(Charset, EncodingGuess) {
  std::string le, be;
  // Builds 100 bytes without a byte order mark. The zeros fall at odd offsets in le and at even
  // offsets in be, so their position is what tells the two apart; 60 zeros and an "x" in the table
  // below have no such pattern and come out as macroman.
  for (int i = 0; i < 50; i++) {
    le += std::string(1, (char)('a' + i % 26)) + std::string(1, '\0');
    be += std::string(1, '\0') + std::string(1, (char)('a' + i % 26));
  }
  struct Case {
    std::string bytes;
    const char *expected;
  } cases[] = {
      {"plain text", "utf-8"},
      {"caf\xC3\xA9", "utf-8"},
      {"\xFF\xFE" "a", "utf-16le"},
      {"\xFE\xFF" "ab", "utf-16be"},
      {le, "utf-16le"},
      {be, "utf-16be"},
      {"caf\x8E", "macroman"},
      {"\xE9", "macroman"},  // one byte is too short for anything else
      {std::string(60, '\0') + "x", "macroman"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(charset_whichencoding(c.bytes.data(), (long)c.bytes.size(), nullptr)->s_name, c.expected)
        << c.bytes.size();
  EXPECT_STREQ(charset_whichencoding(nullptr, 4, nullptr)->s_name, "macroman");
}

TEST_F(Charset, CountingAndStepping) {
  // The characters start at offsets 0, 1, 3 and 7, with the NUL at 8, so there are 4 characters in
  // 8 bytes. The literal is split before "b" because b is a hex digit and would be read as part of
  // the \x9E escape.
  char text[] = "a\xC3\xA9\xF0\x9D\x84\x9E" "b";
  long bytes = 0;
  EXPECT_EQ(charset_utf8_count(text, &bytes), 4);
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(charset_utf8_count(nullptr, nullptr), 0);

  char *p = charset_utf8_offset(text, 2, &bytes);
  EXPECT_EQ(p, text + 3);
  EXPECT_EQ(bytes, 3);
  p = charset_utf8_offset(p, 1, &bytes);  // the four-byte character is one step
  EXPECT_EQ(p, text + 7);
  EXPECT_EQ(bytes, 4);
  p = charset_utf8_offset(p, 10, &bytes);  // stops at the NUL
  EXPECT_EQ(p, text + 8);
  EXPECT_EQ(bytes, 1);
  // A negative count walks back: from the NUL over "b" (1 byte) and the four-byte character to
  // offset 3, and the byte distance is signed, 3 - 8 = -5.
  p = charset_utf8_offset(p, -2, &bytes);
  EXPECT_EQ(p, text + 3);
  EXPECT_EQ(bytes, -5);
  EXPECT_EQ(charset_utf8_offset(nullptr, 1, nullptr), nullptr);
}

TEST_F(Charset, Utf16RoundTrip) {
  const char *text = "h\xC3\xA9llo \xF0\x9D\x84\x9E";
  long units = 0;
  unsigned short *u = charset_utf8tounicode(text, &units);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(units, 8);  // the clef takes a surrogate pair
  EXPECT_EQ(u[1], 0xE9);
  EXPECT_EQ(u[6], 0xD834);
  EXPECT_EQ(u[7], 0xDD1E);
  // The terminator lies beyond the 8 counted units, and the call below relies on it, since a
  // length of 0 there means reading up to the zero unit.
  EXPECT_EQ(u[8], 0);

  long converted = 0;
  char *back = charset_unicodetoutf8(u, 0, &converted);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(converted, 8);
  sysmem_freeptr(back);

  back = UnicodeToUTF8(u, 2, &converted);  // a count stops early
  EXPECT_STREQ(back, "h\xC3\xA9");
  EXPECT_EQ(converted, 2);
  sysmem_freeptr(back);
  sysmem_freeptr(u);

  // 0xD800 needs a low surrogate after it and finds 'b'. It becomes U+FFFD (EF BF BD) on its own,
  // the 'b' is kept, and no error is posted.
  const unsigned short lone[] = {'a', 0xD800, 'b', 0};
  back = charset_unicodetoutf8(lone, 0, nullptr);
  EXPECT_STREQ(back, "a\xEF\xBF\xBD" "b");
  sysmem_freeptr(back);
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(Charset, NonUtf8ToUtf16IsReplacedWithOneError) {
  long units = 0;
  // Each bad byte turns into one '*', so 4 bytes give 4 units, yet the two replacements share a
  // single console line.
  unsigned short *u = UTF8ToUnicode("a\xE9\xE9z", &units);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(units, 4);
  EXPECT_EQ(u[1], '*');
  EXPECT_EQ(u[2], '*');
  EXPECT_EQ(u[3], 'z');
  sysmem_freeptr(u);
  EXPECT_EQ(take_errors(), std::vector<std::string>{"Attempting to convert non UTF-8 characters"});

  // Null text still yields an allocated, zero-terminated empty string, which the caller has to
  // free like any other result.
  u = charset_utf8tounicode(nullptr, &units);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(units, 0);
  EXPECT_EQ(u[0], 0);
  sysmem_freeptr(u);
}

TEST_F(Charset, SymbolsNameTheirIconvSets) {
  struct Case {
    const char *symbol;
    const char *iconv;
  } cases[] = {
      {"utf-8", "UTF-8"},           {"utf-16", "UTF-16BE"},   {"utf-16be", "UTF-16BE"},
      {"utf-16le", "UTF-16LE"},     {"iso-8859-1", "ISO-8859-1"}, {"us-ascii", "US-ASCII"},
      {"macroman", "MACROMAN"},     {"ms-ansi", "MS-ANSI"},   {"shift_jis", "SHIFT_JIS"},
  };
  t_symbol *utf8 = gensym("utf-8");
  for (const Case &c : cases) {
    t_symbol *s = gensym(c.symbol);
    EXPECT_STREQ(charset_encoding_sym2enc(s), c.iconv);
    // A known symbol is returned itself, an unknown or null one gives null, so the result can be
    // used directly as the validated encoding.
    EXPECT_EQ(charset_encoding_checkvalid(s), s);
    // Every set opens with the C library, under the system's own name.
    void *x = object_new(gensym("nobox"), gensym("charset_converter"), s, utf8);
    EXPECT_NE(x, nullptr) << c.symbol;
    object_free(x);
  }
  // Lookup goes by the exact symbol: "macroman" is known, but its iconv spelling "MACROMAN" is not
  // accepted as a symbol.
  EXPECT_EQ(charset_encoding_sym2enc(gensym("MACROMAN")), nullptr);
  EXPECT_EQ(charset_encoding_checkvalid(gensym("latin-9")), nullptr);
  EXPECT_EQ(charset_encoding_checkvalid(nullptr), nullptr);
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(Charset, ConverterMakesExactBlocks) {
  void *x = object_new(gensym("nobox"), gensym("charset_converter"), gensym("utf-8"), gensym("macroman"));
  ASSERT_NE(x, nullptr);
  char *out = nullptr;
  long n = 0;
  // Sent as a message, so the length 5 travels as a pointer-sized argument and the error code is
  // narrowed back from the returned pointer. The 5 bytes become 4, with no NUL added, unlike
  // charset_convert.
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(x, gensym("convert"), "caf\xC3\xA9", (void *)5, &out, &n), 0);
  EXPECT_EQ(block_text(out, n), "caf\x8E");
  sysmem_freeptr(out);

  // An empty text is an empty block, not a failure.
  out = nullptr;
  EXPECT_EQ(charset_converter_convert((t_charset_converter *)x, "", 0, &out, &n), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(n, 0);
  sysmem_freeptr(out);

  // Null text with a nonzero length and a null output pointer are both refused through the return
  // code alone; the check at the end finds no console line.
  EXPECT_EQ(charset_converter_convert((t_charset_converter *)x, nullptr, 3, &out, &n), -1);
  EXPECT_EQ(charset_converter_convert((t_charset_converter *)x, "abc", 3, nullptr, &n), -1);
  object_free(x);
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(Charset, ConversionErrorsAreReported) {
  struct Case {
    const char *from;
    const char *to;
    // A std::string carries its own size, which the surrogate case needs: its bytes 00 DC, read
    // little-endian as 0xDC00, begin with a NUL.
    std::string bytes;
  } cases[] = {
      {"utf-8", "macroman", "\xC4\x80"},     // a character Mac Roman lacks
      {"utf-8", "utf-16le", "ab\xFF" "cd"},  // not UTF-8
      {"utf-8", "utf-16be", "ab\xE2\x82"},   // cut inside a sequence
      {"utf-16le", "utf-8", std::string("\x00\xDC", 2)},  // lone low surrogate
      {"us-ascii", "utf-8", "\xC3\xA9"},
  };
  for (const Case &c : cases) {
    // Starts as a non-null dummy so that the check for null proves a failed conversion overwrites
    // the caller's pointer.
    char *out = (char *)1;
    long n = 5;
    EXPECT_EQ(charset_convert(gensym(c.from), c.bytes.data(), (long)c.bytes.size(), gensym(c.to), &out, &n), -1)
        << c.from << " " << c.to;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(take_errors(), std::vector<std::string>{"charset: error -1 converting character encodings"});
  }
}

TEST_F(Charset, ConvertersRefuseUnknownSets) {
  // An unknown name and a missing symbol fail alike: creation gives null, and each attempt posts
  // its own line, hence two equal lines below.
  EXPECT_EQ(object_new(gensym("nobox"), gensym("charset_converter"), gensym("klingon"), gensym("utf-8")), nullptr);
  EXPECT_EQ(object_new(gensym("nobox"), gensym("charset_converter"), nullptr, gensym("utf-8")), nullptr);
  EXPECT_EQ(take_errors(),
            (std::vector<std::string>{"charset: could not create new converter (bad or no character set supplied)",
                                      "charset: could not create new converter (bad or no character set supplied)"}));
  char *out = nullptr;
  long n = 0;
  // The one-shot call refuses the same inputs with -1. Console lines are not examined from here
  // on; the next SetUp drains whatever was posted.
  EXPECT_EQ(charset_convert(gensym("klingon"), "abc", 3, gensym("utf-8"), &out, &n), -1);
  EXPECT_EQ(charset_convert(nullptr, "abc", 3, gensym("utf-8"), &out, &n), -1);
  EXPECT_EQ(out, nullptr);
}

TEST_F(Charset, ConvertEndsWithNul) {
  char *out = nullptr;
  long n = 0;
  ASSERT_EQ(charset_convert(gensym("utf-8"), "abc", 3, gensym("utf-8"), &out, &n), 0);
  // The appended NUL is counted in n and in the block's size: 3 letters plus 1.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(sysmem_ptrsize(out), 4u);
  EXPECT_EQ(block_text(out, n), std::string("abc\0", 4));
  sysmem_freeptr(out);

  // A text that brings its own NUL gets no second one.
  ASSERT_EQ(charset_convert(gensym("utf-8"), "\xC3\xA9", 3, gensym("macroman"), &out, &n), 0);
  EXPECT_EQ(block_text(out, n), std::string("\x8E\0", 2));
  sysmem_freeptr(out);

  // Two little-endian units, 0x0061 and 0x00E9, become 1 + 2 bytes of UTF-8, and the added NUL
  // makes 4.
  ASSERT_EQ(charset_convert(gensym("utf-16le"), "a\0\xE9\0", 4, gensym("utf-8"), &out, &n), 0);
  EXPECT_EQ(block_text(out, n), std::string("a\xC3\xA9\0", 4));
  sysmem_freeptr(out);
}

TEST_F(Charset, MacRomanMatchesTheIconvCommand) {
  std::string sample = macroman_sample();
  std::string expected;
  // The outside command supplies the reference text, under its own name for the set. Without it
  // the comparisons below mean nothing, so a failure ends the test here.
  ASSERT_TRUE(run_iconv_command("MACINTOSH", "UTF-8", sample, expected));

  long n = 0;
  char *utf8 = charset_macromantoutf8(sample.data(), (long)sample.size(), &n);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(block_text(utf8, n), expected);

  long m = 0;
  char *back = charset_utf8tomacroman(utf8, n, &m);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(block_text(back, m), sample);
  sysmem_freeptr(back);
  sysmem_freeptr(utf8);

  // The same through a converter object.
  char *out = nullptr;
  ASSERT_EQ(charset_convert(gensym("macroman"), sample.data(), (long)sample.size(), gensym("utf-8"), &out, &n), 0);
  // n includes the NUL that charset_convert appends, which the reference text lacks, so one byte
  // is left off.
  EXPECT_EQ(block_text(out, n - 1), expected);
  sysmem_freeptr(out);
}

TEST_F(Charset, MacRomanLengthZeroConvertsTheNul) {
  long n = 0;
  // Zero here means up to and including the NUL, so the result is 6 bytes: "caf", C3 A9 and 00.
  // The converter object's convert differs, as an empty text of length 0 gave an empty block
  // there.
  char *utf8 = charset_macromantoutf8("caf\x8E", 0, &n);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(block_text(utf8, n), std::string("caf\xC3\xA9\0", 6));
  sysmem_freeptr(utf8);

  // The bytes C4 80 are U+0100, which Mac Roman cannot hold, so the result is null and one error
  // is posted.
  EXPECT_EQ(charset_utf8tomacroman("\xC4\x80", 0, &n), nullptr);
  EXPECT_EQ(take_errors().size(), 1u);
}

TEST_F(Charset, SymbolConversions) {
  // Symbols are unique per name, so comparing pointers compares text. Plain ASCII reads the same
  // in both encodings and comes back as the very same symbol.
  t_symbol *ascii = gensym("plain");
  EXPECT_EQ(charset_macromantoutf8_sym(ascii), ascii);
  EXPECT_EQ(charset_utf8tomacroman_sym(ascii), ascii);
  EXPECT_EQ(charset_macromantoutf8_sym(gensym("caf\x8E")), gensym("caf\xC3\xA9"));
  EXPECT_EQ(charset_utf8tomacroman_sym(gensym("caf\xC3\xA9")), gensym("caf\x8E"));
  // \xE9 followed by '!' is not UTF-8; the symbol is handed back unchanged instead of null.
  t_symbol *invalid = gensym("caf\xE9!");
  EXPECT_EQ(charset_utf8tomacroman_sym(invalid), invalid);
  EXPECT_EQ(charset_macromantoutf8_sym(nullptr), nullptr);
}

TEST_F(Charset, KeptConvertersServeManyThreads) {
  std::string sample = macroman_sample();
  std::string expected;
  ASSERT_TRUE(run_iconv_command("MACINTOSH", "UTF-8", sample, expected));
  std::vector<std::thread> threads;
  // One slot per thread, so no lock is needed; the vector is not resized while they run and is
  // read only after all have joined.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; t++) {
    // t is captured by value because the loop goes on changing it while the thread runs; the
    // shared strings are captured by reference and only read.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        long n = 0;
        char *utf8 = charset_macromantoutf8(sample.data(), (long)sample.size(), &n);
        if (!utf8 || block_text(utf8, n) != expected) mismatches[t]++;
        sysmem_freeptr(utf8);
      }
    });
  }
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
