// Kernel start-up for benchmarks that run on the sqlite extension bundle
// (QOR_SQLITE_BUNDLE): the kernel classes, the queue element class and the
// bundle's main, once.
#pragma once

#include "core/objects/obex_init.h"
#include "core/runtime/bundle.h"
#include "core/runtime/qelem.h"
#include "system/macho/machoglue.h"

namespace bench_sqlite {

inline void start_kernel_with_bundle() {
  machoglue_init();
  obex_kernel_startup();
  sysqelem_initclass();
  t_qor_bundle *b = bundle_create(QOR_SQLITE_BUNDLE);
  char why[BUNDLE_ERROR_CHARS];
  bundle_loadexecutable(b, why, sizeof why);
  ((void (*)(void *))bundle_getfunction(b, "main"))(b);
}

}  // namespace bench_sqlite
