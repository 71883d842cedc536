/*
 * Splits editor text into coloured tokens for JavaScript, the expression language and Lua. Each
 * tokeniser's readNextToken runs a C-like scanner or the Lua one and hands it the identifier
 * function of its syntax. That function looks a finished name up in the syntax's Words table,
 * which starts with the keywords and grows when syntax_addtoken registers function names. Type
 * numbers index both the colour table and the list of type names, so these must keep the order of
 * the enum.
 */
#include "toolwindows/syntax_tokenisers.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/objects/symbol.h"
#include "toolwindows/syntax.h"

using juce::CodeDocument;
using juce::juce_wchar;
using Iterator = juce::CodeDocument::Iterator;

namespace qor_syntax {

using Key = std::basic_string<juce_wchar>;

struct Words {
  // Every word's token type, found with one look-up: a keyword stays a
  // keyword, a core name wins over a user name.
  std::unordered_map<Key, int> types;

  explicit Words(std::initializer_list<const char *> list) {
    for (const char *k : list) types[Key(k, k + strlen(k))] = tokenType_keyword;
  }
  static int rank(int type) { return type == tokenType_keyword ? 2 : type == tokenType_coreFunction ? 1 : 0; }
  void add(const juce::String &name, long kind) {
    const int type = kind ? tokenType_userFunction : tokenType_coreFunction;
    // emplace leaves an existing entry alone, so the next line settles the clash. A name first
    // added as user (0) and then as core (1) becomes core; the other way round 0 > 1 fails and it
    // stays core. Nothing outranks a keyword's 2.
    auto placed = types.emplace(Key(name.toUTF32().getAddress()), type);
    if (!placed.second && rank(type) > rank(placed.first->second)) placed.first->second = type;
  }
  int typeOf(const Key &name) const {
    const auto it = types.find(name);
    return it == types.end() ? tokenType_identifier : it->second;
  }
};

namespace {

// Names outside these lengths are plain identifiers without a look-up, so a registered name of 17
// characters is stored but not coloured as a function.
constexpr int kShortest = 2, kLongest = 16;

// Built on the first call and then shared: callers get a reference to the one table, so names
// added later reach tokenisers that already exist.
Words &jsWords() {
  static Words w{"if",       "do",      "or",        "in",       "for",      "int",      "new",     "try",
                 "xor",      "and",     "var",       "not",      "void",     "this",     "true",    "with",
                 "else",     "null",    "enum",      "case",     "goto",     "while",    "bitor",   "break",
                 "catch",    "class",   "compl",     "const",    "false",    "throw",    "final",   "or_eq",
                 "return",   "typeof",  "and_eq",    "bitand",   "delete",   "double",   "extern",  "friend",
                 "inline",   "not_eq",  "public",    "sizeof",   "static",   "switch",   "xor_eq",  "continue",
                 "default",  "instanceof", "private", "protected", "function", "volatile"};
  return w;
}

Words &exprWords() {
  static Words w{"if",   "do",   "or",   "in",   "for",   "xor",   "and",    "not",     "out",  "in1", "in2",
                 "in3",  "in4",  "in5",  "in6",  "in7",   "in8",   "in9",    "else",    "out1", "out2", "out3",
                 "out4", "out5", "out6", "out7", "out8",  "out9",  "while",  "break",   "return", "continue"};
  return w;
}

Words &luaWords() {
  static Words w{"if",    "do",    "or",    "in",     "for",    "and",    "not",   "end",  "nil",    "else", "true",
                 "then",  "while", "break", "false",  "local",  "until",  "return", "repeat", "elseif", "function"};
  return w;
}

bool isIdentifierStart(juce_wchar c) { return juce::CharacterFunctions::isLetter(c) || c == '@' || c == '_'; }
bool isIdentifierBody(juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit(c) || c == '@' || c == '_'; }
bool isDigit(juce_wchar c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(juce_wchar c) { return c >= '0' && c <= '7'; }
bool isHexDigit(juce_wchar c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Moves past a run of accepted characters and returns how many. At the end of the document
// peekNextChar gives 0, which none of the digit tests accept, so the loop stops.
int skipDigits(Iterator &s, bool (*digit)(juce_wchar)) {
  int n = 0;
  while (digit(s.peekNextChar())) {
    s.skip();
    ++n;
  }
  return n;
}

// One "L", "U", "l" or "u" may end an integer, and no letter or digit may follow.
bool integerSuffixOk(Iterator &s) {
  const juce_wchar c = s.peekNextChar();
  if (c == 'L' || c == 'U' || c == 'l' || c == 'u') s.skip();
  return !juce::CharacterFunctions::isLetterOrDigit(s.peekNextChar());
}

// Succeeds only when a point, an exponent or an f suffix marks a float: 1.5, .5, 1e3 and 2f pass,
// while a plain 12 is left to the integer parsers. On failure the iterator may already have moved,
// so callers pass a copy.
bool parseFloat(Iterator &s) {
  int digits = skipDigits(s, isDigit);
  bool point = false, exponent = false, suffix = false;
  if (s.peekNextChar() == '.') {
    s.skip();
    point = true;
    digits += skipDigits(s, isDigit);
  }
  if (digits == 0) return false;
  if (s.peekNextChar() == 'e' || s.peekNextChar() == 'E') {
    s.skip();
    if (s.peekNextChar() == '+' || s.peekNextChar() == '-') s.skip();
    if (skipDigits(s, isDigit) == 0) return false;
    exponent = true;
  }
  if (s.peekNextChar() == 'f' || s.peekNextChar() == 'F') {
    s.skip();
    suffix = true;
  }
  return point || exponent || suffix;
}

bool parseHex(Iterator &s) {
  if (s.nextChar() != '0') return false;
  const juce_wchar x = s.nextChar();
  if (x != 'x' && x != 'X') return false;
  return skipDigits(s, isHexDigit) > 0 && integerSuffixOk(s);
}

// Needs a 0 followed by an octal digit, so 0 and 089 fall to parseDecimal. So does 018, because
// the 8 left after 01 fails the suffix check; the type is integer either way.
bool parseOctal(Iterator &s) {
  if (s.nextChar() != '0' || !isOctalDigit(s.peekNextChar())) return false;
  skipDigits(s, isOctalDigit);
  return integerSuffixOk(s);
}

bool parseDecimal(Iterator &s) { return skipDigits(s, isDigit) > 0 && integerSuffixOk(s); }

// A number at the iterator, which moves past it; -1 (and no move) when none.
int parseNumber(Iterator &source) {
  struct Attempt {
    bool (*parse)(Iterator &);
    int type;
  };
  // The float parser must come first: parseDecimal would accept the 1 of 1.5, since a point is
  // neither letter nor digit, and leave .5 as a second number.
  static const Attempt attempts[] = {{parseFloat, tokenType_float},
                                     {parseHex, tokenType_integer},
                                     {parseOctal, tokenType_integer},
                                     {parseDecimal, tokenType_integer}};
  for (const Attempt &a : attempts) {
    Iterator s(source);
    if (a.parse(s)) {
      source = s;
      return a.type;
    }
  }
  return -1;
}

// A number that begins with "-" directly followed by it, else -1 (no move).
int parseSignedNumber(Iterator &source) {
  Iterator s(source);
  s.skip();
  const int type = parseNumber(s);
  if (type >= 0) source = s;
  return type;
}

// Takes the opening quote, either kind, and reads to the same quote. A backslash hides the
// character after it, so 'a\'b' is one string. Line ends do not stop it, and an unclosed string
// runs to the end of the document.
int readString(Iterator &s) {
  const juce_wchar quote = s.nextChar();
  while (!s.isEOF()) {
    const juce_wchar c = s.nextChar();
    if (c == quote) break;
    if (c == '\\') s.skip();
  }
  return tokenType_string;
}

int skipChar(Iterator &s, int type) {
  s.skip();
  return type;
}

bool skipIf(Iterator &s, juce_wchar c) {
  if (s.peekNextChar() != c) return false;
  s.skip();
  return true;
}

// Starts after the opening slash and star. Because last begins as 0, that star cannot pair with a
// slash right after it and close the comment at once. An unclosed comment runs to the end of the
// document.
int readBlockComment(Iterator &s) {
  juce_wchar last = 0;
  while (!s.isEOF()) {
    const juce_wchar c = s.nextChar();
    if (last == '*' && c == '/') break;
    last = c;
  }
  return tokenType_comment;
}

// The shared JavaScript and expression-language rules.
int readCStyleToken(Iterator &source, int (*identifier)(Iterator &)) {
  // Except at the end of the document, each path below moves on by at least one character, so a
  // caller that loops over tokens makes progress.
  source.skipWhitespace();
  const juce_wchar c = source.peekNextChar();
  switch (c) {
    case 0:
      return tokenType_error;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
      const int type = parseNumber(source);
      // A number that runs into letters gives up one digit as an error and the rest is read again:
      // 12ab becomes error 1, error 2, identifier ab.
      return type >= 0 ? type : skipChar(source, tokenType_error);
    }
    case '.': {
      const int type = parseNumber(source);
      return type >= 0 ? type : skipChar(source, tokenType_punctuation);
    }
    case ',': case ':': case ';':
      return skipChar(source, tokenType_punctuation);
    case '(': case ')': case '[': case ']': case '{': case '}':
      return skipChar(source, tokenType_bracket);
    case '"': case '\'':
      return readString(source);
    case '+':
      source.skip();
      if (!skipIf(source, '+')) skipIf(source, '=');
      return tokenType_operator;
    case '-': {
      // Tried before source moves, so a failure leaves the minus to be read as an operator. The
      // token before it is not considered: a-1 gives the identifier a and the integer -1.
      const int type = parseSignedNumber(source);
      if (type >= 0) return type;
      source.skip();
      if (!skipIf(source, '-')) skipIf(source, '=');
      return tokenType_operator;
    }
    case '!': case '%': case '*': case '=':
      source.skip();
      skipIf(source, '=');
      return tokenType_operator;
    case '?': case '~':
      return skipChar(source, tokenType_operator);
    case '/':
      source.skip();
      if (skipIf(source, '=')) return tokenType_operator;
      if (skipIf(source, '/')) {
        source.skipToEndOfLine();
        return tokenType_comment;
      }
      if (skipIf(source, '*')) return readBlockComment(source);
      return tokenType_operator;
    case '&': case '^': case '|':
      source.skip();
      if (!skipIf(source, '=') && skipIf(source, c)) skipIf(source, '=');
      return tokenType_operator;
    case '<': case '>':
      source.skip();
      if (!skipIf(source, '=') && skipIf(source, '<')) skipIf(source, '=');
      return tokenType_operator;
    default:
      if (isIdentifierStart(c)) return identifier(source);
      return skipChar(source, tokenType_error);
  }
}

// Counts the "=" of a long bracket's opening after its first "[".
int countEquals(Iterator &s) {
  int k = 0;
  while (skipIf(s, '=')) ++k;
  return k;
}

// Consumes up to and including "]", k "=" and "]", or to the end.
void skipToLongBracketClose(Iterator &s, int k) {
  while (!s.isEOF()) {
    if (s.nextChar() != ']') continue;
    // Looks ahead on a copy, since a ] that fails may be followed at once by the real close. With
    // k 1, ]]=] fails at its first ] and closes from the second.
    Iterator probe(s);
    int equals = 0;
    while (probe.peekNextChar() == '=') {
      probe.skip();
      ++equals;
    }
    if (equals == k && probe.peekNextChar() == ']') {
      probe.skip();
      s = probe;
      return;
    }
  }
}

int readLuaToken(Iterator &source, int (*identifier)(Iterator &)) {
  source.skipWhitespace();
  const juce_wchar c = source.peekNextChar();
  switch (c) {
    case 0: case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case '"': case '\'':
      return readCStyleToken(source, identifier);
    case '(': case ')': case ']': case '{': case '}':
      return skipChar(source, tokenType_bracket);
    case '[': {
      source.skip();
      const juce_wchar next = source.peekNextChar();
      // A single [ is a bracket, as in t[1]. With [ or = next it may open a long string: [==[
      // gives k 2 and closes only at ]==], while [== without a second [ is one error token.
      if (next != '[' && next != '=') return tokenType_bracket;
      const int k = countEquals(source);
      if (!skipIf(source, '[')) return tokenType_error;
      skipToLongBracketClose(source, k);
      return tokenType_string;
    }
    case '-': {
      const int type = parseSignedNumber(source);
      if (type >= 0) return type;
      source.skip();
      if (!skipIf(source, '-')) return tokenType_operator;
      // After two minus signs a long bracket opens a block comment. If its second [ is missing,
      // what was consumed belongs to a line comment, so control falls through to the end of the
      // line.
      if (skipIf(source, '[')) {
        const int k = countEquals(source);
        if (skipIf(source, '[')) {
          skipToLongBracketClose(source, k);
          return tokenType_comment;
        }
      }
      source.skipToEndOfLine();
      return tokenType_comment;
    }
    case '.': {
      const int type = parseNumber(source);
      if (type >= 0) return type;
      source.skip();
      if (!skipIf(source, '.')) return tokenType_punctuation;
      // One point is punctuation, two are an operator, three are punctuation again; .5 was already
      // taken as a float above.
      return skipIf(source, '.') ? tokenType_punctuation : tokenType_operator;
    }
    case ',': case ':': case ';':
      return skipChar(source, tokenType_punctuation);
    case '<': case '=': case '>':
      source.skip();
      skipIf(source, '=');
      return tokenType_operator;
    case '#': case '%': case '*': case '+': case '/': case '^':
      return skipChar(source, tokenType_operator);
    case '~':
      source.skip();
      return skipIf(source, '=') ? tokenType_operator : tokenType_error;
    default:
      if (isIdentifierStart(c)) return identifier(source);
      return skipChar(source, tokenType_error);
  }
}

// The identifier rule over one syntax's words.
int classifyIdentifier(Iterator &source, const Words &w) {
  Key name;
  while (isIdentifierBody(source.peekNextChar())) {
    const juce_wchar c = source.nextChar();
    // Keeps at most 17 characters, enough to show that the limit of 16 is passed, but still
    // consumes the whole name so that it stays one token.
    if (name.size() <= (size_t)kLongest) name.push_back(c);
  }
  if (name.size() < (size_t)kShortest || name.size() > (size_t)kLongest) return tokenType_identifier;
  return w.typeOf(name);
}

int jsIdentifier(Iterator &s) { return classifyIdentifier(s, jsWords()); }
int exprIdentifier(Iterator &s) { return classifyIdentifier(s, exprWords()); }
int luaIdentifier(Iterator &s) { return classifyIdentifier(s, luaWords()); }

bool isKeyword(const Words &w, const juce::String &text) {
  return w.typeOf(Key(text.toUTF32().getAddress())) == tokenType_keyword;
}

// ARGB values in the order of TokenType. A new type needs its entry here and its name in
// getTokenTypes; a last entry left out would be 0, fully transparent.
const t_qor_uint syntax_colours[tokenTypeCount] = {
    0xFFCC0000, 0xFF0C7F3D, 0xFFBE230D, 0xFF000000, 0xFF1B39F5, 0xFF1B39F5,
    0xFF9A32D2, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF00009C, 0xFFF2059F,
};

}  // namespace
}  // namespace qor_syntax

using namespace qor_syntax;

// Keeps the three name pointers without copying the text, so they must outlive the tokeniser; the
// subclasses pass string literals.
QorSyntaxTokeniser::QorSyntaxTokeniser(Words &w, const char *keywordName, const char *coreName, const char *userName)
    : words(w), names{keywordName, coreName, userName} {}

// The position in the list is the type number: names[0] sits at 2, names[1] at 10 and names[2] at
// 11.
juce::StringArray QorSyntaxTokeniser::getTokenTypes() const {
  return {"Error",          "Comment",  names[0], "Identifier",  "Integer literal", "Float literal",
          "String literal", "Operator", "Bracket", "Punctuation", names[1],          names[2]};
}

juce::Colour QorSyntaxTokeniser::getDefaultColour(int type) const { return juce::Colour(syntax_getcolor(type)); }

// The editor finds a colour by its position in the scheme, and set replaces an entry whose name
// already exists. The names must therefore stay distinct, or later types would shift to other
// colours.
juce::CodeEditorComponent::ColourScheme QorSyntaxTokeniser::getDefaultColourScheme() {
  const juce::StringArray types = getTokenTypes();
  juce::CodeEditorComponent::ColourScheme scheme;
  for (int i = 0; i < types.size(); ++i) scheme.set(types[i], getDefaultColour(i));
  return scheme;
}

JSCodeTokeniser::JSCodeTokeniser()
    : QorSyntaxTokeniser(jsWords(), "C++ keyword", "JS Core Function", "Qor JS Object Function") {}
int JSCodeTokeniser::readNextToken(Iterator &source) { return readCStyleToken(source, jsIdentifier); }
void JSCodeTokeniser::addFunctionName(const juce::String &name, long kind) { jsWords().add(name, kind); }
bool JSCodeTokeniser::isReservedKeyword(const juce::String &text) { return isKeyword(jsWords(), text); }

ExprCodeTokeniser::ExprCodeTokeniser()
    : QorSyntaxTokeniser(exprWords(), "Expr keyword", "Expr Core Function", "Expr User Function") {}
int ExprCodeTokeniser::readNextToken(Iterator &source) { return readCStyleToken(source, exprIdentifier); }
void ExprCodeTokeniser::addFunctionName(const juce::String &name, long kind) { exprWords().add(name, kind); }
bool ExprCodeTokeniser::isReservedKeyword(const juce::String &text) { return isKeyword(exprWords(), text); }

LuaCodeTokeniser::LuaCodeTokeniser()
    : QorSyntaxTokeniser(luaWords(), "Lua keyword", "Lua Core Function", "Lua User Function") {}
int LuaCodeTokeniser::readNextToken(Iterator &source) { return readLuaToken(source, luaIdentifier); }
void LuaCodeTokeniser::addFunctionName(const juce::String &name, long kind) { luaWords().add(name, kind); }
bool LuaCodeTokeniser::isReservedKeyword(const juce::String &text) { return isKeyword(luaWords(), text); }

void syntax_addtoken(t_symbol *syntax, const char *name, long kind) {
  if (!syntax || !name) return;
  // Looked up once, on the first call with valid arguments, then compared as pointers, which
  // relies on gensym giving one symbol per name.
  static t_symbol *const js = gensym(".js"), *const expr = gensym(".expr"), *const lua = gensym(".lua");
  const juce::String n = juce::String::fromUTF8(name);
  if (syntax == js) JSCodeTokeniser::addFunctionName(n, kind);
  else if (syntax == expr) ExprCodeTokeniser::addFunctionName(n, kind);
  else if (syntax == lua) LuaCodeTokeniser::addFunctionName(n, kind);
}

t_qor_uint syntax_getcolor(int i) { return i >= 0 && i < tokenTypeCount ? syntax_colours[i] : 0xFF000000; }
