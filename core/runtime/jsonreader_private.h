// Internals of the JSON reader shared by its source files: character classes,
// the state table, actions and the stack operations.
#pragma once

#include <stdint.h>
#include <string.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>

#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonreader_utf8.h"

// Character classes.
enum e_json_class {
  JC_SPACE = 0, JC_WHITE, JC_LCURB, JC_RCURB, JC_LSQRB, JC_RSQRB, JC_COLON, JC_COMMA,
  JC_QUOTE, JC_BACKS, JC_SLASH, JC_PLUS, JC_MINUS, JC_POINT, JC_ZERO, JC_DIGIT,
  JC_LOW_A, JC_LOW_B, JC_LOW_C, JC_LOW_D, JC_LOW_E, JC_LOW_F, JC_LOW_L, JC_LOW_N,
  JC_LOW_R, JC_LOW_S, JC_LOW_T, JC_LOW_U, JC_ABCDF, JC_UPPER_E, JC_ETC,
  JC_COUNT,             // classes in the state table
  JC_SKIP = JC_COUNT    // control characters passed over
};

// States of interest by name.
enum e_json_state {
  JS_START = 0, JS_OBJECT = 1, JS_ARRAY = 2, JS_STRING = 3, JS_ESCAPE = 4,
  JS_HEX1 = 5, JS_HEX4 = 8, JS_VALUE_DONE = 9,
  JS_NUMBER_FIRST = 20, JS_ZERO = 21, JS_INTEGER = 22, JS_FRACTION = 23, JS_NUMBER_LAST = 26,
  JS_COLON = 27, JS_VALUE = 28, JS_KEY = 29,
  JS_STATE_COUNT = 30
};

// Actions (negative table entries) and the failure codes beyond them.
enum e_json_action {
  JA_ERROR = -1, JA_COLON = -2, JA_COMMA = -3, JA_STRING_END = -4, JA_ARRAY_END = -5,
  JA_ARRAY_BEGIN = -6, JA_OBJECT_END = -7, JA_OBJECT_BEGIN = -8, JA_EMPTY_END = -9,
  JF_NUMBER_RANGE = -10,   // a number beyond the 32-bit long or the float range
  JF_BAD_UTF8 = -11,       // a string byte that is not valid UTF-8
  JF_SURROGATE = -12,      // a \u escape of half a surrogate pair, unpaired
  JF_NUL_ESCAPE = -13,     // the escape of the NUL character
  JF_TOO_DEEP = -14        // objects and arrays nested beyond JSONREADER_MAX_DEPTH
};

extern const std::array<int8_t, 128> g_jsonreader_classes;
extern const std::array<std::array<int8_t, JC_COUNT>, JS_STATE_COUNT> g_jsonreader_states;

static inline bool json_is_number_state(t_qor_int s) { return s >= JS_NUMBER_FIRST && s <= JS_NUMBER_LAST; }

static_assert(sizeof(t_atom) == 16, "an atom is a type and a word in 16 bytes");

// The word of an atom as eight bytes.
static inline uint64_t json_atom_word(const t_atom &a) {
  uint64_t w;
  memcpy(&w, &a.a_w, sizeof w);
  return w;
}

// Writes an atom whole, in one 16-byte store (the bytes between the type
// and the word zero): the copy of the atom whole that soon follows (into a
// dictionary entry, an atom array, an entry of the stack) then reads it at
// once, where stores of its fields would make that read wait for them.
static inline void json_store_atom(t_atom *to, int16_t type, uint64_t word) {
#ifdef __SSE2__
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_set_epi64x((long long)word, (long long)(uint16_t)type));
#else
  to->a_type = type;
  memcpy(&to->a_w, &word, sizeof word);
#endif
}


// The stack (jsonreader_stack.cpp).
t_qor_err jsonreader_push(t_jsonreader *x, t_qor_int mode, const t_atom *atom);
// Pops the top entry, which must have the mode expected; -1 otherwise.
t_qor_err jsonreader_pop(t_jsonreader *x, t_qor_int expected);
// Pops the top entry of mode `from` as jsonreader_pop does, but keeps it on
// top in mode `to` (a key becoming its value's entry, a stored value the next
// key's); -1 when the top is not in mode `from`.
t_qor_err jsonreader_turn(t_jsonreader *x, t_qor_int from, t_qor_int to);
// Removes and frees every entry still on the stack, then the stack itself and
// the spare entries.
void jsonreader_stack_dispose(t_jsonreader *x);
