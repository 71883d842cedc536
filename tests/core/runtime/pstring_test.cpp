/*
 * Checks string functions that work on 256-byte buffers whose first byte is the length, so a
 * string has at most 255 characters and needs no closing NUL. A small helper builds such buffers
 * from ordinary text and reads them back for comparison. Results that would be too long are
 * expected to be cut, not to run over the buffer.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/runtime/pstring.h"

namespace {

// A 256-byte length-prefixed buffer built from text, read back as text.
struct P {
  unsigned char b[PSTRING_BUFSIZE];
  explicit P(const std::string &text = "") { set(text); }
  void set(const std::string &text) {
    // The filler is not 0, so a function that looks for a NUL behind the text instead of using the
    // length byte gives a wrong result. The text set here must not exceed 255 characters.
    memset(b, 0x7f, sizeof b);
    b[0] = (unsigned char)text.size();
    memcpy(b + 1, text.data(), text.size());
  }
  std::string str() const { return std::string((const char *)b + 1, b[0]); }
};

TEST(PString, ConversionsCutAt255) {
  P p;
  ctopcpy(p.b, "hello");
  EXPECT_EQ(p.str(), "hello");
  char c[PSTRING_BUFSIZE];
  ptoccpy(c, p.b);
  EXPECT_STREQ(c, "hello");

  std::string longtext(300, 'z');
  ctopcpy(p.b, longtext.c_str());
  EXPECT_EQ(p.b[0], 255);
  ptoccpy(c, p.b);
  EXPECT_EQ(strlen(c), 255u);

  P q;
  // The source comes first here, while ctopcpy and ptoccpy take the destination first.
  pstrcpy(P("copy me").b, q.b);
  EXPECT_EQ(q.str(), "copy me");
}

TEST(PString, AppendAndInsertNeverPass255) {
  P a("abc");
  // pstrcat takes the destination first and pstrapp takes it second, although both append.
  pstrcat(a.b, P("def").b);
  EXPECT_EQ(a.str(), "abcdef");
  pstrapp(P("gh").b, a.b);
  EXPECT_EQ(a.str(), "abcdefgh");
  pstrinsert(a.b, P("01").b);
  EXPECT_EQ(a.str(), "01abcdefgh");

  P big(std::string(200, 'x'));
  pstrcat(big.b, P(std::string(100, 'y')).b);
  EXPECT_EQ(big.b[0], 255);
  EXPECT_EQ(big.str(), std::string(200, 'x') + std::string(55, 'y'));

  P front(std::string(200, 'x'));
  pstrinsert(front.b, P(std::string(100, 'y')).b);
  // The inserted text is kept whole and the old text loses its end: 100 + 155 = 255.
  EXPECT_EQ(front.str(), std::string(100, 'y') + std::string(155, 'x'));

  P self("ab");
  // Source and destination are the same buffer, so the source must still be readable after the old
  // text has moved up.
  pstrinsert(self.b, self.b);
  EXPECT_EQ(self.str(), "abab");
}

TEST(PString, CompareIsPositiveWhenFirstSortsEarlier) {
  struct Case {
    const char *a, *b;
    // The sign is the reverse of strcmp. Bytes compare as unsigned, so 0x80 sorts after "a".
    t_qor_int expect;
  } cases[] = {{"abc", "abd", 1}, {"abd", "abc", -1}, {"ab", "abc", 1}, {"abc", "ab", -1},
               {"abc", "abc", 0}, {"", "", 0},        {"\x80", "a", -1}};
  for (const Case &c : cases) EXPECT_EQ(pstrcmp(P(c.a).b, P(c.b).b), c.expect) << c.a << " / " << c.b;
}

TEST(PString, VolumeParts) {
  // The colon appears in both parts. A name without a colon counts as a volume and gets one added.
  struct Case {
    const char *src, *vol, *novol;
  } cases[] = {
      {"Disk:folder:file", "Disk:", ":folder:file"},
      {"Disk:", "Disk:", ":"},
      {"file", "file:", ":"},
      {":rel:x", ":", ":rel:x"},
  };
  for (const Case &c : cases) {
    P v, n;
    pstrvolcpy(P(c.src).b, v.b);
    pstrnovolcpy(P(c.src).b, n.b);
    EXPECT_EQ(v.str(), c.vol) << c.src;
    EXPECT_EQ(n.str(), c.novol) << c.src;
  }
  P v;
  pstrvolcpy(P(std::string(255, 'd')).b, v.b);
  // There is no room for a colon behind 255 characters, so it takes the place of the last one.
  EXPECT_EQ(v.b[0], 255);
  EXPECT_EQ(v.b[255], ':');
}

TEST(PString, DePathKeepsTheNameAfterTheLastColon) {
  struct Case {
    // Blanks right after the last colon are dropped as well, but later ones stay: "a: b c" gives
    // "b c".
    const char *in, *out;
  } cases[] = {{"Disk:folder:  name", "name"}, {"name", "name"}, {"a:", ""}, {"a: b c", "b c"}};
  for (const Case &c : cases) {
    P p(c.in);
    DePath(p.b);
    EXPECT_EQ(p.str(), c.out) << c.in;
  }
}

TEST(PString, IndStringCopyReadsTheNthString) {
  // The list starts with a two-byte count, high byte first, followed by the strings, each behind
  // its length byte. Numbering starts at 1.
  std::vector<unsigned char> list = {0, 3};
  for (const char *s : {"one", "", "three"}) {
    list.push_back((unsigned char)strlen(s));
    list.insert(list.end(), s, s + strlen(s));
  }
  char out[PSTRING_BUFSIZE];
  IndStringCopy(list.data(), 1, out);
  EXPECT_STREQ(out, "one");
  IndStringCopy(list.data(), 2, out);
  EXPECT_STREQ(out, "");
  IndStringCopy(list.data(), 3, out);
  EXPECT_STREQ(out, "three");
  for (t_qor_int n : {0, 4, -1}) {
    // Old content must be replaced by an empty string when the number is outside 1 to 3.
    strcpy(out, "stale");
    IndStringCopy(list.data(), n, out);
    EXPECT_STREQ(out, "") << n;
  }
}

}  // namespace
