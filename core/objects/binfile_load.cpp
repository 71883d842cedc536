// Loading a binary message file and evaluating its atoms in one pass.
#include <string.h>

#include "core/objects/atombuf.h"
#include "core/objects/binfile_private.h"
#include "core/runtime/charset.h"
#include "core/runtime/console.h"
#include "core/objects/eval.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"

namespace {

// Loads a binary message file, or the same form held in memory, into one array of atoms and
// evaluates it in a single call. A bf_reader decodes the stream, read_all gathers the atoms in an
// atom_block, and evaluate hands them to aeval. The reader is closed before evaluation starts, and
// the block frees its atoms when the loading function returns.
constexpr t_qor_int kFirstRoom = 1024;
constexpr t_qor_int kGrowth = 2048;

struct atom_block {
  t_atom *atoms = nullptr;
  t_qor_int count = 0, room = 0;
  ~atom_block() { sysmem_freeptr(atoms); }
  bool append(const t_atom &a) {
    if (count == room) {
      // The room goes from 0 to 1024, then 3072, 5120 and so on.
      t_qor_int more = room ? room + kGrowth : kFirstRoom;
      auto *grown = reinterpret_cast<t_atom *>(sysmem_resizeptr(atoms, (size_t)more * sizeof(t_atom)));
      // atoms still points to the old block here, so the destructor frees it.
      if (!grown) return false;
      atoms = grown;
      room = more;
    }
    atoms[count++] = a;
    return true;
  }
};

t_symbol *as_utf8(t_symbol *s) {
  if (!s || charset_isvalidutf8(s->s_name, 0, nullptr)) return s;
  t_symbol *converted = charset_macromantoutf8_sym(s);
  // A name that cannot be converted stays as it was.
  return converted ? converted : s;
}

// Reads every atom of an opened reader; false when memory runs out.
bool read_all(bf_reader &r, atom_block &block, bool convert) {
  t_atom a;
  while (bf_reader_getatom(r, &a) == 0) {
    if (convert && (a.a_type == A_SYM || a.a_type == A_DOLLSYM)) a.a_w.w_sym = as_utf8(a.a_w.w_sym);
    if (!block.append(a)) return false;
  }
  return true;
}

// The result of evaluating the atoms; null for a table when asked to test.
void *evaluate(atom_block &block, t_qor_int argc, t_atom *argv, bool tabletest) {
  if (!block.count) return nullptr;
  if (tabletest) {
    t_handle table = nullptr;
    t_qor_int longs = 0;
    t_qor_int istable = atombuf_gethandle(block.count, block.atoms, &table, &longs, gensym("table"));
    // Only the answer of the test matters, so the table it built is freed at once.
    if (table) sysmem_freehandle(table);
    if (istable != 1) return nullptr;
  }
  t_atom zero;
  zero.a_type = A_INT;
  zero.a_w.w_long = 0;
  if (argc <= 0 || !argv) return aeval(block.count, block.atoms, 0, &zero, nullptr);
  // Atom 0 stays in argv but is left out of the count: an argc of 3 passes 2. Without arguments,
  // the long 0 above takes its place.
  return aeval(block.count, block.atoms, argc - 1, argv, nullptr);
}

}  // namespace

void *bf_fastload(const char *name, short path, short binary, t_qor_int argc, t_atom *argv) {
  if (!name) return nullptr;
  t_toolfile *s = toolfile_new(name, path, 0);
  if (!s) {
    error("%s: can't open, error %d", name, (int)path_getlasterror());
    return nullptr;
  }
  toolfile_burp(s);
  toolfile_seek(s, 0);
  bf_reader r;
  if (bf_reader_open(r, s, binary)) {
    toolfile_freedata(s);
    toolfile_free(s);
    error("%s: can't open, bad header.", name);
    return nullptr;
  }
  atom_block block;
  bool ok = read_all(r, block, true);
  // This must come before the close, which frees the stream and clears r.stream.
  toolfile_freedata(r.stream);
  bf_reader_close(r);
  if (!ok) {
    error("%s: can't read, out of memory", name);
    return nullptr;
  }
  return evaluate(block, argc, argv, true);
}

void *bf_singlefast(t_handle h, t_qor_int length, t_qor_int argc, t_atom *argv) {
  if (!h || length < 0) return nullptr;
  t_toolfile *s = toolfile_fromhandle(h, (t_qor_size)length);
  if (!s) return nullptr;
  bf_reader r;
  if (bf_reader_open(r, s, 1)) {
    // The failed open did not take the stream over, so it is freed here and not through the
    // reader.
    toolfile_free(s);
    return nullptr;
  }
  atom_block block;
  bool ok = read_all(r, block, false);
  bf_reader_close(r);
  // There is no table test on this path: atoms that begin with table are evaluated like others.
  return ok ? evaluate(block, argc, argv, false) : nullptr;
}
