// Fuzz target of the patcher document reader: any bytes go through the
// loader's JSON road into a patcher; whatever is made must free cleanly,
// leaving no patcher and no box behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "internals/loadbang.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  jpatcher_api_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> bytes(data, data + size);
  bytes.push_back(0);
  const t_qor_int patchers = jpatcher_instancecount(), boxes = jbox_instancecount();
  void *made = jpatcher_load_frombuffer(nullptr, 0, bytes.data(), (t_qor_int)size, 0, nullptr);
  loadbang_clearqueue();
  if (made) object_free(made);
  fuzz_check(jpatcher_instancecount() == patchers);
  fuzz_check(jbox_instancecount() == boxes);
  return 0;
}
