#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/runtime/random.h"

namespace {

// The minimal standard generator in plain 64-bit arithmetic, independent of
// the Schrage form under test.
int32_t minstd(int32_t s) { return (int32_t)((int64_t)s * 16807 % 2147483647); }

// The shuffled generator built from that reference.
struct Reference {
  int32_t seed, table[32], shuffle = 0;
  explicit Reference(int32_t s) : seed(s) {}
  int32_t next() {
    if (seed < 1 || shuffle == 0) {
      seed = seed == 0 ? 1 : (seed < 0 ? -seed : seed);
      for (int j = 39; j >= 0; --j) {
        seed = minstd(seed);
        if (j < 32) table[j] = seed;
      }
    }
    shuffle = table[0];
    seed = minstd(seed);
    int j = shuffle / (1 << 26);
    shuffle = table[j];
    table[j] = seed;
    return shuffle;
  }
};

struct State {
  t_qor_int seed, table[RAND_TABLE_SIZE] = {}, shuffle = 0;
  explicit State(t_qor_int s) : seed(s) {}
  t_qor_int next() { return ran1s(&seed, table, &shuffle); }
};

// The published values of the minimal standard sequence from seed 1.
const t_qor_int kPublished[] = {16807,     282475249, 1622650073, 984943658,  1144108930,
                                  470211272, 101027544, 1457850878, 1458777923, 2007237709};
constexpr t_qor_int kStep10000 = 1043618065;

TEST(Random, UnderlyingSequenceIsTheMinimalStandard) {
  // With a positive seed and a nonzero shuffle value the table is not refilled,
  // so each call advances the seed by exactly one raw step.
  State s(1);
  s.shuffle = 1;
  for (t_qor_int &e : s.table) e = 1;  // any nonzero table keeps the shuffle nonzero
  for (int i = 0; i < 10; ++i) {
    s.next();
    EXPECT_EQ(s.seed, kPublished[i]) << "step " << i + 1;
  }
  for (int i = 10; i < 10000; ++i) s.next();
  EXPECT_EQ(s.seed, kStep10000);

  // The reference agrees with the same published values.
  int32_t r = 1;
  for (int i = 0; i < 10000; ++i) {
    r = minstd(r);
    if (i < 10) EXPECT_EQ(r, kPublished[i]);
  }
  EXPECT_EQ(r, kStep10000);
}

TEST(Random, TableFillFromSeedOne) {
  State s(1);
  t_qor_int out = s.next();
  // Raw values 1..41 from seed 1.
  std::vector<int32_t> v(42);
  v[0] = 1;
  for (int i = 1; i <= 41; ++i) v[i] = minstd(v[i - 1]);
  EXPECT_EQ(v[9], kPublished[8]);

  // The table was filled with steps 9 to 40 from entry 31 down to entry 0; the
  // call then took slot j from entry 0 (step 40), answered it and stored step 41.
  int j = v[40] >> 26;
  EXPECT_EQ(out, v[40 - j]);
  EXPECT_EQ(s.seed, v[41]);
  EXPECT_EQ(s.table[j], v[41]);
  EXPECT_EQ(s.shuffle, out);
  for (int k = 0; k < 32; ++k)
    if (k != j) EXPECT_EQ(s.table[k], v[40 - k]) << "entry " << k;
}

TEST(Random, ShuffledOutputFollowsTheSteps) {
  for (t_qor_int seed : {1, 5, 12345, -7, 2147483646}) {
    State s(seed);
    Reference r((int32_t)seed);
    for (int i = 0; i < 5000; ++i) {
      t_qor_int got = s.next();
      ASSERT_EQ(got, r.next()) << "seed " << seed << " call " << i;
      ASSERT_GE(got, 1);
      ASSERT_LE(got, 2147483646);
    }
  }
}

TEST(Random, SeedZeroIsOneAndNegativeIsItsMagnitude) {
  State zero(0), one(1), minus(-5), five(5);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(zero.next(), one.next());
    EXPECT_EQ(minus.next(), five.next());
  }
  // Re-seeding a used state with a negative seed refills the table.
  State again(123);
  for (int i = 0; i < 50; ++i) again.next();
  again.seed = -5;
  State fresh(5);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(again.next(), fresh.next());
}

TEST(Random, SeedsThatWouldStickAtZeroStillDrawInRange) {
  for (t_qor_int seed : {2147483647, -2147483647, INT32_MIN}) {
    State s(seed);
    for (int i = 0; i < 100; ++i) {
      t_qor_int v = s.next();
      ASSERT_GE(v, 1) << seed;
      ASSERT_LE(v, 2147483646) << seed;
    }
  }
}

TEST(Random, GlobalGeneratorsMatchCallerOwnedState) {
  t_qor_int seed1 = -42, seed2 = -42;
  State ref1(42), ref2(42);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(ran1(&seed1), ref1.next());
    EXPECT_EQ(ran2(&seed2), ref2.next());
  }

  // rerand draws from the first global generator when uncontended.
  rand_setseed(-9);
  State ref(9);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rerand(), ref.next());
}

TEST(Random, RerandFromManyThreadsStaysInRange) {
  rand_setseed(0);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        t_qor_int v = rerand();
        if (v < 1 || v > 2147483646) ++bad;
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
