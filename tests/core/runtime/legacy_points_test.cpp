// Entry points of the older kernel interface, legacy string lists and the
// legacy undo record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/runtime/legacy_points.h"
#include "core/objects/object.h"
#include "core/runtime/stringlist.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

namespace {

using console_capture::Line;

// The numbers are compared with the kind stored in each captured line, so they must match the
// numbering of the console capture.
constexpr int kPost = 0, kError = 1, kBug = 3;

TEST(LegacyPoints, EachReportsOnceOrStaysSilent) {
  // The lines are the complete expected output of one call: an extra line fails just like an
  // absent one, and an empty list means the call must say nothing. Entry points that return
  // something check the value inside the lambda.
  struct Case {
    const char *name;
    std::function<void()> call;
    std::vector<Line> lines;
  } cases[] = {
      {"plug_setloopfun", [] { plug_setloopfun(nullptr); }, {{kBug, "plug_setloopfun: no longer supported in qor 5."}}},
      {"drawstr", [] { drawstr("x"); }, {{kBug, "drawstr: no longer supported"}}},
      {"ed_new", [] { EXPECT_EQ(ed_new(nullptr), nullptr); }, {{kError, "ed_new: no longer supported"}}},
      {"ed_vis", [] { ed_vis(nullptr); }, {{kError, "ed_vis: no longer supported"}}},
      {"ed_settext", [] { ed_settext(nullptr, nullptr, 0); }, {{kError, "ed_settext: no longer supported"}}},
      {"off_tooff", [] { off_tooff(nullptr, nullptr); }, {{kBug, "off_tooff: not supported"}}},
      {"inspector_open", [] { inspector_open(nullptr); }, {{kPost, "inspector_open() no longer supported"}}},
      {"arrowcursor", [] { arrowcursor(); }, {{kBug, "arrowcursor: not supported"}}},
      {"off_new", [] { EXPECT_EQ(off_new(nullptr), nullptr); }, {{kBug, "off_new: not supported"}}},
      {"off_free", [] { off_free(nullptr); }, {{kBug, "off_free: not supported"}}},
      {"ed_openfile", [] { ed_openfile(nullptr); }, {{kBug, "ed_openfile: need to implement"}}},
      {"patchline_color", [] { EXPECT_EQ(patchline_color(nullptr), 0); }, {{kBug, "patchline_color: not supported"}}},
      {"hilite_settarget", [] { hilite_settarget(nullptr, nullptr); }, {}},
      {"hilite_clearall", [] { hilite_clearall(); }, {}},
      {"notify_free", [] { notify_free(nullptr); }, {}},
      {"GWorldFromPict", [] { GWorldFromPict(nullptr, nullptr); }, {}},
      {"CopyFromGWorld", [] { EXPECT_EQ(CopyFromGWorld(nullptr, nullptr), nullptr); }, {}},
  };
  // Empties the capture first, so the first case is not charged with older lines. In the loop the
  // comparison drains it again, which keeps each case separate.
  console_capture::console_lines();
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    k.call();
    EXPECT_EQ(console_capture::console_lines(), k.lines);
  }
  // Starting from 1 shows that the outputs are really written. The sum is computed as int and
  // cannot wrap, so zero means that all three are zero.
  uint16_t r = 1, g = 1, b = 1;
  color_getscreen(10, 10, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(c_usecolor(), 1);
  EXPECT_EQ(qor_buildplugin(), 0);
}

TEST(LegacyPoints, UrlEncodingIsBounded) {
  // Encoding works byte by byte: the two bytes of a UTF-8 character become two escapes, "%C3%A9".
  // Of the punctuation in the third row, "^" and "_" pass through unchanged.
  struct Case {
    const char *text, *encoded;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"a b#%()<>", "a%20b%23%25%28%29%3C%3E"},
      {"[\\]^_{|}~", "%5B%5C%5D%5E_%7B%7C%7D%7E"},
      {"\t\xC3\xA9", "%09%C3%A9"},
  };
  char out[64];
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(qor_urlencode(k.text, out, sizeof out), 0);
    EXPECT_STREQ(out, k.encoded);
  }
  // The prefix ends in three slashes and the absolute path brings its own, which makes four.
  EXPECT_EQ(qor_localpath2url("/tmp/a b", out, sizeof out), 0);
  EXPECT_STREQ(out, "file:////tmp/a%20b");
  char small[6];
  // The encoded text needs 8 bytes with its terminator and the buffer has 6. On failure the buffer
  // is left empty and not cut off in the middle of the text.
  EXPECT_EQ(qor_urlencode("ab cd", small, sizeof small), -1);  // "ab%20cd" does not fit
  EXPECT_STREQ(small, "");
  EXPECT_EQ(qor_urlencode(nullptr, out, sizeof out), -1);
  EXPECT_EQ(qor_localpath2url("x", nullptr, 8), -1);
}

// A legacy string list: a big-endian 16-bit count, then length-prefixed strings.
std::string string_list(const std::vector<std::string> &strings) {
  std::string bytes;
  bytes += (char)(strings.size() >> 8);
  bytes += (char)(strings.size() & 0xFF);
  for (const std::string &s : strings) {
    // One byte holds the length, so a string may have at most 255 bytes. A length of 200 is stored
    // as 0xC8, negative when read as a signed char, so a reader has to take it as unsigned.
    bytes += (char)(unsigned char)s.size();
    bytes += s;
  }
  return bytes;
}

TEST(LegacyPoints, PaletteColoursAndSavedBoxColours) {
  t_legacy_rgb c = {1, 2, 3};
  patcher_getcolor(nullptr, 3, &c);
  EXPECT_EQ(c.red, 0xFFFF);
  EXPECT_EQ(c.green, 0x6666);
  EXPECT_EQ(c.blue, 0x3333);
  patcher_getcolor(nullptr, 47, &c);
  EXPECT_EQ(c.red, 0x5EB3);
  patcher_getcolor(nullptr, 48, &c);  // past the palette: unchanged
  EXPECT_EQ(c.red, 0x5EB3);

  t_binbuf *b = binbuf_new();
  box_savecolor(b, 5);
  t_qor_int tp = 0, vp = 0;
  t_atom a[4];
  // The two positions are carried from call to call, so the loop walks through the four atoms of
  // "#X color 5;".
  for (t_atom &x : a) ASSERT_EQ(binbuf_getatom(b, &tp, &vp, &x), 0);
  EXPECT_EQ(atom_getsym(a), gensym("#X"));
  EXPECT_EQ(atom_getsym(a + 1), gensym("color"));
  EXPECT_EQ(atom_getlong(a + 2), 5);
  EXPECT_EQ(a[3].a_type, A_SEMI);
  object_free(b);
}

TEST(StringLists, StringsByNumberFromOne) {
  const std::string long_one(200, 'L');  // a length byte above 127
  // Static, so the bytes handed over by pointer stay valid after the test ends.
  static const std::string list = string_list({"first", long_one, "", "last"});
  sysres_addstring(list.data(), gensym("sltest"));
  // Numbers below 1 are treated as 1. The third string is empty and still succeeds, while number 5
  // is past the end and also gives an empty text, so only the result tells the two apart.
  struct Case {
    short n;
    short result;
    std::string text;
  } cases[] = {
      {1, 0, "first"}, {0, 0, "first"}, {-3, 0, "first"}, {2, 0, long_one},
      {3, 0, ""},      {4, 0, "last"},  {5, -1, ""},
  };
  char text[SYSRES_STRING_CHARS];
  for (const Case &k : cases) {
    SCOPED_TRACE(k.n);
    // Refilled before each call, so a call that leaves the buffer alone is noticed.
    strcpy(text, "stale");
    EXPECT_EQ(sysres_getstring(gensym("sltest"), k.n, text), k.result);
    EXPECT_EQ(std::string(text), k.text);
  }
  strcpy(text, "stale");
  EXPECT_EQ(sysres_getstring(gensym("slmissing"), 1, text), -1);
  EXPECT_STREQ(text, "");
}

// The undo record calls a plain function, so the codes are gathered in a global; the test clears
// it before each step it wants to observe.
std::vector<t_qor_int> g_codes;
void record_code(void *, void *, t_qor_int code) { g_codes.push_back(code); }

TEST(LegacyUndo, UndoTurnsIntoRedo) {
  t_legacy_undo *u = undo_new();
  ASSERT_NE(u, nullptr);
  undo_set(u, "Typing", record_code, nullptr, nullptr);
  char item[32];
  undo_setitem(u, item, sizeof item);
  EXPECT_STREQ(item, "Undo Typing");
  g_codes.clear();
  // One undo sends four codes in the fixed order 0, 1, 3, 2 and flips the record, so the next menu
  // text says "Redo".
  undo_undo(u);
  EXPECT_EQ(g_codes, (std::vector<t_qor_int>{0, 1, 3, 2}));
  undo_setitem(u, item, sizeof item);
  EXPECT_STREQ(item, "Redo Typing");
  // Clearing sends code 4 and drops the callback, which is why the later undo records nothing.
  undo_clear(u);
  EXPECT_EQ(g_codes.back(), 4);
  g_codes.clear();
  undo_undo(u);  // forgotten: nothing runs
  EXPECT_TRUE(g_codes.empty());
  undo_free(u);
}

}  // namespace
