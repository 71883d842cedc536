// The flag of a block in progress on an audio thread, and the wait of the
// thread that frees what the block reads. The freeing thread first withdraws
// the pointer the block loads (an exchange), then waits: a block that still
// loaded the old pointer is seen running. Where the system can fence every
// thread of the process from the waiting side, the audio side's store is a
// plain one; otherwise both sides use sequentially consistent operations.
#pragma once

#include <atomic>

// Chooses the fences once; called before any block runs.
void block_guard_init(void);

namespace block_guard_detail {
extern std::atomic<bool> g_shared_fence;
}

// Marks a block started. A sequentially consistent load that follows either
// sees the pointer a waiter withdrew, or the waiter sees the flag set.
inline void block_guard_enter(std::atomic<char> &running) {
  if (block_guard_detail::g_shared_fence.load(std::memory_order_relaxed)) {
    running.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    running.store(1, std::memory_order_seq_cst);
  }
}

inline void block_guard_leave(std::atomic<char> &running) { running.store(0, std::memory_order_release); }

// Returns once no block that may have loaded the withdrawn pointer runs.
void block_guard_wait(const std::atomic<char> &running);
