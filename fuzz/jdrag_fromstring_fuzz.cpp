// Fuzz target of drag descriptions: any text the toolkit may carry names
// either nothing or one of the drags that exist, never another address; a
// drag's own text names it, and with the input appended only a drag or nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "fuzz_check.h"
#include "patcher/jdrag.h"

namespace {
t_object *s_drags[4];
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  for (t_object *&d : s_drags) d = jdrag_new();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  t_object *found = jdrag_fromstring(text.c_str());
  bool known = found == nullptr;
  for (t_object *d : s_drags) known = known || found == d;
  fuzz_check(known);
  for (t_object *d : s_drags) {
    const std::string own = jdrag_tostring(d);
    fuzz_check(jdrag_fromstring(own.c_str()) == d);
    t_object *joined = jdrag_fromstring((own + text).c_str());
    fuzz_check(joined == nullptr || std::find(std::begin(s_drags), std::end(s_drags), joined) != std::end(s_drags));
  }
  return 0;
}
