// The waiting side of the block guard, over the process-wide fence.
#include "pluginhost/block_guard.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace block_guard_detail {
std::atomic<bool> g_shared_fence{false};
}

namespace {

bool process_fence(int command) { return syscall(SYS_membarrier, command, 0, 0) == 0; }

}  // namespace

void block_guard_init(void) {
  static const bool shared = [] {
    const long supported = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return supported > 0 && (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
           process_fence(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED);
  }();
  block_guard_detail::g_shared_fence.store(shared, std::memory_order_relaxed);
}

void block_guard_wait(const std::atomic<char> &running) {
  // Every thread of the process passes a full fence: a block's plain store
  // of its flag is visible before the flag is read here.
  if (block_guard_detail::g_shared_fence.load(std::memory_order_relaxed))
    process_fence(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
  // Without it, this load must be sequentially consistent like the block's
  // store and load: an acquire load may read the flag clear while the block
  // still loads the pointer withdrawn above.
  while (running.load(std::memory_order_seq_cst)) std::this_thread::yield();
}
