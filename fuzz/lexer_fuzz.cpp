// Fuzz target of the current message lexer: reads every atom of the input
// (its first byte chooses the lexer flags) with both the one-atom and the
// whole-text readers, checks that they agree and make progress, then writes
// the atoms back to text and checks that the text reads as the same atoms.
// The same text then goes on to the lexer's consumers: the chunked reader,
// the Mac Roman fallback of older files, and a message buffer, whose text
// reads back to the same buffer text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom_word_private.h"
#include "core/objects/binbuf.h"
#include "core/objects/lexer.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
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

t_qor_int collect(void *context, t_qor_int count, t_atom *atoms) {
  auto *out = static_cast<std::vector<t_atom> *>(context);
  out->insert(out->end(), atoms, atoms + count);
  return 0;
}

t_handle handle_of(const char *text, size_t length) {
  t_handle h = sysmem_newhandle(static_cast<t_qor_size>(length));
  fuzz_check(h != nullptr);
  if (length) std::memcpy(*h, text, length);
  return h;
}

std::vector<char> buffer_text(t_binbuf *b) {
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  fuzz_check(binbuf_totext(b, h, &size) == 0);
  std::vector<char> text(*h, *h + size);
  sysmem_freehandle(h);
  return text;
}

// The text read into a message buffer; its text reads to a buffer of the
// same text.
void through_binbuf(const char *text, size_t length) {
  t_binbuf *b = binbuf_new();
  t_handle h = handle_of(text, length);
  fuzz_check(binbuf_text(b, h, static_cast<t_qor_int>(length)) == 0);
  sysmem_freehandle(h);
  const std::vector<char> once = buffer_text(b);
  t_binbuf *again = binbuf_new();
  h = handle_of(once.data(), once.size());
  fuzz_check(binbuf_text(again, h, static_cast<t_qor_int>(once.size())) == 0);
  sysmem_freehandle(h);
  fuzz_check(buffer_text(again) == once);
  object_free(again);
  object_free(b);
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
  std::vector<t_atom> chunked;
  fuzz_check(readatom_text(text, length, flags, collect, &chunked) == 0);
  fuzz_check(chunked.size() == atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) fuzz_check(qor_atoms::same_word(atoms[i], chunked[i]));

  char *converted = nullptr;
  t_qor_int converted_length = 0;
  if (readatom_legacytext(text, length, &converted, &converted_length) == 1) {
    read_all(converted, converted_length, flags);
    sysmem_freeptr(converted);
  }
  through_binbuf(text, bytes.size());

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
