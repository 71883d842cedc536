// The native call of a method. Every call that hands a method arguments of
// known types goes through here.
//
// Typed calls use one canonical function type: the integer-class arguments
// (receiver, longs, symbols, objects, pointers) in order, then the float
// arguments as doubles in order. The x86-64 System V convention passes the two
// kinds in separate registers (integer-class ones past the sixth on the stack,
// in order), so a method declared with any mix of up to seven such arguments
// receives them where it expects them. Float arguments of a method must be
// declared double. The function pointer always comes from data (a message-list
// entry) and is hidden from the optimiser, which could otherwise pass the
// arguments by position for a function it can see.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Integer-class words of one typed call: the receiver and seven arguments.
#define DISPATCH_MAX_WORDS 8
// Float arguments of one typed call.
#define DISPATCH_MAX_DOUBLES 7
// Words of a direct call after the receiver.
#define DISPATCH_DIRECT_WORDS 16

// Calls fn with DISPATCH_MAX_WORDS integer-class words and
// DISPATCH_MAX_DOUBLES doubles; the caller zeroes the positions it leaves
// unused.
QOR_API void *dispatch_typed(method fn, const intptr_t *words, const double *doubles);
// Calls fn with 1 + DISPATCH_DIRECT_WORDS pointer-sized words (the receiver
// first).
QOR_API void *dispatch_direct(method fn, const intptr_t *words);

QOR_END_C

#ifdef __cplusplus
// The typed call of a method whose argument types are fixed by its selector
// or role (bang, int, float, list, notify, clock and queue callbacks...): fn
// is called as R(Args...) whatever the class declared as its receiver and
// integer widths. The same deliberate cast as dispatch_typed, inline for the
// sends.
template <typename R = void *, typename... Args>
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
inline R dispatch_call(method fn, Args... args) {
  return reinterpret_cast<R (*)(Args...)>(reinterpret_cast<void (*)(void)>(fn))(args...);
}

// The direct call of a method: the receiver, then DISPATCH_DIRECT_WORDS
// words, as dispatch_direct makes it without copying them together first.
template <class... Words>
__attribute__((always_inline)) inline void *dispatch_call_words(method fn, void *x, Words... w) {
  static_assert(sizeof...(Words) == DISPATCH_DIRECT_WORDS, "one argument per direct word");
  return dispatch_call<void *, intptr_t, Words...>(fn, (intptr_t)x, w...);
}

__attribute__((always_inline)) inline void *dispatch_call_direct(method fn, void *x, const intptr_t *w) {
  return dispatch_call_words(fn, x, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
                             w[13], w[14], w[15]);
}
#endif
