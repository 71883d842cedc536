// Fuzz target of the binary message reader: reads every atom of the input
// (never past its end), writes them back, and checks that the written form
// reads as the same atoms and writes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/binfile.h"
#include "core/objects/bytestream.h"
#include "core/objects/obex_init.h"
#include "core/runtime/sysmem.h"
#include "fuzz_check.h"

namespace {

std::vector<t_atom> read_all(t_handle h, size_t size) {
  std::vector<t_atom> atoms;
  t_toolfile *s = toolfile_fromhandle(h, size);
  fuzz_check(s != nullptr);
  if (bf_openfromtoolfile(s, 1)) {
    toolfile_free(s);
    return atoms;
  }
  t_atom a;
  while (bf_getatom(&a) == 0) {
    fuzz_check(a.a_type != A_NOTHING);
    atoms.push_back(a);
  }
  fuzz_check(a.a_type == A_NOTHING);
  bf_closeread();
  return atoms;
}

std::vector<unsigned char> write_all(const std::vector<t_atom> &atoms) {
  t_handle h = sysmem_newhandle(0);
  fuzz_check(bf_writetohandle(h) == 0);
  for (const t_atom &a : atoms) bf_putatom(&a);
  fuzz_check(bf_closewrite() == 0);
  std::vector<unsigned char> out(*h, *h + sysmem_handlesize(h));
  sysmem_freehandle(h);
  return out;
}

bool same(const t_atom &a, const t_atom &b) {
  if (a.a_type != b.a_type) return false;
  switch (a.a_type) {
    case A_FLOAT: return std::memcmp(&a.a_w.w_float, &b.a_w.w_float, sizeof(float)) == 0;
    case A_SYM:
    case A_DOLLSYM: return a.a_w.w_sym == b.a_w.w_sym;
    case A_SEMI:
    case A_COMMA: return true;
    default: return a.a_w.w_long == b.a_w.w_long;
  }
}

t_handle exact_copy(const uint8_t *data, size_t size) {
  t_handle h = sysmem_newhandle(size);
  fuzz_check(h != nullptr);
  if (size) std::memcpy(*h, data, size);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  t_handle h = exact_copy(data, size);
  std::vector<t_atom> atoms = read_all(h, size);
  sysmem_freehandle(h);

  std::vector<unsigned char> bytes = write_all(atoms);
  t_handle again = exact_copy(bytes.data(), bytes.size());
  std::vector<t_atom> back = read_all(again, bytes.size());
  sysmem_freehandle(again);
  fuzz_check(back.size() == atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) fuzz_check(same(atoms[i], back[i]));
  fuzz_check(write_all(back) == bytes);
  return 0;
}
