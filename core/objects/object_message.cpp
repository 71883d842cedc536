// Entry points of dispatch besides typedmess: the getfn family, direct calls
// and typed calls with a result atom.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/objects/dispatch.h"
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

// As dispatch_direct of x and the words, without copying them together first.
__attribute__((always_inline)) inline void *call_direct(method fn, void *x, const intptr_t *w) {
  static_assert(DISPATCH_DIRECT_WORDS == 16, "one argument per direct word");
  using word = intptr_t;
  return dispatch_call<void *, word, word, word, word, word, word, word, word, word, word, word, word, word, word,
                       word, word, word>(fn, (word)x, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                                         w[10], w[11], w[12], w[13], w[14], w[15]);
}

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
    if (m) return m->m_fun ? call_direct(m->m_fun, x, w) : nullptr;
    void *result = nullptr;
    if (!(c->c_flags & QOR_CLASS_NOATTRS) && object_attr_directcall(x, s, w, &result)) return result;
    static t_symbol *const ps_decorator = gensym("decorator");
    static t_symbol *const ps_getvalueof = gensym("getvalueof");
    t_messlist *decorator = qor_class::fastmess(c, ps_decorator);
    if (decorator && decorator->m_fun) {
      intptr_t dw[DISPATCH_DIRECT_WORDS] = {(intptr_t)s};
      void *other = call_direct(decorator->m_fun, x, dw);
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
  if (method fn = zgetfn(x, s)) return call_direct(fn, x, w);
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
// function); null for all that takes the whole path: a miss, "free", a null
// or invalid receiver, objects other than obex-tagged ones.
__attribute__((always_inline)) inline method cached_method(void *xv, t_symbol *s) {
  t_object *x = (t_object *)xv;
  if (__builtin_expect(!s || !x || !x->o_messlist || class_tag(x) != CLASS_TAG_OBEX, 0)) return nullptr;
  const t_class *c = qor_class::class_of(x);
  void *cached = nullptr;
  if (!c->c_messlist || !qor_class::cache_find(c, CLASS_CACHE_MESS, s, &cached, nullptr) || !cached ||
      is_free_selector(s))
    return nullptr;
  method fn = ((t_messlist *)cached)->m_fun;
  return fn ? fn : QOR_METHOD(do_nothing);
}

}  // namespace

#if defined(__x86_64__) && defined(__LP64__) && defined(__ELF__)
// On x86-64 System V a variadic call passes its integer-class words where a
// call with fixed parameters does (the count of vector registers in %al is
// not read), so object_method is defined here with its sixteen words as
// parameters: a cached method gets them without va_arg. The caller's words
// are only read, as va_arg reads them.
extern "C" QOR_API void *object_method_sixteen(void *x, t_symbol *s, intptr_t w0, intptr_t w1, intptr_t w2,
                                                 intptr_t w3, intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7,
                                                 intptr_t w8, intptr_t w9, intptr_t w10, intptr_t w11, intptr_t w12,
                                                 intptr_t w13, intptr_t w14, intptr_t w15) __asm__("object_method");

#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void *object_method_sixteen(void *x, t_symbol *s, intptr_t w0, intptr_t w1, intptr_t w2, intptr_t w3,
                            intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8, intptr_t w9, intptr_t w10,
                            intptr_t w11, intptr_t w12, intptr_t w13, intptr_t w14, intptr_t w15) {
  if (method fn = cached_method(x, s)) {
    using word = intptr_t;
    void *r = dispatch_call<void *, word, word, word, word, word, word, word, word, word, word, word, word, word, word,
                            word, word, word>(fn, (word)x, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13,
                                              w14, w15);
    // Not a tail call: that would store the method's words over the caller's.
    asm volatile("" : "+r"(r));
    return r;
  }
  const intptr_t w[DISPATCH_DIRECT_WORDS] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15};
  return object_method_words(x, s, w);
}
#else
void *(object_method)(void *xv, t_symbol *s, ...) {
  // A class method already in the cache is called from here; everything
  // else (a miss, "free", attributes, other kinds of object) takes the
  // whole path.
  method found = cached_method(xv, s);
  va_list ap;
  va_start(ap, s);
  using word = intptr_t;
  // One by one: the order of reading matters.
  const word w0 = va_arg(ap, word), w1 = va_arg(ap, word), w2 = va_arg(ap, word), w3 = va_arg(ap, word),
             w4 = va_arg(ap, word), w5 = va_arg(ap, word), w6 = va_arg(ap, word), w7 = va_arg(ap, word),
             w8 = va_arg(ap, word), w9 = va_arg(ap, word), w10 = va_arg(ap, word), w11 = va_arg(ap, word),
             w12 = va_arg(ap, word), w13 = va_arg(ap, word), w14 = va_arg(ap, word), w15 = va_arg(ap, word);
  va_end(ap);
  const intptr_t w[DISPATCH_DIRECT_WORDS] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15};
  if (__builtin_expect(found != nullptr, 1)) return call_direct(found, xv, w);
  return object_method_words(xv, s, w);
}
#endif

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
  using word = intptr_t;
  switch ((unsigned char)m->m_type[0]) {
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
      typedmess_fun(x, m, s, ac, av);
      return QOR_ERR_NONE;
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
  t_messlist *m = is_object(x) ? qor_dispatch::cached_class_entry(x, s) : nullptr;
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
