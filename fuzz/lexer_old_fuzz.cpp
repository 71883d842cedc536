// Fuzz target of the older message lexer: reads every atom of the input with
// the one-atom and the whole-text readers and checks that they agree, make
// progress and stay inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/lexer.h"
#include "core/objects/obex_init.h"
#include "fuzz_check.h"

namespace {
t_qor_int count_sink(void *context, t_qor_int count, t_atom *) {
  *static_cast<t_qor_int *>(context) += count;
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  cmdlex_setoldreadatom(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> bytes(data, data + size);  // exactly sized
  const char *text = bytes.data();
  t_qor_int length = static_cast<t_qor_int>(size), pos = 0, n = 0;
  char token[64];
  t_atom a;
  for (;;) {
    t_qor_int before = pos;
    t_qor_int got = readatom_old(token, sizeof token, &text, &pos, length, &a);
    fuzz_check(pos >= before && pos <= length);
    if (!got) break;
    fuzz_check(pos > before && a.a_type != A_NOTHING);
    n++;
  }
  t_qor_int delivered = 0;
  readatom_text(text, length, 0, count_sink, &delivered);
  fuzz_check(delivered == n);
  fuzz_check(readatom_count(text, length, 0, 0) == n);
  return 0;
}
