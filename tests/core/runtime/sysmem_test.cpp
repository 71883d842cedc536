/*
 * Tests the program's allocator: blocks with a header in front, the small-block heaps they are cut
 * from, and handles whose data can move, first alone and then from many threads. The last tests
 * cover tasks run at quit. Many checks read or change the header directly to see which path served
 * a block and how a bad one is treated. The heaps, their totals and the console ring belong to the
 * whole process, so tests compare values before and after or empty the ring first. A test that
 * releases the heaps must set them up again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/console.h"
#include "core/objects/heap.h"
#include "core/objects/quittask.h"
#include "core/runtime/sysmem.h"
#include "core/stdout_capture.h"
#include "core/runtime/console_ring.h"

namespace {

// The header lies directly in front of the data, so it is found by stepping back a fixed number of
// bytes. It may be read after a free only for small blocks, whose memory stays with the heap.
const t_sysmem_header *header(const void *p) {
  return reinterpret_cast<const t_sysmem_header *>(static_cast<const char *>(p) - SYSMEM_HEADER_SIZE);
}
t_sysmem_header *header(void *p) {
  return reinterpret_cast<t_sysmem_header *>(static_cast<char *>(p) - SYSMEM_HEADER_SIZE);
}

// Console lines posted since the last call, as (kind, text).
std::vector<std::pair<int, std::string>> console_lines() {
  std::vector<std::pair<int, std::string>> lines;
  void *x;
  t_symbol *name;
  char kind, flags;
  char *text;
  // Takes entries until the ring reports that none is left. The text of an entry now belongs to
  // the caller, so it is copied into the list before it is freed; a null text counts as empty.
  while (console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text) == 0) {
    lines.emplace_back(kind, text ? text : "");
    sysmem_freeptr(text);
  }
  return lines;
}

// Bytes handed out by the 8-byte heap since the last reset. The number does not fall when blocks
// are freed, so an unchanged value means the heap served nothing in between.
uint64_t heap8_allocated() {
  uint64_t a, f;
  memoryheap_totals(heap_qor_mem(), &a, &f);
  return a;
}

class SysmemTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { utils_init(); }
  void SetUp() override {
    ASSERT_TRUE(g_util_heap_init);
    // Drops lines left by earlier code, so the counts a test makes are of its own lines.
    console_lines();
  }
};

using SysmemPtr = SysmemTest;
using SysmemHeap = SysmemTest;
using SysmemHandle = SysmemTest;
using SysmemThreads = SysmemTest;

TEST_F(SysmemPtr, HeaderRecordsSizeKindAndGuard) {
  struct Case {
    t_qor_size size;
    uint32_t kind;
  };
  // Up to 16,360 bytes (with the header 16,376) the 8-byte heap serves the
  // block; larger ones come from the system allocator, each with one header.
  const Case cases[] = {{1, SYSMEM_KIND_SMALL},     {100, SYSMEM_KIND_SMALL},
                        {16360, SYSMEM_KIND_SMALL}, {16361, SYSMEM_KIND_LARGE},
                        {20000, SYSMEM_KIND_LARGE}, {32751, SYSMEM_KIND_LARGE},
                        {32752, SYSMEM_KIND_LARGE}, {40000, SYSMEM_KIND_LARGE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    t_ptr p = sysmem_newptr(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sysmem_ptrsize(p), c.size);
    EXPECT_EQ(header(p)->size, c.size);
    EXPECT_EQ(header(p)->kind, c.kind);
    EXPECT_EQ(header(p)->guard, SYSMEM_GUARD_GOOD);
    EXPECT_EQ(header(p)->zero, 0u);
    // Looks at the raw bytes at offset 4 of the header. This pins the place and byte order of the
    // kind in memory, which the comparison with the constant above can't do.
    EXPECT_EQ(memcmp(reinterpret_cast<char *>(header(p)) + 4, c.kind == SYSMEM_KIND_SMALL ? "LAMS" : "GRAL", 4), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    // Writes the whole block, so one cut too short would damage what lies next to it.
    memset(p, 0x5a, c.size);
    sysmem_freeptr(p);
  }
  EXPECT_EQ(sysmem_newptr(0), nullptr);
  EXPECT_EQ(sysmem_ptrsize(nullptr), 0u);
  sysmem_freeptr(nullptr);
}

TEST_F(SysmemPtr, FreedSmallBlockIsReusedAndKeepsItsHeader) {
  for (t_qor_size size : {t_qor_size(20), t_qor_size(100), t_qor_size(4000), t_qor_size(16000)}) {
    SCOPED_TRACE(size);
    t_ptr p = sysmem_newptr(size);
    sysmem_freeptr(p);
    // Freeing clears the guard, which is how a second free of the same block is noticed. The kind
    // must stay, since it says where the block belongs.
    EXPECT_EQ(header(p)->guard, 0u);
    EXPECT_EQ(header(p)->kind, SYSMEM_KIND_SMALL);
    t_ptr q = sysmem_newptr(size);
    // The block freed last is the first to be handed out again for its size, and the guard is set
    // anew.
    EXPECT_EQ(q, p);
    EXPECT_EQ(header(q)->guard, SYSMEM_GUARD_GOOD);
    sysmem_freeptr(q);
  }
  char *b = getbytes(20);
  freebytes(b);
  EXPECT_EQ(getbytes(20), b);
  freebytes(b);
}

TEST_F(SysmemPtr, NewptrclearZeroesAReusedBlock) {
  t_ptr p = sysmem_newptr(64);
  memset(p, 0xab, 64);
  sysmem_freeptr(p);
  t_ptr q = sysmem_newptrclear(64);
  // Only the same block makes the zero check mean something: it held 0xab bytes until it was
  // freed.
  ASSERT_EQ(q, p);
  for (int i = 0; i < 64; i++) ASSERT_EQ(q[i], 0) << i;
  sysmem_freeptr(q);
}

TEST_F(SysmemPtr, BadGuardIsReportedOnceAndTheBlockLeftAlone) {
  struct Case {
    t_qor_size size;
    const char *report;
  };
  // The size picks the path: 24 bytes belong to the heap, so freebytes reports them, while 40000
  // bytes are a system block reported by sysmem_freeptr.
  const Case cases[] = {{24, "freebytes: trying to free bad ptr "},
                        {40000, "sysmem_freeptr: trying to free bad ptr "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    t_ptr p = sysmem_newptr(c.size);
    header(p)->guard = 0x12345678;
    t_qor_size listed = freelist_total();
    EXPECT_EQ(stdout_of([&] { sysmem_freeptr(p); }), std::string(c.report) + hex(p) + "\n");
    // A refused block must not be put on a free list, or the next request of this size could hand
    // it out while its owner still uses it.
    EXPECT_EQ(freelist_total(), listed);
    EXPECT_EQ(header(p)->guard, 0x12345678u);
    t_ptr q = sysmem_newptr(c.size);
    EXPECT_NE(q, p);
    sysmem_freeptr(q);
    // With the right guard back in place the block can be freed for real, so the test leaves
    // nothing behind.
    header(p)->guard = SYSMEM_GUARD_GOOD;
    sysmem_freeptr(p);
  }
}

TEST_F(SysmemPtr, DoubleFreeIsReportedOnceAndIgnored) {
  // Small: the block must not go on its free list twice.
  t_ptr p = sysmem_newptr(48);
  sysmem_freeptr(p);
  EXPECT_EQ(stdout_of([&] { sysmem_freeptr(p); }), "freebytes: trying to free bad ptr " + hex(p) + "\n");
  // Had the block been listed twice, both requests would get p. Instead the first gets p and the
  // second another block.
  t_ptr a = sysmem_newptr(48);
  t_ptr b = sysmem_newptr(48);
  EXPECT_EQ(a, p);
  EXPECT_NE(b, p);
  sysmem_freeptr(a);
  sysmem_freeptr(b);

  // System blocks, including one the system maps and unmaps on its own.
  for (t_qor_size size : {t_qor_size(20000), t_qor_size(40000), t_qor_size(4 << 20)}) {
    SCOPED_TRACE(size);
    t_ptr big = sysmem_newptr(size);
    ASSERT_NE(big, nullptr);
    sysmem_freeptr(big);
    EXPECT_EQ(stdout_of([&] { sysmem_freeptr(big); }), "sysmem_freeptr: trying to free bad ptr " + hex(big) + "\n");
    // freebytes must refuse the same stale pointer, and the report still carries the name
    // sysmem_freeptr.
    EXPECT_EQ(stdout_of([&] { freebytes(big); }), "sysmem_freeptr: trying to free bad ptr " + hex(big) + "\n");
  }
}

TEST_F(SysmemPtr, ForeignPointerIsReportedAndLeftAlone) {
  // The pointer goes 32 bytes into the array so that a look at the header place in front of it
  // still reads memory of ours.
  alignas(16) static char foreign[64];
  std::string out = stdout_of([&] { sysmem_freeptr(foreign + 32); });
  EXPECT_EQ(out, "sysmem_freeptr: trying to free bad ptr " + hex(foreign + 32) + "\n");
  void *sys = malloc(48);
  out = stdout_of([&] { sysmem_freeptr(static_cast<char *>(sys) + 16); });
  EXPECT_EQ(out, "sysmem_freeptr: trying to free bad ptr " + hex(static_cast<char *>(sys) + 16) + "\n");
  // The block still belongs to malloc after the refused free, so it is freed here by its true
  // start.
  free(sys);
}

TEST_F(SysmemPtr, ResizeKeepsContents) {
  t_ptr p = sysmem_newptr(10);
  memcpy(p, "0123456789", 10);
  p = sysmem_resizeptr(p, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sysmem_ptrsize(p), 5u);
  EXPECT_EQ(memcmp(p, "01234", 5), 0);
  // Bytes 5 to 9 held "56789" before the shrink. Growing again must clear them, so what counts is
  // the size in use and not the room the block once had.
  p = sysmem_resizeptrclear(p, 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memcmp(p, "01234\0\0\0\0\0", 10), 0);

  // Across the heap and the system allocator, both ways.
  p = sysmem_resizeptr(p, 40000);
  EXPECT_EQ(header(p)->kind, SYSMEM_KIND_LARGE);
  EXPECT_EQ(memcmp(p, "01234", 5), 0);
  p = sysmem_resizeptr(p, 8);
  EXPECT_EQ(header(p)->kind, SYSMEM_KIND_SMALL);
  EXPECT_EQ(memcmp(p, "01234", 5), 0);
  sysmem_freeptr(p);

  t_ptr fresh = sysmem_resizeptrclear(nullptr, 12);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(sysmem_ptrsize(fresh), 12u);
  EXPECT_EQ(memcmp(fresh, "\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0);
  EXPECT_EQ(sysmem_resizeptr(fresh, 0), nullptr);  // frees
}

TEST_F(SysmemPtr, FailedResizeKeepsTheOldBlock) {
  t_ptr p = sysmem_newptr(16);
  memcpy(p, "keep these bytes", 16);
  // 2 to the 40th is 1099511627776 bytes, the number in the report, and more than the allocator
  // will give.
  const t_qor_size too_big = t_qor_size(1) << 40;
  t_ptr q = p;
  EXPECT_EQ(stdout_of([&] { q = sysmem_resizeptr(p, too_big); }),
            "sysmem_newptr: unable to allocate block of size 1099511627776!\n");
  // A failed resize gives null but does not free the old block. Writing the result straight over
  // the only pointer would lose it, so the test keeps q apart from p.
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(header(p)->guard, SYSMEM_GUARD_GOOD);
  EXPECT_EQ(memcmp(p, "keep these bytes", 16), 0);
  EXPECT_EQ(sysmem_resizeptrclear(p, too_big), nullptr);
  EXPECT_EQ(memcmp(p, "keep these bytes", 16), 0);
  EXPECT_EQ(stdout_of([&] { sysmem_freeptr(p); }), "");
}

TEST_F(SysmemPtr, CopyptrAllowsOverlap) {
  char text[] = "abcdefgh";
  // The source comes first. "abcde" goes to offset 2, over its own tail, and gives "ababcdeh"; a
  // plain forward copy would repeat "ab". The second call moves it the other way.
  sysmem_copyptr(text, text + 2, 5);
  EXPECT_STREQ(text, "ababcdeh");
  sysmem_copyptr(text + 2, text, 5);
  EXPECT_STREQ(text, "abcdedeh");
}

TEST_F(SysmemHeap, GetbytesEdges) {
  EXPECT_EQ(getbytes(0), nullptr);
  // Zero bytes give null without a word, a negative count gives null and an error line. One line
  // in all shows that the first call posted nothing.
  EXPECT_EQ(getbytes(-1), nullptr);
  auto lines = console_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, POST_KIND_ERROR);
  EXPECT_EQ(lines[0].second, "getbytes: trying to alloc negative number of bytes");

  char *p = getbytes(32752);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(header(p)->kind, SYSMEM_KIND_LARGE);
  EXPECT_EQ(header(p)->size, 32752u);
  freebytes(p);
  // Null is ignored by both calls, with or without a size.
  freebytes(nullptr);
  dofreebytes(nullptr, 10);
}

// Blocks between the heap's largest and 32,751 bytes take a single system
// block: the heap's totals do not move and freeing leaves nothing behind.
TEST_F(SysmemHeap, MidSizeBlocksComeStraightFromTheSystem) {
  // 16361 is the first size over the heap's limit. 16376 is that limit with the header counted in,
  // so as a plain request it is over too.
  for (short size : {short(16361), short(16376), short(20000), short(32751)}) {
    SCOPED_TRACE(size);
    uint64_t before = heap8_allocated();
    t_qor_size listed = freelist_total();
    char *p = getbytes(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(header(p)->kind, SYSMEM_KIND_LARGE);
    EXPECT_EQ(header(p)->size, (uint32_t)size);
    EXPECT_EQ(heap8_allocated(), before);
    memset(p, 1, size);
    freebytes(p);
    t_ptr q = sysmem_newptr(size);
    EXPECT_EQ(header(q)->kind, SYSMEM_KIND_LARGE);
    sysmem_freeptr(q);
    EXPECT_EQ(heap8_allocated(), before);
    // The free list total must be as before: a freed system block goes back to the system and is
    // not kept for reuse.
    EXPECT_EQ(freelist_total(), listed);
  }
}

TEST_F(SysmemHeap, SixteenByteHeap) {
  // These blocks have no header, so the caller must pass the size again when freeing, and it has
  // to fall in the same class. Sizes round up to a multiple of 16: 40 and 33 both become 48.
  char *p = getbytes16(40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  memset(p, 7, 40);
  freebytes16(p, 40);
  EXPECT_EQ(getbytes16(33), p);  // same 48-byte class
  freebytes16(p, 33);
  EXPECT_EQ(getbytes16(0), nullptr);
  // Beyond 8,176 bytes the block comes from sysmem_newptr.
  char *big = getbytes16(9000);
  ASSERT_NE(big, nullptr);
  // 9000 is rounded up to the next multiple of 16, 9008, before the request is passed on.
  EXPECT_EQ(sysmem_ptrsize(big), 9008u);
  memset(big, 1, 9000);
  freebytes16(big, 9000);
  freebytes16(nullptr, 10);
}

TEST_F(SysmemHeap, TotalsAndFreeListBytes) {
  console_lines();
  utils_resetcount();
  char *p = getbytes(20);  // 20 + 16 -> 40 bytes
  // Read after the block is taken, because taking it may itself lower the total. The free then
  // adds exactly the 40 bytes of the rounded block.
  t_qor_size listed = freelist_total();
  freebytes(p);
  EXPECT_EQ(freelist_total(), listed + 40);
  char *q = getbytes16(20);  // 32 bytes
  freebytes16(q, 20);
  utils_report();
  auto lines = console_lines();
  // More lines may follow, so only the first two are looked at.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, "s_util_heap_qor_mem: gb 40, fb 40");
  EXPECT_EQ(lines[1].second, "s_util_heap_qor_16mem: gb 32, fb 32");
  utils_resetcount();
  utils_report();
  lines = console_lines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].second, "s_util_heap_qor_mem: gb 0, fb 0");
}

TEST_F(SysmemHeap, PollPreparesTheSpareChunk) {
  utils_poll();
  EXPECT_NE(heap_qor_mem()->spare, nullptr);
  EXPECT_NE(heap_qor_16mem()->spare, nullptr);
  // Blocks are cut from the chunk's start, so it must lie on 16 bytes for them to do so.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap_qor_16mem()->spare) % 16, 0u);
}

// A heap of its own with small chunks: blocks cut across many chunks never
// overlap, freed ones come back, and too-big sizes go to sysmem_newptr.
TEST_F(SysmemHeap, PrivateHeapAcrossChunks) {
  t_memoryheap *h = memoryheap_new(4096, 8, 64, 0);
  ASSERT_NE(h, nullptr);
  // The unsigned value wraps, leaving bit 0 and all bits from 512 up set. A size rounded to a
  // multiple of 8 thus meets the mask only from 512 on: 504 & mask is 0, 512 & mask is not.
  EXPECT_EQ(h->bigmask, 1u - 8 * 64);
  std::vector<unsigned char *> blocks;
  // 200 blocks of 104 bytes are 20800 bytes. A 4096-byte chunk holds at most 39 of them, so
  // several chunks are needed.
  for (int i = 0; i < 200; i++) {
    auto *b = static_cast<unsigned char *>(memoryheap_getbytes(h, 100));  // 104 bytes
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    memset(b, (unsigned char)i, 104);
    blocks.push_back(b);
  }
  // Checked only after all blocks are filled: an overlap would leave the number of a later block
  // in an earlier one.
  for (int i = 0; i < 200; i++)
    for (int k = 0; k < 104; k++) ASSERT_EQ(blocks[i][k], (unsigned char)i) << i;
  memoryheap_freebytes(h, blocks.back(), 100);
  // 97 rounds up to 104 as 100 does, so the block freed just now comes back.
  EXPECT_EQ(memoryheap_getbytes(h, 97), blocks.back());
  for (unsigned char *b : blocks) memoryheap_freebytes(h, b, 104);
  uint64_t a, f;
  memoryheap_totals(h, &a, &f);
  // 200 requests and the repeated one make 201, and as many frees. The totals count rounded bytes,
  // which is why freeing with 104 instead of 100 gives the same sum.
  EXPECT_EQ(a, 201u * 104);
  EXPECT_EQ(f, 201u * 104);

  void *big = memoryheap_getbytes(h, 600);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(sysmem_ptrsize(big), 600u);
  // The size tells the heap that this block is not its own, so it must be the one asked for.
  memoryheap_freebytes(h, big, 600);
  memoryheap_dispose(h);
  EXPECT_EQ(memoryheap_new(4096, 12, 64, 0), nullptr);  // granule not a power of two
}

TEST_F(SysmemHeap, ReleasedHeapsLeaveLiveBlocksValid) {
  t_ptr p = sysmem_newptr(30);
  memcpy(p, "still here", 11);
  // Takes the heaps away while p is in use. Its memory must stay readable, and new requests go to
  // the system allocator until the heaps are set up again.
  utils_free();
  EXPECT_FALSE(g_util_heap_init);
  EXPECT_EQ(heap_qor_mem(), nullptr);
  t_ptr q = sysmem_newptr(30);
  EXPECT_EQ(header(q)->kind, SYSMEM_KIND_LARGE);
  EXPECT_STREQ(p, "still here");
  sysmem_freeptr(q);
  utils_init();
  ASSERT_TRUE(g_util_heap_init);
  // p was cut from the heap before the release, yet freeing it after the new setup must bring no
  // report.
  EXPECT_EQ(stdout_of([&] { sysmem_freeptr(p); }), "");
  t_ptr r = sysmem_newptr(30);
  EXPECT_EQ(header(r)->kind, SYSMEM_KIND_SMALL);
  sysmem_freeptr(r);
}

TEST_F(SysmemHandle, SizesAndErrors) {
  // An empty handle is still a valid handle, unlike an empty block, which is null.
  t_handle h = sysmem_newhandle(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(sysmem_handlesize(h), 0u);
  EXPECT_EQ(sysmem_resizehandle(h, 100), 0);
  EXPECT_EQ(sysmem_handlesize(h), 100u);
  memset(*h, 'x', 100);
  // growhandle returns 0 when it works and 1 when it fails, as the null case below shows, whereas
  // sysmem_resizehandle gives a negative code.
  EXPECT_EQ(growhandle(h, 200), 0);
  EXPECT_EQ((*h)[99], 'x');
  sysmem_freehandle(h);

  t_handle z = sysmem_newhandleclear(33);
  for (int i = 0; i < 33; i++) ASSERT_EQ((*z)[i], 0);
  EXPECT_EQ(sysmem_lockhandle(z, 0), 0);  // cleared unlocked, left unlocked
  disposhandle(z);

  EXPECT_EQ(sysmem_resizehandle(nullptr, 4), -109);
  EXPECT_EQ(growhandle(nullptr, 4), 1);
  EXPECT_EQ(sysmem_handlesize(nullptr), 0u);
  sysmem_freehandle(nullptr);
  t_handle legacy = newhandle(8);
  EXPECT_EQ(sysmem_handlesize(legacy), 8u);
  disposhandle(legacy);
}

TEST_F(SysmemHandle, LockedHandleDoesNotMove) {
  t_handle h = sysmem_newhandle(16);
  memcpy(*h, "fixed in memory", 16);
  EXPECT_EQ(sysmem_lockhandle(h, 1), 0);
  // The call returns the state from before it, so the first lock gives 0 and the second 1.
  EXPECT_EQ(sysmem_lockhandle(h, 1), 1);
  char *data = *h;
  // The handle keeps its 16 bytes of room after shrinking to 8, so growing back to 16 needs no
  // move and works while locked.
  EXPECT_EQ(sysmem_resizehandle(h, 8), 0);  // shrinking stays in place
  EXPECT_EQ(*h, data);
  EXPECT_EQ(sysmem_resizehandle(h, 16), 0);
  // This size would need a new place, which the lock forbids. The call fails and pointer, size and
  // bytes stay as they were.
  std::string out = stdout_of([&] { EXPECT_EQ(sysmem_resizehandle(h, 1 << 20), -117); });
  EXPECT_EQ(out, "sysmem_resizehandle: allocsize 16 is not equal to requested size $d\n");
  EXPECT_EQ(*h, data);
  EXPECT_EQ(sysmem_handlesize(h), 16u);
  EXPECT_STREQ(*h, "fixed in memory");
  sysmem_hunlock(h);
  // Passing 0 also returns the former state, so 0 here confirms that sysmem_hunlock took effect.
  EXPECT_EQ(sysmem_lockhandle(h, 0), 0);
  EXPECT_EQ(sysmem_resizehandle(h, 1 << 20), 0);
  EXPECT_STREQ(*h, "fixed in memory");
  sysmem_hlock(h);
  EXPECT_EQ(sysmem_lockhandle(h, 0), 1);
  sysmem_freehandle(h);
}

TEST_F(SysmemHandle, TextAndBytes) {
  t_handle h = sysmem_newhandle(0);
  EXPECT_EQ(sysmem_nullterminatehandle(h), 0);  // empty: grows by a zero
  ASSERT_EQ(sysmem_handlesize(h), 1u);
  EXPECT_EQ((*h)[0], 0);
  // Text is written over the terminator already there, so the size grows by the text alone: 1 + 2
  // = 3, then 3 + 3 = 6.
  EXPECT_EQ(sysmem_appendtextptrtohand("ab", h), 0);
  EXPECT_EQ(sysmem_handlesize(h), 3u);
  EXPECT_EQ(sysmem_appendtextptrtohand("cde", h), 0);
  ASSERT_EQ(sysmem_handlesize(h), 6u);
  EXPECT_EQ(memcmp(*h, "abcde", 6), 0);
  EXPECT_EQ(sysmem_nullterminatehandle(h), 0);  // already terminated
  EXPECT_EQ(sysmem_handlesize(h), 6u);

  // Raw bytes are put after everything, the zero included, so 6 + 2 = 8 and the old terminator
  // stays in the middle.
  EXPECT_EQ(sysmem_ptrandhand("xy", h, 2), 0);
  ASSERT_EQ(sysmem_handlesize(h), 8u);
  EXPECT_EQ(memcmp(*h, "abcde\0xy", 8), 0);
  // The last byte is now 'y', so a zero is added and the size becomes 9. The two bytes put in
  // front then make 11.
  EXPECT_EQ(sysmem_nullterminatehandle(h), 0);
  EXPECT_EQ(memcmp(*h, "abcde\0xy", 9), 0);
  EXPECT_EQ(sysmem_ptrbeforehand(">>", h, 2), 0);
  ASSERT_EQ(sysmem_handlesize(h), 11u);
  EXPECT_EQ(memcmp(*h, ">>abcde\0xy", 11), 0);

  EXPECT_EQ(sysmem_nullterminatehandle(nullptr), -1);
  EXPECT_EQ(sysmem_appendtextptrtohand(nullptr, h), -1);
  EXPECT_EQ(sysmem_appendtextptrtohand("a", nullptr), -1);
  for (auto fn : {sysmem_ptrandhand, sysmem_ptrbeforehand}) {
    EXPECT_EQ(fn(nullptr, h, 1), -1);
    EXPECT_EQ(fn("a", nullptr, 1), -1);
    EXPECT_EQ(fn("a", h, 0), -1);
  }
  // None of the refused calls may have changed the handle.
  EXPECT_EQ(sysmem_handlesize(h), 11u);
  sysmem_freehandle(h);
}

// Threads allocate and free blocks of every path, hand half of them to
// another thread to free, and check that no block was ever shared.
TEST_F(SysmemThreads, ConcurrentAllocationAndCrossThreadFree) {
  constexpr int kThreads = 8, kRounds = 4000;
  std::mutex handoff_lock;
  std::vector<std::pair<unsigned char *, unsigned>> handoff;
  // The totals hold what earlier tests did, so only the differences from here are compared.
  uint64_t before_a, before_f;
  memoryheap_totals(heap_qor_mem(), &before_a, &before_f);

  // Each byte depends on the tag and its position, so a write by another owner, or a shifted
  // block, is very likely to show.
  auto fill = [](unsigned char *p, size_t n, unsigned tag) {
    for (size_t i = 0; i < n; i++) p[i] = (unsigned char)(tag + i);
  };
  auto intact = [](const unsigned char *p, size_t n, unsigned tag) {
    for (size_t i = 0; i < n; i++)
      if (p[i] != (unsigned char)(tag + i)) return false;
    return true;
  };
  // Each thread writes only its own element and the vector never grows, so no lock is needed. The
  // main thread reads it after the join.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t + 1);
      std::vector<std::pair<unsigned char *, unsigned>> mine;
      for (int r = 0; r < kRounds; r++) {
        // One round in 50 may ask for up to 40000 bytes and so reach the system allocator; the
        // others stay at 3000 or less, within the heap.
        unsigned size = 1 + rng() % (r % 50 == 0 ? 40000 : 3000);
        unsigned tag = (unsigned)(t * kRounds + r);
        auto *p = reinterpret_cast<unsigned char *>(sysmem_newptr(size));
        if (!p) {
          failures[t]++;
          continue;
        }
        fill(p, size, tag);
        if (rng() % 2) {
          std::lock_guard<std::mutex> g(handoff_lock);
          handoff.emplace_back(p, tag);
        } else {
          mine.emplace_back(p, tag);
        }
        // Blocks are held until more than 64 have gathered, so many are in use while other threads
        // allocate. The last round empties the list.
        if (mine.size() > 64 || r == kRounds - 1) {
          for (auto &[b, bt] : mine) {
            // The length comes from the block's header, so a damaged header would be likely to
            // show here as well.
            if (!intact(b, sysmem_ptrsize(b), bt)) failures[t]++;
            sysmem_freeptr(b);
          }
          mine.clear();
        }
        std::pair<unsigned char *, unsigned> other{nullptr, 0};
        {
          // The lock covers only taking the entry. Once it is off the list no other thread can
          // reach the block, so it is checked and freed without the lock.
          std::lock_guard<std::mutex> g(handoff_lock);
          if (!handoff.empty() && rng() % 2) {
            other = handoff.back();
            handoff.pop_back();
          }
        }
        if (other.first) {
          if (!intact(other.first, sysmem_ptrsize(other.first), other.second)) failures[t]++;
          sysmem_freeptr(other.first);
        }
      }
    });
  }
  // After the join no thread touches the list any more, so the blocks left in it can be freed
  // without the lock.
  for (auto &th : threads) th.join();
  for (auto &[b, bt] : handoff) {
    EXPECT_TRUE(intact(b, sysmem_ptrsize(b), bt));
    sysmem_freeptr(b);
  }
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(failures[t], 0) << t;
  // Every block went back; the ended threads handed their totals over.
  uint64_t a, f;
  memoryheap_totals(heap_qor_mem(), &a, &f);
  EXPECT_GT(a - before_a, 0u);
  // Equal differences mean that every byte taken from the heap was given back, whichever thread
  // freed it.
  EXPECT_EQ(a - before_a, f - before_f);
}

int g_order[8];
int g_ran = 0;
void *record_task(void *arg, ...) {
  // The argument is a small number carried in the pointer, not an address. Its place in g_order
  // shows when the task ran.
  g_order[g_ran++] = (int)(intptr_t)arg;
  return nullptr;
}
void *other_task(void *arg, ...) {
  // Adds 100 so that the order list tells this task from record_task with the same argument.
  g_order[g_ran++] = 100 + (int)(intptr_t)arg;
  return nullptr;
}

// The program's own tasks are set aside while these run.
class SysmemQuitTask : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = quittask_detach_all();
    g_ran = 0;
  }
  void TearDown() override {
    // Runs whatever the test left installed before the program's own tasks return. In the other
    // order those would run now, long before the program quits.
    quittask_exec();
    quittask_restore_all(saved_);
  }
  t_quittask *saved_ = nullptr;
};

TEST_F(SysmemQuitTask, RunNewestFirstAndOnce) {
  for (intptr_t i = 1; i <= 3; i++) quittask_install(QOR_METHOD(record_task), (void *)i);
  quittask_exec();
  ASSERT_EQ(g_ran, 3);
  EXPECT_EQ(g_order[0], 3);
  EXPECT_EQ(g_order[1], 2);
  EXPECT_EQ(g_order[2], 1);
  // Running the tasks also takes them off the list, so a second call adds nothing to g_ran.
  quittask_exec();
  EXPECT_EQ(g_ran, 3);
}

TEST_F(SysmemQuitTask, RemoveTakesTheNewestMatch) {
  quittask_install(QOR_METHOD(record_task), (void *)1);
  quittask_install(QOR_METHOD(other_task), (void *)1);
  quittask_install(QOR_METHOD(record_task), (void *)2);
  quittask_install(QOR_METHOD(record_task), (void *)3);
  // Newest first the list is record 3, record 2, other 1, record 1. This call takes record 3, and
  // the next skips record 2 to take record 1, since it also compares the argument. Record 2 and
  // other 1 remain and leave 2 and 101.
  quittask_remove(QOR_METHOD(record_task));                // 3
  quittask_remove2(QOR_METHOD(record_task), (void *)1);    // 1, not the newer 2
  quittask_remove2(QOR_METHOD(other_task), (void *)9);     // no such task
  quittask_exec();
  ASSERT_EQ(g_ran, 2);
  EXPECT_EQ(g_order[0], 2);
  EXPECT_EQ(g_order[1], 101);
}

}  // namespace
