// Test helpers for classes and dispatch: a kernel started once, the console
// lines posted during a test, and casts of methods to the message-list type.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "console_capture.h"
#include "core/runtime/console_ring.h"

namespace dispatch_test {

template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

using console_capture::console_lines;
using console_capture::Line;

class KernelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(obex_kernel_startup(), 0); }
  void SetUp() override { console_lines(); }
};

}  // namespace dispatch_test
