// Atomic access to the plain doubles and flags that the scheduler shares
// between the main thread, the timer thread and other threads.
#pragma once

#include <stdint.h>

inline double sched_load_double(const double *p) {
  double v;
  __atomic_load(p, &v, __ATOMIC_ACQUIRE);
  return v;
}

inline void sched_store_double(double *p, double v) { __atomic_store(p, &v, __ATOMIC_RELEASE); }

template <typename T>
inline T sched_load(const T *p) {
  return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

template <typename T>
inline void sched_store(T *p, T v) {
  __atomic_store_n(p, v, __ATOMIC_RELEASE);
}
