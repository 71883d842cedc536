// Message buffers: the storage layout, symbol conversion, insertion, growth,
// iteration and queries, deletion, text and file round trips, saved boxes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/binbuf_fixture.h"
#include "core/objects/atombuf.h"
#include "core/objects/binbuf.h"
#include "core/objects/textwriter.h"
#include "core/temp_folder.h"

using namespace binbuf_test;

namespace {

// Checks message buffers, which keep their atoms in one handle: a byte per atom for its type, then
// the packed values from b_valueoffset on. A walk through a buffer therefore needs a type position
// and a value position that move together, and deletion and copying take such pairs. The tests go
// from raw storage to symbol conversion, queries, deletion, text, files and saved boxes, mostly
// comparing the atoms as text. posted() hands over the messages since its last call, so a test
// sees just the new ones. Handles and buffers that a call returns are released by the test.
class BinbufStorage : public BinbufTest {};

// Goes through the handle on every call, since the storage can move when the buffer grows; a
// pointer kept across an insertion could dangle.
const unsigned char *types(t_binbuf *b) { return reinterpret_cast<const unsigned char *>(*b->b_storage); }

template <class T>
T value_at(t_binbuf *b, t_qor_int offset) {
  // The offset counts from the start of the value area. The bytes are copied because values are
  // packed without alignment: in the layout test a double starts 12 bytes into the storage.
  T v;
  memcpy(&v, *b->b_storage + b->b_valueoffset + offset, sizeof v);
  return v;
}

TEST_F(BinbufStorage, NewBufferIsEmpty) {
  t_binbuf *b = binbuf_new();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->b_count, 0);
  // Even an empty buffer has a zero byte that ends the types; padded to a multiple of 4, it puts
  // the value area at 4.
  EXPECT_EQ(b->b_valueoffset, 4);
  EXPECT_EQ(b->b_used, 4);
  EXPECT_EQ(sysmem_handlesize(b->b_storage), 4u);
  EXPECT_EQ(types(b)[0], 0);
  EXPECT_EQ(object_classname(b), gensym("binbuf"));
  object_free(b);
}

TEST_F(BinbufStorage, LayoutOfMixedAtoms) {
  t_binbuf *b = binbuf_new();
  t_atom atoms[] = {L(5), F(0.5), S("a"), T(A_SEMI)};
  binbuf_append(b, nullptr, 4, atoms);
  ASSERT_EQ(b->b_count, 4);
  // Four type bytes and the closing zero make 5 bytes, which round up to a value offset of 8. The
  // semicolon has a type byte but takes no value bytes.
  EXPECT_EQ(std::vector<int>(types(b), types(b) + 5), (std::vector<int>{1, 2, 3, 10, 0}));
  EXPECT_EQ(b->b_valueoffset, 8);
  EXPECT_EQ(value_at<int32_t>(b, 0), 5);
  // The long before it occupies 4 bytes, so the double starts at 4 and the symbol pointer at 4 + 8
  // = 12.
  EXPECT_EQ(value_at<double>(b, 4), 0.5);
  EXPECT_EQ(value_at<t_symbol *>(b, 12), gensym("a"));
  // Pointer slots are pointer-sized: 4 + 8 + 8 value bytes after offset 8.
  EXPECT_EQ(b->b_used, 8 + 4 + 8 + BINBUF_PTR_SIZE);
  EXPECT_EQ(contents_text(b), "5 0.5 a ;");
  object_free(b);
}

TEST_F(BinbufStorage, GrowthKeepsEveryAtom) {
  // One atom at a time through every insertion mode, so that the type area
  // grows many times and the values move each time.
  t_binbuf *b = binbuf_new();
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; i++) {
    t_atom a[1];
    switch (i % 4) {
      case 0: a[0] = L(i); break;
      case 1: a[0] = F(i + 0.5); break;
      case 2: a[0] = S(("s" + std::to_string(i)).c_str()); break;
      case 3: a[0] = T(A_COMMA); break;
    }
    if (i % 1000 == 999) {
      // Set discards what was there, so the expected list starts again with a single atom.
      binbuf_set(b, nullptr, 1, a);
      expected.assign(1, atom_text(a[0]));
    } else if (i % 2) {
      binbuf_append(b, nullptr, 1, a);
      expected.push_back(atom_text(a[0]));
    } else {
      // Insert closes the message with a semicolon, which append does not do, hence the two
      // expected entries.
      binbuf_insert(b, nullptr, 1, a);
      expected.push_back(atom_text(a[0]));
      expected.push_back(";");
    }
  }
  auto got = contents(b);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(atom_text(got[i]), expected[i]) << i;
  EXPECT_EQ(b->b_valueoffset % 4, 0);
  // The type area needs a byte for each atom plus the closing zero.
  EXPECT_GE(b->b_valueoffset, b->b_count + 1);
  object_free(b);
}

TEST_F(BinbufStorage, LongRunsKeepEveryAtom) {
  t_binbuf *b = binbuf_new();
  std::string expected;
  for (int i = 0; i < 20000; i++) {
    t_atom a[2] = {L(i), S(i % 2 ? "odd" : "even")};
    binbuf_append(b, nullptr, 2, a);
  }
  auto got = contents(b);
  ASSERT_EQ(got.size(), 40000u);
  for (int i = 0; i < 20000; i++) {
    // Fatal, so that one lost atom does not produce thousands of follow-up failures.
    ASSERT_EQ(got[2 * i].a_w.w_long, i);
    ASSERT_EQ(got[2 * i + 1].a_w.w_sym, gensym(i % 2 ? "odd" : "even"));
  }
  object_free(b);
}

TEST_F(BinbufStorage, ClearShrinksZeroKeeps) {
  t_binbuf *b = from_text("a b c 1 2 3 4.5;");
  binbuf_zero(b);
  EXPECT_EQ(b->b_count, 0);
  // Zeroing resets the counts but keeps the handle at its size, whereas clearing below cuts it
  // back to the 4 bytes of a new buffer.
  EXPECT_GT(sysmem_handlesize(b->b_storage), 4u);
  EXPECT_EQ(contents_text(b), "");
  binbuf_addsym(b, gensym("x"));
  EXPECT_EQ(contents_text(b), "x");
  binbuf_clear(b);
  EXPECT_EQ(b->b_count, 0);
  EXPECT_EQ(b->b_used, 4);
  EXPECT_EQ(sysmem_handlesize(b->b_storage), 4u);
  object_free(b);
}

// ---- Symbol conversion --------------------------------------------------------

struct ConvertCase {
  const char *in;
  const char *out;  // the atom as atom_text shows it
};

// TEST_F tests use this class too; they have no parameter, so GetParam() must not be called in
// them.
class BinbufConvert : public BinbufTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(BinbufConvert, SetConvertsSymbols) {
  t_binbuf *b = binbuf_new();
  t_atom a = S(GetParam().in);
  binbuf_set(b, nullptr, 1, &a);
  ASSERT_EQ(b->b_count, 1);
  // The text form does not show all type differences: the symbol "$0" and the dollar atom "$3"
  // print alike, which is why the next test looks at a_type.
  EXPECT_EQ(contents_text(b), GetParam().out);
  object_free(b);
}

// The C++ literals double each backslash: the input written "$1\\;" is $1\; and becomes a dollar
// symbol whose text keeps the semicolon without the backslash. An unescaped leading separator wins
// over the rest, so ";foo" gives just ";".
INSTANTIATE_TEST_SUITE_P(Table, BinbufConvert,
                         ::testing::Values(ConvertCase{"$3", "$3"}, ConvertCase{"$3x", "$sym:3x"},
                                           ConvertCase{"$31", "$31"}, ConvertCase{"$10", "$sym:10"},
                                           ConvertCase{"$0", "$0"}, ConvertCase{"$1\\;", "$sym:1;"},
                                           ConvertCase{";foo", ";"}, ConvertCase{",", ","},
                                           ConvertCase{"a\\ b", "a b"}, ConvertCase{"a\\\\b", "a\\b"},
                                           ConvertCase{"plain", "plain"}, ConvertCase{"$x", "$x"}));

TEST_F(BinbufConvert, DollarZeroStaysASymbolAndDollarsAreTyped) {
  t_binbuf *b = binbuf_new();
  t_atom a[] = {S("$0"), S("$3")};
  binbuf_set(b, nullptr, 2, a);
  auto got = contents(b);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].a_type, A_SYM);
  EXPECT_EQ(got[1].a_type, A_DOLLAR);
  EXPECT_EQ(got[1].a_w.w_long, 3);
  // The caller's atoms are converted in place.
  EXPECT_EQ(a[1].a_type, A_DOLLAR);
  object_free(b);
}

TEST_F(BinbufConvert, InsertTurnsPoundArgumentsIntoDollars) {
  t_binbuf *b = binbuf_new();
  t_atom a[] = {S("#1"), S("#0"), S("#1-x"), S("#12"), S("$1")};
  EXPECT_EQ(binbuf_insert(b, nullptr, 5, a), 0);
  auto got = contents(b);
  // Five atoms and the semicolon that insert adds.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].a_type, A_DOLLAR);
  EXPECT_EQ(got[0].a_w.w_long, 1);
  EXPECT_EQ(got[1].a_type, A_DOLLAR);
  EXPECT_EQ(got[1].a_w.w_long, 0);
  // "#1" followed by more text becomes a dollar symbol, while "#12" below, with a second digit, is
  // left unchanged.
  EXPECT_EQ(atom_text(got[2]), "$sym:1-x");
  EXPECT_EQ(atom_text(got[3]), "#12");
  EXPECT_EQ(atom_text(got[4]), "$1");  // only "#" forms here: "$1" stays a symbol
  EXPECT_EQ(got[4].a_type, A_SYM);
  EXPECT_EQ(got[5].a_type, A_SEMI);
  object_free(b);
}

TEST_F(BinbufConvert, InsertLimitsAMessageTo4096Atoms) {
  t_binbuf *b = binbuf_new();
  std::vector<t_atom> many(5000, L(7));
  binbuf_insert(b, nullptr, 5000, many.data());
  EXPECT_EQ(posted().warnings, std::vector<std::string>{"message too long"});
  // The limit counts the atoms given, not the closing semicolon: 4096 + 1. The other 904 atoms are
  // dropped with a warning.
  EXPECT_EQ(b->b_count, 4097);
  EXPECT_EQ(contents(b).back().a_type, A_SEMI);
  // Counts of zero or less add nothing at all, not even a semicolon.
  binbuf_insert(b, nullptr, 0, many.data());
  binbuf_insert(b, nullptr, -3, many.data());
  EXPECT_EQ(b->b_count, 4097);
  object_free(b);
}

TEST_F(BinbufConvert, FormatInsertAndVersion) {
  t_binbuf *b = binbuf_new();
  binbuf_vinsert(b, "lfs-o", 3, 2.5, gensym("x"), (void *)b);
  binbuf_version(b);
  auto got = contents(b);
  // The "-" in the format yields no atom, so the message is four atoms and a semicolon, followed
  // by the three of the version line.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(atoms_text(4, got.data()), "3 2.5 x <obj>");
  EXPECT_EQ(got[3].a_w.w_obj, (t_object *)b);
  EXPECT_EQ(atoms_text(4, got.data() + 4), "; qor v2 ;");
  // At most 32 atoms.
  t_binbuf *c = binbuf_new();
  std::string fmt(40, 'l');
  binbuf_vinsert(c, fmt.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40);
  // 32 of the 40 longs and the closing semicolon.
  EXPECT_EQ(c->b_count, 33);
  object_free(b);
  object_free(c);
}

// ---- Iteration and queries ------------------------------------------------------

class BinbufQuery : public BinbufTest {};

TEST_F(BinbufQuery, IterationEnds) {
  t_binbuf *b = from_text("a 1 2.5");
  t_qor_int tp = 0, vp = 0, v = 0;
  t_atom a;
  // Here 0 means success and 1 failure. Both a wrong type and the end of the buffer answer 1; they
  // differ in that the positions move past an atom of the wrong type but stay put at the end.
  EXPECT_EQ(binbuf_getlong(b, &tp, &vp, &v), 1);  // a symbol: positions advance anyway
  EXPECT_EQ(tp, 1);
  EXPECT_EQ(binbuf_getlong(b, &tp, &vp, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(binbuf_getatom(b, &tp, &vp, &a), 0);
  EXPECT_FLOAT_EQ(a.a_w.w_float, 2.5f);
  EXPECT_EQ(binbuf_getatom(b, &tp, &vp, &a), 1);
  EXPECT_EQ(a.a_type, A_NOTHING);
  EXPECT_EQ(tp, 3);
  EXPECT_EQ(binbuf_getatom(b, &tp, &vp, &a), 1);
  EXPECT_EQ(tp, 3);
  // Positions outside the buffer are refused.
  tp = -1;
  EXPECT_EQ(binbuf_getatom(b, &tp, &vp, &a), 1);
  tp = 0;
  vp = 1000;
  EXPECT_EQ(binbuf_getatom(b, &tp, &vp, &a), 1);
  EXPECT_EQ(binbuf_getatom(nullptr, &tp, &vp, &a), 1);
  object_free(b);
}

// In these rows misc adds 1 for a leading "p" or "patcher" and 2 for a separator in the text, so
// "patcher; x" gives 3. A "p" further on, as in "5 p", does not count.
TEST_F(BinbufQuery, Tests) {
  struct Case {
    const char *text;
    t_qor_int misc, chkload;
  } cases[] = {
      {"p 1 2", 1, 0},         {"patcher; x", 3, 0},  {"a, b", 2, 0},      {"qor v2;", 2, 1},
      {"#N vpatcher 1", 0, 1}, {"new", 0, 1},         {"table 1 2", 0, 1}, {"", 0, 0},
      {"5 p", 0, 0},
  };
  for (auto &c : cases) {
    t_binbuf *b = from_text(c.text);
    EXPECT_EQ(binbuf_misc(b), c.misc) << c.text;
    EXPECT_EQ(binbuf_chkload(b), c.chkload) << c.text;
    object_free(b);
  }
  t_binbuf *b = from_text("set 1 2.5 x;");
  EXPECT_EQ(binbuf_issym(b, gensym("set")), 1);
  // "x" is in the buffer but not at its start, and only the first atom is compared.
  EXPECT_EQ(binbuf_issym(b, gensym("x")), 0);
  t_atom a;
  EXPECT_EQ(binbuf_firstatom(b, &a), 0);
  EXPECT_EQ(a.a_w.w_sym, gensym("set"));
  // The semicolon counts as an atom: set, 1, 2.5, x and ;.
  EXPECT_EQ(binbuf_countatoms(b), 5);
  object_free(b);
}

// The pattern must occur as an unbroken run: "1 x" fails because 2.5 stands between them. An empty
// pattern is found, a pattern longer than the buffer is not, and numbers compare by value, so
// "2.50" finds 2.5.
TEST_F(BinbufQuery, Subset) {
  struct Case {
    const char *pattern;
    t_qor_int found;
  } cases[] = {{"1 2.5", 1}, {"2.5 x", 1}, {"x ;", 1}, {"1 x", 0}, {"set 1 2.5 x ; y", 0}, {"", 1}, {"2.50", 1}};
  t_binbuf *b = from_text("set 1 2.5 x;");
  for (auto &c : cases) {
    t_binbuf *p = from_text(c.pattern);
    EXPECT_EQ(binbuf_subset(b, p), c.found) << c.pattern;
    object_free(p);
  }
  object_free(b);
}

TEST_F(BinbufQuery, Tables) {
  t_binbuf *b = binbuf_new();
  t_handle h = sysmem_newhandle(300 * sizeof(t_qor_int));
  for (t_qor_int i = 0; i < 300; i++) memcpy(*h + i * sizeof(t_qor_int), &i, sizeof i);
  binbuf_addsym(b, gensym("table"));
  EXPECT_EQ(binbuf_inshandle(b, h, 300), 0);
  // The name "table" and 300 values, with no semicolon added.
  EXPECT_EQ(b->b_count, 301);

  t_handle out = nullptr;
  t_qor_int count = 0;
  EXPECT_EQ(binbuf_gethandle(b, &out, &count, gensym("table")), 0);
  ASSERT_EQ(count, 300);
  // The returned handle holds full t_qor_int values again, in the same form as the handle put in,
  // although the buffer stores longs in 4 bytes.
  EXPECT_EQ(memcmp(*out, *h, 300 * sizeof(t_qor_int)), 0);
  EXPECT_TRUE(posted().warnings.empty());
  sysmem_freehandle(out);

  binbuf_addsym(b, gensym("extra"));
  EXPECT_EQ(binbuf_gethandle(b, &out, &count, gensym("table")), 0);
  // A trailing atom that is not a number ends the table: the values before it are still returned,
  // with a warning and a success code.
  EXPECT_EQ(count, 300);
  EXPECT_EQ(posted().warnings, std::vector<std::string>{"extra baggage after table"});
  sysmem_freehandle(out);
  // The buffer starts with "table", so asking for another name fails.
  EXPECT_EQ(binbuf_gethandle(b, &out, &count, gensym("other")), 1);
  // A table is not evaluated.
  EXPECT_EQ(binbuf_loadeval(b, 0, nullptr, nullptr), nullptr);
  sysmem_freehandle(h);
  object_free(b);
}

TEST_F(BinbufQuery, PrintPostsEveryAtom) {
  t_binbuf *b = from_text("a 1;");
  binbuf_print(b);
  auto p = posted();
  // Each atom is posted separately after a blank of its own: two heading posts and three pairs
  // make eight.
  EXPECT_EQ(p.posts, (std::vector<std::string>{"prbuf:", "--", " ", "a", " ", "1", " ", ";"}));
  object_free(b);
}

// ---- Deletion and copies ----------------------------------------------------------

class BinbufDelete : public BinbufTest {};

TEST_F(BinbufDelete, RemovesARangeAndShrinks) {
  t_binbuf *b = from_text("a 1 2.5 b; c");
  // Positions of atom 1 and atom 4.
  t_qor_int tp = 0, vp = 0, from_t, from_v;
  t_atom a;
  binbuf_getatom(b, &tp, &vp, &a);
  from_t = tp, from_v = vp;
  // One read has passed "a"; three more pass 1, 2.5 and b. The range is therefore 1 to 4 with the
  // end excluded, and the semicolon at 4 stays.
  for (int i = 0; i < 3; i++) binbuf_getatom(b, &tp, &vp, &a);
  t_qor_int used = b->b_used;
  EXPECT_EQ(binbuf_delete(b, from_t, tp, from_v, vp), 0);
  EXPECT_EQ(contents_text(b), "a ; c");
  EXPECT_LT(b->b_used, used);
  // The handle is cut to the bytes in use, so deleting really gives memory back.
  EXPECT_EQ((t_qor_int)sysmem_handlesize(b->b_storage), b->b_used);
  // Everything.
  EXPECT_EQ(binbuf_delete(b, 0, b->b_count, 0, b->b_used - b->b_valueoffset), 0);
  EXPECT_EQ(b->b_count, 0);
  EXPECT_GE(sysmem_handlesize(b->b_storage), 4u);
  object_free(b);
}

TEST_F(BinbufDelete, RefusesMismatchedPositions) {
  t_binbuf *b = from_text("a 1 2.5 b");
  std::string before = contents_text(b);
  struct {
    t_qor_int ft, tt, fv, tv;
  } bad[] = {{0, 1, 0, 4}, {1, 0, 0, 0}, {0, 9, 0, 0}, {-1, 1, 0, 8}, {1, 2, 8, 4}, {1, 2, 8, 100}};
  for (auto &c : bad) EXPECT_EQ(binbuf_delete(b, c.ft, c.tt, c.fv, c.tv), -2);
  EXPECT_EQ(contents_text(b), before);
  object_free(b);
}

TEST_F(BinbufDelete, CopyFromAPosition) {
  t_binbuf *b = from_text("a 1 2.5 b; c");
  t_qor_int tp = 0, vp = 0;
  t_atom a;
  binbuf_getatom(b, &tp, &vp, &a);
  binbuf_getatom(b, &tp, &vp, &a);
  // Two reads have passed "a" and 1, so the copy begins at 2.5 and runs to the end of the buffer.
  t_binbuf *c = binbuf_copyfrom(b, tp, vp, tp);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(contents_text(c), "2.5 b ; c");
  // One byte off, the value position no longer matches the type position, and no copy is made.
  EXPECT_EQ(binbuf_copyfrom(b, tp, vp + 1, tp), nullptr);
  t_atombuf *ab = atombuf_frombinbuf(b, tp, vp, tp);
  EXPECT_EQ(atoms_text(ab->a_argc, ab->a_argv), "2.5 b ; c");
  // An atombuf has its own free call; object_free is for the buffers.
  atombuf_free(ab);
  object_free(c);
  object_free(b);
}

// ---- Text ----------------------------------------------------------------------

class BinbufText : public BinbufTest {};

// A semicolon is written with a return after it, but text that does not end in one gets none. The
// writer keeps what the reader needs to restore the types: "1." retains its point to stay a float,
// "12" its quotes to stay a symbol, and \$1 its backslash to differ from the argument $1. Number
// spellings are not kept: 0x10 comes back as 16.
TEST_F(BinbufText, TextRoundTrips) {
  struct Case {
    const char *in;
    const char *out;  // the text written back
  } cases[] = {
      {"a b, c; d", "a b, c;\rd"},
      {"set 5 -3 0.5 1.;", "set 5 -3 0.5 1.;\r"},
      {"\"a b\" \\; \\, \"12\"", "\"a b\" \\; \\, \"12\""},
      {"$1 $2-x \\$1", "$1 $2-x \\$1"},
      {"0x10 .5 1.2.3", "16 0.5 1.2.3"},
      {"", ""},
  };
  for (auto &c : cases) {
    t_binbuf *b = from_text(c.in);
    std::string text = to_text(b);
    EXPECT_EQ(text, c.out) << c.in;
    // The written text reads back as the same atoms.
    t_binbuf *again = from_text(text);
    EXPECT_EQ(contents_text(again), contents_text(b)) << c.in;
    object_free(again);
    object_free(b);
  }
}

TEST_F(BinbufText, FloatsKeepTheStoredDouble) {
  t_binbuf *b = binbuf_new();
  binbuf_vinsert(b, "ff", 0.25, 12.999999);
  // The text is rounded for display, so 12.999999 is written as "13.", with the point marking it
  // as a float.
  EXPECT_EQ(to_text(b), "0.25 13.;\r");
  object_free(b);
}

TEST_F(BinbufText, AddTextKeepsSeparatorsAsSymbols) {
  t_binbuf *b = from_text("x;");
  t_handle h = sysmem_newhandle(7);
  memcpy(*h, "a, b; c", 7);
  // The handle has no closing zero; its length is passed along. The call adds to the buffer, and
  // here separators become plain symbols instead of ending a message.
  EXPECT_EQ(binbuf_addtext(b, h, 7), 0);
  auto got = contents(b);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[1].a_type, A_SEMI);  // from the first text
  EXPECT_EQ(got[3].a_type, A_SYM);
  EXPECT_EQ(got[3].a_w.w_sym, gensym(","));
  EXPECT_EQ(got[5].a_w.w_sym, gensym(";"));
  // Replacing text empties first.
  EXPECT_EQ(binbuf_text(b, h, 7), 0);
  // a , b ; c, with the earlier "x ;" gone.
  EXPECT_EQ(b->b_count, 5);
  sysmem_freehandle(h);
  object_free(b);
}

TEST_F(BinbufText, MacRomanTextIsConverted) {
  // "caf\x8e" is Mac Roman for "café"; its curly quotes act as double quotes.
  t_binbuf *b = from_text("caf\x8e \xd4" "a b\xd5");
  auto got = contents(b);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(atom_text(got[0]), "caf\xc3\xa9");
  EXPECT_EQ(atom_text(got[1]), "a b");
  object_free(b);
}

TEST_F(BinbufText, BadArgumentsAreRefused) {
  t_binbuf *b = binbuf_new();
  t_qor_int size = 5;
  EXPECT_NE(binbuf_totext(b, nullptr, &size), 0);
  // The size starts at 5 to show that a failing call resets it to 0.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(binbuf_text(b, nullptr, 10), 0);
  EXPECT_EQ(b->b_count, 0);
  // A size beyond the handle reads only the handle.
  t_handle h = sysmem_newhandle(3);
  memcpy(*h, "a b", 3);
  EXPECT_EQ(binbuf_text(b, h, 1000), 0);
  EXPECT_EQ(contents_text(b), "a b");
  sysmem_freehandle(h);
  object_free(b);
}

// ---- Files -------------------------------------------------------------------------

class BinbufFile : public BinbufTest {
 protected:
  void SetUp() override {
    BinbufTest::SetUp();
    dir_ = make_temp_folder("binbuf_test_");
    // With an empty folder name path() would give "/out.txt", in the root folder.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { remove_folder(dir_); }
  std::string path(const char *name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(BinbufFile, TextFileRoundTrip) {
  t_binbuf *b = from_text("#N vpatcher 10 20; #P newex 1 2 3 \\$1 \"a b\" 0.5; #P pop;");
  std::string file = path("out.txt");
  EXPECT_EQ(binbuf_write(b, file.c_str(), 0, 0), 0);
  // Opened in binary mode so that the stream does not translate the line ends under test.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Line breaks are written natively.
  EXPECT_EQ(text.str(), "#N vpatcher 10 20;\n#P newex 1 2 3 \\$1 \"a b\" 0.5;\n#P pop;\n");

  t_binbuf *c = binbuf_new();
  EXPECT_EQ(binbuf_read(c, file.c_str(), 0, 0), 0);
  EXPECT_EQ(contents_text(c), contents_text(b));

  t_handle h = nullptr;
  t_qor_int size = 0;
  EXPECT_EQ(readtohandle(file.c_str(), 0, &h, &size), 0);
  // The string is built from the size, without relying on a closing zero in the handle.
  EXPECT_EQ(std::string(*h, (size_t)size), text.str());
  read_dispose(h);
  object_free(b);
  object_free(c);
}

TEST_F(BinbufFile, FailuresAreReported) {
  t_binbuf *b = from_text("a b");
  std::string missing = path("missing.txt");
  EXPECT_NE(binbuf_read(b, missing.c_str(), 0, 0), 0);
  auto errors = posted().errors;
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 tests for a prefix; the error number that follows is left open.
  EXPECT_EQ(errors[0].rfind(missing + ": can't load, error ", 0), 0u) << errors[0];

  t_handle h = nullptr;
  EXPECT_EQ(readtohandle(missing.c_str(), 0, &h, nullptr), 1);
  EXPECT_EQ(posted().errors, std::vector<std::string>{missing + ": can't open"});

  std::string nodir = path("nodir/out.txt");
  EXPECT_EQ(binbuf_write(b, nodir.c_str(), 0, 0), 1);
  errors = posted().errors;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(": error "), std::string::npos);
  EXPECT_NE(errors[0].find(" creating file"), std::string::npos);
  object_free(b);
}

TEST_F(BinbufFile, BinaryFormReportsItsState) {
  t_binbuf *b = from_text("a b");
  std::string file = path("out.qorb");
  t_qor_int wrote = binbuf_write(b, file.c_str(), 0, 1);
  if (wrote == 0) {
    // A binary writer exists: the file reads back as the same atoms.
    t_binbuf *c = binbuf_new();
    EXPECT_EQ(binbuf_read(c, file.c_str(), 0, 1), 0);
    EXPECT_EQ(contents_text(c), "a b");
    object_free(c);
  } else {
    EXPECT_EQ(posted().errors, std::vector<std::string>{file + ": binary message files can't be written yet"});
    EXPECT_EQ(binbuf_read(b, file.c_str(), 0, 1), 1);
    EXPECT_EQ(posted().errors, std::vector<std::string>{file + ": binary message files can't be read yet"});
    // The failed read has emptied the buffer, which held "a b" before, so a caller cannot count on
    // its old contents after an error.
    EXPECT_EQ(b->b_count, 0);
  }
  object_free(b);
}

// ---- Saved boxes ----------------------------------------------------------------------

class BinbufSavebox : public BinbufTest {};

TEST_F(BinbufSavebox, SavedLineReadsBackAsTheBoxText) {
  // Box text with a dollar, a dollar symbol, an escaped separator and a blank.
  t_binbuf *box = from_text("foo $1 $2-x \\; \"a b\" 1.5, bar;");
  t_binbuf *patch = binbuf_new();
  binbuf_savebox(box, patch, gensym("newex"), 10, -20, 0x10032, 7, 1, 0);
  std::string text = to_text(patch);
  // The flags 0x10032 are saved as their low 16 bits, 0x32 = 50. Dollars and separators of the box
  // are escaped so that they do not act as arguments or end the patcher's line. The symbol ";" is
  // escaped twice and shows three backslashes in the file. The last two semicolons are the box's
  // own, escaped, and the one that closes the line.
  EXPECT_EQ(text, "#P hidden newex 10 -20 50 7 foo \\$1 \\$2-x \\\\\\; \"a b\" 1.5 \\, bar \\;;\r");

  // Read back as the loader reads a patcher: the box part, converted as a box's
  // text is, gives the original atoms.
  t_binbuf *again = from_text(text);
  auto atoms = contents(again);
  ASSERT_EQ(atoms.size(), 17u);
  t_atombuf *ab = atombuf_new(0, nullptr);
  // The first 7 atoms are the header from #P to 7, the next 9 are the box, and the 17th is the
  // closing semicolon, which is left out. The pointer is passed by address because the replacement
  // may be a new atombuf.
  atombuf_replace(&ab, nullptr, 9, atoms.data() + 7);
  auto original = contents(box);
  // typed_text compares types as well, so a dollar that came back as a symbol would be noticed.
  EXPECT_EQ(typed_text(ab->a_argc, ab->a_argv), typed_text((t_qor_int)original.size(), original.data()));
  atombuf_free(ab);
  object_free(again);
  object_free(patch);
  object_free(box);
}

TEST_F(BinbufSavebox, LongBoxesAreTruncated) {
  t_binbuf *box = binbuf_new();
  std::vector<t_atom> many(5000, L(1));
  binbuf_append(box, nullptr, 5000, many.data());
  t_binbuf *patch = binbuf_new();
  binbuf_savebox(box, patch, gensym("newex"), 0, 0, 0, 0, 0, 0);
  // Two limits apply in turn: the saving itself cuts the box, then the message limit cuts the line
  // to 4096 atoms plus its semicolon.
  EXPECT_EQ(posted().warnings, (std::vector<std::string>{"binbuf_savebox: buffer truncated", "message too long"}));
  EXPECT_EQ(patch->b_count, 4097);
  object_free(patch);
  object_free(box);
}

TEST_F(BinbufSavebox, MessagesOfTheClass) {
  t_binbuf *b = binbuf_new();
  t_atom a[] = {S("$1"), L(2)};
  typedmess((t_object *)b, gensym("set"), 2, a);
  t_atom c[] = {S(";"), S("x")};
  typedmess((t_object *)b, gensym("append"), 2, c);
  // Neither message adds a closing semicolon; the one shown is the converted ";" symbol.
  EXPECT_EQ(contents_text(b), "$1 2 ; x");
  object_free(b);
}

}  // namespace
