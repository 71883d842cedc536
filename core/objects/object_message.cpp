// Entry points of dispatch besides typedmess: the getfn family, direct calls
// and typed calls with a result atom.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/objects/dispatch.h"
#include "core/objects/method_table_private.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/traversal.h"
#include "core/objects/typedmess_private.h"
#include "core/objects/vyx_binding.h"
#include "core/objects/objects_hooks.h"

namespace {

const char *name_of(t_symbol *s) { return s ? s->s_name : "?"; }

using qor_object::is_object;

void *do_nothing(void *) { return nullptr; }

uint32_t class_tag(const t_object *x) { return qor_class::header_tag(x->o_messlist - 1); }

// The symbols are made where they are first needed, off the path of a
// found method.
void *object_method_words(void *xv, t_symbol *s, const intptr_t *w) {
  t_object *x = (t_object *)xv;
  if (!s) {
    object_warn(nullptr, "trying to call NULL method");
    return nullptr;
  }
  if (!x || !x->o_messlist) {
    object_warn(nullptr, "method %s called on invalid object", s->s_name);
    return nullptr;
  }
  if (class_tag(x) == CLASS_TAG_OBEX) {
    t_class *c = qor_class::class_of(x);
    t_messlist *m = qor_class::mess(c, s);
    if (m) return m->m_fun ? dispatch_call_direct(m->m_fun, x, w) : nullptr;
    void *result = nullptr;
    if (!(c->c_flags & QOR_CLASS_NOATTRS) && object_attr_directcall(x, s, w, &result)) return result;
    static t_symbol *const ps_decorator = gensym("decorator");
    static t_symbol *const ps_getvalueof = gensym("getvalueof");
    t_messlist *decorator = qor_class::fastmess(c, ps_decorator);
    if (decorator && decorator->m_fun) {
      intptr_t dw[DISPATCH_DIRECT_WORDS] = {(intptr_t)s};
      void *other = dispatch_call_direct(decorator->m_fun, x, dw);
      return other ? object_method_words(other, s, w) : nullptr;
    }
    if (s == ps_getvalueof && w[0] && w[1])
      return (void *)(intptr_t)object_getvalueof_default(x, (t_qor_int *)w[0], (t_atom **)w[1]);
    return nullptr;
  }
  // Objects of the matrix family's library go through it once it is bound,
  // and on as objects of no known kind until then.
  if (class_tag(x) == CLASS_TAG_VYX && obex_vyx_init()) {
    auto vyx = (t_vyx_object_method)ptr_vyx_object_method;
    return vyx(x, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14],
               w[15]);
  }
  static t_symbol *const ps_free = gensym("free");
  if (s == ps_free) {
    freeobject(x);
    return nullptr;
  }
  if (method fn = zgetfn(x, s)) return dispatch_call_direct(fn, x, w);
  // An old-style object box passes the call on to the object it holds.
  if (isnewex(x)) {
    t_object *held = objhook_box_getobject(x);
    if (held && held != x) return object_method_words(held, s, w);
  }
  return nullptr;
}

}  // namespace

// ---- Dispatch by message ---------------------------------------------------

method getfn(t_object *x, t_symbol *s) {
  if (!is_object(x)) {
    bug("getfn (%s): corrupt object", name_of(s));
    return QOR_METHOD(do_nothing);
  }
  t_messlist *m = class_fastmess(object_class(x), s);
  if (m) return m->m_fun;
  object_error(x, "doesn't understand \"%s\"", name_of(s));
  return QOR_METHOD(do_nothing);
}

method egetfn(t_object *x, t_symbol *s) {
  if (!is_object(x)) {
    bug("egetfn (%s): corrupt object", name_of(s));
    return QOR_METHOD(do_nothing);
  }
  t_messlist *m = class_fastmess(object_class(x), s);
  return m ? m->m_fun : QOR_METHOD(do_nothing);
}

method zgetfn(t_object *x, t_symbol *s) {
  if (!is_object(x)) {
    bug("zgetfn (%s): corrupt object", name_of(s));
    return QOR_METHOD(do_nothing);
  }
  t_messlist *m = class_fastmess(object_class(x), s);
  return m ? m->m_fun : nullptr;
}

t_messlist *getml(t_object *x, t_symbol *s) {
  if (!x || !x->o_messlist) return nullptr;
  for (t_messlist *p = x->o_messlist; p->m_sym; p++)
    if (p->m_sym == s) return p;
  return nullptr;
}

// ---- Direct calls ----------------------------------------------------------

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QOR_OBJECT_METHOD_CHECKED_THREADS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QOR_OBJECT_METHOD_CHECKED_THREADS 1
#endif

#if defined(__x86_64__) && defined(__LP64__) && defined(__ELF__) && !defined(QOR_OBJECT_METHOD_CHECKED_THREADS)
// On x86-64 System V object_method is an assembly entry: the words a caller
// passes sit in the argument registers and on the caller's stack, where a
// variadic callee only reads them. The entry looks the receiver's list and
// the selector up in the method table and on a hit passes the method the
// words moved one place (below). Anything else goes with every argument
// register as it came to the whole path, which reads the words with va_arg. (Loads on x86-64 keep their order,
// so the slot's sequence is read as method_table_find reads it; the thread
// checker's tree takes the C form, whose accesses it sees.)
#define QOR_OBJECT_METHOD_ENTRY 1
#define QOR_OBJECT_METHOD_WHOLE object_method_whole
#else
#define QOR_OBJECT_METHOD_ENTRY 0
#define QOR_OBJECT_METHOD_WHOLE object_method
#endif

namespace {

// The symbol "free", kept where the cached look-up reads it without a guard
// (a symbol never moves, so any thread may store it).
t_symbol *s_free_selector;

__attribute__((noinline, cold)) bool is_free_selector_first(const t_symbol *s) {
  t_symbol *f = gensym("free");
  __atomic_store_n(&s_free_selector, f, __ATOMIC_RELAXED);
  return s == f;
}

inline bool is_free_selector(const t_symbol *s) {
  const t_symbol *f = __atomic_load_n(&s_free_selector, __ATOMIC_RELAXED);
  return __builtin_expect(f != nullptr, 1) ? s == f : is_free_selector_first(s);
}

// The class method of x already cached for s as object_method calls it (a
// function that does nothing and answers null for an entry without
// function), taken from the per-class cache into the method table; null for
// all that takes the whole path: a miss, "free", an invalid receiver (x is
// not null), objects other than obex-tagged ones.
inline method cached_method_fill(t_object *x, t_symbol *s) {
  if (!s || !x->o_messlist || class_tag(x) != CLASS_TAG_OBEX) return nullptr;
  const uint32_t generation = method_table_generation();
  const t_class *c = qor_class::class_of(x);
  void *cached = nullptr;
  if (!c->c_messlist || !qor_class::cache_find(c, CLASS_CACHE_MESS, s, &cached, nullptr) || !cached ||
      is_free_selector(s))
    return nullptr;
  method fn = ((t_messlist *)cached)->m_fun;
  if (!fn) fn = QOR_METHOD(do_nothing);
  method_table_store(x->o_messlist, s, generation, fn);
  return fn;
}

#if !QOR_OBJECT_METHOD_ENTRY
__attribute__((always_inline)) inline method cached_method(void *xv, t_symbol *s) {
  if (method fn = object_method_cached(xv, s)) return fn;
  return xv ? cached_method_fill((t_object *)xv, s) : nullptr;
}
#endif

}  // namespace

#if QOR_OBJECT_METHOD_ENTRY
extern "C" __attribute__((visibility("hidden"))) void *object_method_whole(void *x, t_symbol *s, ...);

static_assert(offsetof(method_table_slot, seq) == 0 && offsetof(method_table_slot, generation) == 4 &&
                  offsetof(method_table_slot, list) == 8 && offsetof(method_table_slot, selector) == 16 &&
                  offsetof(method_table_slot, value) == 24 && sizeof(method_table_slot) == 32,
              "the slot as the entry reads it");
static_assert(offsetof(t_object, o_messlist) == 0, "the list as the entry reads it");

#define QOR_STRING(x) #x
#define QOR_EXPANDED_STRING(x) QOR_STRING(x)
#if defined(__CET__) && (__CET__ & 1)
#define QOR_ENTRY_BRANCH_TARGET "endbr64\n"
#else
#define QOR_ENTRY_BRANCH_TARGET ""
#endif
#if defined(QOR_BUNDLE) && QOR_BUNDLE
#define QOR_ENTRY_VISIBILITY ""
#else
#define QOR_ENTRY_VISIBILITY ".hidden object_method\n"
#endif

// On entry the caller's stack words are at 8(%rsp).. (w4 at 8, w5..w15 at
// 16..96). When w4..w15 are all null, as the direct-call macros pass them
// after fewer than five words, the stack already holds what the method reads
// there (nulls), so the entry jumps to it with the register words moved one
// place. Otherwise it makes a frame (w4 at 16(%rbp), w5..w15 at 24..104(%rbp);
// eleven outgoing words at 0..80(%rsp), 16-aligned at the call) and copies
// them. The whole path reads words only, so %al (the count of vector
// registers) is set to 8 for it, a bound for any caller.
asm(".pushsection .text\n"
    ".globl object_method\n" QOR_ENTRY_VISIBILITY
    ".type object_method, @function\n"
    ".p2align 4\n"
    "object_method:\n"
    ".cfi_startproc\n" QOR_ENTRY_BRANCH_TARGET
    "test %rdi, %rdi\n"
    "jz 2f\n"
    // The slot: method_table_slot_of.
    "mov (%rdi), %r10\n"
    "mov %rsi, %r11\n"
    "shl $4, %r11\n"
    "xor %r10, %r11\n"
    "imul $" QOR_EXPANDED_STRING(QOR_METHOD_TABLE_HASH) ", %r11d, %r11d\n"
    "shr $(32 - " QOR_EXPANDED_STRING(QOR_METHOD_TABLE_BITS) "), %r11d\n"
    "shl $5, %r11\n"
    "lea g_method_table(%rip), %rax\n"
    "add %rax, %r11\n"
    // A whole entry for this list, selector and generation: method_table_find
    // (a filled slot never holds a null function).
    "mov (%r11), %eax\n"
    "test $1, %al\n"
    "jnz 1f\n"
    "cmp 8(%r11), %r10\n"
    "jne 1f\n"
    "cmp 16(%r11), %rsi\n"
    "jne 1f\n"
    "mov 4(%r11), %r10d\n"
    "cmp g_method_table_generation(%rip), %r10d\n"
    "jne 1f\n"
    "mov 24(%r11), %r10\n"
    "cmp (%r11), %eax\n"
    "jne 1f\n"
    // Null words w4..w15: the jump.
    "mov 8(%rsp), %rax\n   mov 16(%rsp), %r11\n"
    "or 24(%rsp), %rax\n   or 32(%rsp), %r11\n"
    "or 40(%rsp), %rax\n   or 48(%rsp), %r11\n"
    "or 56(%rsp), %rax\n   or 64(%rsp), %r11\n"
    "or 72(%rsp), %rax\n   or 80(%rsp), %r11\n"
    "or 88(%rsp), %rax\n   or 96(%rsp), %r11\n"
    "or %r11, %rax\n"
    "jnz 3f\n"
    "mov %rdx, %rsi\n"
    "mov %rcx, %rdx\n"
    "mov %r8, %rcx\n"
    "mov %r9, %r8\n"
    "xor %r9d, %r9d\n"
    "jmp *%r10\n"
    // Otherwise the call: x, then the sixteen words copied.
    "3:\n"
    "push %rbp\n"
    ".cfi_adjust_cfa_offset 8\n"
    ".cfi_offset %rbp, -16\n"
    "mov %rsp, %rbp\n"
    ".cfi_def_cfa_register %rbp\n"
    "sub $96, %rsp\n"
    "mov 24(%rbp), %rax\n  mov %rax, 0(%rsp)\n"
    "mov 32(%rbp), %rax\n  mov %rax, 8(%rsp)\n"
    "mov 40(%rbp), %rax\n  mov %rax, 16(%rsp)\n"
    "mov 48(%rbp), %rax\n  mov %rax, 24(%rsp)\n"
    "mov 56(%rbp), %rax\n  mov %rax, 32(%rsp)\n"
    "mov 64(%rbp), %rax\n  mov %rax, 40(%rsp)\n"
    "mov 72(%rbp), %rax\n  mov %rax, 48(%rsp)\n"
    "mov 80(%rbp), %rax\n  mov %rax, 56(%rsp)\n"
    "mov 88(%rbp), %rax\n  mov %rax, 64(%rsp)\n"
    "mov 96(%rbp), %rax\n  mov %rax, 72(%rsp)\n"
    "mov 104(%rbp), %rax\n mov %rax, 80(%rsp)\n"
    "mov %rdx, %rsi\n"
    "mov %rcx, %rdx\n"
    "mov %r8, %rcx\n"
    "mov %r9, %r8\n"
    "mov 16(%rbp), %r9\n"
    "call *%r10\n"
    "leave\n"
    ".cfi_def_cfa %rsp, 8\n"
    ".cfi_restore %rbp\n"
    "ret\n"
    // Everything else: the whole path.
    "1:\n"
    "mov $8, %eax\n"
    "2:\n"
    "jmp object_method_whole\n"
    ".cfi_endproc\n"
    ".size object_method, .-object_method\n"
    ".popsection\n");
#endif

void *(QOR_OBJECT_METHOD_WHOLE)(void *xv, t_symbol *s, ...) {
  // A class method already in the cache is called from here; everything
  // else (a miss, "free", attributes, other kinds of object) takes the
  // whole path.
#if QOR_OBJECT_METHOD_ENTRY
  // The entry has looked in the method table.
  const method found = xv ? cached_method_fill((t_object *)xv, s) : nullptr;
#else
  const method found = cached_method(xv, s);
#endif
  va_list ap;
  va_start(ap, s);
  using word = intptr_t;
  // One by one: the order of reading matters.
  const word w0 = va_arg(ap, word), w1 = va_arg(ap, word), w2 = va_arg(ap, word), w3 = va_arg(ap, word),
             w4 = va_arg(ap, word), w5 = va_arg(ap, word), w6 = va_arg(ap, word), w7 = va_arg(ap, word),
             w8 = va_arg(ap, word), w9 = va_arg(ap, word), w10 = va_arg(ap, word), w11 = va_arg(ap, word),
             w12 = va_arg(ap, word), w13 = va_arg(ap, word), w14 = va_arg(ap, word), w15 = va_arg(ap, word);
  va_end(ap);
  // The words go on in registers; only the whole path takes them as an array.
  if (__builtin_expect(found != nullptr, 1))
    return dispatch_call_words(found, xv, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15);
  const intptr_t w[DISPATCH_DIRECT_WORDS] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15};
  return object_method_words(xv, s, w);
}

method object_getmethod(void *xv, t_symbol *s) {
  static t_symbol *const ps_free = gensym("free");
  t_object *x = (t_object *)xv;
  if (!x || !x->o_messlist) return QOR_METHOD(method_false);
  if (class_tag(x) == CLASS_TAG_OBEX) {
    t_messlist *m = class_mess(object_class(x), s);
    if (m && m->m_fun) return m->m_fun;
    method attr = object_attr_directmethod(x, s);
    return attr ? attr : QOR_METHOD(method_false);
  }
  if (class_tag(x) == CLASS_TAG_VYX && obex_vyx_init())
    return ((t_vyx_object_getmethod)ptr_vyx_object_getmethod)(x, s);
  if (s == ps_free) return QOR_METHOD(freeobject);
  return zgetfn(x, s);
}

t_qor_err object_getvalueof_default(t_object *x, t_qor_int *ac, t_atom **av) {
  t_qor_err err = atom_alloc(ac, av, nullptr);
  if (err) return err;
  *ac = 1;
  char text[512];
  snprintf(text, sizeof(text), "object (%s)", object_classname(x)->s_name);
  atom_setsym(*av, gensym(text));
  return QOR_ERR_NONE;
}

// ---- Typed calls with a result ---------------------------------------------

namespace {

__attribute__((always_inline)) inline t_qor_err typedfun(t_object *x, t_messlist *m, t_symbol *s, t_qor_int ac,
                                                         t_atom *av, t_atom *rv) {
  if (rv) rv->a_type = A_NOTHING;
  if (!m || !m->m_fun) return QOR_ERR_GENERIC;
  const unsigned char first = (unsigned char)m->m_type[0];
  if (__builtin_expect(first <= A_DEFSYM, 1)) return qor_dispatch::typed_send(x, m, s, ac, av);  // the common case
  using word = intptr_t;
  switch (first) {
    case A_GIMME:
    case A_ONMAIN:
    case A_ONMAIN_LATEST:
    case A_ONMAIN_QUEUED:
    case A_ONMAIN_LATEST_QUEUED: {
      // The words after the atoms are 0, as for every typed call.
      void *r = dispatch_call<void *, word, word, word, word, word, word>(m->m_fun, (word)x, (word)s, (word)ac,
                                                                          (word)av, 0, 0);
      // Attribute messages answer their setter's or getter's error.
      if (m == &g_mess_attr_setvalueof || m == &g_mess_attr_getdump) return (t_qor_err)(intptr_t)r;
      return QOR_ERR_NONE;
    }
    case A_CANT:
      return QOR_ERR_GENERIC;
    case A_GIMMERET:
      if (!rv) return QOR_ERR_GENERIC;
      return (t_qor_err)(intptr_t)dispatch_call<void *, word, word, word, word, word, word>(
          m->m_fun, (word)x, (word)s, (word)ac, (word)av, (word)rv, 0);
    default:
      return qor_dispatch::typed_send(x, m, s, ac, av);
  }
}

// object_method_typed past the cache: the whole look-up, or the invalid
// object.
__attribute__((noinline)) t_qor_err method_typed_looked_up(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av,
                                                           t_atom *rv) {
  if (!is_object(x)) {
    object_warn(nullptr, "method %s called on invalid object", name_of(s));
    return QOR_ERR_GENERIC;
  }
  return typedfun(x, qor_dispatch::lookup(x, s, 0), s, ac, av, rv);
}

}  // namespace

t_qor_err object_method_typed(void *xv, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  t_object *x = (t_object *)xv;
  if (!s && ac > 0 && av) {
    if (av[0].a_type == A_SYM) {
      s = av[0].a_w.w_sym;
      av++;
      ac--;
    } else {
      s = ps_list;
    }
  }
  t_messlist *m = qor_dispatch::entry_found(x, s);
  if (__builtin_expect(m == nullptr, 0)) return method_typed_looked_up(x, s, ac, av, rv);
  return typedfun(x, m, s, ac, av, rv);
}

t_qor_err object_method_typedfun(void *xv, t_messlist *m, t_symbol *s, t_qor_int ac, t_atom *av,
                                 t_atom *rv) {
  return typedfun((t_object *)xv, m, s, ac, av, rv);
}

t_qor_err object_sendbox(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  static t_symbol *const ps_poundb = gensym("#B");
  static t_symbol *const ps_unknown = gensym("?");
  t_object *box = nullptr;
  object_obex_lookup(x, ps_poundb, &box);
  if (!box || ac <= 0 || !av || av[0].a_type != A_SYM || av[0].a_w.w_sym == ps_unknown)
    return QOR_ERR_GENERIC;
  return object_method_typed(box, av[0].a_w.w_sym, ac - 1, av + 1, nullptr);
}
