// Starts the kernel's object system once per test program, before any test
// runs: include this header in any file of the program.
#pragma once

#include <gtest/gtest.h>

#include "core/obex_init.h"

class QorKernelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(obex_kernel_startup(), QOR_ERR_NONE); }
};

inline ::testing::Environment *const qor_kernel_environment =
    ::testing::AddGlobalTestEnvironment(new QorKernelEnvironment);
