#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/pstring.h"
#include "core/runtime/sort.h"

namespace {

// The array the integer callbacks sort, with a tag per element to follow
// equal keys.
struct Item {
  int key;
  int tag;
};
std::vector<Item> g_items;
int g_compares;

t_qor_int compare_items(t_qor_int a, t_qor_int b) {
  ++g_compares;
  return g_items[a].key - g_items[b].key;
}
void swap_items(t_qor_int a, t_qor_int b) { std::swap(g_items[a], g_items[b]); }

std::vector<int> keys() {
  std::vector<int> k;
  for (const Item &i : g_items) k.push_back(i.key);
  return k;
}

void load(const std::vector<int> &k) {
  g_items.clear();
  for (size_t i = 0; i < k.size(); ++i) g_items.push_back({k[i], (int)i});
}

TEST(Sort, SortsAscendingForAscendingCompare) {
  std::mt19937 rng(7);
  std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, {3, 3, 3}, {5, 4, 3, 2, 1}};
  std::vector<int> big(5000);
  for (int &v : big) v = (int)(rng() % 100);  // many duplicates
  inputs.push_back(big);
  std::vector<int> ascending(3000);
  for (int i = 0; i < 3000; ++i) ascending[i] = i;
  inputs.push_back(ascending);
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  inputs.push_back(descending);

  for (const auto &in : inputs) {
    load(in);
    _usort((t_qor_int)in.size(), compare_items, swap_items);
    std::vector<int> expect = in;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(keys(), expect) << "size " << in.size();
  }
}

TEST(Sort, EqualElementsMayReorder) {
  // Both scans stop at once on an equal element and the pivot swaps with it.
  g_items = {{1, 0}, {1, 1}};
  _usort(2, compare_items, swap_items);
  EXPECT_EQ(g_items[0].tag, 1);
  EXPECT_EQ(g_items[1].tag, 0);

  // A left scan that runs to the end moves the pivot last; the left part is
  // then sorted again.
  g_items = {{2, 0}, {1, 1}, {1, 2}, {1, 3}};
  _usort(4, compare_items, swap_items);
  EXPECT_EQ(keys(), (std::vector<int>{1, 1, 1, 2}));
}

TEST(Sort, CompareResultIsReadAsSixteenBits) {
  // 0xFFFF reads as -1: "goes before". As a 32-bit number it would be
  // positive and the sort would come out descending.
  load({3, 1, 2, 5, 4});
  _usort(5,
         [](t_qor_int a, t_qor_int b) -> t_qor_int {
           int d = g_items[a].key - g_items[b].key;
           return d < 0 ? 0xFFFF : (d > 0 ? 1 : 0);
         },
         swap_items);
  EXPECT_EQ(keys(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Sort, NoCallbacksForFewerThanTwoElements) {
  g_compares = 0;
  load({4});
  _usort(1, compare_items, swap_items);
  _usort(0, compare_items, swap_items);
  _usort(-5, compare_items, swap_items);
  EXPECT_EQ(g_compares, 0);
}

TEST(Sort, StringPointersDecreasingWithValues) {
  std::vector<std::string> words = {"pear", "apple", "fig", "apples", "", "banana", "fig"};
  std::vector<unsigned char> slots(words.size() * PSTRING_BUFSIZE);
  std::vector<t_qor_int> values;
  for (size_t i = 0; i < words.size(); ++i) {
    ctopcpy(&slots[i * PSTRING_BUFSIZE], words[i].c_str());
    values.push_back((t_qor_int)i * 10);
  }
  SortStringPointers(slots.data(), values.data(), (t_qor_int)words.size());
  std::vector<std::string> expect = words;
  std::sort(expect.begin(), expect.end(), std::greater<>());
  for (size_t i = 0; i < words.size(); ++i) {
    char c[PSTRING_BUFSIZE];
    ptoccpy(c, &slots[i * PSTRING_BUFSIZE]);
    EXPECT_EQ(c, expect[i]) << i;
    EXPECT_EQ(words[values[i] / 10], expect[i]) << "value " << i << " moved with its string";
  }
}

TEST(Sort, StringHandlesDecreasingWithNullAndNoValues) {
  std::vector<std::string> words = {"b", "d", "a", "c"};
  // A handle is a pointer to the block's pointer.
  std::vector<std::vector<char>> blocks(words.size(), std::vector<char>(PSTRING_BUFSIZE));
  std::vector<char *> masters;
  for (size_t i = 0; i < words.size(); ++i) {
    ctopcpy((unsigned char *)blocks[i].data(), words[i].c_str());
    masters.push_back(blocks[i].data());
  }
  std::vector<t_handle> handles;
  for (char *&m : masters) handles.push_back(&m);
  SortStringHandles(handles.data(), nullptr, (t_qor_int)handles.size());
  std::string order;
  for (t_handle h : handles) order += (char)(*h)[1];
  EXPECT_EQ(order, "dcba");

  // A null handle compares equal to everything: the sort still ends and keeps
  // every handle.
  std::vector<t_handle> with_null = {handles[3], nullptr, handles[0], handles[2]};
  SortStringHandles(with_null.data(), nullptr, (t_qor_int)with_null.size());
  EXPECT_EQ(std::count(with_null.begin(), with_null.end(), nullptr), 1);
  for (t_handle h : {handles[3], handles[0], handles[2]})
    EXPECT_EQ(std::count(with_null.begin(), with_null.end(), h), 1);
}

}  // namespace
