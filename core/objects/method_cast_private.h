// A function of any signature as a class method word (through the one cast
// GCC accepts silently).
#pragma once

#include "core/objects/qor_types.h"

namespace qor_method {

template <typename F>
inline method as_method(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

}  // namespace qor_method
