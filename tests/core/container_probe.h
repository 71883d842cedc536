// Test helpers for the container tests: a kernel started once, and a probe
// object class whose free method and "poke" method count their calls.
#pragma once

#include <gtest/gtest.h>

#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"

namespace container_test {

struct probe {
  t_object ob;
  int *freed;   // incremented by the free method
  int pokes;    // incremented by "poke"
  int id;
};

inline void probe_free(probe *p) {
  if (p->freed)
    ++*p->freed;
}

inline void *probe_poke(probe *p, void *amount) {
  p->pokes += static_cast<int>(reinterpret_cast<intptr_t>(amount));
  return reinterpret_cast<void *>(static_cast<intptr_t>(p->id));
}

inline t_class *probe_class() {
  static t_class *c = [] {
    t_class *k = class_new("container_probe", nullptr,
                           reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(probe_free)),
                           sizeof(probe), nullptr, 0);
    class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(probe_poke)), "poke",
                    A_CANT, 0);
    return k;
  }();
  return c;
}

inline probe *probe_new(int *freed, int id = 0) {
  auto *p = static_cast<probe *>(object_alloc(probe_class()));
  p->freed = freed;
  p->pokes = 0;
  p->id = id;
  return p;
}

// Starts the kernel (symbols, heaps, object system) once for every test.
class ContainerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(obex_kernel_startup(), 0); }
};

}  // namespace container_test
