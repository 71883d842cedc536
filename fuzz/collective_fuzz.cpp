// Fuzz target of the collective directory reader over memory files: any input
// is read or refused without reading outside it, and every entry of a
// directory that is taken lies inside the data before the directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/files/xpcoll.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  fuzz_check(obex_kernel_startup() == QOR_ERR_NONE);
  fuzz_check(freopen("/dev/null", "w", stdout) != nullptr);  // the debug listing
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> bytes(data, data + size);
  t_filehandle fh = nullptr;
  fuzz_check(sysfile_openptrsize(bytes.data(), bytes.size(), 0, &fh) == 0);
  xpcoll_setnextvolume(XPCOLL_FIRST_VOLUME);
  xpcoll_setdebug(size && (data[size - 1] & 1));
  t_xpcoll *x = xpcoll_opensysfile("fuzz.qvf", XPCOLL_TYPE_COLLECTIVE, fh, 0, 0, nullptr);
  if (!x) {
    sysfile_close(fh);
    return 0;
  }
  for (long i = 0; i < x->c_count; i++) {
    const t_xpcentry *e = x->c_entries[i];
    fuzz_check((uint64_t)e->e_offset + e->e_size <= size);
    fuzz_check(!e->e_name || e->e_lookup);
  }
  freeobject(&x->c_ob);  // closes the file
  return 0;
}
