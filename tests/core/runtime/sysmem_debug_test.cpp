// The diagnostic allocators: guarded blocks whose header page allows no
// access, page protection, and the debug system blocks with their footers.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/objects/heap.h"
#include "core/runtime/sysmem_debug.h"
#include "core/runtime/sysmem.h"
#include "core/stdout_capture.h"

namespace {

// A memory fault kills the process with SIGSEGV; under a sanitizer, which
// catches the signal, the process reports "SEGV" and exits instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SYSMEM_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || defined(SYSMEM_TEST_SANITIZED)
// The sanitizer ends the process by exiting, not by the signal, so the check looks for the word in
// its error output.
#define EXPECT_FAULT(statement) EXPECT_DEATH(statement, "SEGV")
#else
// Without a sanitizer the signal itself must be what ends the child process.
#define EXPECT_FAULT(statement) EXPECT_EXIT(statement, testing::KilledBySignal(SIGSEGV), "")
#endif

class SysmemDebug : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The ordinary blocks used below need the heaps to be set up. The "threadsafe" style starts
    // the test program afresh for each death test instead of going on from a bare fork, which
    // matters once other threads exist.
    utils_init();
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
  }
};

TEST_F(SysmemDebug, ThePageSizeIsTheSystems) {
  EXPECT_EQ(sysmem_getpagesize(), (t_qor_size)sysconf(_SC_PAGESIZE));
}

TEST_F(SysmemDebug, GuardedBlocksStartOnAPageAndKeepTheirSize) {
  t_ptr p = sysmem_newptrclear_protecttail(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((uintptr_t)p % sysmem_getpagesize(), 0u);
  EXPECT_EQ(sysmem_ptrsize_protecttail(p), 100u);
  for (int i = 0; i < 100; i++) EXPECT_EQ(p[i], 0);
  memcpy(p, "0123456789", 10);
  // Growing from 100 to 5000 must carry the old bytes over and clear the rest; p[4999] is the last
  // byte of the new part. The pointer may change, so it is taken from the result.
  p = sysmem_resizeptrclear_protecttail(p, 5000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sysmem_ptrsize_protecttail(p), 5000u);
  EXPECT_EQ(memcmp(p, "0123456789", 10), 0);
  EXPECT_EQ(p[4999], 0);
  p = sysmem_resizeptr_protecttail(p, 4);
  EXPECT_EQ(sysmem_ptrsize_protecttail(p), 4u);
  EXPECT_EQ(memcmp(p, "0123", 4), 0);
  sysmem_freeptr_protecttail(p);
  EXPECT_EQ(sysmem_newptr_protecttail(0), nullptr);
}

TEST_F(SysmemDebug, AWriteJustBeforeAGuardedBlockFaults) {
  t_ptr p = sysmem_newptr_protecttail(64);
  ASSERT_NE(p, nullptr);
  // The first and last bytes of the block are writable, so the fault below comes from the byte in
  // front alone.
  p[0] = 1;
  p[63] = 2;
  // volatile keeps the compiler from dropping the write. The fault happens in a child process, so
  // here the block is intact and can still be freed.
  EXPECT_FAULT(((volatile char *)p)[-1] = 3);
  sysmem_freeptr_protecttail(p);
}

TEST_F(SysmemDebug, OrdinaryBlocksPassThroughTheGuardedCalls) {
  // One size comes from the small-block heap and the other from the system allocator. Resizing
  // through the guarded call must leave an ordinary block, as sysmem_ptrsize shows by reading it
  // afterwards.
  for (t_qor_size size : {(t_qor_size)24, (t_qor_size)40000}) {
    t_ptr p = sysmem_newptr(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sysmem_ptrsize_protecttail(p), size);
    p = sysmem_resizeptr_protecttail(p, size * 2);
    EXPECT_EQ(sysmem_ptrsize(p), size * 2);
    sysmem_freeptr_protecttail(p);
  }
  t_ptr fresh = sysmem_resizeptr_protecttail(nullptr, 8);  // a fresh guarded block
  EXPECT_EQ(sysmem_ptrsize_protecttail(fresh), 8u);
  sysmem_freeptr_protecttail(fresh);
}

TEST_F(SysmemDebug, ProtectSetsThePageOfTheAddress) {
  const t_qor_size page = sysmem_getpagesize();
  void *block = nullptr;
  // The block is exactly one whole page, so changing its access can't touch anything else the
  // allocator keeps.
  ASSERT_EQ(posix_memalign(&block, page, page), 0);
  char *p = (char *)block;
  // Modes are 0 for no access, 1 for reading only and 2 for reading and writing; 3 is refused. The
  // address may lie anywhere in the page.
  EXPECT_EQ(sysmem_protect(p + 10, 3), QOR_ERR_GENERIC);
  EXPECT_EQ(sysmem_protect(p + 10, 1), QOR_ERR_NONE);
  EXPECT_EQ(((volatile char *)p)[5], p[5]);  // still readable
  EXPECT_FAULT(((volatile char *)p)[5] = 1);
  EXPECT_EQ(sysmem_protect(p + page - 1, 0), QOR_ERR_NONE);
  EXPECT_FAULT((void)((volatile char *)p)[0]);
  // Access must be back before free, since the allocator may write into the block it gets.
  EXPECT_EQ(sysmem_protect(p, 2), QOR_ERR_NONE);
  p[0] = 7;
  EXPECT_EQ(p[0], 7);
  free(block);
}

TEST_F(SysmemDebug, FootedBlocksReportAnOverrunOnce) {
  char *p = (char *)k93_debug_malloc(20);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ(k93_debug_malloc_footer_test(p), 20u); }), "");
  EXPECT_EQ(k93_debug_malloc_size(p), 20u);
  // Index 20 is the first byte after the data, where the footer begins. The size must still read
  // as 20 with the footer damaged.
  p[20] = 'x';  // one byte past the data
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ(k93_debug_malloc_footer_test(p), 20u); }),
            "sysmem_ptrsize: seems like pointer " + hex(p) + " has corrupted footer\n");
  k93_debug_free(p);
  EXPECT_EQ(k93_debug_malloc(0), nullptr);
}

TEST_F(SysmemDebug, PageAlignedBlocksEndAtTheEndOfTheirPages) {
  // A setting for the whole process: blocks made while it is on must also be freed while it is on,
  // and it goes back to 0 for the other tests.
  g_qor_mempagealign = 1;
  const t_qor_size page = sysmem_getpagesize();
  for (t_qor_size size : {(t_qor_size)1, (t_qor_size)100, page, page + 3}) {
    char *p = (char *)k93_debug_malloc(size);
    ASSERT_NE(p, nullptr);
    // The data ends exactly at a page boundary. With 4096-byte pages a block of 100 bytes starts
    // at offset 3996, and one of page + 3 bytes starts 3 bytes before the end of a page.
    EXPECT_EQ(((uintptr_t)p + size) % page, 0u) << size;
    EXPECT_EQ(k93_debug_malloc_size(p), size);
    memset(p, 1, size);
    k93_debug_free(p);
  }
  g_qor_mempagealign = 0;
  ASSERT_NE(g_qor_mempagealign_hashtab, nullptr);
}

}  // namespace
