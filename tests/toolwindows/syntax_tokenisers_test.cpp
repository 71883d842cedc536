// The three tokenisers as one table of texts and the tokens they give, the
// registered function names, the palette and the type names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/objects/symbol.h"
#include "toolwindows/syntax.h"
#include "toolwindows/syntax_tokenisers.h"

namespace {

// Texts go through one path: make picks a tokeniser, tokenise wraps the text in a document and
// reads it token by token, and the result is a flat list of type number and covered text that
// compares whole. The table and the registered-name test both use that path, while the palette,
// type-name and keyword tests ask syntax_getcolor or the tokeniser classes directly. The type
// numbers tie it together, since they also index the palette and the name lists. Names given to
// syntax_addtoken are not taken back here, and none of them stands as a bare word in the table, so
// the two tests can run in either order.
enum Syntax { JS, EXPR, LUA };

// Whatever is neither JS nor EXPR falls through to Lua. Each call builds a new tokeniser, so no
// object state passes from one text to the next.
std::unique_ptr<juce::CodeTokeniser> make(Syntax s) {
  if (s == JS) return std::make_unique<JSCodeTokeniser>();
  if (s == EXPR) return std::make_unique<ExprCodeTokeniser>();
  return std::make_unique<LuaCodeTokeniser>();
}

using Tokens = std::vector<std::pair<int, std::string>>;

// Every token of the text, with the text it covers (a line comment's line
// break left out).
Tokens tokenise(Syntax s, const std::string &text) {
  juce::CodeDocument doc;
  doc.replaceAllContent(juce::String::fromUTF8(text.c_str()));
  auto tok = make(s);
  juce::CodeDocument::Iterator it(doc);
  Tokens out;
  // The bound stops a runaway loop; a text of more than 10000 tokens would be cut short without a
  // failure.
  for (int guard = 0; guard < 10000; ++guard) {
    // Whitespace is skipped on a copy, so start lands on the token's first character while the
    // tokeniser still meets the whitespace itself. In "x _a" the second round begins at 1, start
    // becomes 2 and end 4, which gives "_a". Trailing whitespace ends the loop without asking for
    // another token.
    juce::CodeDocument::Iterator before(it);
    before.skipWhitespace();
    if (before.isEOF()) break;
    const int start = before.getPosition();
    const int type = tok->readNextToken(it);
    const int end = it.getPosition();
    // The end is measured against start, not the old position, so a read that only passed
    // whitespace counts as no progress. EXPECT does not leave the function; the break below does,
    // or the same failure would repeat until the guard ran out.
    EXPECT_GT(end, start) << "no progress in " << text;
    if (end <= start) break;
    out.emplace_back(type, doc.getTextBetween(juce::CodeDocument::Position(doc, start),
                                              juce::CodeDocument::Position(doc, end))
                               .trimCharactersAtEnd("\r\n")
                               .toStdString());
  }
  return out;
}

struct Case {
  Syntax syntax;
  const char *text;
  Tokens tokens;
};

// Positions in the type lists: STR is 6, so strings take syntax_getcolor(6) and the name at index
// 6. Reordering the types means changing these, the palette and the name checks together.
constexpr int ERR = 0, COM = 1, KEY = 2, ID = 3, INT = 4, FLT = 5, STR = 6, OP = 7, BR = 8, PUN = 9, CORE = 10,
              USER = 11;

class TokeniserTable : public ::testing::TestWithParam<Case> {};

TEST_P(TokeniserTable, GivesTheTokens) {
  const Case &c = GetParam();
  EXPECT_EQ(tokenise(c.syntax, c.text), c.tokens) << c.text;
}

// Rows pin edge cases as well as plain tokens. In "1.5e" the exponent has no digits, so the float
// fails and the text splits into 1, the point, an erroneous 5 and e. "12abc" gives one error per
// digit, then the identifier. A minus joins a following digit even after a name, so "a-5" is a and
// -5. "<<" is one token but ">>" is two. Strings and block comments left open run to the end of
// the text.
const Case kCases[] = {
    {JS, "function Function", {{KEY, "function"}, {ID, "Function"}}},
    {JS, "instanceof typeof or_eq", {{KEY, "instanceof"}, {KEY, "typeof"}, {KEY, "or_eq"}}},
    {JS, "x _a @b9", {{ID, "x"}, {ID, "_a"}, {ID, "@b9"}}},
    {JS, "0x1F", {{INT, "0x1F"}}},
    {JS, "1.5e", {{INT, "1"}, {PUN, "."}, {ERR, "5"}, {ID, "e"}}},
    {JS, "3.14f .5 1e10 2E-3", {{FLT, "3.14f"}, {FLT, ".5"}, {FLT, "1e10"}, {FLT, "2E-3"}}},
    {JS, "10L 7u 017 09", {{INT, "10L"}, {INT, "7u"}, {INT, "017"}, {INT, "09"}}},
    {JS, "12abc", {{ERR, "1"}, {ERR, "2"}, {ID, "abc"}}},
    {JS, "-5 a-5", {{INT, "-5"}, {ID, "a"}, {INT, "-5"}}},
    {JS, "-x -- -= -.5", {{OP, "-"}, {ID, "x"}, {OP, "--"}, {OP, "-="}, {FLT, "-.5"}}},
    {JS, "\"a\\\"b\" 'c'", {{STR, "\"a\\\"b\""}, {STR, "'c'"}}},
    {JS, "\"open", {{STR, "\"open"}}},
    {JS, "/* block", {{COM, "/* block"}}},
    {JS, "/* a */ b // c\nd", {{COM, "/* a */"}, {ID, "b"}, {COM, "// c"}, {ID, "d"}}},
    {JS, "/ /= ++ += + ! != % %= * *= = == ? ~",
     {{OP, "/"}, {OP, "/="}, {OP, "++"}, {OP, "+="}, {OP, "+"}, {OP, "!"}, {OP, "!="}, {OP, "%"}, {OP, "%="},
      {OP, "*"}, {OP, "*="}, {OP, "="}, {OP, "=="}, {OP, "?"}, {OP, "~"}}},
    {JS, "& && &&= &= | || ^ ^^=", {{OP, "&"}, {OP, "&&"}, {OP, "&&="}, {OP, "&="}, {OP, "|"}, {OP, "||"},
                                    {OP, "^"}, {OP, "^^="}}},
    {JS, "< <= << <<= > >= >> ><",
     {{OP, "<"}, {OP, "<="}, {OP, "<<"}, {OP, "<<="}, {OP, ">"}, {OP, ">="}, {OP, ">"}, {OP, ">"}, {OP, "><"}}},
    {JS, "(a[1]){};,:", {{BR, "("}, {ID, "a"}, {BR, "["}, {INT, "1"}, {BR, "]"}, {BR, ")"}, {BR, "{"},
                          {BR, "}"}, {PUN, ";"}, {PUN, ","}, {PUN, ":"}}},
    {JS, "# $ `", {{ERR, "#"}, {ERR, "$"}, {ERR, "`"}}},
    {JS, ". a.b", {{PUN, "."}, {ID, "a"}, {PUN, "."}, {ID, "b"}}},
    {EXPR, "out1 in9 continue function", {{KEY, "out1"}, {KEY, "in9"}, {KEY, "continue"}, {ID, "function"}}},
    {EXPR, "x+=1.0", {{ID, "x"}, {OP, "+="}, {FLT, "1.0"}}},
    {LUA, "local function nil then", {{KEY, "local"}, {KEY, "function"}, {KEY, "nil"}, {KEY, "then"}}},
    {LUA, "--[==[ a ]] ]=] ]==] x", {{COM, "--[==[ a ]] ]=] ]==]"}, {ID, "x"}}},
    {LUA, "--[[ a ]=] b", {{COM, "--[[ a ]=] b"}}},
    {LUA, "-- line\ny --[ not long\nz", {{COM, "-- line"}, {ID, "y"}, {COM, "--[ not long"}, {ID, "z"}}},
    {LUA, "[==[ open", {{STR, "[==[ open"}}},
    {LUA, "[[s]] [=[t]=]", {{STR, "[[s]]"}, {STR, "[=[t]=]"}}},
    {LUA, "[=a", {{ERR, "[="}, {ID, "a"}}},
    {LUA, "t[1]", {{ID, "t"}, {BR, "["}, {INT, "1"}, {BR, "]"}}},
    {LUA, "a..b ... .", {{ID, "a"}, {OP, ".."}, {ID, "b"}, {PUN, "..."}, {PUN, "."}}},
    {LUA, "!= ~= ~", {{ERR, "!"}, {OP, "="}, {OP, "~="}, {ERR, "~"}}},
    {LUA, "# % * + / ^ <= == >", {{OP, "#"}, {OP, "%"}, {OP, "*"}, {OP, "+"}, {OP, "/"}, {OP, "^"}, {OP, "<="},
                                  {OP, "=="}, {OP, ">"}}},
    {LUA, "& ? $ |", {{ERR, "&"}, {ERR, "?"}, {ERR, "$"}, {ERR, "|"}}},
    {LUA, "-3 - x", {{INT, "-3"}, {OP, "-"}, {ID, "x"}}},
    {LUA, "'q' \"r", {{STR, "'q'"}, {STR, "\"r"}}},
};

// Each row becomes its own test, numbered by its place in the array, so a row put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Texts, TokeniserTable, ::testing::ValuesIn(kCases));

// Names registered through the plug-in entry, coloured per syntax.
TEST(SyntaxAddToken, ColoursRegisteredNamesOfTheirOwnSyntax) {
  // The last argument picks the colour: 0 gives CORE and 1 gives USER.
  syntax_addtoken(gensym(".js"), "post", 0);
  syntax_addtoken(gensym(".js"), "outlet", 1);
  // Registered with 1 and then with 0, the name is expected as CORE.
  syntax_addtoken(gensym(".js"), "both", 1);
  syntax_addtoken(gensym(".js"), "both", 0);
  // Length matters: one letter and seventeen characters stay plain identifiers, while sixteen
  // characters are coloured.
  syntax_addtoken(gensym(".js"), "q", 0);
  syntax_addtoken(gensym(".js"), "seventeenletters1", 0);
  syntax_addtoken(gensym(".js"), "sixteenletters12", 0);
  syntax_addtoken(gensym(".lua"), "print", 0);
  syntax_addtoken(gensym(".expr"), "mtof", 1);
  // A syntax other than the three, a null syntax and a null name must all be accepted quietly;
  // "ignored" then stays an identifier in JS.
  syntax_addtoken(gensym(".cpp"), "ignored", 0);
  syntax_addtoken(nullptr, "ignored", 0);
  syntax_addtoken(gensym(".js"), nullptr, 0);
  const struct {
    Syntax syntax;
    const char *text;
    int type;
  } cases[] = {
      {JS, "post", CORE},     {JS, "outlet", USER},          {JS, "both", CORE},
      {JS, "q", ID},          {JS, "seventeenletters1", ID}, {JS, "sixteenletters12", CORE},
      {JS, "print", ID},      {LUA, "print", CORE},          {LUA, "post", ID},
      {EXPR, "mtof", USER},   {JS, "ignored", ID},           {JS, "Post", ID},
  };
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // Comparing whole lists also demands that the name comes out as a single token.
  for (const auto &c : cases) EXPECT_EQ(tokenise(c.syntax, c.text), (Tokens{{c.type, c.text}})) << c.text;
}

TEST(SyntaxPalette, TwelveColoursThenBlack) {
  // Values are ARGB with full alpha, indexed by type. Integers and floats share a blue;
  // identifiers, operators, brackets and punctuation are black.
  const t_qor_uint want[] = {0xFFCC0000, 0xFF0C7F3D, 0xFFBE230D, 0xFF000000, 0xFF1B39F5, 0xFF1B39F5,
                             0xFF9A32D2, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF00009C, 0xFFF2059F};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(syntax_getcolor(i), want[i]) << i;
  // One step past either end gives opaque black.
  EXPECT_EQ(syntax_getcolor(-1), 0xFF000000u);
  EXPECT_EQ(syntax_getcolor(12), 0xFF000000u);
  JSCodeTokeniser js;
  // The tokeniser's own colours have to agree with the palette: type 6 here and entry 10 of the
  // scheme below carry the same values as the array above.
  EXPECT_EQ(js.getDefaultColour(6).getARGB(), 0xFF9A32D2u);
  const auto scheme = js.getDefaultColourScheme();
  ASSERT_EQ(scheme.types.size(), 12);
  EXPECT_EQ(scheme.types[11].name, "Qor JS Object Function");
  EXPECT_EQ(scheme.types[10].colour.getARGB(), 0xFF00009Cu);
}

TEST(SyntaxTypeNames, KeywordAndFunctionNamesPerSyntax) {
  // Each row keeps its own StringArray, so the names outlive the temporary tokeniser they came
  // from.
  const struct {
    juce::StringArray names;
    const char *keyword, *core, *user;
  } cases[] = {
      {JSCodeTokeniser().getTokenTypes(), "C++ keyword", "JS Core Function", "Qor JS Object Function"},
      {ExprCodeTokeniser().getTokenTypes(), "Expr keyword", "Expr Core Function", "Expr User Function"},
      {LuaCodeTokeniser().getTokenTypes(), "Lua keyword", "Lua Core Function", "Lua User Function"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(c.names.size(), 12);
    EXPECT_EQ(c.names[0], "Error");
    EXPECT_EQ(c.names[2], c.keyword);
    EXPECT_EQ(c.names[9], "Punctuation");
    EXPECT_EQ(c.names[10], c.core);
    EXPECT_EQ(c.names[11], c.user);
  }
}

// The check is static and needs no instance. The lists are separate: "local" is a keyword in the
// Lua rows above but not in JS.
TEST(SyntaxKeywords, ReservedPerSyntaxExactCase) {
  EXPECT_TRUE(JSCodeTokeniser::isReservedKeyword("volatile"));
  EXPECT_FALSE(JSCodeTokeniser::isReservedKeyword("Volatile"));
  EXPECT_FALSE(JSCodeTokeniser::isReservedKeyword("local"));
  EXPECT_TRUE(LuaCodeTokeniser::isReservedKeyword("elseif"));
  EXPECT_TRUE(ExprCodeTokeniser::isReservedKeyword("out9"));
  EXPECT_FALSE(ExprCodeTokeniser::isReservedKeyword("var"));
}

}  // namespace
