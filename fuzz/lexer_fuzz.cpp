// Fuzz target of the current message lexer: reads every atom of the input
// (its first byte chooses the lexer flags) with both the one-atom and the
// whole-text readers, checks that they agree and make progress, then writes
// the atoms back to text and checks that the text reads as the same atoms.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/lexer.h"
#include "core/objects/obex_init.h"
#include "core/runtime/sysmem.h"
#include "core/objects/textwriter.h"
#include "fuzz_check.h"

namespace {

std::vector<t_atom> read_all(const char *text, t_qor_int length, t_qor_int flags) {
  std::vector<t_atom> atoms;
  t_qor_int pos = 0;
  t_atom a;
  for (;;) {
    t_qor_int before = pos;
    t_qor_int got = readatom_new_flags(nullptr, 0, &text, &pos, length, &a, flags);
    fuzz_check(pos >= before && pos <= length);
    if (!got) break;
    fuzz_check(pos > before && a.a_type != A_NOTHING);
    atoms.push_back(a);
  }
  return atoms;
}

bool same(const t_atom &a, const t_atom &b) {
  if (a.a_type == A_FLOAT && !std::isfinite(a.a_w.w_float)) return b.a_type == A_SYM;
  if (a.a_type != b.a_type) return false;
  switch (a.a_type) {
    case A_FLOAT: {
      double x = a.a_w.w_float, y = b.a_w.w_float;
      return std::fabs(x - y) <= 1e-3 + 1e-6 * std::fabs(x);
    }
    case A_SYM:
    case A_DOLLSYM:
      return a.a_w.w_sym == b.a_w.w_sym || std::strlen(a.a_w.w_sym->s_name) > REQUOTE_MAX;
    case A_SEMI:
    case A_COMMA: return true;
    default: return a.a_w.w_long == b.a_w.w_long;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  cmdlex_setoldreadatom(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  t_qor_int flags = data[0] & 3;
  // An exactly sized copy, so that a read past the end is caught.
  std::vector<char> bytes(data + 1, data + size);
  const char *text = bytes.data();
  t_qor_int length = static_cast<t_qor_int>(bytes.size());

  std::vector<t_atom> atoms = read_all(text, length, flags);
  fuzz_check(readatom_count(text, length, flags, 0) == static_cast<t_qor_int>(atoms.size()));

  t_handle h = sysmem_newhandle(0);
  t_qor_int written = 0;
  fuzz_check(textwriter_atoms(static_cast<t_qor_int>(atoms.size()), atoms.data(), h, &written, flags) == 0);
  std::vector<char> again(*h, *h + written);
  sysmem_freehandle(h);
  std::vector<t_atom> back = read_all(again.data(), static_cast<t_qor_int>(again.size()), flags);
  fuzz_check(back.size() == atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) fuzz_check(same(atoms[i], back[i]));
  return 0;
}
