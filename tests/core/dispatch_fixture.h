// Test helpers for classes and dispatch: a kernel started once, the console
// lines posted during a test, and casts of methods to the message-list type.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class.h"
#include "core/obex_init.h"
#include "core/object.h"
#include "core/sysmem.h"
#include "toolwindows/console_ring.h"

namespace dispatch_test {

template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

struct Line {
  int kind;
  std::string text;
  bool operator==(const Line &o) const { return kind == o.kind && text == o.text; }
};

inline void PrintTo(const Line &l, std::ostream *os) { *os << "{" << l.kind << ", \"" << l.text << "\"}"; }

// Every console line posted since the last call.
inline std::vector<Line> console_lines() {
  std::vector<Line> lines;
  void *x;
  t_symbol *name;
  char kind, flags;
  char *text;
  while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
    lines.push_back({kind, text ? text : ""});
    sysmem_freeptr(text);
  }
  return lines;
}

class KernelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(obex_kernel_startup(), 0); }
  void SetUp() override { console_lines(); }
};

}  // namespace dispatch_test
