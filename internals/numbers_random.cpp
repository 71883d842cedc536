// random: numbers from 0 up to a range, from a shuffled minimal standard
// generator of the object's own.
#include <time.h>

#include <atomic>

#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/outlet.h"
#include "core/runtime/random.h"
#include "core/objects/symbol.h"
#include "internals/builtin_operators.h"
#include "internals/numbers.h"
#include "internals/operators_arith.h"
#include "internals/operators_support.h"

using qor_method::as_method;

namespace {

// Draws integers and scales them into the range from 0 to r_range - 1. A bang advances the
// generator state held in the box, the right inlet changes the range without touching that state,
// and "seed" replaces the state.
t_messlist *s_random_class;

// A tick count (sixtieths of a second) that grows on every call.
t_qor_int unique_ticks() {
  static std::atomic<t_qor_int> last{0};
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  t_qor_int ticks = (t_qor_int)((int64_t)now.tv_sec * 60 + now.tv_nsec / 16666667);
  t_qor_int prev = last.load(std::memory_order_relaxed);
  t_qor_int next;
  do {
    // Calls within one tick still differ: if 600 was handed out and the clock still reads 600, the
    // result is 601. A failed exchange reloads prev, so next is worked out again.
    next = ticks > prev ? ticks : qor_arith::add(prev, 1);
  } while (!last.compare_exchange_weak(prev, next, std::memory_order_relaxed));
  return next;
}

void random_bang(t_random *x) {
  const t_qor_int v = ran1s(&x->r_state, x->r_table, &x->r_last);
  const t_qor_int range = x->r_range;
  // Below 32767 the product is at most 32766 * 32766, which fits in 32 bits. With range 10 and a
  // remainder of 16384, 163840 >> 15 gives 5. Larger ranges could overflow and use the remainder
  // instead.
  outlet_int(x->r_ob.o_outlet, range >= 32767 ? v % range : (range * (v % 32767)) >> 15);
}

void random_in1(t_random *x, t_qor_int n) { x->r_range = n < 2 ? 1 : n; }

void random_seed(t_random *x, t_qor_int n) {
  if (n) {
    x->r_state = qor_arith::neg(n);
  } else {
    // Zero asks for a varying seed: one draw from a tick-based scratch state, negated, becomes the
    // box's state.
    t_qor_int scratch = qor_arith::neg(unique_ticks());
    t_qor_int last = 0;
    x->r_state = qor_arith::neg(ran1s(&scratch, x->r_table, &last));
  }
  x->r_last = 0;
}

void random_assist(void *, void *, long msg, long arg, char *dst) {
  if (msg != 1)
    builtin_assist(dst, " Random Number Output");
  else
    builtin_assist(dst, "%s", arg ? " Set the Random Number Range" : " Causes Random Number Output");
}

void random_setup() {
  c_new(gensym("random"), nullptr, sizeof(t_random), 0, 0);
  addbang(as_method(random_bang));
  addinx(as_method(random_in1), 1);
  addmess(as_method(random_seed), "seed", A_INT, 0);
  addmess(as_method(random_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

}  // namespace

void *random_new(t_qor_int range, t_qor_int seed) {
  t_random *x = (t_random *)box_obj_new(&s_random_class, as_method(random_setup));
  if (!x) return nullptr;
  x->r_range = range < 1 ? 1 : range;
  random_seed(x, seed);
  intin(x, 1);
  intout(x);
  return x;
}
