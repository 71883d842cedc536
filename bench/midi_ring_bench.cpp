// 3-byte packets from one producer thread through the port manager's ring
// to the scheduler's dispatch: packets a second, allocations a packet
// (malloc counted while the packets flow), and enqueue-to-dispatch latency
// p50 and p99.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "internals/sysmidi.h"

#include "bench_check.h"

// The C library's own allocator under its inner name, so that the malloc below can allocate
// without calling itself.
extern "C" void *__libc_malloc(size_t);
namespace {
// Both atomics are initialised as constants, so they are ready even for allocations made before
// main.
std::atomic<long> g_allocs{0};
std::atomic<bool> g_counting{false};
}  // namespace
// Replaces malloc for the whole process and counts calls from any thread while g_counting is set.
// It must not allocate itself. Relaxed order is enough for a plain tally.
extern "C" void *malloc(size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}

namespace {

using Clock = std::chrono::steady_clock;

t_sysmidi_port *bench_port() {
  static t_sysmidi_port *port = [] {
    obex_kernel_startup();
    sysmidi_init();
    // A port of no driver: the dispatch keeps its running status.
    return sysmidi_createport(sysmidi_uniqueid(), 0, gensym("bench"), nullptr, 1, SYSMIDI_PORT_ENABLED);
  }();
  return port;
}

void BM_RingThroughDispatch(benchmark::State &state) {
  t_sysmidi_port *port = bench_port();
  const long packets = 200000;
  // Sized in advance. The producer writes sent[i] before it enqueues packet i, and the consumer
  // reads sent[got] after receiving that packet, so the pairing needs packets to arrive in order
  // with none lost.
  std::vector<Clock::time_point> sent(packets);
  std::vector<double> latency;
  // Reserved so that push_back doesn't allocate while allocations are being counted.
  latency.reserve(packets);
  long allocs = 0, total = 0;
  for (auto _ : state) {
    latency.clear();
    g_allocs = 0;
    g_counting = true;
    std::thread producer([&] {
      unsigned char note[3] = {0x90, 60, 100};
      for (long i = 0; i < packets; ++i) {
        // The note runs through 0 to 127 and stays a valid data byte.
        note[1] = (unsigned char)(i & 0x7F);
        sent[i] = Clock::now();
        // A rise in the dropped count is how a full ring shows. From 7, a drop makes it 8; a retry
        // that drops makes it 9 and the loop goes on, while one that leaves it unchanged ends it.
        // The time in sent[i] is not renewed, so latency includes the wait for room.
        const t_qor_int before = sysmidi_droppedpackets();
        sysmidi_enqbigpacket(port, note, 0, 3, 1);
        while (sysmidi_droppedpackets() != before) {  // full: try again
          std::this_thread::yield();
          const t_qor_int again = sysmidi_droppedpackets();
          sysmidi_enqbigpacket(port, note, 0, 3, 1);
          if (sysmidi_droppedpackets() == again) break;
        }
      }
    });
    long got = 0;
    while (got < packets) {
      t_sysmidi_port *p = nullptr;
      unsigned char *data = nullptr;
      double stamp = 0;
      t_qor_int length = 0;
      // A nonzero answer means no packet was handed over; the consumer spins and asks again.
      if (sysmidi_rcvpacket(&p, &data, &stamp, &length)) continue;
      sched_midipacket(p, data, stamp, length);
      latency.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent[got]).count());
      ++got;
    }
    // Joined before the next iteration writes sent anew.
    producer.join();
    g_counting = false;
    allocs += g_allocs.load();
    total += packets;
  }
  std::sort(latency.begin(), latency.end());
  state.SetItemsProcessed(total);
  state.counters["allocs_per_packet"] = (double)allocs / (double)total;
  state.counters["p50_us"] = latency[latency.size() / 2];
  // latency is cleared each iteration, so the percentiles describe the last one. With 200,000
  // sorted values this is index 198,000.
  state.counters["p99_us"] = latency[latency.size() * 99 / 100];
  bench_check::each(state, "packets_received", (double)latency.size());
}
// Real time, because the work is shared between two threads and the main thread's processor time
// would miss the producer's.
BENCHMARK(BM_RingThroughDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
