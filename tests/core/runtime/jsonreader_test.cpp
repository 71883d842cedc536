#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/jsonreader.h"
#include "core/json_fixture.h"
#include "core/page_edge.h"
#include "kernel_fixture.h"

using json_test::show;

namespace {

struct Parsed {
  t_qor_err err;
  std::string value;  // show() of the result, or "untouched"
  std::string error;  // the error string
};

class JsonReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start-up makes the class; a test program makes it itself.
    jsonreader_initclass();
    reader_ = static_cast<t_jsonreader *>(object_new(gensym("nobox"), gensym("jsonreader")));
    ASSERT_NE(reader_, nullptr);
  }
  void TearDown() override { object_free(reader_); }

  Parsed parse(const std::string &text) { return parse(text, text.size()); }
  // Parses the first length bytes of text.
  Parsed parse(const std::string &text, size_t length) {
    t_atom result;
    result.a_type = A_INT;
    result.a_w.w_long = 4242;  // must survive a failed parse
    Parsed p;
    p.err = jsonreader_parse_len(reader_, text.data(), (t_qor_int)length, &result);
    if (result.a_type == A_INT && result.a_w.w_long == 4242) {
      p.value = "untouched";
    } else {
      p.value = show(result);
      if (result.a_type == A_OBJ) object_free(result.a_w.w_obj);
    }
    char buf[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader_, text.data(), buf);
    p.error = buf;
    return p;
  }

  t_jsonreader *reader_ = nullptr;
};

struct ValueCase {
  std::string text;
  const char *value;
};

TEST_F(JsonReaderTest, ReadsValuesIntoDictionariesArraysAndAtoms) {
  const ValueCase cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"[ [ ] ]", "[[]]"},
      {"{\"a\" : true, \"b\" : null}", "{a:_,b:_}"},
      {"[true, 1, null, false]", "[1]"},
      {"[1.]", "[f1]"},
      {"[1e5, 2.5E-1, -3.25e+2]", "[f100000,f0.25,f-325]"},
      {"[-0, 0, 7, -12, 2147483647, -2147483648]", "[0,0,7,-12,2147483647,-2147483648]"},
      {"[1e-60]", "[f0]"},
      {"{\"a\": -1.5, \"b\" :0.25,\"c\":[ -7 ,0. ,-0.5e1]}", "{a:f-1.5,b:f0.25,c:[-7,f0,f-5]}"},
      {"{\"a\" : {\"b\" : 1}, \"c\" : 2}", "{a:{b:1},c:2}"},
      {"{\"z\":1,\"a\":2,\"m\":3,\"b\":4}", "{z:1,a:2,m:3,b:4}"},
      {"[\"x y\", \"\"]", "[\"x y\",\"\"]"},
      {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "[\"\"\\/\b\f\n\r\t\"]"},
      {"[\"\\u00e9\", \"\\u20AC\", \"\\u0041\"]", "[\"\xC3\xA9\",\"\xE2\x82\xAC\",\"A\"]"},
      {"[\"\\ud83d\\ude00\"]", "[\"\xF0\x9F\x98\x80\"]"},
      {"[\"\xF0\x9F\x98\x80 \xC3\xA9\"]", "[\"\xF0\x9F\x98\x80 \xC3\xA9\"]"},
      // The special strings, and the same written with an escape.
      {"[\";\", \",\", \"$1\", \"$9\", \"$1x\", \"$10\", \"$12\", \"$\", \"$0\", \"$a\"]",
       "[;,,,$1,$9,$'1x',$'10',\"$12\",\"$\",\"$0\",\"$a\"]"},
      {"[\"\\u003b\", \"\\u002c\", \"\\u00241\"]", "[\";\",\",\",\"$1\"]"},
      // Keys are symbols whatever their text.
      {"{\";\" : 1, \",\" : 2, \"$1\" : 3}", "{;:1,,:2,$1:3}"},
      // Skip-row control characters vanish, even inside strings.
      {"[\"a\x0C" "b\x01\"]", "[\"ab\"]"},
      // A string read in one run after a dropped control character, and runs
      // before and after an escape, keep the special strings' rules.
      {"[\"\x01;\", \"\x02$1x\", \"ab\\ncd\", \"\\u0041bc\", \"\x01\"]", "[;,$'1x',\"ab\ncd\",\"Abc\",\"\"]"},
      {"{\"\x01k\" : \"v\", \"a\\tb\" : 1}", "{k:\"v\",a\tb:1}"},
      {"\x01[\x02 1\x1F]", "[1]"},
      // 0xA0 alone is white space; inside a UTF-8 sequence it is text.
      {"[1,\xA0" "2]", "[1,2]"},
      {"[\"\xC2\xA0\"]", "[\"\xC2\xA0\"]"},
      // A NUL ends the text.
      {std::string("{}\0garbage", 10), "{}"},
      {"[{\"a\":[1,{\"b\":\"c\"}]},[[2]]]", "[{a:[1,{b:\"c\"}]},[[2]]]"},
      // Numbers ended by punctuation right after an action.
      {"{\"a\":[1,2.5,-3],\"b\":{\"c\":0},\"d\":7}", "{a:[1,f2.5,-3],b:{c:0},d:7}"},
  };
  for (const auto &c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.err, QOR_ERR_NONE) << c.text << ": " << p.error;
    EXPECT_EQ(p.value, c.value) << c.text;
    EXPECT_EQ(p.error, "error: none") << c.text;
  }
}

// Every decimal reads as the float nearest to it (as the C library's strtof
// rounds), whatever its count of digits, and -0.0 keeps its sign.
TEST_F(JsonReaderTest, DecimalsReadAsTheNearestFloat) {
  std::vector<std::string> texts = {"0.0", "-0.0", "0.1", "0.2", "0.3", "1.5", "12.0", "600.0", "16777216.0",
                                    "16777217.0", "16777218.5", "1.0000001", "0.0000000001", "0.00000000001",
                                    "3.4028234", "-2.5", "99999999.9", "0.1234567891", "7.000000000000001"};
  std::mt19937 rng(81);
  for (int i = 0; i < 3000; i++) {
    std::string whole = std::to_string(rng() % (i % 3 ? 100000u : 100000000u));
    std::string frac = std::to_string(rng());
    frac = frac.substr(0, 1 + rng() % 12);
    texts.push_back((rng() % 4 ? "" : "-") + whole + "." + frac);
  }
  std::string text = "[";
  for (size_t i = 0; i < texts.size(); i++) text += (i ? "," : "") + texts[i];
  t_atom result;
  ASSERT_EQ(jsonreader_parse(reader_, (text + "]").c_str(), &result), QOR_ERR_NONE);
  auto *arr = reinterpret_cast<t_atomarray *>(result.a_w.w_obj);
  ASSERT_EQ(arr->ac, (t_qor_int)texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(arr->av[i].a_type, A_FLOAT) << texts[i];
    float want = std::strtof(texts[i].c_str(), nullptr), got = arr->av[i].a_w.w_float;
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << texts[i] << ": " << got << " instead of " << want;
  }
  object_free(result.a_w.w_obj);
}

// A number reads the same whatever ends it: punctuation, a blank, a line
// break, or the white byte 0xA0 (which the table takes byte by byte); a
// number out of range fails at the byte after it.
TEST_F(JsonReaderTest, NumbersReadTheSameWhateverEndsThem) {
  struct Case {
    const char *number, *value;  // the atom shown, or null for "number out of range"
  } cases[] = {
      {"0", "0"}, {"-0", "0"}, {"7", "7"}, {"-12", "-12"}, {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"}, {"2147483648", nullptr}, {"-2147483649", nullptr},
      {"4294967296", nullptr}, {"99999999999999999999999999", nullptr}, {"999999999", "999999999"},
      {"-999999999", "-999999999"}, {"1000000000", "1000000000"}, {"-1000000000", "-1000000000"},
      {"1.", "f1"}, {"-0.", "f-0"},
      {"-0.0", "f-0"}, {"0.5", "f0.5"}, {"-1.25", "f-1.25"}, {"16777217.0", "f1.67772e+07"},
      {"0.00000000001", "f1e-11"}, {"3.4e38", "f3.4e+38"}, {"3.5e38", nullptr}, {"1e-60", "f0"},
      {"2.5E-1", "f0.25"}, {"1e+5", "f100000"},
  };
  const char *const ends[] = {"]", " ]", "\t]", "\n]", "\r\n]", "\xA0]", ",1]", " ,1]"};
  for (const Case &c : cases) {
    const std::string number = c.number;
    for (const char *end : ends) {
      const std::string text = "[" + number + end;
      SCOPED_TRACE(text);
      Parsed p = parse(text);
      if (!c.value) {
        EXPECT_EQ(p.err, QOR_ERR_GENERIC);
        const bool breaks = end[0] == '\n' || end[0] == '\r';
        const std::string at = breaks ? "line=2, char=1" : "line=1, char=" + std::to_string(number.size() + 3);
        EXPECT_EQ(p.error.rfind("number out of range: " + at + ",", 0), 0u) << p.error;
        continue;
      }
      const bool more = std::strchr(end, ',') != nullptr;
      EXPECT_EQ(p.err, QOR_ERR_NONE) << p.error;
      EXPECT_EQ(p.value, std::string("[") + c.value + (more ? ",1]" : "]"));
      // The same as an object's value, before its closing brace or a comma.
      Parsed in_object = parse("{\"a\":" + number + (more ? ",\"b\":1}" : std::string(end, std::strlen(end) - 1) + "}"));
      EXPECT_EQ(in_object.value, std::string("{a:") + c.value + (more ? ",b:1}" : "}"));
    }
  }
}

TEST_F(JsonReaderTest, DuplicateKeyTakesTheLastValueAtTheEnd) {
  EXPECT_EQ(parse("{\"a\":1,\"b\":2,\"a\":3}").value, "{b:2,a:3}");
}

// Keys of the same length and the same first, middle and last characters,
// met again and again, and keys that share a cache slot each keep their own
// symbol.
TEST_F(JsonReaderTest, KeysAlikeInManyDictionariesKeepTheirOwnSymbols) {
  std::string text = "[", expect = "[";
  for (int i = 0; i < 40; i++) {
    std::string one = "{", shown = "{";
    for (const char *k : {"attr10", "attr20", "attr30", "bttr10", "attr1", "-x", "---k", ""}) {
      one += std::string(one.size() > 1 ? "," : "") + "\"" + k + "\":" + std::to_string(i);
      shown += std::string(shown.size() > 1 ? "," : "") + k + ":" + std::to_string(i);
    }
    text += (i ? "," : "") + one + "}";
    expect += (i ? "," : "") + shown + "}";
  }
  Parsed p = parse(text + "]");
  ASSERT_EQ(p.err, QOR_ERR_NONE) << p.error;
  EXPECT_EQ(p.value, expect + "]");
  // More keys of one length than the cache has slots, read twice.
  std::string one = "{", shown = "{";
  for (int i = 0; i < 2 * JSONREADER_KEYCACHE; i++) {
    std::string k = "k" + std::to_string(1000 + i), v = std::to_string(i);
    one += std::string(i ? "," : "") + "\"" + k + "\":" + v;
    shown += std::string(i ? "," : "") + k + ":" + v;
  }
  p = parse("[" + one + "}," + one + "}]");
  ASSERT_EQ(p.err, QOR_ERR_NONE) << p.error;
  EXPECT_EQ(p.value, "[" + shown + "}," + shown + "}]");
}

// Keys of one length that differ only between their first and last eight
// bytes (or in a middle byte of short ones), met in turn, keep their own
// symbols.
TEST_F(JsonReaderTest, KeysDifferingOnlyInTheMiddleKeepTheirOwnSymbols) {
  const std::string ends(8, 'e');
  const std::vector<std::string> keys = {
      "aXb", "aYb", "abXcd", "abYcd", "abcXefg", "abcYefg", "abcdXefghijk", "abcdYefghijk",
      ends + "X" + ends, ends + "Y" + ends, ends + "XXXXXXXXXX" + ends, ends + "XXXXYXXXXX" + ends,
  };
  std::string text = "[", expect = "[";
  for (int round = 0; round < 3; round++) {
    std::string one = "{", shown = "{";
    for (size_t i = 0; i < keys.size(); i++) {
      one += std::string(i ? "," : "") + "\"" + keys[i] + "\":" + std::to_string(i);
      shown += std::string(i ? "," : "") + keys[i] + ":" + std::to_string(i);
    }
    text += (round ? "," : "") + one + "}";
    expect += (round ? "," : "") + shown + "}";
  }
  Parsed p = parse(text + "]");
  ASSERT_EQ(p.err, QOR_ERR_NONE) << p.error;
  EXPECT_EQ(p.value, expect + "]");
}

struct ErrorCase {
  std::string text;
  const char *error;  // the start of the error string
};

TEST_F(JsonReaderTest, SyntaxErrorsFailWithTheirDescription) {
  const ErrorCase cases[] = {
      {"5", "parsing object, possible missing initial '{' character"},
      {"\"x\"", "parsing object, possible missing initial '{' character"},
      {"true", "parsing object, possible missing initial '{' character"},
      {"[1}", "'}' character unexpected: line=1, char=4, text='...[1}'"},
      {"{\"a\" : 1, }", "key expected, possible extra comma or missing '}'"},
      {"[1,]", "value expected in array, possible extra comma or missing ']'"},
      {"{\"a\" 1}", "':' character expected after key"},
      // Punctuation and quotes right after an action, and their positions.
      {"{\"a\":1}  ,", "',' character unexpected: line=1, char=11"},
      {"[[1] ]]", "']' character unexpected: line=1, char=8"},
      {"{\"a\":[1],\n}", "key expected, possible extra comma or missing '}': line=2, char=2"},
      {"[\"a\" \"b\"]", "',' or ']' character expected in array: line=1, char=7"},
      {"[{}:]", "',' or ']' character expected in array: line=1, char=5"},
      // Numbers cut short by a fault right after a separator.
      {"{\"a\": 01}", "syntax error in value for key 'a': line=1, char=9"},
      {"{\"a\" : -x}", "syntax error in value for key 'a': line=1, char=10"},
      {"[1.5.2]", "syntax error in array: line=1, char=6"},
      {"[0 , -]", "syntax error in array: line=1, char=8"},
      // Numbers ended by punctuation fail where numbers ended by a blank do.
      {"[1,\n  2147483648 ]", "number out of range: line=2, char=14"},
      {"[1,\n  2147483648]", "number out of range: line=2, char=14"},
      {"[2147483648]", "number out of range: line=1, char=13"},
      {"[1,-2147483649,3]", "number out of range: line=1, char=16"},
      {"{\"a\":1,\"b\":99999999999}", "number out of range: line=1, char=24"},
      {"[1:2]", "syntax error in array: line=1, char=4"},
      {"[-]", "syntax error in array: line=1, char=4"},
      // Blanks around a key's colon count one column each.
      {"{\"a\":x}", "value expected for key 'a': line=1, char=7"},
      {"{\"a\" :x}", "value expected for key 'a': line=1, char=8"},
      {"{\"a\"  :x}", "value expected for key 'a': line=1, char=9"},
      {"{\"a\"\r\n:x}", "value expected for key 'a': line=2, char=3"},
      {"{\"a\"1}", "':' character expected after key: line=1, char=6"},
      {"{\"a\" \"b\"}", "':' character expected after key: line=1, char=7"},
      {"{\"a\" \t: x}", "value expected for key 'a': line=1, char=10"},
      {"{\"a\" :\n x}", "value expected for key 'a': line=2, char=3"},
      {"{\"a\"  x}", "':' character expected after key: line=1, char=8"},
      {"{\"a\" : \"b\" : 1}", "',' or '}' character expected after value for key 'a': line=1, char=13"},
      {"{\"a\":{\"b\" : : 1}}", "value expected for key 'b': line=1, char=14"},
      {"{\"a\":}", "value expected for key 'a'"},
      {"{\"a\":1 \"b\"}", "',' or '}' character expected after value for key 'a'"},
      {"[1 2]", "',' or ']' character expected in array"},
      {"{} x", "',' or ']' or '}' character expected"},
      {"{},", "',' character unexpected"},
      {"[1]]", "']' character unexpected"},
      {"{]", "parsing object"},
      {"[0e5]", "syntax error in array"},
      {"[01]", "syntax error in array"},
      {"[.5]", "parsing array"},
      {"[1x]", "syntax error in array"},
      {"{\"a\":1x}", "syntax error in value for key 'a'"},
      {"[tru]", "parsing boolean"},
      {"[nul]", "parsing null"},
      {"[\"a\\x\"]", "parsing string, possible missing quote"},
      {"{\"a\tb\":1}", "parsing key, possible missing quote"},
      {"[\"\\u12G4\"]", "parsing unicode escape"},
      {"[\"\xA0\"]", "parsing string, possible missing quote"},
      {"[\"a\tb\"]", "parsing string, possible missing quote"},
  };
  for (const auto &c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.err, QOR_ERR_GENERIC) << c.text;
    EXPECT_EQ(p.value, "untouched") << c.text;
    EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.text << " gave: " << p.error;
  }
}

TEST_F(JsonReaderTest, BadInputNeverSucceedsAndLeavesNothingBehind) {
  const ErrorCase cases[] = {
      // Truncated texts.
      {"", "unexpected end of text, parsing object, possible missing initial '{'"},
      {"  \n", "unexpected end of text, parsing object, possible missing initial '{'"},
      {"{\"a\" : 1", "unexpected end of text, parsing number"},
      {"[1 ", "unexpected end of text, ',' or ']' character expected in array"},
      {"{\"a\" : [1, 2], \"b\" : {\"c\" : \"d", "unexpected end of text, parsing string"},
      {"{\"a\" : {}", "unexpected end of text, ',' or '}' character expected after value for key '<unknown>'"},
      {"[[1] ", "unexpected end of text, ',' or ']' character expected in array"},
      {"{\"a", "unexpected end of text, parsing key"},
      {"[\"\\u00", "unexpected end of text, parsing unicode escape"},
      {"[tr", "unexpected end of text, parsing boolean"},
      {std::string("[1,\0 2]", 7), "unexpected end of text, value expected in array"},
      // Unbalanced brackets.
      {"[{\"a\":1]", "']' character unexpected"},
      {"{\"a\":[1}", "'}' character unexpected"},
      {"[[[]]", "unexpected end of text"},
      {"[]]", "']' character unexpected"},
      // Numbers beyond a 32-bit long or a float.
      {"[2147483648]", "number out of range"},
      {"[-2147483649]", "number out of range"},
      {"[123456789012345678901234567890]", "number out of range"},
      {"{\"a\" : 1e39}", "number out of range"},
      {"[-1.5e400]", "number out of range"},
      // Invalid UTF-8: a stray byte, a cut sequence, an overlong form, an
      // encoded surrogate, a value past U+10FFFF.
      {"[\"a\xFF\"]", "invalid UTF-8 in string"},
      {"[\"\xC3\"]", "invalid UTF-8 in string"},
      {"[\"\xC0\xAF\"]", "invalid UTF-8 in string"},
      {"[\"\xED\xA0\x80\"]", "invalid UTF-8 in string"},
      {"[\"\xF4\x90\x80\x80\"]", "invalid UTF-8 in string"},
      {"{\"k\xE2\x82\" : 1}", "invalid UTF-8 in string"},
      // Surrogate escapes without their other half.
      {"[\"\\ud800\"]", "unpaired surrogate in unicode escape"},
      {"[\"\\udc00\"]", "unpaired surrogate in unicode escape"},
      {"[\"\\ud800x\"]", "unpaired surrogate in unicode escape"},
      {"[\"\\ud800\\n\"]", "unpaired surrogate in unicode escape"},
      {"[\"\\ud800\\u0041\"]", "unpaired surrogate in unicode escape"},
      {"[\"\\ud800\\ud800\"]", "unpaired surrogate in unicode escape"},
      {"[\"\\u0000\"]", "unicode escape of the NUL character"},
  };
  t_qor_int dictionaries = dictionary_instancecount();
  for (const auto &c : cases) {
    const std::string &text = c.text;
    Parsed p = parse(text);
    EXPECT_EQ(p.err, QOR_ERR_GENERIC) << text;
    EXPECT_EQ(p.value, "untouched") << text;
    EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << text << " gave: " << p.error;
    EXPECT_EQ(dictionary_instancecount(), dictionaries) << text;
  }
}

TEST_F(JsonReaderTest, FailureDeepInsideFreesEverythingBuilt) {
  t_qor_int dictionaries = dictionary_instancecount();
  std::string text = "{\"boxes\" : [";
  for (int i = 0; i < 200; i++) text += "{\"box\" : {\"id\" : \"obj-" + std::to_string(i) + "\", \"r\" : [1, 2.5]}},";
  text += "{\"bad\" : 99999999999}]}";
  Parsed p = parse(text);
  EXPECT_EQ(p.err, QOR_ERR_GENERIC);
  EXPECT_EQ(p.value, "untouched");
  EXPECT_EQ(p.error.rfind("number out of range", 0), 0u) << p.error;
  EXPECT_EQ(dictionary_instancecount(), dictionaries);
}

TEST_F(JsonReaderTest, NestingStopsAtTheDepthLimit) {
  // Deeper values could not be written or freed without exhausting a stack.
  t_qor_int n = JSONREADER_MAX_DEPTH;
  std::string ok = std::string(n - 1, '[') + "{\"a\":1}" + std::string(n - 1, ']');
  EXPECT_EQ(parse(ok).err, QOR_ERR_NONE);
  std::string deep = std::string(n, '[') + "{\"a\":1}" + std::string(n, ']');
  Parsed p = parse(deep);
  EXPECT_EQ(p.err, QOR_ERR_GENERIC);
  EXPECT_EQ(p.value, "untouched");
  EXPECT_EQ(p.error.rfind("objects and arrays nested too deep: line=1, char=1002", 0), 0u) << p.error;
  EXPECT_EQ(parse(std::string(100000, '[')).error.rfind("objects and arrays nested too deep", 0), 0u);
}

TEST_F(JsonReaderTest, LinesCountLineFeedsCarriageReturnsAndPairsOnce) {
  const struct {
    const char *text;
    const char *where;
  } cases[] = {
      {"{\n\"a\" 1}", "line=2, char=6"},
      {"{\r\n\"a\" 1}", "line=2, char=6"},
      {"{\r\"a\" 1}", "line=2, char=6"},
      {"{\n\n\r\n\r\"a\" 1}", "line=5, char=6"},
      {"{\t\"a\" 1}", "line=1, char=8"},
      {"[1,\r\n 2,\r\r x]", "line=4, char=3"},
      {"{\"a\"\n\t:\n\t\"b\" \"c\"}", "line=3, char=7"},
      // Numbers ended by blanks and line breaks, then more values.
      {"[1\r\n,2.5\n\r\t, x]", "line=4, char=5"},
      {"{\"a\":7\r\n,\"b\":-0.25\n}  x", "line=3, char=5"},
      {"{\"a\" : 12 ,\n \"b\" : [ 3 , 4.5\t]\n, \"c\" : x}", "line=3, char=10"},
  };
  for (const auto &c : cases) {
    Parsed p = parse(c.text);
    EXPECT_NE(p.error.find(c.where), std::string::npos) << p.error;
  }
}

// Runs of blanks longer than sixteen bytes, line breaks within them and a
// carriage return and line feed pair split across sixteen-byte steps count as
// they do byte by byte; the same with more text after the fault, which lets
// the whole runs be read sixteen at a time.
TEST_F(JsonReaderTest, LongBlankRunsCountLinesAndColumnsAsShortOnes) {
  const std::string tabs20(20, '\t'), tabs15(15, '\t'), spaces30(30, ' '), spaces17(17, ' ');
  const struct {
    std::string text;
    const char *where;
  } cases[] = {
      {"{" + tabs20 + "\"a\" 1}", "line=1, char=27"},
      {"{" + tabs15 + "\r\n\t\t\t\"a\" 1}", "line=2, char=9"},
      {"{" + tabs15 + "\n\r\t\t\t\"a\" 1}", "line=3, char=9"},
      {"{" + spaces30 + "\n" + spaces17 + "\"a\" 1}", "line=2, char=23"},
      {"{\n\r\r\n\n" + tabs20 + "\"a\" 1}", "line=5, char=26"},
      {"[1," + spaces17 + "\r\n" + tabs20 + "x]", "line=2, char=22"},
  };
  for (const auto &c : cases) {
    for (const std::string &tail : {std::string(), std::string(40, 'z')}) {
      SCOPED_TRACE(c.text + tail);
      Parsed p = parse(c.text + tail);
      EXPECT_NE(p.error.find(c.where), std::string::npos) << p.error;
    }
  }
}

// A text whose last byte is the last of a readable page is read without
// touching the next page, wherever its blank runs, strings and numbers end,
// and gives what the same text in a longer block gives.
TEST_F(JsonReaderTest, TextsEndingAtAPageEdgeAreReadWithinThem) {
  page_edge edge;
  ASSERT_TRUE(edge.ok());
  std::vector<std::string> texts;
  for (size_t n = 0; n <= 40; n++) {
    for (const char *start : {"{", "[1,", "{\"a\":1", "{\"a\":1}", "{\"key\"", "[\"ab\\n", "[\"abc\""}) {
      texts.push_back(start + std::string(n, n % 3 ? ' ' : '\t'));
      texts.push_back(start + std::string(n, ' ') + "\r");
      texts.push_back(start + std::string(n, '\n') + "\r\n");
    }
    texts.push_back("[" + std::string(n, '7'));
    texts.push_back("[\"" + std::string(n, 's'));
  }
  // Numbers of every form cut at the edge, or ended there by a blank.
  for (const char *number : {"-", "0", "-0", "1.", "-0.", "12.75", "3e", "3e+", "3e-1", "2147483648"}) {
    for (const char *start : {"[", "[1,", "{\"a\":"}) {
      for (const char *end : {"", " ", "\r\n", "\t"}) texts.push_back(start + std::string(number) + end);
    }
  }
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    Parsed inside = parse(text + std::string(32, '\n'), text.size());
    const char *at = edge.place(text.data(), text.size());
    t_atom result;
    result.a_type = A_NOTHING;
    t_qor_err err = jsonreader_parse_len(reader_, at, static_cast<t_qor_int>(text.size()), &result);
    if (result.a_type == A_OBJ) object_free(result.a_w.w_obj);
    char buf[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader_, text.c_str(), buf);
    EXPECT_EQ(err, inside.err);
    EXPECT_EQ(std::string(buf), inside.error);
  }
}

TEST_F(JsonReaderTest, ErrorTextShowsTheTextBeforeTheFaultWithBlanksJoined) {
  std::string text = "{\n\t\t\"key\" :\r\n\t[ 1, 2 }";
  Parsed p = parse(text);
  EXPECT_EQ(p.error, "'}' character unexpected: line=3, char=10, text='...{ \"key\" : [ 1, 2 }'");
  std::string longer = "[\"" + std::string(100, 'a') + "\"x]";
  p = parse(longer);
  EXPECT_EQ(p.error, "',' or ']' character expected in array: line=1, char=105, text='..." + std::string(63, 'a') +
                         "\"x'");
}

TEST_F(JsonReaderTest, LongKeyNamesAreCutToTheErrorBuffer) {
  std::string key(2000, 'k');
  Parsed p = parse("{\"" + key + "\" : }");
  EXPECT_EQ(p.error.rfind("value expected for key 'kkk", 0), 0u);
  EXPECT_LT(p.error.size(), (size_t)JSONREADER_ERRORSTRING_SIZE);
}

TEST_F(JsonReaderTest, ModeOfTheLastParseAndTheStackAfterIt) {
  parse("[1,]");
  EXPECT_STREQ(jsonreader_modestring(reader_), "array");
  parse("{\"a\":");
  EXPECT_STREQ(jsonreader_modestring(reader_), "dictvalue");
  parse("{\"a\"");
  EXPECT_STREQ(jsonreader_modestring(reader_), "key");
  parse("{}");
  EXPECT_STREQ(jsonreader_modestring(reader_), "unknown");
  EXPECT_EQ(jsonreader_gettopmode(reader_), -1);
  EXPECT_EQ(reader_->r_stack, nullptr);
}

TEST_F(JsonReaderTest, NullArgumentsAndLengthsWithAClosingNul) {
  t_atom a;
  EXPECT_EQ(jsonreader_parse(nullptr, "{}", &a), QOR_ERR_GENERIC);
  EXPECT_EQ(jsonreader_parse(reader_, nullptr, &a), QOR_ERR_GENERIC);
  EXPECT_EQ(jsonreader_parse(reader_, "{}", nullptr), QOR_ERR_GENERIC);
  const char text[] = "[1]";
  ASSERT_EQ(jsonreader_parse_len(reader_, text, sizeof text, &a), QOR_ERR_NONE);
  EXPECT_EQ(show(a), "[1]");
  object_free(a.a_w.w_obj);
  // A length that stops before the text's end reads only that far.
  EXPECT_EQ(jsonreader_parse_len(reader_, "[1][2]", 3, &a), QOR_ERR_NONE);
  EXPECT_EQ(show(a), "[1]");
  object_free(a.a_w.w_obj);
}

// A length that ends inside a string, a number or the blanks and separators
// after a value reads as the text cut there, whatever bytes follow it.
TEST_F(JsonReaderTest, ALengthInsideATokenReadsAsTheTextCutThere) {
  for (const std::string text : {"{\"ab\" : \"cd\", \"n\": [12.5, -3, \"$1x\", 0.]}  ", "[\"x\",\"y\"] ,"}) {
    for (size_t k = 1; k < text.size(); k++) {
      Parsed whole = parse(text, k), cut = parse(text.substr(0, k));
      EXPECT_EQ(whole.err, cut.err) << text.substr(0, k);
      EXPECT_EQ(whole.value, cut.value) << text.substr(0, k);
      EXPECT_EQ(whole.error, cut.error) << text.substr(0, k);
    }
  }
}

TEST_F(JsonReaderTest, ParsesThroughItsMessagesAndManyTextsInTurn) {
  jsonreader_initclass();
  jsonreader_initclass();
  t_atom a;
  auto err = (t_qor_err)(intptr_t)object_method(reader_, gensym("parse"), (void *)"{\"k\":[1,2]}", (void *)&a);
  ASSERT_EQ(err, QOR_ERR_NONE);
  EXPECT_EQ(show(a), "{k:[1,2]}");
  object_free(a.a_w.w_obj);
  char buf[JSONREADER_ERRORSTRING_SIZE];
  object_method(reader_, gensym("errorstring"), (void *)"", (void *)buf);
  EXPECT_STREQ(buf, "error: none");
  for (int i = 0; i < 50; i++) {
    EXPECT_EQ(parse("{\"n\":" + std::to_string(i) + "}").value, "{n:" + std::to_string(i) + "}");
    EXPECT_EQ(parse("[").err, QOR_ERR_GENERIC);
  }
}

TEST_F(JsonReaderTest, LongStringsAndManyEntriesGrowTheirBuffers) {
  std::string big(100000, 'x');
  big[500] = '\\';
  big.insert(501, "u00e9");
  Parsed p = parse("[\"" + big + "\"]");
  ASSERT_EQ(p.err, QOR_ERR_NONE) << p.error;
  std::string expect = big;
  expect.replace(500, 6, "\xC3\xA9");
  EXPECT_EQ(p.value, "[\"" + expect + "\"]");
  std::string arr = "[";
  for (int i = 0; i < 1000; i++) arr += std::to_string(i) + ",";
  arr += "1000]";
  p = parse(arr);
  ASSERT_EQ(p.err, QOR_ERR_NONE);
  EXPECT_EQ(p.value, arr);
}

TEST_F(JsonReaderTest, UnsignedKeysTakeTheirValuesUpTo32BitsUnsigned) {
  static t_symbol *const keys[] = {gensym("d"), nullptr};
  jsonreader_setunsignedkeys(reader_, keys);
  struct Case {
    const char *text, *value;  // the value read, or null for "number out of range"
  } cases[] = {
      {"{\"d\" : 2147483648}", "{d:-2147483648}"},
      {"{\"d\" : 4294967295}", "{d:-1}"},
      {"{\"d\" : -5, \"e\" : 7}", "{d:-5,e:7}"},
      {"{\"x\" : {\"d\" : 3000000000}}", "{x:{d:-1294967296}}"},
      {"{\"d\" : 4294967296}", nullptr},
      {"{\"d\" : -2147483649}", nullptr},
      // Only the key's own value, and only the keys named.
      {"{\"d\" : [2147483648]}", nullptr},
      {"{\"e\" : 2147483648}", nullptr},
  };
  for (const Case &c : cases) {
    Parsed p = parse(c.text);
    if (c.value) {
      EXPECT_EQ(p.err, QOR_ERR_NONE) << c.text << ": " << p.error;
      EXPECT_EQ(p.value, c.value) << c.text;
    } else {
      EXPECT_EQ(p.err, QOR_ERR_GENERIC) << c.text;
      EXPECT_EQ(p.error.rfind("number out of range", 0), 0u) << c.text << " gave: " << p.error;
    }
  }
  jsonreader_setunsignedkeys(reader_, nullptr);
  EXPECT_EQ(parse("{\"d\" : 2147483648}").err, QOR_ERR_GENERIC);
}

TEST(JsonSkip, FindsTheEndOfAnObjectOrArray) {
  const struct {
    const char *text;
    char open;
    long end;  // offset of the answer, -1 for null
  } cases[] = {
      {"{}rest", '{', 2},
      {"{\"a\":{\"b\":[1]}} {}", '{', 15},
      {"{\"t\":\"}{\"}x", '{', 10},
      {"{\"t\":\"say \\\"}\\\" now\"}x", '{', 21},
      {"[[1],[2]]x", '[', 9},
      {"[\"]\"]", '[', 5},
      {"{\"a\":1", '{', -1},
      {"x{}", '{', -1},
      {"", '{', -1},
  };
  for (const auto &c : cases) {
    const char *r = c.open == '{' ? json_skipobject(c.text) : json_skiparray(c.text);
    EXPECT_EQ(r ? r - c.text : -1, c.end) << c.text;
  }
  EXPECT_EQ(json_skipobject(nullptr), nullptr);
  EXPECT_EQ(json_skiparray("{}"), nullptr);
}

TEST(JsonReaderThreads, ReadersOnSeveralThreadsAreIndependent) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &failures] {
      jsonreader_initclass();
      t_jsonreader *r = jsonreader_new();
      for (int i = 0; i < 100; i++) {
        std::string text = "{\"t\":" + std::to_string(t) + ",\"a\":[\"x\",1.5,{\"i\":" + std::to_string(i) + "}]}";
        t_atom a;
        if (jsonreader_parse(r, text.c_str(), &a) != QOR_ERR_NONE) {
          failures[t]++;
          continue;
        }
        std::string expect = "{t:" + std::to_string(t) + ",a:[\"x\",f1.5,{i:" + std::to_string(i) + "}]}";
        if (show(a) != expect) failures[t]++;
        object_free(a.a_w.w_obj);
        if (jsonreader_parse(r, "[1,", &a) == QOR_ERR_NONE) failures[t]++;
      }
      object_free(r);
    });
  }
  for (auto &th : threads) th.join();
  for (int t = 0; t < 4; t++) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
