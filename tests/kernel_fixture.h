// Starts the kernel's object system once per test program, before any test
// runs, after filling the lower floors' hook tables and binding the plug-in
// API framework as the application does (so test bundles reach the kernel):
// include this header in any file of the program.
#pragma once

#include <gtest/gtest.h>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "system/macho/machoglue.h"

class QorKernelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    startup_fillhooks();
    machoglue_init();
    ASSERT_EQ(obex_kernel_startup(), QOR_ERR_NONE);
  }
};

inline ::testing::Environment *const qor_kernel_environment =
    ::testing::AddGlobalTestEnvironment(new QorKernelEnvironment);
