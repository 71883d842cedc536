#include "core/runtime/random.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace {

constexpr int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;  // kModulus / kMultiplier
constexpr int32_t kRemainder = 2836;   // kModulus % kMultiplier
constexpr int32_t kWarmup = 8;         // steps before the table fills
constexpr int32_t kSlotShift = 26;     // 2^31 / 32 per table slot

// One minimal standard step by Schrage's method (no overflow in 32 bits).
int32_t minstd_step(int32_t seed) {
  int32_t k = seed / kQuotient;
  seed = kMultiplier * (seed - k * kQuotient) - kRemainder * k;
  if (seed < 0) seed += kModulus;
  return seed;
}

t_qor_int shuffled_step(t_qor_int *seed, t_qor_int *table, t_qor_int *shuffle) {
  if (*seed < 1 || *seed >= kModulus || *shuffle == 0) {
    // Magnitude of the seed; 0 and multiples of the modulus (which would
    // stick at 0) count as 1.
    int64_t s = *seed < 0 ? -(int64_t)*seed : *seed;
    s %= kModulus;
    *seed = s == 0 ? 1 : (t_qor_int)s;
    for (int32_t j = RAND_TABLE_SIZE + kWarmup - 1; j >= 0; --j) {
      *seed = minstd_step(*seed);
      if (j < RAND_TABLE_SIZE) table[j] = *seed;
    }
  }
  *shuffle = table[0];
  *seed = minstd_step(*seed);
  int32_t j = (int32_t)((t_qor_uint)*shuffle >> kSlotShift) & (RAND_TABLE_SIZE - 1);
  *shuffle = table[j];
  table[j] = *seed;
  return *shuffle;
}

// A global generator: its seed, table and shuffle value, and the lock that
// keeps one thread at a time on them.
struct Generator {
  std::mutex lock;
  t_qor_int seed = 0;
  t_qor_int table[RAND_TABLE_SIZE] = {};
  t_qor_int shuffle = 0;
};
Generator g_first, g_second;

// Stand-in for the system tick count: sixtieths of a second since boot.
t_qor_int system_ticks() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (t_qor_int)((int64_t)now.tv_sec * 60 + now.tv_nsec / 16666667);
}

}  // namespace

extern "C" {

void rand_setseed(t_qor_int seed) {
  if (seed == 0) seed = system_ticks();
  std::scoped_lock both(g_first.lock, g_second.lock);
  g_first.seed = seed;
  g_second.seed = seed;
}

t_qor_int rerand(void) {
  if (g_first.lock.try_lock()) {
    t_qor_int v = shuffled_step(&g_first.seed, g_first.table, &g_first.shuffle);
    g_first.lock.unlock();
    return v;
  }
  std::lock_guard guard(g_second.lock);
  return shuffled_step(&g_second.seed, g_second.table, &g_second.shuffle);
}

t_qor_int ran1(t_qor_int *seed) {
  if (!seed) return 0;
  std::lock_guard guard(g_first.lock);
  return shuffled_step(seed, g_first.table, &g_first.shuffle);
}

t_qor_int ran2(t_qor_int *seed) {
  if (!seed) return 0;
  std::lock_guard guard(g_second.lock);
  return shuffled_step(seed, g_second.table, &g_second.shuffle);
}

t_qor_int ran1s(t_qor_int *seed, t_qor_int *table, t_qor_int *shuffle) {
  if (!seed || !table || !shuffle) return 0;
  return shuffled_step(seed, table, shuffle);
}

}  // extern "C"
