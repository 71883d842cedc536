// Kernel allocator against the system allocator: blocks of 16 to 512 bytes,
// on one thread and on eight at once; and taking back many blocks freed long
// ago, whose memory has left the processor's caches (as a reader does that
// builds a large document after an earlier one was freed).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <vector>

#include "core/runtime/sysmem.h"

namespace {

constexpr int kSizes = 256;
constexpr int kBatch = 64;

struct size_table {
  size_t size[kSizes];
  size_table() {
    uint32_t x = 12345;
    for (int i = 0; i < kSizes; i++) {
      x = x * 1103515245u + 12345u;
      size[i] = 16 + (x >> 8) % (512 - 16 + 1);
    }
  }
};
const size_table s_sizes;

struct kernel_alloc {
  static void *get(size_t n) { return sysmem_newptr(n); }
  static void put(void *p) { sysmem_freeptr(p); }
};
struct system_alloc {
  static void *get(size_t n) { return malloc(n); }
  static void put(void *p) { free(p); }
};

// Allocate and free at once.
template <class A>
void BM_NewFree(benchmark::State &state) {
  utils_init();  // once; later calls do nothing
  int i = state.thread_index() * 17;
  for (auto _ : state) {
    void *p = A::get(s_sizes.size[i++ & (kSizes - 1)]);
    benchmark::DoNotOptimize(p);
    static_cast<char *>(p)[0] = 1;
    A::put(p);
  }
  state.SetItemsProcessed(state.iterations());
}

// Allocate a batch of mixed sizes, then free it oldest first.
template <class A>
void BM_NewFreeBatch(benchmark::State &state) {
  void *blocks[kBatch];
  utils_init();  // once; later calls do nothing
  int i = state.thread_index() * 17;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; k++) {
      blocks[k] = A::get(s_sizes.size[i++ & (kSizes - 1)]);
      static_cast<char *>(blocks[k])[0] = 1;
    }
    benchmark::ClobberMemory();
    for (int k = 0; k < kBatch; k++) A::put(blocks[k]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Allocate kColdBlocks small blocks (the sizes of kernel objects and short
// texts) into memory freed earlier, outside the timing, in the order a
// whole document is freed and read again.
constexpr int kColdBlocks = 500000;

template <class A>
void BM_NewIntoFreed(benchmark::State &state) {
  utils_init();  // once; later calls do nothing
  std::vector<void *> blocks(kColdBlocks);
  auto fill = [&] {
    for (int k = 0; k < kColdBlocks; k++) {
      blocks[k] = A::get(24 + (size_t)(k % 5) * 16);
      static_cast<char *>(blocks[k])[0] = 1;
    }
  };
  fill();
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 0; k < kColdBlocks; k++) A::put(blocks[k]);
    // Evict the freed blocks from the caches.
    std::vector<char> sweep(64 << 20, 1);
    benchmark::DoNotOptimize(sweep.data());
    state.ResumeTiming();
    fill();
  }
  for (int k = 0; k < kColdBlocks; k++) A::put(blocks[k]);
  state.SetItemsProcessed(state.iterations() * kColdBlocks);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_NewIntoFreed, kernel_alloc)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NewIntoFreed, system_alloc)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NewFree, kernel_alloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_NewFree, system_alloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_NewFreeBatch, kernel_alloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_NewFreeBatch, system_alloc)->Threads(1)->Threads(8)->UseRealTime();
