// The reader's character classes and its state-transition table.
#include <array>

#include "core/runtime/jsonreader_private.h"

namespace {

using Classes = std::array<int8_t, 128>;
using Row = std::array<int8_t, JC_COUNT>;
using States = std::array<Row, JS_STATE_COUNT>;

// Builds the 128-entry lookup from ASCII code to character class. Later assignments overwrite
// earlier ones, so the broad defaults must come first. A byte of 0x80 or above has no entry, so it
// must be dealt with before indexing.
constexpr Classes make_classes() {
  Classes c{};
  for (int i = 0; i < 128; i++) c[i] = JC_ETC;
  for (int i = 1; i < 0x20; i++) c[i] = JC_SKIP;
  // These three were just marked JC_SKIP by the loop above, so this line has to follow it.
  c['\t'] = c['\n'] = c['\r'] = JC_WHITE;
  c[' '] = JC_SPACE;
  c['{'] = JC_LCURB;
  c['}'] = JC_RCURB;
  c['['] = JC_LSQRB;
  c[']'] = JC_RSQRB;
  c[':'] = JC_COLON;
  c[','] = JC_COMMA;
  c['"'] = JC_QUOTE;
  c['\\'] = JC_BACKS;
  c['/'] = JC_SLASH;
  c['+'] = JC_PLUS;
  c['-'] = JC_MINUS;
  c['.'] = JC_POINT;
  c['0'] = JC_ZERO;
  for (int i = '1'; i <= '9'; i++) c[i] = JC_DIGIT;
  // The position in this string is added to JC_LOW_A, so the JC_LOW_ constants must be consecutive
  // and in this order: "f" at index 5 becomes JC_LOW_A + 5.
  const char lower[] = "abcdeflnrstu";
  for (int i = 0; lower[i]; i++) c[(unsigned char)lower[i]] = (int8_t)(JC_LOW_A + i);
  for (char ch : {'A', 'B', 'C', 'D', 'F'}) c[(unsigned char)ch] = JC_ABCDF;
  // Kept apart from JC_ABCDF because "E" is a hexadecimal digit and also starts an exponent.
  c['E'] = JC_UPPER_E;
  return c;
}

struct Builder {
  States t{};
  // Each cell starts as an error, so a state accepts just the classes that make_states names for
  // it.
  constexpr Builder() {
    for (auto &row : t)
      for (auto &cell : row) cell = JA_ERROR;
  }
  constexpr void set(int state, std::initializer_list<int> classes, int next) {
    for (int c : classes) t[state][c] = (int8_t)next;
  }
  constexpr void blank(int state, int next) { set(state, {JC_SPACE, JC_WHITE}, next); }
  // The loop relies on the constants from JC_ZERO to JC_LOW_F being contiguous: zero, the other
  // digits, then "a" to "f".
  constexpr void hex(int state, int next) {
    for (int c = JC_ZERO; c <= JC_LOW_F; c++) t[state][c] = (int8_t)next;
    set(state, {JC_ABCDF, JC_UPPER_E}, next);
  }
  // A value may start: object, array, string, number, true, false, null.
  constexpr void value_starts(int state) {
    set(state, {JC_LCURB}, JA_OBJECT_BEGIN);
    set(state, {JC_LSQRB}, JA_ARRAY_BEGIN);
    set(state, {JC_QUOTE}, JS_STRING);
    set(state, {JC_MINUS}, 20);
    set(state, {JC_ZERO}, 21);
    set(state, {JC_DIGIT}, 22);
    set(state, {JC_LOW_F}, 13);
    set(state, {JC_LOW_N}, 17);
    set(state, {JC_LOW_T}, 10);
  }
  // A value has ended: blanks, "}", "]" or ",".
  constexpr void value_ends(int state) {
    // A blank leaves the number for good, so "1 2" fails at the second digit.
    blank(state, JS_VALUE_DONE);
    set(state, {JC_RCURB}, JA_OBJECT_END);
    set(state, {JC_RSQRB}, JA_ARRAY_END);
    set(state, {JC_COMMA}, JA_COMMA);
  }
};

// Fills one row per state; a cell holds the next state or a JA_ action. The row numbers are
// literals and must agree with the JS_ constants, such as JS_STRING for 3 and JS_VALUE_DONE for 9.
constexpr States make_states() {
  Builder b;
  // 0 start
  b.blank(0, 0);
  b.set(0, {JC_LCURB}, JA_OBJECT_BEGIN);
  b.set(0, {JC_LSQRB}, JA_ARRAY_BEGIN);
  // 1 object just opened
  b.blank(1, 1);
  b.set(1, {JC_RCURB}, JA_EMPTY_END);
  b.set(1, {JC_QUOTE}, JS_STRING);
  // 2 array just opened
  b.blank(2, 2);
  b.value_starts(2);
  b.set(2, {JC_RSQRB}, JA_ARRAY_END);
  // 3 in a string
  for (int c = 0; c < JC_COUNT; c++) b.t[3][c] = JS_STRING;
  // A raw tab, line feed or carriage return is refused inside a string. The space has its own
  // class so that it can stay allowed here.
  b.set(3, {JC_WHITE}, JA_ERROR);
  b.set(3, {JC_QUOTE}, JA_STRING_END);
  b.set(3, {JC_BACKS}, JS_ESCAPE);
  // 4 after a backslash
  b.set(4, {JC_QUOTE, JC_BACKS, JC_SLASH, JC_LOW_B, JC_LOW_F, JC_LOW_N, JC_LOW_R, JC_LOW_T}, JS_STRING);
  b.set(4, {JC_LOW_U}, JS_HEX1);
  // 5 to 8 hexadecimal digits
  b.hex(5, 6);
  b.hex(6, 7);
  b.hex(7, 8);
  // The fourth digit returns to the string, so an escape with fewer than four hexadecimal digits
  // is an error.
  b.hex(8, JS_STRING);
  // 9 value complete
  b.blank(9, 9);
  b.set(9, {JC_RCURB}, JA_OBJECT_END);
  b.set(9, {JC_RSQRB}, JA_ARRAY_END);
  b.set(9, {JC_COMMA}, JA_COMMA);
  // 10 to 12 "true", 13 to 16 "false", 17 to 19 "null"
  b.set(10, {JC_LOW_R}, 11);
  b.set(11, {JC_LOW_U}, 12);
  // "true" runs 10, 11, 12 and then 9, with its first letter consumed by value_starts.
  b.set(12, {JC_LOW_E}, 9);
  b.set(13, {JC_LOW_A}, 14);
  b.set(14, {JC_LOW_L}, 15);
  b.set(15, {JC_LOW_S}, 16);
  b.set(16, {JC_LOW_E}, 9);
  b.set(17, {JC_LOW_U}, 18);
  b.set(18, {JC_LOW_L}, 19);
  b.set(19, {JC_LOW_L}, 9);
  // 20 after a minus
  b.set(20, {JC_ZERO}, 21);
  b.set(20, {JC_DIGIT}, 22);
  // 21 after a leading zero
  b.value_ends(21);
  // No digit is accepted after a leading zero, so "01" is an error.
  b.set(21, {JC_POINT}, 23);
  // 22 integer digits
  b.value_ends(22);
  b.set(22, {JC_POINT}, 23);
  b.set(22, {JC_ZERO, JC_DIGIT}, 22);
  b.set(22, {JC_LOW_E, JC_UPPER_E}, 24);
  // 23 fraction digits
  b.value_ends(23);
  b.set(23, {JC_ZERO, JC_DIGIT}, 23);
  b.set(23, {JC_LOW_E, JC_UPPER_E}, 24);
  // 24 after the exponent letter, 25 after its sign, 26 exponent digits
  b.set(24, {JC_PLUS, JC_MINUS}, 25);
  b.set(24, {JC_ZERO, JC_DIGIT}, 26);
  b.set(25, {JC_ZERO, JC_DIGIT}, 26);
  // States 24 and 25 have no value_ends, so "2e" and "2e+" cannot finish, while "2e+5" passes
  // through 22, 24, 25 and 26.
  b.value_ends(26);
  b.set(26, {JC_ZERO, JC_DIGIT}, 26);
  // 27 colon expected
  b.blank(27, 27);
  b.set(27, {JC_COLON}, JA_COLON);
  // 28 value expected
  b.blank(28, 28);
  b.value_starts(28);
  // 29 key expected
  b.blank(29, 29);
  // Unlike state 1, this one has no entry for "}", so a key must follow.
  b.set(29, {JC_QUOTE}, JS_STRING);
  return b.t;
}

}  // namespace

constexpr Classes g_jsonreader_classes = make_classes();
constexpr States g_jsonreader_states = make_states();
