// The two message-text lexers, the writer and the round trip between them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/objects/lexer.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/textwriter.h"
#include "kernel_fixture.h"

namespace {

// Checks that text becomes the right atoms, and atoms become text that reads back the same. lex()
// runs one of the two lexers until it reports the end, write() sends atoms through the writer into
// a handle, and describe() turns atoms into short strings that tables can compare. The tables fix
// the rules of both lexers and of the writer, and the round-trip tests then join writer and
// current lexer. Flags must be the same on both sides of a round trip, since they decide whether
// commas and semicolons separate.
enum which { current, older };

using atom_build::DS;
using atom_build::F;
using atom_build::L;
using atom_build::S;
using atom_build::T;

// Every atom of text, read from an exactly sized copy (no terminator).
std::vector<t_atom> lex(const std::string &text, which lexer = current, t_qor_int flags = 0) {
  // A lexer that counted on a terminator would read outside this block. Only length marks the end.
  std::vector<char> bytes(text.begin(), text.end());
  const char *p = bytes.data();
  t_qor_int pos = 0, length = static_cast<t_qor_int>(bytes.size());
  std::vector<t_atom> out;
  t_atom a;
  while (lexer == current ? readatom_new_flags(nullptr, 0, &p, &pos, length, &a, flags)
                          : readatom_old(nullptr, 0, &p, &pos, length, &a)) {
    out.push_back(a);
    // An atom uses up at least one byte, so more atoms than bytes means that the position no
    // longer moves.
    if (out.size() > bytes.size() + 1) break;  // no progress: fail below
  }
  return out;
}

// The prefix keeps apart atoms that look alike: the symbol 12 gives "s:12" and the number gives
// "l:12".
std::string describe(const t_atom &a) {
  char buf[64];
  switch (a.a_type) {
    case A_INT: return "l:" + std::to_string(a.a_w.w_long);
    case A_FLOAT: std::snprintf(buf, sizeof buf, "f:%g", a.a_w.w_float); return buf;
    case A_SYM: return "s:" + std::string(a.a_w.w_sym->s_name);
    case A_SEMI: return ";";
    case A_COMMA: return ",";
    case A_DOLLAR: return "$" + std::to_string(a.a_w.w_long);
    case A_DOLLSYM: return "$s:" + std::string(a.a_w.w_sym->s_name);
    default: return "?" + std::to_string(a.a_type);
  }
}

std::string describe(const std::vector<t_atom> &atoms) {
  std::string s;
  for (const t_atom &a : atoms) s += (s.empty() ? "" : " ") + describe(a);
  return s;
}

std::string write(const std::vector<t_atom> &atoms, t_qor_int flags = 0) {
  t_handle h = sysmem_newhandle(0);
  // Starts at -1, so a size that was never written cannot pass for an empty text.
  t_qor_int size = -1;
  EXPECT_EQ(textwriter_atoms(static_cast<t_qor_int>(atoms.size()), atoms.data(), h, &size, flags), 0);
  std::string text(*h, static_cast<size_t>(size));
  // The writer must trim the handle to the text: no spare room and no terminator counted.
  EXPECT_EQ(sysmem_handlesize(h), static_cast<t_qor_size>(size));
  sysmem_freehandle(h);
  return text;
}

struct lex_case {
  const char *text;
  t_qor_int flags;
  const char *expected;
};

}  // namespace

// ---- Current lexer ----------------------------------------------------------

TEST(Lexer, CurrentLexerTable) {
  // Flag 1 keeps commas inside symbols, flag 2 semicolons, and 3 both: "a,b;c" with 1 gives "a,b",
  // a semicolon and "c". A closed pair of quotes forces a symbol, so "12" in quotes is no number,
  // but with the closing quote left out it is read as one.
  const lex_case cases[] = {
      {"a, b; c", 0, "s:a , s:b ; s:c"},
      {"a, b;c", 3, "s:a, s:b;c"},
      {"a,b;c", 1, "s:a,b ; s:c"},
      {"a,b;c", 2, "s:a , s:b;c"},
      {";;,", 0, "; ; ,"},
      {"\"12\" 12", 0, "s:12 l:12"},
      {"$1 $0 $9", 0, "$1 $0 $9"},
      {"$1x $10 $0a $12 \\$1", 0, "$s:1x $s:10 $s:0a s:$12 s:$1"},
      {"$ $x $-1 $\"1\"", 0, "s:$ s:$x s:$-1 s:$1"},
      {"0x1F 0x -0x1F 0xffffffff 0x1g", 0, "l:31 s:0x s:-0x1F l:-1 s:0x1g"},
      {"-5 - 1.2.3 .5 5. -.5 . 1e5 +5 5-", 0, "l:-5 s:- s:1.2.3 f:0.5 f:5 f:-0.5 s:. s:1e5 s:+5 s:5-"},
      {"-.", 0, "f:0"},
      {"2147483648 -2147483649 -2147483648", 0, "l:2147483647 l:-2147483648 l:-2147483648"},
      {"007 -0 0.", 0, "l:7 l:0 f:0"},
      {"\"\" \"a b\"c a\"b c\"d", 0, "s: s:a bc s:ab cd"},
      {"\"a;b,c\" x\\;y a\\ b", 0, "s:a;b,c s:x;y s:a b"},
      {"\"12", 0, "l:12"},
      {"\\\"q", 0, "s:\"q"},
      {"a\tb\nc\rd\ve\ff", 0, "s:a s:b s:c s:d s:e s:f"},
      {"h\xc3\xa9llo w\xc3\xb6rld", 0, "s:h\xc3\xa9llo s:w\xc3\xb6rld"},
      {"  \t\r\n ", 0, ""},
      {"a \\", 0, "s:a"},
      {"", 0, ""},
  };
  // Decimal numbers beyond 32 bits stop at the limit: 2147483648 reads as 2147483647. Hex uses all
  // 32 bits, so 0xffffffff is -1, and a sign before 0x makes a symbol.
  for (const lex_case &c : cases) EXPECT_EQ(describe(lex(c.text, current, c.flags)), c.expected) << c.text;
}

TEST(Lexer, OlderLexerTable) {
  // This lexer has no flags: the first row says 3, yet both separators still split. It keeps the
  // quotes around a single word, drops them when the text holds a blank, and lets a semicolon
  // split even a quoted run.
  const lex_case cases[] = {
      {"a, b;c", 3, "s:a , s:b ; s:c"},
      {"\"12\" 12 1.5", 0, "s:\"12\" l:12 f:1.5"},
      {"\"1 2\"", 0, "s:1 2"},
      {"x\"y\" \"\"", 0, "s:x\"y\" s:\"\""},
      {"$1 $0 $1x $10 $12 \\$1", 0, "$1 $0 $s:1x $s:10 s:$12 s:$1"},
      {"0x1F -0x1F - .5", 0, "l:31 s:-0x1F s:- f:0.5"},
      {"\";\"", 0, "s:  ;"},
      {"\"a;b\"", 0, "s:a ; s:b"},
      {"\"ab\"\";", 0, "s:\"ab\" ;"},
      {"a\\ b a\\;b", 0, "s:a b s:a;b"},
      {"\"a b", 0, "s:a b"},
  };
  for (const lex_case &c : cases) EXPECT_EQ(describe(lex(c.text, older, c.flags)), c.expected) << c.text;
}

TEST(Lexer, SwitchSelectsTheOlderLexer) {
  // Four bytes that the lexers read differently, so the result tells which one readatom used.
  const char *text = "\"12\"";
  t_qor_int pos = 0;
  t_atom a;
  ASSERT_EQ(cmdlex_setoldreadatom(1), 0);
  ASSERT_EQ(readatom(nullptr, 0, &text, &pos, 4, &a), 1);
  EXPECT_EQ(describe(a), "s:\"12\"");
  // The setter returns the previous setting. The switch is global, so it has to be put back for
  // the tests that follow.
  EXPECT_EQ(cmdlex_setoldreadatom(0), 1);
  pos = 0;
  ASSERT_EQ(readatom(nullptr, 0, &text, &pos, 4, &a), 1);
  EXPECT_EQ(describe(a), "s:12");
}

TEST(Lexer, PositionAdvancesAndTokenIsCopiedWithinItsSize) {
  const char *text = "ab \xc3\xa9\xc3\xa9 ;";
  t_qor_int length = static_cast<t_qor_int>(std::strlen(text)), pos = 0;
  char token[8];
  t_atom a;
  ASSERT_EQ(readatom(token, sizeof token, &text, &pos, length, &a), 1);
  EXPECT_EQ(pos, 2);
  EXPECT_STREQ(token, "ab");
  ASSERT_EQ(readatom(token, 4, &text, &pos, length, &a), 1);
  EXPECT_STREQ(token, "\xc3\xa9");  // 3 bytes of room: the second sequence does not fit whole
  // Only the copied token is shortened; the atom's symbol keeps both characters.
  EXPECT_STREQ(a.a_w.w_sym->s_name, "\xc3\xa9\xc3\xa9");
  ASSERT_EQ(readatom(token, sizeof token, &text, &pos, length, &a), 1);
  EXPECT_EQ(a.a_type, A_SEMI);
  EXPECT_STREQ(token, ";");
  // At the end the call returns 0 and also sets the atom to A_NOTHING, so no earlier atom is left
  // in it.
  EXPECT_EQ(readatom(token, sizeof token, &text, &pos, length, &a), 0);
  EXPECT_EQ(a.a_type, A_NOTHING);
  EXPECT_EQ(pos, length);
}

TEST(Lexer, BadArgumentsAndEndsReadNothing) {
  const char *text = "abc";
  const char *none = nullptr;
  t_atom a;
  t_qor_int pos = 0;
  // One argument is wrong at a time: null text address, null text, null position, then a negative
  // position, a position at the end and a negative length.
  EXPECT_EQ(readatom(nullptr, 0, nullptr, &pos, 3, &a), 0);
  EXPECT_EQ(readatom(nullptr, 0, &none, &pos, 3, &a), 0);
  EXPECT_EQ(readatom(nullptr, 0, &text, nullptr, 3, &a), 0);
  pos = -1;
  EXPECT_EQ(readatom(nullptr, 0, &text, &pos, 3, &a), 0);
  pos = 3;
  EXPECT_EQ(readatom(nullptr, 0, &text, &pos, 3, &a), 0);
  pos = 0;
  EXPECT_EQ(readatom(nullptr, 0, &text, &pos, -5, &a), 0);
  // A NUL byte ends the text.
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(describe(lex(with_nul)), "s:a");
  EXPECT_EQ(describe(lex(with_nul, older)), "s:a");
}

// Tokens are bounded; a cut falls between UTF-8 sequences, and the rest of
// an unquoted run becomes the next token.
TEST(Lexer, LongTokensAreCutOnSequenceBoundaries) {
  for (which lexer : {current, older}) {
    auto atoms = lex(std::string(40000, 'a'), lexer);
    // 32767 bytes is the longest symbol, which leaves 7233 of the 40000 for a second one.
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(std::strlen(atoms[0].a_w.w_sym->s_name), 32767u);
    EXPECT_EQ(std::strlen(atoms[1].a_w.w_sym->s_name), 7233u);

    for (const char *seq : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xb5"}) {
      size_t n = std::strlen(seq);
      // The filler leaves room for all but one byte of seq. With a two-byte sequence, 32766 + 2 =
      // 32768 is one too many, so the whole sequence moves to the next atom.
      atoms = lex(std::string(32767 - n + 1, 'b') + seq, lexer);
      ASSERT_EQ(atoms.size(), 2u) << n;
      EXPECT_EQ(std::strlen(atoms[0].a_w.w_sym->s_name), 32767 - n + 1);
      EXPECT_STREQ(atoms[1].a_w.w_sym->s_name, seq);
    }
  }
  // A quoted run past the bound keeps its first bytes; the rest of the text
  // reads as before.
  auto atoms = lex("\"" + std::string(32766, 'c') + "\xc3\xa9" + "ccc\" next");
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(std::string(atoms[0].a_w.w_sym->s_name), std::string(32766, 'c'));
  EXPECT_STREQ(atoms[1].a_w.w_sym->s_name, "next");
  // The older lexer's kept quotes fit within the bound.
  atoms = lex("\"" + std::string(32767, 'd') + "\"", older);
  ASSERT_EQ(atoms.size(), 1u);
  std::string kept = atoms[0].a_w.w_sym->s_name;
  // The kept quotes count toward the bound, so 32765 of the 32767 letters remain between them.
  EXPECT_EQ(kept.size(), 32767u);
  EXPECT_EQ(kept.front(), '"');
  EXPECT_EQ(kept.back(), '"');
}

// Random bytes, including quotes, escapes, separators and broken UTF-8,
// never read past the end and always make progress.
TEST(Lexer, RandomBytesAreReadSafely) {
  // A fixed seed repeats the same bytes on each run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  const char alphabet[] = "ab $\\\";,.-0x19\t\n\xc3\xa9\x80\xff";
  for (int round = 0; round < 3000; round++) {
    size_t n = rng() % 64;
    std::vector<char> bytes(n);
    // Three bytes in four come from the alphabet, to hit the special characters often; the others
    // are arbitrary. The -1 leaves out the literal's terminator.
    for (char &c : bytes) c = (rng() % 4) ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
    for (which lexer : {current, older}) {
      const char *p = bytes.data();
      t_qor_int pos = 0, length = static_cast<t_qor_int>(n);
      t_atom a;
      int steps = 0;
      for (;;) {
        t_qor_int before = pos;
        // round % 4 goes through all four combinations of the two separator flags.
        t_qor_int got = lexer == current ? readatom_new_flags(nullptr, 0, &p, &pos, length, &a, round % 4)
                                           : readatom_old(nullptr, 0, &p, &pos, length, &a);
        ASSERT_LE(pos, length);
        ASSERT_GE(pos, before);
        if (!got) break;
        ASSERT_GT(pos, before);
        ASSERT_NE(a.a_type, A_NOTHING);
        // At most 63 bytes with at least one used per atom, so 100 steps cannot be reached while
        // the position advances.
        ASSERT_LT(++steps, 100);
      }
    }
  }
}

// ---- Whole texts --------------------------------------------------------------

namespace {
struct collected {
  std::vector<t_qor_int> chunks;
  std::vector<t_atom> atoms;
  // A negative value never stops the reader; otherwise collect asks it to stop after this many
  // chunks.
  t_qor_int stop_after = -1;
};
t_qor_int collect(void *context, t_qor_int count, t_atom *atoms) {
  collected *c = static_cast<collected *>(context);
  c->chunks.push_back(count);
  c->atoms.insert(c->atoms.end(), atoms, atoms + count);
  // The chunk is stored before this decision, so the one that triggers the stop is kept too.
  return c->stop_after >= 0 && static_cast<t_qor_int>(c->chunks.size()) >= c->stop_after;
}
}  // namespace

TEST(Lexer, TextReaderDeliversChunksAndStopsWhenAsked) {
  std::string text;
  // 5000 numbers with a semicolon after every tenth give 5000 + 500 = 5500 atoms.
  for (int i = 0; i < 5000; i++) text += std::to_string(i) + (i % 10 == 9 ? ";\r" : " ");
  collected c;
  EXPECT_EQ(readatom_text(text.data(), static_cast<t_qor_int>(text.size()), 0, collect, &c), 0);
  // Chunks hold up to 4096 atoms, and the last one carries the remaining 1404.
  EXPECT_EQ(c.chunks, (std::vector<t_qor_int>{4096, 5500 - 4096}));
  EXPECT_EQ(describe(c.atoms[9]), "l:9");
  EXPECT_EQ(c.atoms[10].a_type, A_SEMI);
  EXPECT_EQ(readatom_count(text.data(), static_cast<t_qor_int>(text.size()), 0, 0), 5500);
  EXPECT_EQ(readatom_count(text.data(), static_cast<t_qor_int>(text.size()), 0, 100), 100);
  EXPECT_EQ(readatom_count(text.data(), static_cast<t_qor_int>(text.size()), 1, 0), 5500);
  // With flag 2 a semicolon stays in the symbol, so "9;" is one atom and the 500 separators drop
  // out of the count. Flag 1 concerns commas, of which this text has none.
  EXPECT_EQ(readatom_count(text.data(), static_cast<t_qor_int>(text.size()), 2, 0), 5000);

  collected once;
  once.stop_after = 1;
  EXPECT_EQ(readatom_text(text.data(), static_cast<t_qor_int>(text.size()), 0, collect, &once), 1);
  EXPECT_EQ(once.atoms.size(), 4096u);
}

TEST(Lexer, StrtoatomsStopsAtCapacity) {
  t_atom atoms[3];
  t_qor_int count = -1;
  // The text holds five atoms but the array has room for three; the rest is left unread.
  strtoatoms("a 1 2.5 ; x", &count, atoms, 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(describe(std::vector<t_atom>(atoms, atoms + count)), "s:a l:1 f:2.5");
  strtoatoms(nullptr, &count, atoms, 3);
  EXPECT_EQ(count, 0);
}

TEST(Lexer, LegacyTextIsReadAsMacRoman) {
  // Mac Roman: 0x8E e acute, 0xD4 and 0xD5 the curly single quotes.
  const char legacy[] = "caf\x8e \xd4hello world\xd5";
  char *converted = nullptr;
  t_qor_int length = 0;
  // Returns 1 and a new buffer, which the caller frees, when the text had to be converted. The
  // curly quotes then act as plain ones, which is why "hello world" comes back as a single symbol.
  ASSERT_EQ(readatom_legacytext(legacy, sizeof legacy - 1, &converted, &length), 1);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(describe(lex(std::string(converted, static_cast<size_t>(length)))), "s:caf\xc3\xa9 s:hello world");
  sysmem_freeptr(converted);
  // This text is already valid UTF-8, so the result is 0 and the pointer is set to null: there is
  // nothing to free.
  EXPECT_EQ(readatom_legacytext("plain \xe2\x80\x98text", 13, &converted, &length), 0);
  EXPECT_EQ(converted, nullptr);
}

// ---- Writer -----------------------------------------------------------------

TEST(TextWriter, AtomTable) {
  t_object *list = reinterpret_cast<t_object *>(linklist_new());
  t_atom obj;
  atom_setobj(&obj, list);
  // A comma is joined to the word before it and a semicolon is followed by a carriage return.
  // Symbols that would read back as something else are protected: the symbol 12 gets quotes, $1 a
  // backslash. Flags 3 leave commas and semicolons bare, but $1 is still escaped.
  struct {
    std::vector<t_atom> atoms;
    t_qor_int flags;
    const char *text;
  } cases[] = {
      {{S("a"), S("b"), T(A_COMMA), S("c"), T(A_SEMI), S("d")}, 0, "a b, c;\rd"},
      {{L(-5), F(1.0), F(0.25), F(-2.5), F(100)}, 0, "-5 1. 0.25 -2.5 100."},
      {{S(";"), S("$1"), S("a b;c"), S("12"), S("x;y"), S("q\"u"), S("b\\s")}, 0,
       "\\; \\$1 \"a b;c\" \"12\" x\\;y q\\\"u b\\\\s"},
      {{S("x;y"), S("a,b"), S("$1")}, 3, "x;y a,b \\$1"},
      {{S("a,b")}, 1, "a,b"},
      {{T(A_DOLLAR, 3), DS("1x"), T(7)}, 0, "$3 $1x ???"},
      {{obj}, 0, "(linklist)"},
      // Texts that would otherwise not read back as the same atoms.
      {{S(""), S("0x1F"), S("$0"), S("-."), S("a\tb"), S("$1;x"), DS("1 x"), S("$1 x")}, 0,
       "\"\" \"0x1F\" \"$0\" \"-.\" \"a\tb\" \\$1\\;x $1\\ x \"$1 x\""},
  };
  for (auto &c : cases) EXPECT_EQ(write(c.atoms, c.flags), c.text) << c.text;
  object_free(list);
}

TEST(TextWriter, FloatTrimmingAndDisplayCorrection) {
  // Trailing zeros are trimmed but the point stays, so 1 prints as "1." and reads back as a float.
  // Correction turns 2.999999 into "3." and 12.100007 into "12.1", while 1.999999 and 12.345678
  // stay as they are.
  struct {
    double value;
    const char *corrected, *plain;
  } cases[] = {
      {1.0, "1.", "1."},
      {0.25, "0.25", "0.25"},
      {2.999999, "3.", "2.999999"},
      {-12.999999, "-13.", "-12.999999"},
      {1.999999, "1.999999", "1.999999"},
      {12.499999, "12.5", "12.499999"},
      {12.119990, "12.12", "12.11999"},
      {12.100007, "12.1", "12.100007"},
      {12.000012, "12.", "12.000012"},
      {12.300456, "12.3", "12.300456"},
      {12.345678, "12.345678", "12.345678"},
      {1e30, "1000000000000000019884624838656.", "1000000000000000019884624838656."},
  };
  char text[512];
  for (auto &c : cases) {
    textwriter_formatfloat(c.value, text, sizeof text);
    EXPECT_STREQ(text, c.corrected) << c.value;
  }
  // The setter returns the old setting, which shows that correction is on by default. It is
  // global, so it is switched on again after the loop.
  EXPECT_EQ(floatdisplaycorrection_set(0), 1);
  for (auto &c : cases) {
    textwriter_formatfloat(c.value, text, sizeof text);
    EXPECT_STREQ(text, c.plain) << c.value;
  }
  EXPECT_EQ(floatdisplaycorrection_set(1), 0);
  // The double-precision entry keeps the value it is given.
  t_textwriter w;
  textwriter_init(&w, 0, 0);
  textwriter_double(&w, 0.1);
  t_atom half = F(0.5);
  textwriter_atom(&w, &half);
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  ASSERT_EQ(textwriter_finish(&w, h, &size), 0);
  EXPECT_EQ(std::string(*h, static_cast<size_t>(size)), "0.1 0.5");
  sysmem_freehandle(h);
}

TEST(TextWriter, EscapeAndQuoteKeepWithinTheirBuffers) {
  char out[8];
  EXPECT_EQ(slash(out, sizeof out, "plain"), 0);
  // Five escaped semicolons need 10 bytes, but only 7 fit beside the terminator. Three pairs take
  // 6, and the seventh byte stays unused. The return value tells whether anything was escaped.
  ASSERT_EQ(slash(out, sizeof out, ";;;;;"), 1);
  EXPECT_STREQ(out, "\\;\\;\\;");  // never a lone backslash at the cut
  // Room for 5 bytes: the escaped quote and the first two-byte character take 4, and the second
  // character is left out whole.
  ASSERT_EQ(slash(out, 6, "\"\xc3\xa9\xc3\xa9"), 1);
  EXPECT_STREQ(out, "\\\"\xc3\xa9");
  ASSERT_EQ(slash_flags(out, sizeof out, "a;b,c", 2), 1);
  EXPECT_STREQ(out, "a;b\\,c");

  // requote works in place. Inside quotes a semicolon needs no backslash, so that one goes, while
  // the one before a quote mark must stay. Text without a blank is left alone.
  char q[16] = "a b\\;c";
  requote(q, sizeof q);
  EXPECT_STREQ(q, "\"a b;c\"");
  char keep[16] = "x\\\"y z";
  requote(keep, sizeof keep);
  EXPECT_STREQ(keep, "\"x\\\"y z\"");
  char tight[7] = "\xc3\xa9 \xc3\xa9";  // 5 bytes, room for 4 between the quotes
  requote(tight, sizeof tight);
  EXPECT_STREQ(tight, "\"\xc3\xa9 \"");
  char alone[8] = "abc";
  requote(alone, sizeof alone);
  EXPECT_STREQ(alone, "abc");
}

TEST(TextWriter, FinishKeepsLockStateAndSizesExactly) {
  t_handle h = sysmem_newhandle(100);
  // The 100-byte handle is too small, so the writer has to resize it although it is locked, and
  // must leave it locked.
  sysmem_lockhandle(h, 1);
  std::vector<t_atom> atoms(300, S("word"));
  t_qor_int size = 0;
  ASSERT_EQ(textwriter_atoms(static_cast<t_qor_int>(atoms.size()), atoms.data(), h, &size, 0), 0);
  // Four letters and a blank per word, less the blank after the last: 1499 bytes.
  EXPECT_EQ(size, 300 * 5 - 1);
  EXPECT_EQ(sysmem_handlesize(h), static_cast<t_qor_size>(size));
  // The call returns the previous state, so 1 proves that the handle was still locked after
  // writing.
  EXPECT_EQ(sysmem_lockhandle(h, 0), 1);
  sysmem_freehandle(h);
  t_qor_int none = 7;
  // A null handle is reported with 1, and the size is still set, to 0.
  EXPECT_EQ(textwriter_atoms(0, nullptr, nullptr, &none, 0), 1);
  EXPECT_EQ(none, 0);
}

// ---- Round trip -----------------------------------------------------------

namespace {

using atom_build::same;

void expect_round_trip(const std::vector<t_atom> &atoms, t_qor_int flags = 0) {
  std::string text = write(atoms, flags);
  std::vector<t_atom> back = lex(text, current, flags);
  // Stops here if the counts differ, because the loop below indexes both lists by the same i.
  ASSERT_EQ(back.size(), atoms.size()) << text;
  for (size_t i = 0; i < atoms.size(); i++)
    EXPECT_TRUE(same(atoms[i], back[i])) << text << " @" << i << ": " << describe(atoms[i]) << " vs " << describe(back[i]);
}

}  // namespace

TEST(TextWriter, RoundTripTable) {
  // Grouped by what could go wrong: separators, symbols with blanks or quotes, symbols that look
  // like numbers, UTF-8, dollar forms, number limits and bare separators. The floats are sums of
  // powers of two, so their decimal text is exact.
  const std::vector<std::vector<t_atom>> lists = {
      {S("set"), L(1), F(2.5), T(A_SEMI), S("next"), T(A_COMMA), S("x")},
      {S(";"), S(","), S("\""), S("\\"), S("$"), S("$1"), S("$1x"), S("$0"), S("$0x")},
      {S(""), S("a b"), S(" "), S("\t"), S("\"quoted\""), S("back\\slash"), S("a\\ b")},
      {S("12"), S("-5"), S("1."), S(".5"), S("-."), S("0x10"), S("1e5"), S("-"), S(".")},
      {S("h\xc3\xa9llo w\xc3\xb6rld"), S("\xe2\x82\xac;")},
      {T(A_DOLLAR, 0), T(A_DOLLAR, 9), DS("1x"), DS("0-name"), DS("1 x"), DS("2;,\"\\")},
      {L(0), L(-2147483647 - 1), L(2147483647), F(-0.5), F(1024), F(0.015625)},
      {T(A_SEMI), T(A_SEMI), T(A_COMMA), T(A_COMMA)},
  };
  for (const auto &atoms : lists) expect_round_trip(atoms);
  // Object-box flags: separators stay inside symbols.
  expect_round_trip({S("a;b"), S("c,d"), S("e f;g"), L(3)}, 3);
}

TEST(TextWriter, RandomizedRoundTrip) {
  std::mt19937 rng(99);
  const char *pieces[] = {"a", "b", "z", "0", "1", "9", ".", "-", "x", "$", ";", ",", "\"", "\\", " ",
                          "\t", "\r", "\xc3\xa9", "\xe2\x82\xac", "#", "@"};
  // max counts pieces and not bytes, since some pieces are multi-byte characters. The result can
  // be empty, which tests the empty symbol as well.
  auto random_text = [&](size_t max) {
    std::string s;
    size_t n = rng() % (max + 1);
    for (size_t i = 0; i < n; i++) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    return s;
  };
  for (int round = 0; round < 2000; round++) {
    std::vector<t_atom> atoms;
    size_t n = 1 + rng() % 12;
    for (size_t i = 0; i < n; i++) {
      switch (rng() % 7) {
        case 0: atoms.push_back(L(static_cast<t_qor_int>(rng()))); break;
        // Multiples of 1/64, from -1562.5 to 1562.5, need at most six decimals, so the text gives
        // back exactly the same float.
        case 1: atoms.push_back(F(static_cast<int>(rng() % 200001 - 100000) / 64.0)); break;
        case 2:
        case 3: atoms.push_back(S(random_text(8).c_str())); break;
        case 4: atoms.push_back(T(rng() % 2 ? A_SEMI : A_COMMA)); break;
        case 5: atoms.push_back(T(A_DOLLAR, static_cast<t_qor_int>(rng() % 10))); break;
        default: {
          // A dollar symbol as the lexer makes them: a digit, then not 1 to 9.
          std::string name(1, static_cast<char>('0' + rng() % 10));
          std::string rest = random_text(6);
          // Alone, the digit would be read as a plain dollar argument, and "$12" is read as an
          // ordinary symbol. The inserted "a" avoids both; a following 0 is fine, as "$10" is a
          // dollar symbol.
          if (rest.empty() || (rest[0] >= '1' && rest[0] <= '9')) rest.insert(0, "a");
          atoms.push_back(DS((name + rest).c_str()));
        }
      }
    }
    expect_round_trip(atoms);
    // A failed assertion in the helper leaves only the helper, so the loop ends itself at the
    // first failing round.
    if (HasFailure()) break;
  }
}
