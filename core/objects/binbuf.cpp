// Message buffers: the class, the storage block and every insertion.
#include "core/objects/binbuf.h"

#include <string.h>

#include "core/objects/binbuf_private.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

using qor_method::as_method;

// Stores atoms in one resizable block, with type bytes growing at the front and packed values
// behind them. The insertion calls end in binbuf_insq, which enlarges the block, shifts the values
// when the type bytes need room, and then writes both parts. Set and append first rewrite dollar,
// comma, semicolon and backslash symbols, while insert rewrites pound symbols and closes the
// message with a semicolon. The block, its value offset, count and used size describe each other
// and must change together.
t_class *make_class() {
  t_class *c = class_new("binbuf", as_method(binbuf_new), as_method(binbuf_free), (t_qor_int)sizeof(t_binbuf),
                         nullptr, 0);
  if (!c) return nullptr;
  c->c_tiny = 1;
  // Instances point into the message list: every method is added before any
  // instance exists.
  class_addmethod(c, as_method(binbuf_set), "set", A_GIMME, 0);
  class_addmethod(c, as_method(binbuf_append), "append", A_GIMME, 0);
  return c;
}

t_class *binbuf_class() {
  // Made once, on first use. A null from make_class is kept as well, so binbuf_new then keeps
  // answering null.
  static t_class *const c = make_class();
  return c;
}

// Raised by binbuf_insq on a failed resize and not lowered by later successes; a loader clears it
// before it starts.
thread_local t_qor_int t_readerror = 0;

// Adds 3 and clears the two low bits: 5 becomes 8, and 8 stays 8.
constexpr t_qor_int round4(t_qor_int n) { return (n + 3) & ~(t_qor_int)3; }

// Stores one atom's value at dst; answers the bytes written.
t_qor_int put_value(char *dst, const t_atom *a) {
  // The byte counts answered here must match binbuf_valuesize, which binbuf_insq uses to size the
  // block before any value is written.
  switch (a->a_type) {
    case A_INT:
    case A_DOLLAR: {
      t_qor_int v = a->a_w.w_long;
      memcpy(dst, &v, sizeof v);
      return 4;
    }
    case A_FLOAT: {
      double d = a->a_w.w_float;
      memcpy(dst, &d, sizeof d);
      return 8;
    }
    case A_SYM:
    case A_DOLLSYM:
    case A_OBJ: {
      void *p = a->a_type == A_OBJ ? (void *)a->a_w.w_obj : (void *)a->a_w.w_sym;
      memcpy(dst, &p, sizeof p);
      return BINBUF_PTR_SIZE;
    }
    default:
      return 0;
  }
}

// The type byte stored for an atom: atoms of types that cannot be stored
// keep their code and no value, as separators do.
inline char type_byte(const t_atom *a) { return (char)(unsigned char)a->a_type; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Storage ----------------------------------------------------------------

t_qor_int binbuf_valuesize(t_qor_int type) {
  switch (type) {
    case A_INT:
    case A_DOLLAR: return 4;
    case A_FLOAT: return 8;
    case A_SYM:
    case A_OBJ:
    case A_DOLLSYM: return BINBUF_PTR_SIZE;
    default: return 0;
  }
}

t_qor_int binbuf_readerror_get(void) { return t_readerror; }
void binbuf_readerror_set(t_qor_int value) { t_readerror = value; }

// The buffer's fields change only after the resize has succeeded, so a failure leaves the contents
// as they were.
t_qor_err binbuf_insq(t_binbuf *b, t_qor_int n, const t_atom *atoms, int mode, bool semicolon) {
  if (!b || !b->b_storage) return QOR_ERR_GENERIC;
  // Bad atom arguments count as no atoms, so a requested semicolon is still added.
  if (n < 0 || (n && !atoms)) n = 0;
  t_qor_int added = n + (semicolon ? 1 : 0);
  if (!added) return QOR_ERR_NONE;

  t_qor_int valuebytes = 0;
  for (t_qor_int i = 0; i < n; i++) valuebytes += binbuf_valuesize(atoms[i].a_type);

  // The extra 1 is for the closing zero byte. In an empty buffer with offset 4, three atoms need
  // round4(4) = 4 and fit, while four need round4(5) = 8 and move the values by 4.
  t_qor_int typearea = round4(b->b_count + added + 1);
  t_qor_int growth = 0;
  if (typearea > b->b_valueoffset) {
    // Reserves about a quarter more type bytes so that repeated appends shift the values less
    // often. The reserve is cut to a multiple of 4 to keep the offset aligned: 40 grows to 48, and
    // 12 gets no reserve.
    if (mode == BINBUF_INSQ_APPEND) typearea += (typearea / 4) & ~(t_qor_int)3;
    growth = typearea - b->b_valueoffset;
  }
  t_qor_int newused = b->b_used + valuebytes + growth;
  t_qor_size have = sysmem_handlesize(b->b_storage);
  // Read mode adds atoms one at a time and skips the resize while the block is large enough. The
  // other modes fit the block exactly, which can also shrink it.
  if (mode != BINBUF_INSQ_READ || have < (t_qor_size)newused) {
    if (sysmem_resizehandle(b->b_storage, (t_qor_size)newused)) {
      warn("couldn't grow binbuf to %ld", (long)newused);
      t_readerror = 1;
      return QOR_ERR_GENERIC;
    }
  }

  // Taken only after the resize, because the block may have moved.
  char *base = *b->b_storage;
  // Measured before the offset and used size are updated; it also locates the end of the old
  // values below.
  t_qor_int oldvalues = b->b_used - b->b_valueoffset;
  if (growth) {
    // Must precede the type writes, which could otherwise overwrite the first values. The ranges
    // can overlap, hence memmove.
    memmove(base + b->b_valueoffset + growth, base + b->b_valueoffset, (size_t)oldvalues);
    b->b_valueoffset += growth;
  }
  char *types = base + b->b_count;
  char *values = base + b->b_valueoffset + oldvalues;
  for (t_qor_int i = 0; i < n; i++) {
    types[i] = type_byte(atoms + i);
    values += put_value(values, atoms + i);
  }
  if (semicolon) types[n] = (char)A_SEMI;
  // The first new type byte replaced the old closing zero, so a new one is written after the last.
  types[added] = 0;
  b->b_count += added;
  b->b_used = newused;
  return QOR_ERR_NONE;
}

// ---- Creation ---------------------------------------------------------------

t_binbuf *binbuf_new(void) {
  t_class *c = binbuf_class();
  t_handle h = sysmem_newhandle(4);
  if (!c || !h) {
    sysmem_freehandle(h);
    return nullptr;
  }
  auto *b = static_cast<t_binbuf *>(object_alloc(c));
  if (!b) {
    // No object owns the block yet, so it is released here.
    sysmem_freehandle(h);
    return nullptr;
  }
  // The empty state: the first byte is the closing zero, and the 4-byte type area can take three
  // atoms before values must move.
  memset(*h, 0, 4);
  b->b_storage = h;
  b->b_valueoffset = 4;
  b->b_count = 0;
  b->b_used = 4;
  return b;
}

// Releases the block, not the object itself. The null storage makes later insertions and clears
// return early.
void binbuf_free(t_binbuf *b) {
  if (!b) return;
  sysmem_freehandle(b->b_storage);
  b->b_storage = nullptr;
}

// Keeps the block at its present size, so a following read can fill it without resizing.
void binbuf_zero(t_binbuf *b) {
  if (!b || !b->b_storage) return;
  (*b->b_storage)[0] = 0;
  b->b_count = 0;
  b->b_valueoffset = 4;
  b->b_used = 4;
}

void binbuf_clear(t_binbuf *b) {
  if (!b || !b->b_storage) return;
  // Resets the fields first, so they already describe a 4-byte block when it shrinks.
  binbuf_zero(b);
  sysmem_resizehandle(b->b_storage, 4);
}

// ---- Symbol conversion --------------------------------------------------------

t_symbol *binbuf_unslash(const char *text) {
  // Null also stands for a failed allocation, so callers fall back to the text they had.
  if (!strchr(text, '\\')) return nullptr;
  size_t len = strlen(text);
  char local[256];
  char *out = len < sizeof local ? local : (char *)sysmem_newptr(len + 1);
  if (!out) return nullptr;
  size_t j = 0;
  for (size_t i = 0; text[i]; i++) {
    if (text[i] == '\\') {
      // The character after a backslash is copied as it is, even another backslash; a lone one at
      // the end is dropped.
      if (!text[++i]) break;
    }
    out[j++] = text[i];
  }
  out[j] = 0;
  t_symbol *s = gensym(out);
  if (out != local) sysmem_freeptr(out);
  return s;
}

void binbuf_convertsymbols(t_qor_int argc, t_atom *argv) {
  if (!argv) return;
  for (t_qor_int i = 0; i < argc; i++) {
    t_atom *a = argv + i;
    if (a->a_type != A_SYM || !a->a_w.w_sym) continue;
    const char *t = a->a_w.w_sym->s_name;
    // "$1" becomes dollar atom 1, and "$1abc" a dollar symbol named "1abc". "$12" and "$0" match
    // neither form and stay symbols.
    if (t[0] == '$' && t[1] >= '1' && t[1] <= '9') {
      if (!t[2]) {
        a->a_type = A_DOLLAR;
        a->a_w.w_long = t[1] - '0';
        continue;
      }
      if (!(t[2] >= '1' && t[2] <= '9')) {
        t_symbol *s = binbuf_unslash(t + 1);
        a->a_type = A_DOLLSYM;
        a->a_w.w_sym = s ? s : gensym(t + 1);
        continue;
      }
    } else if (t[0] == ',') {
      // Only the first character is tested, so any text after the comma is dropped.
      a->a_type = A_COMMA;
      a->a_w.w_long = 0;
      continue;
    } else if (t[0] == ';') {
      a->a_type = A_SEMI;
      a->a_w.w_long = 0;
      continue;
    }
    // A backslash before a comma, semicolon or dollar defeats the tests above, so the symbol
    // survives here with its plain name.
    if (t_symbol *s = binbuf_unslash(t)) a->a_w.w_sym = s;
  }
}

// "#0" to "#9" become dollar atoms, "#<digit><non-digit>..." dollar symbols.
static void convert_pounds(t_qor_int argc, t_atom *argv) {
  for (t_qor_int i = 0; i < argc; i++) {
    t_atom *a = argv + i;
    if (a->a_type != A_SYM || !a->a_w.w_sym) continue;
    const char *t = a->a_w.w_sym->s_name;
    // "#12" stays a symbol because a second digit follows. Unlike the dollar form, 0 is accepted.
    if (t[0] != '#' || !is_digit(t[1])) continue;
    if (!t[2]) {
      a->a_type = A_DOLLAR;
      a->a_w.w_long = t[1] - '0';
    } else if (!is_digit(t[2])) {
      a->a_type = A_DOLLSYM;
      a->a_w.w_sym = gensym(t + 1);
    }
  }
}

// ---- Insertion ----------------------------------------------------------------

void *binbuf_set(t_binbuf *b, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (!b) return nullptr;
  if (argc < 0 || !argv) argc = 0;
  binbuf_convertsymbols(argc, argv);
  // The block is refitted to the new atoms by the plain insertion; with no atoms it keeps its old
  // size.
  binbuf_zero(b);
  // A failure leaves the buffer empty and shows only in the warning and the read-error flag.
  binbuf_insq(b, argc, argv, BINBUF_INSQ_PLAIN, false);
  return nullptr;
}

void *binbuf_append(t_binbuf *b, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (!b) return nullptr;
  if (argc < 0 || !argv) argc = 0;
  binbuf_convertsymbols(argc, argv);
  binbuf_insq(b, argc, argv, BINBUF_INSQ_APPEND, false);
  return nullptr;
}

void binbuf_addsym(t_binbuf *b, t_symbol *s) {
  t_atom a;
  a.a_type = A_SYM;
  // The name still goes through the symbol conversion, so ";" is stored as a separator.
  a.a_w.w_sym = s ? s : ps_;
  binbuf_append(b, nullptr, 1, &a);
}

t_qor_err binbuf_insert(t_binbuf *b, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (!b) return QOR_ERR_INVALID_PTR;
  if (argc <= 0 || !argv) return QOR_ERR_NONE;
  if (argc > BINBUF_MAXMESSAGE) {
    warn("message too long");
    argc = BINBUF_MAXMESSAGE;
  }
  convert_pounds(argc, argv);
  // The semicolon comes on top of the limit, so a full message stores 4097 atoms.
  return binbuf_insq(b, argc, argv, BINBUF_INSQ_PLAIN, true);
}

t_qor_err binbuf_inshandle(t_binbuf *b, t_handle h, t_qor_int n) {
  if (!b || !h) return QOR_ERR_INVALID_PTR;
  t_qor_int have = (t_qor_int)(sysmem_handlesize(h) / sizeof(t_qor_int));
  // Limits n to the whole longs the handle holds; a negative n appends nothing.
  if (n > have) n = have;
  t_qor_err result = QOR_ERR_NONE;
  t_atom run[128];
  for (t_qor_int done = 0; done < n;) {
    // 300 longs go in as runs of 128, 128 and 44. If a run fails, the earlier ones stay in the
    // buffer.
    t_qor_int k = n - done < 128 ? n - done : 128;
    for (t_qor_int i = 0; i < k; i++) {
      t_qor_int v;
      memcpy(&v, *h + (done + i) * sizeof(t_qor_int), sizeof v);
      run[i].a_type = A_INT;
      run[i].a_w.w_long = v;
    }
    result = binbuf_insq(b, k, run, BINBUF_INSQ_APPEND, false);
    if (result) break;
    done += k;
  }
  return result;
}

t_qor_err binbuf_valistinsert(t_binbuf *b, const char *fmt, va_list args) {
  t_atom atoms[32];
  t_qor_int n = eval_formatatoms(atoms, 32, fmt, args);
  // When the format yields no atoms, nothing is appended, not even the semicolon.
  return binbuf_insert(b, nullptr, n, atoms);
}

t_qor_err binbuf_vinsert(t_binbuf *b, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_qor_err result = binbuf_valistinsert(b, fmt, args);
  va_end(args);
  return result;
}

void binbuf_version(t_binbuf *b) { binbuf_vinsert(b, "ss", gensym("qor"), gensym("v2")); }
