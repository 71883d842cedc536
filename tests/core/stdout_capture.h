// Standard output written while a test runs a piece of code, and pointers
// in the form the allocator's reports print them.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

// Standard output written while fn runs.
template <class F>
std::string stdout_of(F fn) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  fn();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// A pointer as lower-case hexadecimal without "0x".
inline std::string hex(const void *p) {
  char text[32];
  snprintf(text, sizeof text, "%lx", (unsigned long)(uintptr_t)p);
  return text;
}
