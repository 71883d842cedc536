// A fuzz target's assertion: a broken invariant aborts, so the fuzzer keeps the input.
#pragma once

#include <cstdlib>

inline void fuzz_check(bool ok) {
  if (!ok) std::abort();
}
