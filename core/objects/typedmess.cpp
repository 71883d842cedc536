// typedmess: the selector looked up in the receiver's class, the atoms
// checked and converted against the method's argument types, then the method
// called with native arguments.
#include <string.h>

#include "core/objects/attr_access.h"
#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/typedmess_private.h"

namespace {

// Argument words of the original 32-bit layout that one call may carry: a
// float counts two.
constexpr int kMaxArgWords = 13;

// Native argument words of one call. Unused positions are passed as 0; they
// are cleared one by one, which is cheaper here than a block clear.
struct native_args {
  intptr_t w[DISPATCH_MAX_WORDS];
  double d[DISPATCH_MAX_DOUBLES];
  int nw = 0;
  int nd = 0;
  int words = 0;

  native_args() {
    w[0] = w[1] = w[2] = w[3] = w[4] = w[5] = w[6] = w[7] = 0;
    d[0] = d[1] = d[2] = d[3] = d[4] = d[5] = d[6] = 0.0;
  }
  void put_word(intptr_t v) {
    if (nw < DISPATCH_MAX_WORDS) w[nw++] = v;
    words += 1;
  }
  void put_double(double v) {
    if (nd < DISPATCH_MAX_DOUBLES) d[nd++] = v;
    words += 2;
  }
};

bool is_pound_symbol(const t_atom *a) {
  return a->a_type == A_SYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0] == '#';
}

const char *name_of(t_symbol *s) { return s ? s->s_name : "?"; }

// dispatch_typed inline: the words and doubles go to the call from here.
__attribute__((always_inline)) inline void *call_canonical(method fn, const native_args &a) {
  using word = intptr_t;
  return dispatch_call<void *, word, word, word, word, word, word, word, word, double, double, double, double,
                       double, double, double>(fn, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7],
                                               a.d[0], a.d[1], a.d[2], a.d[3], a.d[4], a.d[5], a.d[6]);
}

void *call_constructed(bool constructor, void *result) {
  if (constructor) g_qor_newest = (t_object *)result;
  return result;
}

// A gimme method: (receiver, selector, count, atoms); constructors get no
// receiver.
void *call_gimme(t_object *x, method fn, bool constructor, t_symbol *s, t_qor_int ac,
                 t_atom *av) {
  native_args a;
  if (!constructor) a.put_word((intptr_t)x);
  a.put_word((intptr_t)s);
  a.put_word((intptr_t)ac);
  a.put_word((intptr_t)av);
  return call_constructed(constructor, dispatch_typed(fn, a.w, a.d));
}

// The arguments of the exact pass below, converted in order. Only the
// positions the short call passes are cleared first; the long call clears
// the rest.
struct exact_args {
  intptr_t w[DISPATCH_MAX_WORDS];
  double d[DISPATCH_MAX_DOUBLES];
  int nw = 1;
  int nd = 0;

  explicit exact_args(t_object *x) {
    w[0] = (intptr_t)x;
    w[1] = w[2] = w[3] = w[4] = w[5] = 0;
    d[0] = 0.0;
  }
};

// The atom type each declared type takes in the exact pass below (an
// optional type takes its kind's atom); kNoAtom, no atom's type, for the rest.
constexpr int kNoAtom = 0x10000;
struct exact_atom_types {
  int of[256];
  constexpr exact_atom_types() : of() {
    for (int t = 0; t < 256; t++)
      of[t] = t >= A_INT && t <= A_OBJ ? t : t >= A_DEFINT && t <= A_DEFSYM ? t - (A_DEFINT - A_INT) : kNoAtom;
  }
};
constexpr exact_atom_types kExactAtomTypes;

// The common message in one pass: as many atoms as declared types, each of
// its argument's own kind (a long atom for a long or optional long, a float
// for a float, a symbol for a symbol, an object for an object), within the
// words one call carries. Fills a and answers true; anything else (a
// conversion, a default, a gimme, an error) is left to the walk below.
inline bool exact_arguments(const t_messlist *m, t_qor_int ac, const t_atom *av, exact_args &a) {
  if (ac > 7 || (ac < 7 && m->m_type[ac] != A_NOTHING)) return false;
#pragma GCC unroll 7
  for (t_qor_int i = 0; i < ac; i++) {
    const int type = kExactAtomTypes.of[(unsigned char)m->m_type[i]];
    const t_atom &at = av[i];
    if (at.a_type != type) return false;
    if (type == A_FLOAT) {
      a.d[a.nd++] = at.a_w.w_float;
      continue;
    }
    intptr_t pointer;  // a symbol or an object
    memcpy(&pointer, &at.a_w, sizeof pointer);
    a.w[a.nw++] = type == A_INT ? (intptr_t)at.a_w.w_long : pointer;
  }
  return a.nd < DISPATCH_MAX_DOUBLES;  // seven floats are too many words
}

// The call of exactly converted arguments. Most messages carry at most five
// words and one float: the other positions are passed as the constants 0.
__attribute__((always_inline)) inline void *call_exact(method fn, exact_args &a) {
  using word = intptr_t;
  if (a.nw <= 6 && a.nd <= 1)
    return dispatch_call<void *, word, word, word, word, word, word, word, word, double, double, double, double,
                         double, double, double>(fn, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], 0, 0, a.d[0],
                                                 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  for (int i = a.nw; i < DISPATCH_MAX_WORDS; i++) a.w[i] = 0;
  for (int i = a.nd; i < DISPATCH_MAX_DOUBLES; i++) a.d[i] = 0.0;
  return dispatch_call<void *, word, word, word, word, word, word, word, word, double, double, double, double,
                       double, double, double>(fn, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7],
                                               a.d[0], a.d[1], a.d[2], a.d[3], a.d[4], a.d[5], a.d[6]);
}

// A method without arguments sent no atoms: the receiver alone.
__attribute__((always_inline)) inline void *call_bare(method fn, t_object *x) {
  using word = intptr_t;
  return dispatch_call<void *, word, word, word, word, word, word>(fn, (word)x, 0, 0, 0, 0, 0);
}

// Every typed call the exact pass leaves: conversions, defaults, gimme,
// errors and constructors.
__attribute__((noinline)) void *typed_walk(t_object *x, t_messlist *m, t_symbol *s, t_qor_int ac, t_atom *av) {
  const bool constructor = x == &g_qor_qnewobj;
  if (ac < 0 || !av) ac = 0;
  if (!m->m_type[0] && !ac && !constructor) return call_bare(m->m_fun, x);
  native_args a;
  if (!constructor) {
    a.nw = 1;
    a.w[0] = (intptr_t)x;
  }
  const char *sel = name_of(s);
  t_qor_int i = 0;  // next atom

  for (int t = 0;; t++) {
    // Seven types at most: the eighth byte always ends the list.
    const unsigned char type = t < 7 ? (unsigned char)m->m_type[t] : (unsigned char)A_NOTHING;
    if (i < ac) {
      const t_atom *at = av + i;
      switch (type) {
        case A_NOTHING:
          warn("%s: extra arguments for message \"%s\"", object_classname(x)->s_name, sel);
          goto call;
        case A_INT:
        case A_DEFINT:
          if (at->a_type == A_INT)
            a.put_word(at->a_w.w_long);
          else if (at->a_type == A_FLOAT)
            a.put_word((t_qor_int)at->a_w.w_float);
          else if (is_pound_symbol(at))
            a.put_word(0);
          else {
            object_error(x, "bad arguments for message \"%s\"", sel);
            return nullptr;
          }
          break;
        case A_FLOAT:
        case A_DEFFLOAT:
          if (at->a_type == A_FLOAT)
            a.put_double(at->a_w.w_float);
          else if (at->a_type == A_INT)
            a.put_double((double)at->a_w.w_long);
          else if (is_pound_symbol(at))
            a.put_double(0.0);
          else {
            post("%s: bad arguments for message \"%s\"", object_classname(x)->s_name, sel);
            return nullptr;
          }
          break;
        case A_SYM:
        case A_DEFSYM:
          if (at->a_type != A_SYM) {
            post("%s: bad arguments for message \"%s\"", object_classname(x)->s_name, sel);
            return nullptr;
          }
          a.put_word((intptr_t)at->a_w.w_sym);
          break;
        case A_OBJ:
          if (at->a_type == A_OBJ) {
            a.put_word((intptr_t)at->a_w.w_obj);
          } else if (at->a_type == A_SYM && at->a_w.w_sym) {
            t_object *thing = at->a_w.w_sym->s_thing;
            if (!thing) {
              error("%s: no such object", at->a_w.w_sym->s_name);
              return nullptr;
            }
            if (thing->o_magic != QOR_OBJECT_MAGIC) {
              bug("%s: garbage object", at->a_w.w_sym->s_name);
              return nullptr;
            }
            a.put_word((intptr_t)thing);
          } else {
            object_error(x, "bad arguments for message \"%s\"", sel);
            return nullptr;
          }
          break;
        case A_GIMME:
          // After other types, gimme gets the atoms not consumed yet.
          return call_gimme(x, m->m_fun, constructor, s, ac - i, av + i);
        default:
          bug("unknown message argument type");
          return nullptr;
      }
      i++;
    } else {
      switch (type) {
        case A_NOTHING:
          goto call;
        case A_DEFINT:
          a.put_word(0);
          break;
        case A_DEFFLOAT:
          a.put_double(0.0);
          break;
        case A_DEFSYM:
          a.put_word((intptr_t)ps_);
          break;
        case A_GIMME:
          return call_gimme(x, m->m_fun, constructor, s, 0, av + i);
        default:  // a required argument, or a type the typed path cannot pass
          object_error(x, "missing arguments for message \"%s\"", sel);
          return nullptr;
      }
    }
    if (a.words > kMaxArgWords) {
      object_error(x, "message too long (\"%s\")", sel);
      return nullptr;
    }
  }
call:
  return call_constructed(constructor, call_canonical(m->m_fun, a));
}

__attribute__((always_inline)) inline void *typed_call(t_object *x, t_messlist *m, t_symbol *s, t_qor_int ac,
                                                      t_atom *av) {
  if (x != &g_qor_qnewobj && ac >= 0 && av) {
    if (!m->m_type[0] && !ac) return call_bare(m->m_fun, x);
    exact_args a(x);
    if (exact_arguments(m, ac, av, a)) return call_exact(m->m_fun, a);
  }
  return typed_walk(x, m, s, ac, av);
}

}  // namespace

// The class's own entry for a message: the method, or for a direct-only
// method its typed wrapper when there is one; remembered in the class cache.
t_messlist *qor_dispatch::class_entry_miss(t_class *c, t_symbol *s) {
  const uint32_t generation = class_cache_generation(c);
  t_messlist *m = qor_class::fastmess(c, s);
  if (m && (unsigned char)m->m_type[0] == A_CANT) {
    t_messlist *wrapper = class_typedwrapper_get(c, s);
    if (wrapper) m = wrapper;
  }
  class_cache_store(c, CLASS_CACHE_LOOKUP, s, generation, m, 0);
  return m;
}

t_messlist *qor_dispatch::class_entry_found(t_object *x, t_symbol *s) {
  const uint32_t generation = method_table_generation();
  t_class *c = qor_class::class_of(x);
  void *cached = nullptr;
  t_messlist *m = qor_class::cache_find(c, CLASS_CACHE_LOOKUP, s, &cached, nullptr) ? (t_messlist *)cached
                                                                                  : class_entry_miss(c, s);
  if (m) entry_table_store(x->o_messlist, s, generation, m);
  return m;
}

t_messlist *qor_dispatch::lookup_miss(t_object *x, t_symbol *s, t_qor_int flag) {
  if (!x || x->o_magic != QOR_OBJECT_MAGIC) {
    bug("typedmess: %s: corrupt object", name_of(s));
    return nullptr;
  }
  if (t_messlist *m = class_entry_found(x, s)) return m;
  return lookup_beyond_class(x, qor_class::class_of(x), s, flag);
}

// Attributes, then "anything", for a selector the class has no entry for.
t_messlist *qor_dispatch::lookup_beyond_class(t_object *x, t_class *c, t_symbol *s, t_qor_int flag) {
  t_messlist *m = nullptr;
  t_qor_int refused = 0;
  if (!(c->c_flags & QOR_CLASS_NOATTRS)) {
    m = object_attr_message_entry(x, s, &refused);
    if (m) return m;
  }
  if (!flag || refused) {
    m = qor_class::fastmess(c, ps_anything);
    if (m) return m;
  }
  object_error(x, "doesn't understand \"%s\"", name_of(s));
  return nullptr;
}

void *typedmess_fun(t_object *x, t_messlist *m, t_symbol *s, t_qor_int ac, t_atom *av) {
  return m && m->m_fun ? typed_call(x, m, s, ac, av) : nullptr;
}

t_qor_err qor_dispatch::typed_send(t_object *x, t_messlist *m, t_symbol *s, t_qor_int ac, t_atom *av) {
  typed_call(x, m, s, ac, av);
  return QOR_ERR_NONE;
}

t_messlist *typedmess_lookup(t_object *x, t_symbol *s, t_qor_int flag) { return qor_dispatch::lookup(x, s, flag); }

namespace {

// typedmess past the entry table. Out of line, so that nothing stays live
// across a call on the way to a method the entry table holds.
__attribute__((noinline)) void *typedmess_looked_up(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  return typedmess_fun(x, qor_dispatch::lookup_miss(x, s, 0), s, ac, av);
}

}  // namespace

void *typedmess(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  t_messlist *m = qor_dispatch::entry_found(x, s);
  if (__builtin_expect(m == nullptr, 0)) return typedmess_looked_up(x, s, ac, av);
  return m->m_fun ? typed_call(x, m, s, ac, av) : nullptr;
}

// ---- Marshalled calls ------------------------------------------------------

namespace {

void *marshalled(method fn, t_object *x, bool with_object, t_symbol *s, t_qor_int ac,
                 t_atom *av) {
  int key = 0;
  bool has_float = false, valid = ac > 0 && av && fn;
  const t_qor_int n = ac > 3 ? 3 : ac;
  for (t_qor_int i = 0; valid && i < n; i++) {
    const int type = av[i].a_type;
    if (type < A_INT || type > A_SYM) valid = false;
    if (type == A_FLOAT) has_float = true;
    key += type << (4 * i);
  }
  if (!valid || !has_float) {
    error("%s: %d: unknown argument combination", name_of(s), ac > 0 ? key : 0);
    return nullptr;
  }
  native_args a;
  if (with_object) a.put_word((intptr_t)x);
  for (t_qor_int i = 0; i < n; i++) {
    if (av[i].a_type == A_INT)
      a.put_word(av[i].a_w.w_long);
    else if (av[i].a_type == A_FLOAT)
      a.put_double(av[i].a_w.w_float);
    else
      a.put_word((intptr_t)av[i].a_w.w_sym);
  }
  return dispatch_typed(fn, a.w, a.d);
}

}  // namespace

void *funcall(method fun, t_symbol *s, t_qor_int ac, t_atom *av) {
  return marshalled(fun, nullptr, false, s, ac, av);
}

void *ob_funcall(method fun, t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  return marshalled(fun, x, true, s, ac, av);
}
