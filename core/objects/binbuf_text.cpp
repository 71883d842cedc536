// Message buffers and message text: reading text into a buffer through the
// lexer, and writing a buffer's atoms as text.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/binbuf_private.h"
#include "core/objects/lexer.h"
#include "core/objects/symbol.h"
#include "core/objects/textwriter.h"

namespace {

// Turns text into atoms in a buffer, and a buffer back into text. binbuf_dotext gives the text to
// the lexer, which passes atoms in chunks to insert_chunk, and that inserts them into the buffer
// held by the text_sink. The read-error flag is cleared before the lexer runs and tested after
// each insertion that succeeds. binbuf_totext goes the other way, walking type bytes and values
// side by side into a text writer.
struct text_sink {
  t_binbuf *b;
  bool append;
};

t_qor_int insert_chunk(void *context, t_qor_int count, t_atom *atoms) {
  auto *sink = static_cast<text_sink *>(context);
  if (sink->append) {
    // Appended text keeps its separators as plain symbols: a semicolon arrives as the symbol ; and
    // not as an A_SEMI atom.
    static t_symbol *const ps_semi = gensym(";");
    static t_symbol *const ps_comma = gensym(",");
    for (t_qor_int i = 0; i < count; i++) {
      if (atoms[i].a_type == A_SEMI) atom_setsym(atoms + i, ps_semi);
      else if (atoms[i].a_type == A_COMMA) atom_setsym(atoms + i, ps_comma);
    }
  }
  if (binbuf_insq(sink->b, count, atoms, BINBUF_INSQ_READ, false) || binbuf_readerror_get()) return 1;
  return 0;
}

}  // namespace

t_qor_err binbuf_dotext(t_binbuf *b, t_handle h, t_qor_int size, t_qor_int replace) {
  if (!b || !b->b_storage) return QOR_ERR_INVALID_PTR;
  // Done before the return for empty text, so replacing with no text leaves an empty buffer and no
  // error.
  if (replace) binbuf_zero(b);
  binbuf_readerror_set(0);
  if (!h || !*h || size <= 0) return QOR_ERR_NONE;
  if ((t_qor_size)size > sysmem_handlesize(h)) size = (t_qor_int)sysmem_handlesize(h);

  const char *text = *h;
  char *converted = nullptr;
  t_qor_int convertedlength = 0;
  if (readatom_legacytext(text, size, &converted, &convertedlength) == 1) {
    text = converted;
    size = convertedlength;
  }
  text_sink sink{b, !replace};
  t_qor_int stopped = readatom_text(text, size, 0, insert_chunk, &sink);
  // Freed only now, since text may point into it while the lexer runs.
  sysmem_freeptr(converted);
  if (stopped) {
    // A stopped read empties the whole buffer, atoms from before an append included.
    binbuf_zero(b);
    return 1;
  }
  return QOR_ERR_NONE;
}

t_qor_err binbuf_text(t_binbuf *b, t_handle h, t_qor_int size) { return binbuf_dotext(b, h, size, 1); }

t_qor_err binbuf_addtext(t_binbuf *b, t_handle h, t_qor_int size) { return binbuf_dotext(b, h, size, 0); }

t_qor_err binbuf_totext(t_binbuf *b, t_handle h, t_qor_int *size) {
  if (size) *size = 0;
  if (!b || !b->b_storage || !h || !size) return QOR_ERR_GENERIC;
  t_textwriter w;
  textwriter_init(&w, 0, b->b_used * 2);
  const char *base = *b->b_storage;
  const char *values = base + b->b_valueoffset;
  t_qor_int vp = 0;
  for (t_qor_int i = 0; i < b->b_count; i++) {
    unsigned char type = (unsigned char)base[i];
    t_qor_err err;
    if (type == A_FLOAT) {
      double d;
      // A float takes 8 bytes at a position that need not be aligned for a double, hence the copy.
      memcpy(&d, values + vp, sizeof d);
      err = textwriter_double(&w, d);
      vp += 8;
    } else {
      t_atom a;
      vp += binbuf_getvalue(type, values + vp, &a);
      err = textwriter_atom(&w, &a);
    }
    if (err) break;
  }
  return textwriter_finish(&w, h, size) ? 1 : 0;
}
