/*
 * Interns a fixed list of names once, putting the version in word 0 and name i in word i + 1. The
 * finished table is published by a release store, so the getter's acquire load yields either null
 * or a completely filled table.
 */
#include "core/objects/common_symbols.h"

#include <atomic>
#include <mutex>

#include "core/objects/symbol.h"

namespace {

constexpr const char *kCommonNames[] = {
#include "common_symbols.inc"
};
static_assert(sizeof(kCommonNames) / sizeof(kCommonNames[0]) == COMMON_SYMBOLS_COUNT, "common symbol list");

t_common_symbols_word s_table[COMMON_SYMBOLS_COUNT + 1];
std::atomic<t_common_symbols_word *> s_published{nullptr};

}  // namespace

void common_symbols_init(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    s_table[0].version = COMMON_SYMBOLS_VERSION;
    for (int i = 0; i < COMMON_SYMBOLS_COUNT; i++) s_table[i + 1].sym = gensym(kCommonNames[i]);
    s_published.store(s_table, std::memory_order_release);
  });
}

t_common_symbols_word *common_symbols_gettable(void) { return s_published.load(std::memory_order_acquire); }
