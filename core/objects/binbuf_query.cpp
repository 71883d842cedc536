// Message buffers: iteration, tests of the contents, tables, deletion and
// copies of a tail.
#include <string.h>

#include "core/objects/atom_text.h"
#include "core/objects/binbuf.h"
#include "core/objects/binbuf_private.h"
#include "core/runtime/console.h"
#include "core/files/hate.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Reads, tests, cuts and copies message buffers straight from their storage block. The block holds
// one type byte per atom from its start and the packed values from b_valueoffset, so a walk
// carries two positions, one in each area, that must advance together. binbuf_getatom is the step
// that keeps them in line; the symbol tests, the table reader and the printer read through it.
// binbuf_delete and binbuf_copyfrom move raw bytes instead, and first use value_span to confirm
// that the caller's two positions belong together.
inline const unsigned char *types_of(const t_binbuf *b) {
  return reinterpret_cast<const unsigned char *>(*b->b_storage);
}
inline const char *values_of(const t_binbuf *b) { return *b->b_storage + b->b_valueoffset; }

bool usable(const t_binbuf *b) { return b && b->b_storage && *b->b_storage; }

bool first_is_symbol(t_binbuf *b, const char *const *names, int count) {
  t_atom a;
  if (binbuf_firstatom(b, &a) || a.a_type != A_SYM || !a.a_w.w_sym) return false;
  for (int i = 0; i < count; i++)
    if (!strcmp(a.a_w.w_sym->s_name, names[i])) return true;
  return false;
}

bool same_atom(const t_atom &a, const t_atom &p) {
  if (a.a_type != p.a_type) return false;
  // Symbols are compared by pointer, not by their text, and types outside the three cases match on
  // type alone.
  switch (a.a_type) {
    case A_INT: return a.a_w.w_long == p.a_w.w_long;
    case A_FLOAT: return a.a_w.w_float == p.a_w.w_float;
    case A_SYM: return a.a_w.w_sym == p.a_w.w_sym;
    default: return true;
  }
}

// The value bytes of the atoms at type positions [from, to).
t_qor_int value_span(const t_binbuf *b, t_qor_int from, t_qor_int to) {
  // The size of a value depends on its type, so a value position can be found only by adding up
  // the sizes before it.
  t_qor_int n = 0;
  const unsigned char *t = types_of(b);
  for (t_qor_int i = from; i < to; i++) n += binbuf_valuesize(t[i]);
  return n;
}

}  // namespace

// ---- Iteration ----------------------------------------------------------------

t_qor_int binbuf_getatom(t_binbuf *b, t_qor_int *typepos, t_qor_int *valuepos, t_atom *a) {
  t_atom dummy;
  if (!a) a = &dummy;
  a->a_type = A_NOTHING;
  a->a_w.w_long = 0;
  if (!usable(b) || !typepos || !valuepos) return 1;
  t_qor_int tp = *typepos, vp = *valuepos;
  if (tp < 0 || tp >= b->b_count) return 1;
  unsigned char type = types_of(b)[tp];
  t_qor_int size = binbuf_valuesize(type);
  // The value must end inside the used bytes. Both positions are written back only after this
  // test, so a failed call leaves them where they were and the atom as A_NOTHING.
  if (vp < 0 || b->b_valueoffset + vp + size > b->b_used) return 1;
  binbuf_getvalue(type, values_of(b) + vp, a);
  *typepos = tp + 1;
  *valuepos = vp + size;
  return 0;
}

t_qor_int binbuf_getlong(t_binbuf *b, t_qor_int *typepos, t_qor_int *valuepos, t_qor_int *value) {
  t_atom a;
  // An atom of another type has already been stepped over when this answers 1; the positions stay
  // put only when binbuf_getatom itself fails.
  if (binbuf_getatom(b, typepos, valuepos, &a) || a.a_type != A_INT) return 1;
  if (value) *value = a.a_w.w_long;
  return 0;
}

t_qor_int binbuf_getsemi(t_binbuf *b, t_qor_int *typepos, t_qor_int *valuepos) {
  t_atom a;
  if (binbuf_getatom(b, typepos, valuepos, &a) || a.a_type != A_SEMI) return 1;
  return 0;
}

t_qor_int binbuf_firstatom(t_binbuf *b, t_atom *a) {
  t_qor_int tp = 0, vp = 0;
  return binbuf_getatom(b, &tp, &vp, a);
}

t_qor_int binbuf_countatoms(t_binbuf *b) { return usable(b) ? b->b_count : 0; }

// ---- Tests of the contents ------------------------------------------------------

t_qor_int binbuf_issym(t_binbuf *b, t_symbol *s) {
  t_atom a;
  if (binbuf_firstatom(b, &a)) return 0;
  return a.a_type == A_SYM && a.a_w.w_sym == s;
}

t_qor_int binbuf_misc(t_binbuf *b) {
  if (!usable(b)) return 0;
  static const char *const patcher_names[] = {"patcher", "p"};
  // Bit 1 marks a leading patcher name and bit 2 a semicolon or comma at any position, so a buffer
  // with both answers 3.
  t_qor_int bits = first_is_symbol(b, patcher_names, 2) ? 1 : 0;
  const unsigned char *t = types_of(b);
  for (t_qor_int i = 0; i < b->b_count; i++)
    if (t[i] == A_SEMI || t[i] == A_COMMA) {
      bits |= 2;
      break;
    }
  return bits;
}

t_qor_int binbuf_subset(t_binbuf *b, t_binbuf *pattern) {
  if (!usable(b) || !usable(pattern)) return 0;
  t_qor_int pn = pattern->b_count, n = b->b_count;
  // An empty pattern is found in any usable buffer, even an empty one.
  if (pn == 0) return 1;
  if (pn > n) return 0;
  // Both buffers as atoms, then a plain search for a contiguous run.
  auto load = [](t_binbuf *x, t_atom *out) {
    t_qor_int tp = 0, vp = 0, i = 0;
    while (!binbuf_getatom(x, &tp, &vp, out + i)) i++;
    return i;
  };
  t_atom *atoms = (t_atom *)sysmem_newptr((size_t)(n + pn) * sizeof(t_atom));
  if (!atoms) return 0;
  t_atom *pat = atoms + n;
  n = load(b, atoms);
  pn = load(pattern, pat);
  t_qor_int found = 0;
  // The last start still leaves room for the whole pattern: 5 atoms and a pattern of 2 give starts
  // 0 to 3.
  for (t_qor_int start = 0; !found && start + pn <= n; start++) {
    t_qor_int k = 0;
    while (k < pn && same_atom(atoms[start + k], pat[k])) k++;
    found = k == pn;
  }
  sysmem_freeptr(atoms);
  return found;
}

t_qor_int binbuf_chkload(t_binbuf *b) {
  static const char *const load_names[] = {"qor", "#N", "new", "table"};
  return first_is_symbol(b, load_names, 4) ? 1 : 0;
}

// Answers 0 for a table, 1 when the first atom is not header and -1 when memory runs out; h and
// count are written only on 0.
t_qor_int binbuf_gethandle(t_binbuf *b, t_handle *h, t_qor_int *count, t_symbol *header) {
  if (!binbuf_issym(b, header)) return 1;
  // Both positions start past the header symbol, whose value is one pointer wide.
  t_qor_int tp = 1, vp = BINBUF_PTR_SIZE, n = 0;
  const unsigned char *t = types_of(b);
  while (tp + n < b->b_count && t[tp + n] == A_INT) n++;
  // Only the unbroken run of longs after the header is taken: the header, 4, 5, a symbol and 6
  // give two longs and this warning.
  if (tp + n < b->b_count) warn("extra baggage after table");
  t_handle out = sysmem_newhandle((t_qor_size)n * sizeof(t_qor_int));
  if (!out) {
    hate("no space for table");
    return -1;
  }
  for (t_qor_int i = 0; i < n; i++) {
    t_qor_int v = 0;
    binbuf_getlong(b, &tp, &vp, &v);
    memcpy(*out + i * sizeof(t_qor_int), &v, sizeof v);
  }
  // The caller owns the handle from here; one who passes no h wants only the count, so the handle
  // is freed.
  if (h) *h = out;
  else sysmem_freehandle(out);
  if (count) *count = n;
  return 0;
}

void binbuf_print(t_binbuf *b) {
  post("prbuf:");
  if (!usable(b)) return;
  t_qor_int tp = 0, vp = 0;
  t_atom a;
  for (t_qor_int i = 0; !binbuf_getatom(b, &tp, &vp, &a); i++) {
    if (i % 8 == 0) post("--");
    post(" ");
    post("%s", atom_string(&a));
  }
}

// ---- Deletion and copies --------------------------------------------------------

t_qor_err binbuf_delete(t_binbuf *b, t_qor_int fromtype, t_qor_int totype, t_qor_int fromvalue,
                        t_qor_int tovalue) {
  if (!usable(b)) return QOR_ERR_INVALID_PTR;
  t_qor_int values = b->b_used - b->b_valueoffset;
  if (fromtype < 0 || totype < fromtype || totype > b->b_count || fromvalue < 0 || tovalue < fromvalue ||
      tovalue > values)
    return QOR_ERR_INVALID_PTR;
  // The value positions must be those of the type positions.
  if (value_span(b, 0, fromtype) != fromvalue || value_span(b, fromtype, totype) != tovalue - fromvalue)
    return QOR_ERR_INVALID_PTR;
  t_qor_int gone = totype - fromtype;
  if (!gone) return QOR_ERR_NONE;
  char *base = *b->b_storage;
  t_qor_int count = b->b_count - gone;
  memmove(base + fromtype, base + totype, (size_t)(b->b_count - totype));
  base[count] = 0;
  // The values move down to the smaller type area.
  t_qor_int offset = (count + 1 + 3) & ~(t_qor_int)3;
  if (offset < 4) offset = 4;
  // The values may only move down, which the order of the two moves below depends on.
  if (offset > b->b_valueoffset) offset = b->b_valueoffset;
  // The values before the gap go first. Moving the tail first could overwrite some of them while
  // they still wait at the old offset; this way round they end no later than the tail begins.
  memmove(base + offset, base + b->b_valueoffset, (size_t)fromvalue);
  memmove(base + offset + fromvalue, base + b->b_valueoffset + tovalue, (size_t)(values - tovalue));
  b->b_count = count;
  b->b_valueoffset = offset;
  b->b_used = offset + values - (tovalue - fromvalue);
  if (b->b_used < 4) b->b_used = 4;
  sysmem_resizehandle(b->b_storage, (t_qor_size)b->b_used);
  return QOR_ERR_NONE;
}

t_binbuf *binbuf_copyfrom(t_binbuf *b, t_qor_int typepos, t_qor_int valuepos, t_qor_int skipped) {
  // typepos may equal the count, which gives an empty copy.
  if (!usable(b) || typepos < 0 || typepos > b->b_count || valuepos < 0) return nullptr;
  if (value_span(b, 0, typepos) != valuepos) return nullptr;
  t_binbuf *copy = binbuf_new();
  if (!copy) return nullptr;
  t_qor_int n = b->b_count - typepos;
  t_qor_int bytes = b->b_used - b->b_valueoffset - valuepos;
  t_qor_int offset = (n + 1 + 3) & ~(t_qor_int)3;
  if (offset < 4) offset = 4;
  if (sysmem_resizehandle(copy->b_storage, (t_qor_size)(offset + bytes))) {
    warn("couldn't grow binbuf to %ld", (long)(offset + bytes));
    binbuf_readerror_set(1);
    object_free(copy);
    return nullptr;
  }
  char *dst = *copy->b_storage;
  const char *src = *b->b_storage;
  memcpy(dst, src + typepos, (size_t)n);
  // Clears the end byte and the padding before the values: 5 types with the values at offset 8
  // leave 3 such bytes.
  memset(dst + n, 0, (size_t)(offset - n));
  memcpy(dst + offset, src + b->b_valueoffset + valuepos, (size_t)bytes);
  copy->b_count = n;
  copy->b_valueoffset = offset;
  copy->b_used = offset + bytes;
  return copy;
}
