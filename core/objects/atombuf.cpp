// Atom buffers: making, changing, reading, text, saving and evaluation.
#include "core/objects/atombuf.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atom_word_private.h"
#include "core/objects/binbuf_private.h"
#include "core/runtime/console.h"
#include "core/objects/eval.h"
#include "core/files/hate.h"
#include "core/objects/lexer.h"
#include "core/objects/symbol.h"
#include "core/objects/textwriter.h"

namespace {

// The struct declares one atom, so the size is the offset of the atoms plus n of them, with a
// floor of one so that an empty buffer still covers the whole struct.
constexpr size_t block_size(t_qor_int n) { return offsetof(t_atombuf, a_argv) + (size_t)(n > 0 ? n : 1) * sizeof(t_atom); }

// Sets the count before any atom is written, so each caller must fill the atoms or lower the
// count. A negative n becomes 0 and a failed allocation gives null.
t_atombuf *make(t_qor_int n) {
  if (n < 0) n = 0;
  auto *ab = reinterpret_cast<t_atombuf *>(sysmem_newptr(block_size(n)));
  if (ab) ab->a_argc = n;
  return ab;
}

// Atoms of a text as the lexer delivers them, in a growing block.
struct collected {
  // Owned by whoever declares the struct, who frees it after success and failure alike; it stays
  // null when no atom arrives.
  t_atom *atoms = nullptr;
  t_qor_int count = 0;
  t_qor_int capacity = 0;
  // Set when the block could not grow. This is how the failure reaches atombuf_text_flags, which
  // does not look at the result of readatom_text.
  bool failed = false;
};

// Callback for readatom_text; context is the collected struct, and a nonzero answer reports that
// memory ran out.
t_qor_int collect_chunk(void *context, t_qor_int count, t_atom *atoms) {
  auto *c = static_cast<collected *>(context);
  if (c->count + count > c->capacity) {
    // Capacity starts at 64 and doubles until the chunk fits: with 60 atoms held, a chunk of 10
    // needs 70 and gives 128.
    t_qor_int cap = c->capacity ? c->capacity * 2 : 64;
    while (cap < c->count + count) cap *= 2;
    // The result goes into a separate pointer so that on failure c->atoms still names the old
    // block and can be freed.
    auto *grown = reinterpret_cast<t_atom *>(sysmem_resizeptr(c->atoms, (size_t)cap * sizeof(t_atom)));
    if (!grown) {
      c->failed = true;
      return 1;
    }
    c->atoms = grown;
    c->capacity = cap;
  }
  memcpy(c->atoms + c->count, atoms, (size_t)count * sizeof(t_atom));
  c->count += count;
  return 0;
}

// Replaces *ab by a new buffer of head and tail (either converted).
t_qor_err rebuild(t_atombuf **ab, t_qor_int nhead, const t_atom *head, bool converthead, t_qor_int ntail,
                  const t_atom *tail, bool converttail) {
  // Common path of replace, append and prepend. A null list or a negative count is treated as an
  // empty part.
  if (!ab) return QOR_ERR_INVALID_PTR;
  if (nhead < 0 || !head) nhead = 0;
  if (ntail < 0 || !tail) ntail = 0;
  t_atombuf *made = make(nhead + ntail);
  // Leaves before *ab is touched, which is what keeps the old buffer intact when memory runs out.
  if (!made) return QOR_ERR_OUT_OF_MEM;
  if (nhead) memcpy(made->a_argv, head, (size_t)nhead * sizeof(t_atom));
  if (ntail) memcpy(made->a_argv + nhead, tail, (size_t)ntail * sizeof(t_atom));
  // Only the part flagged as new is converted, and only in the copy: the caller's atoms stay as
  // they were, and atoms already in the buffer are not converted a second time.
  if (converthead) binbuf_convertsymbols(nhead, made->a_argv);
  if (converttail) binbuf_convertsymbols(ntail, made->a_argv + nhead);
  // The old block may be freed only after both copies, since append and prepend pass its own atoms
  // as head or tail.
  atombuf_free(*ab);
  *ab = made;
  return QOR_ERR_NONE;
}

// Escaped symbol texts: a symbol holds at most 32,767 bytes, escaping at most
// doubles them.
char *escape_buffer() {
  // One buffer per thread, overwritten by the next use on that thread, so its text has to be
  // turned into a symbol before anything else is escaped.
  static thread_local char buf[2 * 32768 + 8];
  return buf;
}

// Answers s itself when slash returns 0, otherwise the symbol made from the text slash left in the
// buffer.
t_symbol *escaped(t_symbol *s) {
  char *buf = escape_buffer();
  return slash(buf, 2 * 32768 + 8, s->s_name) ? gensym(buf) : s;
}

}  // namespace

// ---- Making and freeing ----------------------------------------------------

t_atombuf *atombuf_new(t_qor_int n, const t_atom *atoms) {
  t_atombuf *ab = make(n);
  if (ab && atoms && ab->a_argc) memcpy(ab->a_argv, atoms, (size_t)ab->a_argc * sizeof(t_atom));
  return ab;
}

void atombuf_free(t_atombuf *ab) { sysmem_freeptr(ab); }

t_qor_err atombuf_text_flags(t_atombuf **ab, const char *const *text, t_qor_int length, t_qor_int flags) {
  if (!ab) return QOR_ERR_INVALID_PTR;
  // The old buffer goes first, whatever happens later, so a caller cannot fall back on it after an
  // error.
  atombuf_free(*ab);
  *ab = nullptr;
  collected c;
  if (text && *text && length > 0) readatom_text(*text, length, flags, collect_chunk, &c);
  // With no text, c still has count 0 and null atoms, which makes a valid empty buffer; *ab stays
  // null only when an allocation failed.
  if (!c.failed) *ab = atombuf_new(c.count, c.atoms);
  sysmem_freeptr(c.atoms);
  return *ab ? QOR_ERR_NONE : QOR_ERR_OUT_OF_MEM;
}

t_qor_err atombuf_text(t_atombuf **ab, const char *const *text, t_qor_int length) {
  return atombuf_text_flags(ab, text, length, 0);
}

// The positions are local copies that binbuf_getatom moves forward, so the caller's own iteration
// is not disturbed.
t_atombuf *atombuf_frombinbuf(t_binbuf *b, t_qor_int typepos, t_qor_int valuepos, t_qor_int skipped) {
  t_qor_int n = binbuf_countatoms(b) - skipped;
  t_atombuf *ab = make(n);
  if (!ab) return nullptr;
  t_qor_int i = 0;
  while (i < ab->a_argc && !binbuf_getatom(b, &typepos, &valuepos, ab->a_argv + i)) i++;
  // Reading may stop before the expected number, so the count is lowered to the atoms really
  // stored; the block keeps its size.
  ab->a_argc = i;
  return ab;
}

t_qor_err text_converttoatoms(const char *text, t_qor_int *count, t_atom *atoms, t_qor_int limit) {
  if (count) *count = 0;
  if (!text) return QOR_ERR_NONE;
  t_atombuf *ab = nullptr;
  if (atombuf_text(&ab, &text, (t_qor_int)strlen(text))) return QOR_ERR_OUT_OF_MEM;
  // A text of 5 atoms with limit 3 copies 3 but reports 5. A negative limit makes n negative,
  // which the test before the copy catches; null atoms just counts.
  t_qor_int n = ab->a_argc < limit ? ab->a_argc : limit;
  if (atoms && n > 0) memcpy(atoms, ab->a_argv, (size_t)n * sizeof(t_atom));
  if (count) *count = ab->a_argc;
  atombuf_free(ab);
  return QOR_ERR_NONE;
}

// ---- Changing ---------------------------------------------------------------

t_qor_err atombuf_replace(t_atombuf **ab, t_symbol *s, t_qor_int n, const t_atom *atoms) {
  return rebuild(ab, n, atoms, true, 0, nullptr, false);
}

t_qor_err atombuf_append(t_atombuf **ab, t_symbol *s, t_qor_int n, const t_atom *atoms) {
  if (!ab) return QOR_ERR_INVALID_PTR;
  // A null *ab counts as an empty buffer, so appending can also create one.
  t_atombuf *old = *ab;
  return rebuild(ab, old ? old->a_argc : 0, old ? old->a_argv : nullptr, false, n, atoms, true);
}

t_qor_err atombuf_prepend(t_atombuf **ab, t_symbol *s, t_qor_int n, const t_atom *atoms) {
  if (!ab) return QOR_ERR_INVALID_PTR;
  t_atombuf *old = *ab;
  return rebuild(ab, n, atoms, true, old ? old->a_argc : 0, old ? old->a_argv : nullptr, false);
}

void atombuf_set(t_atombuf *ab, t_qor_int from, t_qor_int n) {
  if (!ab || from < 0 || from >= ab->a_argc) return;
  // Only from 0 with n 0 means everything; n 0 at a later index converts nothing.
  if (from == 0 && n == 0) n = ab->a_argc;
  // Cuts n to what is left: with 5 atoms, from 2 and n 10 convert 3.
  if (n > ab->a_argc - from) n = ab->a_argc - from;
  if (n > 0) binbuf_convertsymbols(n, ab->a_argv + from);
}

void atombuf_subst(t_atombuf *ab, const t_atom *a, t_qor_int index) {
  if (ab && a && index >= 0 && index < ab->a_argc) ab->a_argv[index] = *a;
}

t_qor_int atombuf_replaceargs(t_atombuf *ab, t_qor_int argc, const t_atom *argv, char prefix, char keep) {
  if (!ab) return 0;
  t_qor_int changed = 0;
  // Runs through all atoms even after a change, since each may hold an argument of its own.
  for (t_qor_int i = 0; i < ab->a_argc; i++)
    if (atom_replacearg(ab->a_argv + i, argc, argv, prefix, keep, 0)) changed = 1;
  return changed;
}

t_qor_int atombuf_replacepoundargs(t_atombuf *ab, t_qor_int argc, const t_atom *argv) {
  return atombuf_replaceargs(ab, argc, argv, '#', 0);
}

// ---- Reading ------------------------------------------------------------------

t_qor_int atombuf_count(const t_atombuf *ab) { return ab ? ab->a_argc : 0; }

t_qor_int atombuf_firstatom(const t_atombuf *ab, t_atom *a) {
  if (!ab || ab->a_argc <= 0) return 1;
  // A null a is allowed, which makes the call a plain test for emptiness.
  if (a) *a = ab->a_argv[0];
  return 0;
}

t_qor_int atombuf_next(const t_atombuf *ab, t_qor_int *index, t_atom *a) {
  if (!ab || !index || *index < 0 || *index >= ab->a_argc) return 1;
  if (a) *a = ab->a_argv[*index];
  (*index)++;
  return 0;
}

t_qor_int atombuf_nextsymbol(const t_atombuf *ab, t_qor_int *index, t_symbol **s) {
  t_atom a;
  // The order of the tests matters: at the end atombuf_next leaves a unset, so its type may be
  // read only after a 0.
  if (atombuf_next(ab, index, &a) || a.a_type != A_SYM) return 1;
  if (s) *s = a.a_w.w_sym;
  return 0;
}

t_qor_int atombuf_nextint(const t_atombuf *ab, t_qor_int *index, t_qor_int *value) {
  t_atom a;
  if (atombuf_next(ab, index, &a) || a.a_type != A_INT) return 1;
  if (value) *value = a.a_w.w_long;
  return 0;
}

t_qor_int atombuf_nextargc(const t_atombuf *ab, t_qor_int index) {
  if (!ab || index < 0 || index >= ab->a_argc) return 0;
  return ab->a_argc - index;
}

t_atom *atombuf_nextargv(t_atombuf *ab, t_qor_int index) {
  if (!ab || index < 0 || index >= ab->a_argc) return nullptr;
  return ab->a_argv + index;
}

t_qor_int atombuf_moveargc(const t_atombuf *ab, t_qor_int *index) {
  if (!ab || !index || *index < 0 || *index >= ab->a_argc) return 0;
  for (t_qor_int i = *index; i < ab->a_argc; i++)
    if (ab->a_argv[i].a_type == A_SEMI) {
      // For the atoms a b ; c, index 0 gives 2 and moves to 3. The next call gives 1 and leaves
      // the index at 3, so the caller must end its loop itself. A semicolon right at the index
      // also gives 0, but then the index moves.
      t_qor_int n = i - *index;
      *index = i + 1;
      return n;
    }
  return ab->a_argc - *index;
}

t_qor_int atombuf_issym(const t_atombuf *ab, t_symbol *s) {
  // Compares symbol pointers, not text, so s has to come from the symbol table as the atoms'
  // symbols do.
  return ab && ab->a_argc > 0 && ab->a_argv[0].a_type == A_SYM && ab->a_argv[0].a_w.w_sym == s;
}

t_qor_int atombuf_misc(const t_atombuf *ab) {
  if (!ab || ab->a_argc <= 0) return 0;
  t_qor_int bits = 0;
  const t_atom &first = ab->a_argv[0];
  if (first.a_type == A_SYM && first.a_w.w_sym &&
      (!strcmp(first.a_w.w_sym->s_name, "patcher") || !strcmp(first.a_w.w_sym->s_name, "p")))
    bits |= 1;
  // The bound leaves out the last atom, so a closing semicolon does not count: "p a ;" gives 1, "p
  // a ; b" gives 3.
  for (t_qor_int i = 0; i + 1 < ab->a_argc; i++)
    if (ab->a_argv[i].a_type == A_SEMI || ab->a_argv[i].a_type == A_COMMA) {
      bits |= 2;
      break;
    }
  return bits;
}

t_qor_int atombuf_match(const t_atombuf *ab, t_qor_int argc, const t_atom *argv) {
  if (!ab || ab->a_argc != argc) return 0;
  // Reached with equal counts, so an empty buffer matches argc 0 even when argv is null.
  if (argc && !argv) return 0;
  for (t_qor_int i = 0; i < argc; i++)
    if (!qor_atoms::same_word(ab->a_argv[i], argv[i])) return 0;
  return 1;
}

t_qor_int atombuf_subset(const t_atombuf *ab, const t_atombuf *pattern) {
  if (!ab || !pattern) return 0;
  if (pattern->a_argc <= 0) return 1;
  // Index of the pattern atom wanted next. For the pattern foo 3 and the buffer foo 1.5 3, foo
  // moves it to 1, the float is passed over for its type, and 3 completes the match.
  t_qor_int p = 0;
  for (t_qor_int i = 0; i < ab->a_argc; i++) {
    const t_atom &a = ab->a_argv[i];
    const t_atom &want = pattern->a_argv[p];
    if (a.a_type != want.a_type) continue;
    // Other types, such as semicolons and commas, match on type alone.
    bool valued = a.a_type == A_INT || a.a_type == A_SYM || a.a_type == A_FLOAT;
    if (!valued || qor_atoms::same_word(a, want)) {
      if (++p == pattern->a_argc) return 1;
    } else {
      p = 0;
    }
  }
  return 0;
}

t_qor_int atombuf_gethandle(t_qor_int n, const t_atom *atoms, t_handle *h, t_qor_int *count,
                              t_symbol *header) {
  // Answers 1 when the atoms are not a table with this header, -1 when memory runs out and 0 on
  // success; h and count are written only on success.
  if (n <= 0 || !atoms || atoms[0].a_type != A_SYM || atoms[0].a_w.w_sym != header) return 1;
  // Counts the unbroken run of ints after the header. For header 1 2 foo 3 that is 2: the rest is
  // dropped with a warning, and the call still succeeds.
  t_qor_int longs = 0;
  while (1 + longs < n && atoms[1 + longs].a_type == A_INT) longs++;
  if (1 + longs < n) warn("extra baggage after %s", header ? header->s_name : "");
  t_handle out = sysmem_newhandle((t_qor_size)longs * sizeof(t_qor_int));
  if (!out) return -1;
  for (t_qor_int i = 0; i < longs; i++) {
    t_qor_int v = atoms[1 + i].a_w.w_long;
    memcpy(*out + i * sizeof(t_qor_int), &v, sizeof v);
  }
  // On success the handle passes to the caller, who must free it; with a null h it is freed here
  // and only the count is of use.
  if (h) *h = out;
  else sysmem_freehandle(out);
  if (count) *count = longs;
  return 0;
}

// ---- Text and saving ------------------------------------------------------------

t_qor_int atombuf_totext_flags(const t_atombuf *ab, t_handle h, t_qor_int *size, t_qor_int flags) {
  if (size) *size = 0;
  if (!ab || !h || !size) return QOR_ERR_GENERIC;
  return textwriter_atoms(ab->a_argc, ab->a_argv, h, size, flags);
}

t_qor_int atombuf_totext(const t_atombuf *ab, t_handle h, t_qor_int *size) {
  return atombuf_totext_flags(ab, h, size, 0);
}

t_qor_int atoms_converttotext(char *buffer, t_qor_int argc, const t_atom *argv, t_qor_int size) {
  if (!buffer || size < 1) return 0;
  // Terminated before anything can fail, so each later return of 0 leaves an empty string.
  buffer[0] = 0;
  if (argc <= 0 || !argv) return 0;
  t_handle h = sysmem_newhandle(0);
  t_qor_int length = 0;
  if (!h || textwriter_atoms(argc, argv, h, &length, 0)) {
    sysmem_freehandle(h);
    return 0;
  }
  // One byte is kept for the terminator: a size of 8 leaves at most 7 bytes of text, fewer when
  // the cut would split a character.
  t_qor_int n = text_utf8_cut(*h, length, size - 1);
  memcpy(buffer, *h, (size_t)n);
  buffer[n] = 0;
  sysmem_freehandle(h);
  return n;
}

// Each atom read gives exactly one atom written, so the result is the smaller of n and limit.
// savebox_insert relies on this when it sizes its line.
t_qor_int atoms_save(t_qor_int n, const t_atom *atoms, t_atom *out, t_qor_int limit) {
  if (!atoms || !out || n <= 0 || limit <= 0) return 0;
  static t_symbol *const ps_semi = gensym(";");
  static t_symbol *const ps_comma = gensym(",");
  if (n > limit) n = limit;
  for (t_qor_int i = 0; i < n; i++) {
    const t_atom &a = atoms[i];
    t_atom *o = out + i;
    switch (a.a_type) {
      case A_SYM: atom_setsym(o, a.a_w.w_sym ? escaped(a.a_w.w_sym) : ps_); break;
      case A_SEMI: atom_setsym(o, ps_semi); break;
      case A_COMMA: atom_setsym(o, ps_comma); break;
      case A_DOLLAR: {
        // Room enough for the dollar sign, the 20 characters of the longest signed 64-bit number
        // and the terminator.
        char name[32];
        snprintf(name, sizeof name, "$%ld", (long)a.a_w.w_long);
        atom_setsym(o, gensym(name));
        break;
      }
      case A_DOLLSYM: {
        t_symbol *e = a.a_w.w_sym ? escaped(a.a_w.w_sym) : ps_;
        size_t len = strlen(e->s_name);
        char local[256];
        // The name needs the dollar sign, len bytes and the terminator, so the local array serves
        // up to 254 bytes and longer names take a temporary block.
        char *name = len + 2 <= sizeof local ? local : (char *)sysmem_newptr(len + 2);
        if (!name) {
          // The slot still gets a symbol when memory runs out, so the count and the places of the
          // later atoms hold.
          atom_setsym(o, ps_);
          break;
        }
        name[0] = '$';
        // The extra byte copies the terminator as well.
        memcpy(name + 1, e->s_name, len + 1);
        atom_setsym(o, gensym(name));
        if (name != local) sysmem_freeptr(name);
        break;
      }
      default: *o = a; break;
    }
  }
  return n;
}

t_qor_int atombuf_save(const t_atombuf *ab, t_atom *out, t_qor_int limit) {
  return ab ? atoms_save(ab->a_argc, ab->a_argv, out, limit) : 0;
}

// Builds one message in a temporary block and inserts it into dst; who names the calling function
// in the warning and the error.
void savebox_insert(t_qor_int n, const t_atom *atoms, t_binbuf *dst, t_symbol *kind, t_qor_int x,
                    t_qor_int y, t_qor_int width, t_qor_int extra, t_qor_int hidden, t_qor_int user,
                    const char *who) {
  if (!dst) return;
  if (n < 0 || !atoms) n = 0;
  if (n > BINBUF_MAXMESSAGE) {
    warn("%s: buffer truncated", who);
    n = BINBUF_MAXMESSAGE;
  }
  // The most atoms that can precede the text: #P, hidden, user, kind, x, y, width and extra. An
  // atom added to the header must raise this number, or the line overruns its block.
  constexpr t_qor_int kHeader = 8;
  auto *line = reinterpret_cast<t_atom *>(sysmem_newptr((size_t)(kHeader + n) * sizeof(t_atom)));
  if (!line) {
    error("%s: out of memory", who);
    return;
  }
  t_qor_int c = 0;
  atom_setsym(line + c++, gensym("#P"));
  if (hidden) atom_setsym(line + c++, gensym("hidden"));
  if (user) atom_setsym(line + c++, gensym("user"));
  atom_setsym(line + c++, kind ? kind : ps_);
  // Position and width are narrowed to 16 bits, so 40000 is stored as -25536; extra keeps its full
  // value.
  atom_setlong(line + c++, (int16_t)x);
  atom_setlong(line + c++, (int16_t)y);
  atom_setlong(line + c++, (int16_t)width);
  atom_setlong(line + c++, extra);
  // c counts the header atoms really written, so the text follows directly even when hidden and
  // user are left out.
  c += atoms_save(n, atoms, line + c, n);
  binbuf_insert(dst, nullptr, c, line);
  sysmem_freeptr(line);
}

void atombuf_savebox(const t_atombuf *ab, t_binbuf *dst, t_symbol *kind, t_qor_int x, t_qor_int y,
                     t_qor_int width, t_qor_int extra, t_qor_int hidden, t_qor_int user) {
  // A null buffer still saves a box, with the header and no text atoms.
  savebox_insert(ab ? ab->a_argc : 0, ab ? ab->a_argv : nullptr, dst, kind, x, y, width, extra, hidden, user,
                 "atombuf_savebox");
}

void atombuf_print(const t_atombuf *ab) {}

// ---- Evaluation ---------------------------------------------------------------

void *atombuf_eval(const t_atombuf *ab, t_qor_int argc, const t_atom *argv, void *receiver) {
  if (!ab || ab->a_argc <= 0) return nullptr;
  t_atom *atoms = const_cast<t_atom *>(ab->a_argv);
  if (argc <= 0 || !argv) return aeval(ab->a_argc, atoms, 0, nullptr, receiver);
  // Arguments past the limit are dropped without a message; the array below has one more slot for
  // the leading 0.
  if (argc > ATOMBUF_EVAL_MAXARGS) argc = ATOMBUF_EVAL_MAXARGS;
  t_atom args[ATOMBUF_EVAL_MAXARGS + 1];
  atom_setlong(args, 0);
  memcpy(args + 1, argv, (size_t)argc * sizeof(t_atom));
  // argc does not count the leading 0, so args holds argc + 1 atoms and args[1] is the caller's
  // first argument.
  return aeval(ab->a_argc, atoms, argc, args, receiver);
}
