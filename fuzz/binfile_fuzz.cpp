// Fuzz target of the binary message reader: reads every atom of the input
// (never past its end), writes them back, and checks that the written form
// reads as the same atoms and writes again to the same bytes. The same bytes
// go through a message buffer: its reader takes the same atoms, it writes a
// form that reads as them again, and its text reads as a buffer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom_word_private.h"
#include "core/objects/binbuf.h"
#include "core/objects/binfile.h"
#include "core/objects/bytestream.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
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

t_qor_int collect(void *context, const t_atom *a) {
  static_cast<std::vector<t_atom> *>(context)->push_back(*a);
  return 0;
}

std::vector<t_atom> buffer_atoms(t_binbuf *b) {
  std::vector<t_atom> atoms;
  t_qor_int typepos = 0, valuepos = 0;
  t_atom a;
  while (binbuf_getatom(b, &typepos, &valuepos, &a) == 0) atoms.push_back(a);
  return atoms;
}

// The same atoms; a message buffer stores a float through the processor,
// which may quiet a signalling NaN, so any two NaNs are the same.
bool same_atoms(const std::vector<t_atom> &a, const std::vector<t_atom> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    bool nans = a[i].a_type == A_FLOAT && b[i].a_type == A_FLOAT && std::isnan(a[i].a_w.w_float) &&
                std::isnan(b[i].a_w.w_float);
    if (!nans && !qor_atoms::same_word(a[i], b[i])) return false;
  }
  return true;
}

// The bytes read by the message buffer's readers. The atom receiver gets what
// the stream reader read; the buffer then holds them and writes them in the
// form that reads back to them; its text reads into a buffer again.
void through_binbuf(const uint8_t *data, size_t size, const std::vector<t_atom> &atoms) {
  t_handle h = exact_copy(data, size);
  std::vector<t_atom> received;
  t_qor_int result = binfile_readhandle(h, static_cast<t_qor_int>(size), collect, &received);
  fuzz_check(result == BINFILE_OK || result == BINFILE_BADMAGIC || result == BINFILE_BADDATA);
  fuzz_check(same_atoms(received, atoms));
  t_binbuf *b = binbuf_new();
  if (binbuf_newread(b, "fuzz", h, static_cast<t_qor_int>(size)) == 0 && result == BINFILE_OK) {
    fuzz_check(same_atoms(buffer_atoms(b), atoms));
    t_handle out = sysmem_newhandle(0);
    fuzz_check(binfile_writehandle(b, out) == BINFILE_OK);
    fuzz_check(same_atoms(read_all(out, sysmem_handlesize(out)), atoms));
    t_qor_int length = 0;
    fuzz_check(binbuf_totext(b, out, &length) == 0);
    t_binbuf *text = binbuf_new();
    fuzz_check(binbuf_text(text, out, length) == 0);
    object_free(text);
    sysmem_freehandle(out);
  }
  object_free(b);
  sysmem_freehandle(h);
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
  through_binbuf(data, size, atoms);

  std::vector<unsigned char> bytes = write_all(atoms);
  t_handle again = exact_copy(bytes.data(), bytes.size());
  std::vector<t_atom> back = read_all(again, bytes.size());
  sysmem_freehandle(again);
  fuzz_check(back.size() == atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) fuzz_check(same(atoms[i], back[i]));
  fuzz_check(write_all(back) == bytes);
  return 0;
}
