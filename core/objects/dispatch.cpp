#include "core/objects/dispatch.h"

namespace {

using t_canonical = void *(*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, double, double, double, double, double, double, double);

using t_direct = void *(*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t, intptr_t, intptr_t);

// Makes the pointer opaque: the compiler can no longer tell which function it
// names, so the call follows the convention of the canonical type.
template <typename F>
inline F opaque(method fn) {
  F f = reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(fn));
  asm volatile("" : "+r"(f));
  return f;
}

}  // namespace

#if defined(__clang__)
// Every method is called through the one canonical type: the design's one deliberate cast.
__attribute__((no_sanitize("function")))
#endif
void *dispatch_typed(method fn, const intptr_t *w, const double *d) {
  t_canonical f = opaque<t_canonical>(fn);
  return f(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], d[0], d[1], d[2], d[3], d[4], d[5],
           d[6]);
}

#if defined(__clang__)
// Every direct call goes through the one word-only type, by the same cast.
__attribute__((no_sanitize("function")))
#endif
void *dispatch_direct(method fn, const intptr_t *w) {
  t_direct f = opaque<t_direct>(fn);
  return f(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13],
           w[14], w[15], w[16]);
}
