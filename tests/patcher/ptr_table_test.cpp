// The pointer table behind the patcher's box and cord indexes: after any mix
// of adds and removals (null key, clustered keys, removals that shift entries
// back across the end of the block) it answers as a standard map does.
#include <gtest/gtest.h>

#include <stdint.h>

#include <map>
#include <random>
#include <vector>

#include "patcher/ptr_table.h"

namespace {

using t_key = const int *;

t_key key_of(uintptr_t n) { return reinterpret_cast<t_key>(n * 16); }

void expect_same(ptr_table<t_key, std::vector<int>> &table, const std::map<t_key, std::vector<int>> &model,
                 uintptr_t keys) {
  ASSERT_EQ(table.size(), model.size());
  for (uintptr_t n = 0; n < keys; n++) {
    auto it = model.find(key_of(n));
    std::vector<int> *found = table.find(key_of(n));
    if (it == model.end()) {
      EXPECT_EQ(found, nullptr) << "key " << n;
    } else {
      ASSERT_NE(found, nullptr) << "key " << n;
      EXPECT_EQ(*found, it->second) << "key " << n;
    }
  }
}

TEST(PtrTable, AnswersAsAMapAfterRandomAddsAndRemovals) {
  // Few keys over a small block: long runs that wrap around its end.
  for (uintptr_t keys : {3u, 20u, 300u}) {
    ptr_table<t_key, std::vector<int>> table;
    std::map<t_key, std::vector<int>> model;
    std::mt19937 rng(7 + (unsigned)keys);
    for (int step = 0; step < 4000; step++) {
      t_key k = key_of(rng() % keys);
      if (rng() % 3 == 0) {
        EXPECT_EQ(table.erase(k), model.erase(k) > 0);
      } else {
        bool fresh = false;
        table.get(k, &fresh).push_back(step);
        EXPECT_EQ(fresh, !model.count(k));
        model[k].push_back(step);
      }
      if (step % 97 == 0) expect_same(table, model, keys);
    }
    expect_same(table, model, keys);
  }
}

TEST(PtrTable, NullIsAKeyAndErasedValuesStartEmpty) {
  ptr_table<t_key, std::vector<int>> table;
  EXPECT_EQ(table.find(nullptr), nullptr);
  EXPECT_FALSE(table.erase(nullptr));
  table.get(nullptr).push_back(1);
  table.get(key_of(1)).push_back(2);
  ASSERT_NE(table.find(nullptr), nullptr);
  EXPECT_EQ(*table.find(nullptr), std::vector<int>{1});
  EXPECT_TRUE(table.erase(nullptr));
  EXPECT_EQ(table.find(nullptr), nullptr);
  bool fresh = false;
  EXPECT_TRUE(table.get(nullptr, &fresh).empty());
  EXPECT_TRUE(fresh);
  EXPECT_EQ(*table.find(key_of(1)), std::vector<int>{2});
}

TEST(PtrTable, ReserveKeepsTheEntries) {
  ptr_table<t_key, int> table;
  for (uintptr_t n = 0; n < 50; n++) table.get(key_of(n)) = (int)n;
  table.reserve(5000);
  ASSERT_EQ(table.size(), 50u);
  for (uintptr_t n = 0; n < 50; n++) {
    ASSERT_NE(table.find(key_of(n)), nullptr);
    EXPECT_EQ(*table.find(key_of(n)), (int)n);
  }
}

}  // namespace
