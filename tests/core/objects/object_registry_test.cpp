// The live-object set: pointers added and removed in bulk, tombstones reused
// and cleared by growth, and objects made and freed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/objects/dictionary.h"
#include "core/objects/heap.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

TEST(ObjectRegistry, PointersAddedAndRemovedInBulk) {
  // Addresses 16 bytes apart, as objects of one heap lie.
  std::vector<long double> block(100000);
  auto at = [&](size_t i) { return (const void *)&block[i]; };
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    for (size_t i = 0; i < block.size(); i++) object_registry_add(at(i));
    for (size_t i = 0; i < block.size(); i += 2) object_registry_remove(at(i));
    for (size_t i = 0; i < block.size(); i++) ASSERT_EQ(object_islive(at(i)), i % 2 ? 1 : 0) << i;
    object_registry_add(at(1));  // twice: still one entry
    object_registry_remove(at(1));
    EXPECT_EQ(object_islive(at(1)), 0);
    for (size_t i = 1; i < block.size(); i += 2) object_registry_remove(at(i));
    for (size_t i = 0; i < block.size(); i++) ASSERT_EQ(object_islive(at(i)), 0) << i;
  }
  object_registry_remove(at(5));  // not there: nothing happens
  object_registry_add(nullptr);
  EXPECT_EQ(object_islive(nullptr), 0);
  // Small plain values are never live, even where slots were freed.
  for (uintptr_t v : {1, 2, 3, 16}) {
    object_registry_add((const void *)v);
    EXPECT_EQ(object_islive((const void *)v), v == 1 ? 0 : 1) << v;
    object_registry_remove((const void *)v);
    EXPECT_EQ(object_islive((const void *)v), 0) << v;
  }
}

TEST(ObjectRegistry, AddressesInsideAHeapBlockAreMarkedOneByOne) {
  // A small-heap block: its addresses are kept as marks of the block's chunk.
  char *block = (char *)sysmem_newptr(256);
  ASSERT_TRUE(heap_chunkmap::holds(block));
  for (int i = 0; i < 256; i += 8) object_registry_add(block + i);
  for (int i = 0; i < 256; i += 16) object_registry_remove(block + i);
  for (int i = 0; i < 256; i += 8) EXPECT_EQ(object_islive(block + i), i % 16 ? 1 : 0) << i;
  // An address off the 8-byte grid is its own entry, not its neighbour's.
  object_registry_add(block + 3);
  EXPECT_EQ(object_islive(block + 3), 1);
  EXPECT_EQ(object_islive(block), 0);
  object_registry_remove(block + 3);
  EXPECT_EQ(object_islive(block + 3), 0);
  EXPECT_EQ(object_islive(block + 8), 1);
  for (int i = 8; i < 256; i += 16) object_registry_remove(block + i);
  for (int i = 0; i < 256; i += 8) EXPECT_EQ(object_islive(block + i), 0) << i;
  sysmem_freeptr(block);
}

TEST(ObjectRegistry, ObjectsAreLiveUntilFreed) {
  std::vector<t_object *> made;
  for (int i = 0; i < 1000; i++) made.push_back((t_object *)object_new_typed(gensym("nobox"), gensym("dictionary"), 0, nullptr));
  for (t_object *o : made) ASSERT_EQ(object_islive(o), 1);
  for (size_t i = 0; i < made.size(); i += 2) object_free(made[i]);
  for (size_t i = 0; i < made.size(); i++) EXPECT_EQ(object_islive(made[i]), i % 2 ? 1 : 0);
  for (size_t i = 1; i < made.size(); i += 2) object_free(made[i]);
}

TEST(ObjectRegistry, ThreadsMakeAndFreeObjectsWhileOthersAsk) {
  // Objects of several threads share chunks and so words of marks.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&wrong] {
      for (int round = 0; round < 50; round++) {
        std::vector<t_object *> made;
        for (int i = 0; i < 50; i++) made.push_back(&dictionary_new()->ob);
        for (t_object *o : made)
          if (object_islive(o) != 1) wrong++;
        for (t_object *o : made) object_free(o);
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
