// Asynchronous file requests: writes and reads through the ring with and
// without waiting, end of file, 64-bit positions, the full ring, closing and
// the end of the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/runtime/asyncfile.h"
#include "core/runtime/asyncfile_private.h"
#include "kernel_fixture.h"
#include "core/temp_folder.h"
#include "core/worker_gate.h"

namespace {

// Atomic because completions count up on the worker while the test reads. SetUp puts it back to 0,
// so the counts asserted below are per test.
std::atomic<int> g_completions{0};
void count_completion(t_asyncfile_params *) { g_completions++; }
// A completion is handed nothing but its request, so the gate's address travels in word1.
void gate_completion(t_asyncfile_params *p) { ((WorkerGate *)p->word1)->pass(); }

class Asyncfile : public ::testing::Test {
 protected:
  std::string folder;
  short path = 0;
  WorkerGate gate;

  void SetUp() override {
    folder = make_temp_folder("qor-asyncfile-");
    ASSERT_FALSE(folder.empty());
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name, sizeof name), 0);
    g_completions = 0;
  }
  // The gate opens first, since a worker still held in gate_completion cannot move on, and a test
  // that stopped at an ASSERT may have left it there. In a test that already opened it, this is a
  // second release.
  void TearDown() override {
    gate.release();
    asyncfile_restart();
    remove_folder(folder);
  }
  // The request comes back by value, and the ring then works with the address of the caller's
  // copy. That copy has to stay alive and in place until the request has completed.
  t_asyncfile_params params(t_asyncfile *f, uint64_t position, void *buffer, t_qor_size count, bool wait) {
    t_asyncfile_params p;
    asyncfile_params_default(&p);
    p.file = f;
    p.position = position;
    p.buffer = buffer;
    p.count = count;
    p.flags = wait ? ASYNCFILE_FLAG_WAIT : 0;
    p.completion = count_completion;
    return p;
  }
  // Holds the worker in the completion of a request until the gate opens.
  void hold_worker(t_asyncfile_params &p) {
    // p belongs to the test, not to this helper, because the worker still uses it after the
    // return.
    asyncfile_params_default(&p);
    p.completion = gate_completion;
    p.word1 = (t_qor_intptr)&gate;
    // The request names no file, so the read itself fails, but its completion still runs, and that
    // is where the worker stops.
    ASSERT_EQ(asyncfile_read(&p), QOR_ERR_NONE);
    // Being queued is not enough: the tests rely on the worker having taken this request and
    // standing in its completion.
    ASSERT_TRUE(gate.wait_entered(1));
  }
};

TEST_F(Asyncfile, WritesAndReadsBackThroughTheRing) {
  t_asyncfile *f = nullptr;
  ASSERT_EQ(asyncfile_create("data.bin", path, QOR_PERM_READWRITE, 0, &f, 77), QOR_ERR_NONE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->value, 77);
  std::vector<unsigned char> bytes(3 * 1000);
  // The pattern repeats after 256 bytes, not after 1000: byte 0 is 3, byte 1000 is 7003 mod 256 =
  // 91. Blocks written in each other's place would show in the comparison.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (unsigned char)(i * 7 + 3);
  std::vector<t_asyncfile_params> writes;
  // The three requests are built before the first is queued, as push_back may move the elements
  // while the ring would hold their old addresses. The last one alone waits.
  for (int i = 0; i < 3; i++) writes.push_back(params(f, i * 1000, bytes.data() + i * 1000, 1000, i == 2));
  for (auto &w : writes) ASSERT_EQ(asyncfile_write(&w), QOR_ERR_NONE);
  // The waiting write returned after its completion; those before it are done.
  EXPECT_EQ(g_completions.load(), 3);
  for (auto &w : writes) {
    EXPECT_EQ(w.kind, ASYNCFILE_WRITE);
    EXPECT_EQ(w.result, QOR_ERR_NONE);
    EXPECT_EQ(w.moved, 1000u);
  }
  std::vector<unsigned char> back(1500);
  // Bytes 1500 to 2999 run from the middle of the second write through the third and stop exactly
  // at the end of the file.
  t_asyncfile_params r = params(f, 1500, back.data(), back.size(), true);
  ASSERT_EQ(asyncfile_read(&r), QOR_ERR_NONE);
  EXPECT_EQ(g_completions.load(), 4);
  EXPECT_EQ(r.result, QOR_ERR_NONE);
  EXPECT_EQ(r.moved, 1500u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 1500, bytes.end()), back);
  uint64_t end = 0;
  EXPECT_EQ(asyncfile_geteof(f, &end), QOR_ERR_NONE);
  EXPECT_EQ(end, 3000u);
  EXPECT_EQ(asyncfile_seteof(f, 10), QOR_ERR_NONE);
  EXPECT_EQ(asyncfile_geteof(f, &end), QOR_ERR_NONE);
  EXPECT_EQ(end, 10u);
  EXPECT_EQ(asyncfile_close(f), QOR_ERR_NONE);
}

// Positions and counts are 64-bit: a file beyond 4 GB (sparse) streams.
TEST_F(Asyncfile, PositionsBeyondFourGigabytes) {
  t_asyncfile *f = nullptr;
  ASSERT_EQ(asyncfile_create("big.bin", path, QOR_PERM_READWRITE, 0, &f, 0), QOR_ERR_NONE);
  // Above 2^32 = 4,294,967,296. Cut to 32 bits it would be 705,032,704, and the end of the file
  // would come out wrong.
  const uint64_t far = 5000000000ull;
  char text[4] = {'q', 'o', 'r', '!'}, back[4] = {};
  ASSERT_EQ(asyncfile_seteof(f, far + 4), QOR_ERR_NONE);  // a position is within the file
  t_asyncfile_params w = params(f, far, text, 4, true);
  ASSERT_EQ(asyncfile_write(&w), QOR_ERR_NONE);
  ASSERT_EQ(w.result, QOR_ERR_NONE);
  uint64_t end = 0;
  EXPECT_EQ(asyncfile_geteof(f, &end), QOR_ERR_NONE);
  EXPECT_EQ(end, far + 4);
  t_asyncfile_params r = params(f, far, back, 4, true);
  ASSERT_EQ(asyncfile_read(&r), QOR_ERR_NONE);
  EXPECT_EQ(std::string(back, 4), "qor!");
  asyncfile_close(f);
}

TEST_F(Asyncfile, RequestsWithoutAnOpenFileOrOfUnknownKindFail) {
  struct {
    t_qor_int kind;
    t_qor_err result;
  } cases[] = {{ASYNCFILE_READ, -1}, {ASYNCFILE_WRITE, -1}, {ASYNCFILE_GETEOF, -1}, {9, -1}};
  for (auto c : cases) {
    t_asyncfile_params p = params(nullptr, 0, nullptr, 0, true);
    p.kind = c.kind;
    // No case expects 123, so a result that was never written shows up.
    p.result = 123;
    // The return value tells whether the request was accepted. What became of the operation is in
    // p.result, here -1 while the return is QOR_ERR_NONE.
    ASSERT_EQ(asyncfile_makerequest(&p), QOR_ERR_NONE);
    EXPECT_EQ(p.result, c.result) << c.kind;
  }
  EXPECT_EQ(asyncfile_makerequest(nullptr), QOR_ERR_GENERIC);
  t_asyncfile *f = nullptr;
  EXPECT_NE(asyncfile_create("missing.bin", path, QOR_PERM_READ, 0, &f, 0), QOR_ERR_NONE);
  // A failed create still hands out a t_asyncfile, with a null fh, and the caller has to close it.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fh, nullptr);
  uint64_t end = 1;
  EXPECT_EQ(asyncfile_geteof(f, &end), QOR_ERR_GENERIC);
  asyncfile_close(f);
}

// A file without a handle is freed at once, even while the worker is busy.
TEST_F(Asyncfile, ClosingAFileWithoutAHandleQueuesNothing) {
  t_asyncfile *f = nullptr;
  asyncfile_create("missing.bin", path, QOR_PERM_READ, 0, &f, 0);
  ASSERT_NE(f, nullptr);
  t_asyncfile_params held;
  hold_worker(held);
  EXPECT_EQ(asyncfile_close(f), QOR_ERR_NONE);
}

// Every slot queued or being served: the next request is refused, and the
// slot the worker serves is never given out again.
TEST_F(Asyncfile, TheRequestAfterAFullRingIsRefused) {
  t_asyncfile_params held;
  hold_worker(held);  // slot taken
  // Sized once and never grown, since the ring refers to the elements by address. With the held
  // request these fill the ring: 1 + 4,095 = 4,096.
  std::vector<t_asyncfile_params> queued(ASYNCFILE_RING_SLOTS - 1);
  for (auto &p : queued) {
    p = params(nullptr, 0, nullptr, 0, false);
    ASSERT_EQ(asyncfile_read(&p), QOR_ERR_NONE);
  }
  t_asyncfile_params extra = params(nullptr, 0, nullptr, 0, false);
  EXPECT_EQ(asyncfile_read(&extra), QOR_ERR_GENERIC);  // the 4,097th
  gate.release();
  t_asyncfile_params last = params(nullptr, 0, nullptr, 0, true);
  // A refusal is a nonzero return, so this tries again until the released worker has freed a slot.
  // The wait flag then brings it back after the requests queued before it.
  while (asyncfile_read(&last)) {
  }
  // The 4,095 queued requests and the last one make 4,096. The held request has the gate as its
  // completion, and the refused ones add nothing.
  EXPECT_EQ(g_completions.load(), ASYNCFILE_RING_SLOTS);
}

TEST_F(Asyncfile, AfterTheEndOnlyTheEndRequestIsAccepted) {
  t_asyncfile *f = nullptr;
  ASSERT_EQ(asyncfile_create("data.bin", path, QOR_PERM_READWRITE, 0, &f, 0), QOR_ERR_NONE);
  char byte = 'x';
  t_asyncfile_params before = params(f, 0, &byte, 1, false);
  ASSERT_EQ(asyncfile_write(&before), QOR_ERR_NONE);
  asyncfile_terminate();
  EXPECT_EQ(before.moved, 1u);  // what was queued ran first
  t_asyncfile_params p = params(f, 0, &byte, 1, false);
  EXPECT_EQ(asyncfile_read(&p), QOR_ERR_GENERIC);
  EXPECT_EQ(asyncfile_write(&p), QOR_ERR_GENERIC);
  t_asyncfile_params end = params(nullptr, 0, nullptr, 0, false);
  end.kind = ASYNCFILE_END;
  EXPECT_EQ(asyncfile_makerequest(&end), QOR_ERR_NONE);
  // A slot made by hand lets the test complete the end request on its own thread, now that the
  // worker has ended.
  t_asyncfile_slot slot = {ASYNCFILE_SLOT_TAKEN, &end, 0};
  asyncfile_completerequest(&slot);
  EXPECT_EQ(slot.state, ASYNCFILE_SLOT_FREE);
  // One from the write before the end and one from the slot just completed; the refused read and
  // write ran no completion.
  EXPECT_EQ(g_completions.load(), 2);
  // The slot is already free, so this returns at once.
  asyncfile_waitrequest(&slot.state);
  // Closed here and cleared so that asyncfile_close finds no handle and has nothing to queue after
  // the end.
  sysfile_close(f->fh);
  f->fh = nullptr;
  asyncfile_close(f);
}

}  // namespace
