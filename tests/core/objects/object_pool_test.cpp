// The object pools: blocks of one size per page in making order, a page
// filled again from its start once all its blocks are back, blocks given back
// on other threads, pools passed on when their threads end, and the
// containers' objects and atoms that come from them.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/heap.h"
#include "core/objects/object.h"
#include "core/objects/object_pool_private.h"
#include "core/objects/object_registry.h"
#include "core/objects/string_object.h"
#include "core/objects/string_object_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/stdout_capture.h"

namespace {

TEST(ObjectPool, BlocksLieInMakingOrderAndAPageEmptiedIsFilledAgainFromItsStart) {
  constexpr uint32_t size = 208;
  std::vector<char *> first;
  for (int i = 0; i < 2000; i++) first.push_back((char *)qor_pool::alloc(size));
  size_t next_to_last = 0;
  for (size_t i = 1; i < first.size(); i++) {
    ASSERT_NE(first[i], nullptr);
    EXPECT_EQ((uintptr_t)first[i] % 16, 0u);
    if (first[i] == first[i - 1] + size) next_to_last++;
  }
  // Along pages of 16 KB: all but a page's first block follow their elder.
  EXPECT_GT(next_to_last, first.size() * 9 / 10);
  for (char *b : first) {
    EXPECT_EQ(heap_chunkmap::kind_of(b), heap_chunkmap::chunk_kind::pool);
    EXPECT_EQ(sysmem_ptrsize(b), (t_qor_size)size);
  }
  for (char *b : first) sysmem_freeptr(b);
  // All back: the same blocks again, each page's from its start. (Other
  // tests' strings may hold blocks of this size, so most, not all.)
  std::vector<char *> again;
  for (size_t i = 0; i < first.size(); i++) again.push_back((char *)qor_pool::alloc(size));
  size_t followers = 0;
  for (size_t i = 1; i < again.size(); i++) followers += again[i] == again[i - 1] + size;
  EXPECT_GT(followers, again.size() * 9 / 10);
  std::vector<char *> before = first;
  std::sort(before.begin(), before.end());
  size_t same = 0;
  for (char *b : again) same += std::binary_search(before.begin(), before.end(), b);
  EXPECT_GT(same, again.size() * 9 / 10);
  for (char *b : again) qor_pool::free(b);
}

// Pages whose blocks have all come back give their memory to the system: they
// are used again (their blocks read zero), a page with a block still out
// keeps its bytes, and a block given back into a page so emptied is reported.
TEST(ObjectPool, EmptyPagesGoBackToTheSystemAndAreUsedAgain) {
  constexpr uint32_t size = 144;
  constexpr size_t count = 3000;
  std::vector<char *> made;
  for (size_t i = 0; i < count; i++) {
    made.push_back((char *)qor_pool::alloc(size));
    ASSERT_NE(made.back(), nullptr);
    memset(made.back(), 0x5A, size);
  }
  char *kept = made[count / 2];
  for (char *b : made)
    if (b != kept) qor_pool::free(b);
  qor_pool::release_free_memory();
  for (uint32_t i = 0; i < size; i++) ASSERT_EQ((unsigned char)kept[i], 0x5A) << "byte " << i;
  char *stale = made[count / 4];
  EXPECT_EQ(stdout_of([&] { qor_pool::free(stale); }), "freebytes: trying to free bad ptr " + hex(stale) + "\n");

  std::vector<char *> before = made, again;
  std::sort(before.begin(), before.end());
  size_t known = 0, zero = 0;
  for (size_t i = 0; i < count - 1; i++) {
    char *b = (char *)qor_pool::alloc(size);
    again.push_back(b);
    known += std::binary_search(before.begin(), before.end(), b);
    zero += std::all_of(b + 16, b + size, [](char c) { return c == 0; });
    memset(b, 0x33, size);
  }
  // Other tests' blocks of this size may share a page, so most, not all.
  EXPECT_GT(known, again.size() * 9 / 10);
  EXPECT_GT(zero, again.size() * 9 / 10);
  for (char *b : again) qor_pool::free(b);

  qor_pool::free(kept);
  qor_pool::release_free_memory();
  EXPECT_EQ(stdout_of([&] { qor_pool::free(kept); }), "freebytes: trying to free bad ptr " + hex(kept) + "\n");
  char *a = (char *)qor_pool::alloc(size), *b = (char *)qor_pool::alloc(size);
  EXPECT_NE(a, b);
  qor_pool::free(a);
  qor_pool::free(b);
}

TEST(ObjectPool, SizesBeyondThePoolsAreRefused) {
  EXPECT_EQ(qor_pool::alloc(0), nullptr);
  EXPECT_EQ(qor_pool::alloc(qor_pool::kMaxBlock + 1), nullptr);
  void *b = qor_pool::alloc(qor_pool::kMaxBlock);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(qor_pool::block_size(b), qor_pool::kMaxBlock);
  EXPECT_EQ(qor_pool::block_size(qor_pool::alloc(1)), 16u);
  qor_pool::free(b);
}

TEST(ObjectPool, ABlockResizedKeepsItsBytes) {
  auto *b = (char *)qor_pool::alloc(48);
  for (int i = 0; i < 48; i++) b[i] = (char)i;
  auto *c = (char *)sysmem_resizeptr(b, 1000);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 48; i++) EXPECT_EQ(c[i], (char)i);
  sysmem_freeptr(c);
}

TEST(ObjectPool, BlocksGivenBackOnOtherThreadsAreUsedAgain) {
  constexpr uint32_t size = 176;
  std::vector<void *> made, ever;
  for (int round = 0; round < 20; round++) {
    made.clear();
    for (int i = 0; i < 3000; i++) made.push_back(qor_pool::alloc(size));
    ever.insert(ever.end(), made.begin(), made.end());
    std::thread([&made] {
      for (void *b : made) qor_pool::free(b);
    }).join();
  }
  // Every page came back each time: making as many again cuts no new page,
  // so the blocks are among those made before.
  std::vector<void *> again;
  for (int i = 0; i < 3000; i++) again.push_back(qor_pool::alloc(size));
  made = ever;
  std::sort(made.begin(), made.end());
  size_t known = 0;
  for (void *b : again) known += std::binary_search(made.begin(), made.end(), b);
  EXPECT_EQ(known, again.size());
  for (void *b : again) qor_pool::free(b);
}

TEST(ObjectPool, ThreadsMakeAndFreeEachOthersBlocks) {
  constexpr int kThreads = 4;
  std::vector<std::vector<void *>> handed(kThreads);
  std::atomic<int> wrong{0};
  for (int round = 0; round < 10; round++) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t, &handed, &wrong] {
        std::vector<void *> mine;
        for (int i = 0; i < 2000; i++) {
          auto *b = (uint32_t *)qor_pool::alloc(16 + 16 * (i % 6));
          if (!b) {
            wrong++;
            continue;
          }
          *b = (uint32_t)t;
          mine.push_back(b);
        }
        for (void *b : mine)
          if (*(uint32_t *)b != (uint32_t)t) wrong++;
        handed[t] = std::move(mine);
      });
    for (std::thread &t : threads) t.join();
    threads.clear();
    // Each thread frees the next one's blocks; the threads that made them have ended.
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t, &handed] {
        for (void *b : handed[(t + 1) % kThreads]) sysmem_freeptr(b);
      });
    for (std::thread &t : threads) t.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ObjectPool, ContainersObjectsAndAtomsComeFromThePools) {
  t_dictionary *d = dictionary_new();
  t_atom av[3];
  for (int i = 0; i < 3; i++) atom_setlong(av + i, i);
  dictionary_appendatoms(d, gensym("three"), 3, av);
  t_object *value = nullptr;
  ASSERT_EQ(dictionary_getatomarray(d, gensym("three"), &value), QOR_ERR_NONE);
  auto *a = (t_atomarray *)value;
  EXPECT_EQ(heap_chunkmap::kind_of(d), heap_chunkmap::chunk_kind::pool);
  EXPECT_EQ(heap_chunkmap::kind_of(a), heap_chunkmap::chunk_kind::pool);
  EXPECT_EQ(heap_chunkmap::kind_of(a->av), heap_chunkmap::chunk_kind::pool);
  EXPECT_EQ(heap_chunkmap::kind_of(d->first), heap_chunkmap::chunk_kind::pool);
  EXPECT_EQ(object_islive(d), 1);
  EXPECT_EQ(object_islive(d->first), 1);
  t_dictionary_entry *e = d->first;
  object_free(d);
  EXPECT_EQ(object_islive(d), 0);
  EXPECT_EQ(object_islive(e), 0);
  EXPECT_EQ(object_islive(a), 0);
}

TEST(ObjectPool, DictionariesFreedOnAnotherThreadLeaveNothingInUse) {
  uint64_t a0 = 0, f0 = 0, a1 = 0, f1 = 0;
  qor_pool::totals(&a0, &f0);
  std::vector<t_dictionary *> made;
  for (int i = 0; i < 500; i++) {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("n"), i);
    made.push_back(d);
  }
  std::thread([&made] {
    for (t_dictionary *d : made) object_free(d);
  }).join();
  qor_pool::totals(&a1, &f1);
  EXPECT_GT(a1, a0);
  EXPECT_EQ(a1 - a0, f1 - f0);
}

// Containers made on a thread that has ended outlive it: their values hold,
// they are freed here, and the next thread's containers are sound.
TEST(ObjectPool, ContainersOfAnEndedThreadAreReadAndFreedAfterIt) {
  std::vector<t_dictionary *> made;
  std::thread([&made] {
    for (int i = 0; i < 300; i++) {
      t_dictionary *d = dictionary_new();
      dictionary_appendlong(d, gensym("n"), i);
      made.push_back(d);
    }
  }).join();
  for (size_t i = 0; i < made.size(); i++) {
    t_qor_int v = -1;
    EXPECT_EQ(dictionary_getlong(made[i], gensym("n"), &v), QOR_ERR_NONE);
    EXPECT_EQ(v, (t_qor_int)i);
    EXPECT_EQ(object_islive(made[i]), 1);
  }
  for (t_dictionary *d : made) object_free(d);
  for (t_dictionary *d : made) EXPECT_EQ(object_islive(d), 0);
  std::thread([] {
    for (int i = 0; i < 300; i++) {
      t_dictionary *d = dictionary_new();
      dictionary_appendlong(d, gensym("m"), i);
      t_qor_int v = -1;
      EXPECT_EQ(dictionary_getlong(d, gensym("m"), &v), QOR_ERR_NONE);
      EXPECT_EQ(v, i);
      object_free(d);
    }
  }).join();
}

// An atom array grown past the pools' largest block and shrunk back keeps
// its atoms at every length.
TEST(ObjectPool, AtomArraysGrownPastThePoolsAndBackKeepTheirAtoms) {
  t_atomarray *a = atomarray_new(0, nullptr);
  const t_qor_int most = (t_qor_int)(qor_pool::kMaxBlock / sizeof(t_atom)) + 4;
  for (t_qor_int n = 1; n <= most; n++) {
    t_atom v;
    atom_setlong(&v, n);
    ASSERT_EQ(atomarray_appendatom(a, &v), QOR_ERR_NONE);
    ASSERT_EQ(atomarray_getsize(a), n);
    for (t_qor_int i = 0; i < n; i++) EXPECT_EQ(atom_getlong(a->av + i), i + 1);
  }
  for (t_qor_int n = most; n > 1; n--) {
    atomarray_chuckindex(a, 0);
    ASSERT_EQ(atomarray_getsize(a), n - 1);
    for (t_qor_int i = 0; i < n - 1; i++) EXPECT_EQ(atom_getlong(a->av + i), most - n + 2 + i);
  }
  object_free(a);
}

// A string's object and a short text come from the pools; its text grown past
// the pools' largest block, replaced and shrunk keeps every byte.
TEST(ObjectPool, StringsAndTheirTextsGrownPastThePoolsKeepTheirText) {
  t_string *s = string_new("ab");
  t_string *span = string_new_span("abcdef", 3);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(heap_chunkmap::kind_of(s), heap_chunkmap::chunk_kind::pool);
  EXPECT_EQ(heap_chunkmap::kind_of(s->text), heap_chunkmap::chunk_kind::pool);
  EXPECT_EQ(heap_chunkmap::kind_of(span->text), heap_chunkmap::chunk_kind::pool);
  EXPECT_STREQ(string_getptr(span), "abc");
  std::string want = "ab";
  while (want.size() < qor_pool::kMaxBlock * 2) {
    string_append(s, "xyz");
    want += "xyz";
    ASSERT_STREQ(string_getptr(s), want.c_str());
  }
  EXPECT_NE(heap_chunkmap::kind_of(s->text), heap_chunkmap::chunk_kind::pool);
  string_chop(s, (t_qor_int)want.size() - 5);
  EXPECT_STREQ(string_getptr(s), want.substr(0, 5).c_str());
  char *block = sysmem_newptr(4);
  memcpy(block, "new", 4);
  string_setptr(span, block);
  EXPECT_STREQ(string_getptr(span), "new");
  object_free(s);
  object_free(span);
}

// A pooled block given back twice is reported as the heap reports it and
// goes back once: the next two blocks of its size are different ones.
TEST(ObjectPool, ABlockGivenBackTwiceIsReportedAndGoesBackOnce) {
  t_string *s = string_new("abcdefghi");
  struct Case {
    const char *what;
    char *block;
  } const cases[] = {{"a block", qor_pool::new_block(48)}, {"a string's text", s->text}};
  s->text = nullptr;  // given back below
  object_free(s);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(heap_chunkmap::kind_of(c.block), heap_chunkmap::chunk_kind::pool);
    const t_qor_size size = sysmem_ptrsize(c.block);
    sysmem_freeptr(c.block);
    EXPECT_EQ(stdout_of([&] { sysmem_freeptr(c.block); }), "freebytes: trying to free bad ptr " + hex(c.block) + "\n");
    char *a = qor_pool::new_block(size), *b = qor_pool::new_block(size);
    EXPECT_NE(a, b);
    EXPECT_EQ(stdout_of([&] {
                sysmem_freeptr(a);
                sysmem_freeptr(b);
              }),
              "");
  }
}

// Data that happens to hold the give-back tag is no second give-back: the
// block goes back silently, once.
TEST(ObjectPool, ContentsLikeAGivenBackBlockAreGivenBackOnce) {
  const unsigned char bytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', 0xD5, 0xEE, 0xF4, 0xC4, 0x10, 0xDB, 0xEE, 0xF4, 0};
  t_atom64 wide[1];
  wide[0].a_type = A_INT;
  wide[0].a_w.w_long = (int64_t)0xF4EEDB10C4F4EED5ull;
  struct Case {
    const char *what;
    void (*run)(const unsigned char *, t_atom64 *);
  } const cases[] = {
      {"a string", [](const unsigned char *b, t_atom64 *) { object_free(string_new((const char *)b)); }},
      {"wide atoms",
       [](const unsigned char *, t_atom64 *w) {
         t_atomarray *a = atomarray_new(0, nullptr);
         atomarray_setatoms64(a, 1, w);
         object_free(a);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stdout_of([&] { c.run(bytes, wide); }), "");
  }
  char *a = qor_pool::new_block(32), *b = qor_pool::new_block(32);
  memcpy(a + 8, bytes + 8, 8);
  sysmem_freeptr(a);
  char *again = qor_pool::new_block(32);
  EXPECT_EQ(again, a);
  sysmem_freeptr(again);
  sysmem_freeptr(b);
}

}  // namespace
