// The blocks behind mutex and condition handles (kernel-internal).
#pragma once

#include <pthread.h>

struct _systhread_mutex {
  pthread_mutex_t mutex;
};

struct _systhread_cond {
  pthread_cond_t cond;
};
