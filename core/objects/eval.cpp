// The message interpreter over the compiled form of message buffers (eval)
// and over plain atoms (aeval).
#include "core/objects/eval.h"
#include "core/objects/dispatch.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/binbuf.h"
#include "core/objects/binbuf_private.h"
#include "core/runtime/console.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/runtime/ouch.h"
#include "core/objects/symbol.h"
#include "core/objects/objects_hooks.h"


namespace {

// Items of the compiled form: type bytes up to the values, values bounded by
// the storage size. A damaged form ends the walk.
struct storage_items {
  const char *base;
  t_qor_int size;
  // Splits the storage: type bytes lie below this offset, and the values follow from it in the
  // same order.
  t_qor_int valueoffset;
  // Counts type bytes, while value counts bytes into the value area. They advance separately
  // because the size of a value depends on its type.
  t_qor_int index = 0;
  t_qor_int value = 0;

  bool next(t_atom *a) {
    if (index >= valueoffset || index >= size) return false;
    unsigned char type = (unsigned char)base[index];
    if (type == A_NOTHING) return false;
    t_qor_int vsize = binbuf_valuesize(type);
    // The bound is checked before the value is read. With size 40 and valueoffset 16, an 8-byte
    // value at position 16 ends at 40 and passes, while one at position 20 would end at 44 and
    // stops the walk.
    if (valueoffset + value + vsize > size) {
      error("eval: damaged message buffer");
      return false;
    }
    binbuf_getvalue(type, base + valueoffset + value, a);
    // Only the low 16 bits count, read as signed: 0x10001 gives 1, and 0xFFFF gives -1, which is
    // later rejected as out of range.
    if (type == A_DOLLAR) a->a_w.w_long = (int16_t)(a->a_w.w_long & 0xFFFF);
    index++;
    value += vsize;
    return true;
  }
};

struct atom_items {
  const t_atom *atoms;
  t_qor_int count;
  t_qor_int index = 0;

  bool next(t_atom *a) {
    // An A_NOTHING atom ends the list early, even when count promises more.
    if (index >= count || atoms[index].a_type == A_NOTHING) return false;
    *a = atoms[index++];
    return true;
  }
};

const char *item_text(const t_atom *a) { return atom_string(a); }

// "#i<1-9>..." and "#f<1-9>..." of box text in plain atoms.
bool pound_number(const t_atom *a, t_atom *out) {
  if (a->a_type != A_SYM || !a->a_w.w_sym) return false;
  const char *t = a->a_w.w_sym->s_name;
  if (t[0] != '#' || !(t[2] >= '1' && t[2] <= '9')) return false;
  // Text after the digit is ignored, so "#i1" and "#i9abc" both become long 0.
  if (t[1] == 'i') {
    atom_setlong(out, 0);
    return true;
  }
  if (t[1] == 'f') {
    atom_setfloat(out, 0.0);
    return true;
  }
  return false;
}

// The receiver an item names, or null after posting why.
t_object *receiver_of(const t_atom *item, t_qor_int n, const t_atom *args) {
  t_symbol *name = nullptr;
  switch (item->a_type) {
    case A_SYM:
      name = item->a_w.w_sym;
      break;
    case A_DOLLAR: {
      // Arguments count from 1 to n and args[0] is the value for "$0", so args must hold n + 1
      // atoms. A plain "$0" is refused as a receiver.
      t_qor_int k = item->a_w.w_long;
      if (k < 1 || k > n) {
        error("%s: argument out of range", item_text(item));
        return nullptr;
      }
      if (args[k].a_type != A_SYM || !args[k].a_w.w_sym) {
        error("%s: not a symbol", item_text(args + k));
        return nullptr;
      }
      name = args[k].a_w.w_sym;
      break;
    }
    case A_DOLLSYM:
      name = getdollsym(item->a_w.w_sym, n, args);
      if (!name) {
        error("%s: argument out of range", item_text(item));
        return nullptr;
      }
      break;
    default:
      error("%s: not a symbol", item_text(item));
      return nullptr;
  }
  if (!name) name = ps_;
  // The name is resolved when the walk reaches it, so an object bound to it by an earlier message
  // of the same buffer is found.
  if (!name->s_thing) {
    error("%s: no such object", name->s_name);
    return nullptr;
  }
  return name->s_thing;
}

// One item of a message as an atom; false after posting a bad argument.
bool message_atom(const t_atom *item, t_qor_int n, const t_atom *args, bool plain, t_atom *out) {
  switch (item->a_type) {
    case A_INT:
    case A_FLOAT:
      *out = *item;
      return true;
    case A_SYM:
      // Only plain atoms have their "#i" and "#f" placeholders turned into zeros; in a compiled
      // buffer such a symbol passes unchanged.
      if (!(plain && pound_number(item, out))) *out = *item;
      return true;
    case A_DOLLAR: {
      t_qor_int k = item->a_w.w_long;
      // The argument keeps its own type, so a symbol argument in first place becomes the selector
      // of the message.
      if (k >= 1 && k <= n) {
        *out = args[k];
        return true;
      }
      if (plain) error("\"$\" variable out of range (%d)", (int)k);
      else error("\"$\" variable out of range");
      // A missing argument does not stop the message: with n = 2, "$5" is sent on as the symbol
      // "$5" after the error is posted.
      char name[32];
      snprintf(name, sizeof name, "$%ld", (long)k);
      atom_setsym(out, gensym(name));
      return true;
    }
    case A_DOLLSYM: {
      t_symbol *s = getdollsym(item->a_w.w_sym, n, args);
      if (!s) {
        error(plain ? "\"$\" symbol variable out of range" : "\"$\" variable out of range");
        // The unexpanded symbol stands in, and the message is still sent.
        s = item->a_w.w_sym ? item->a_w.w_sym : ps_;
      }
      atom_setsym(out, s);
      return true;
    }
    default:
      if (plain) error("bad argument (%d)", (int)item->a_type);
      else error("%s: bad argument", item_text(item));
      // False makes walk drop the whole message, not just this item.
      return false;
  }
}

// Needs at least one atom. A number alone is sent as int or float, and a number with more atoms as
// a list that includes it. A leading symbol is the selector and is not passed on: "5 7" sends a
// list of two atoms, "foo 5 7" sends foo with two.
void *send_message(t_object *r, t_qor_int count, t_atom *atoms) {
  switch (atoms[0].a_type) {
    case A_INT: return typedmess(r, count == 1 ? ps_int : ps_list, count, atoms);
    case A_FLOAT: return typedmess(r, count == 1 ? ps_float : ps_list, count, atoms);
    case A_SYM: return typedmess(r, atoms[0].a_w.w_sym ? atoms[0].a_w.w_sym : ps_, count - 1, atoms + 1);
    default: error("badly formed message"); return nullptr;
  }
}

void stack_overflow() {
  ouchstring("Message stack overflow");
}

// The variable item always holds the next unread item while have is true. With no receiver set,
// the next item names one; a comma ends a message but keeps the receiver, and a semicolon drops
// it. From a null receiver, "a 1 2, b; c 3" sends a the list 1 2 and then b, and sends c the int
// 3. The result is that of the last message sent.
template <class Items>
void *walk(Items &items, t_qor_int n, const t_atom *args, void *receiver, t_atom *stack, t_qor_int stacksize,
           bool plain) {
  // Without an argument table n becomes 0, so each "$" number is out of range and args is not
  // read.
  if (n < 0 || !args) n = 0;
  void *result = nullptr;
  t_object *r = static_cast<t_object *>(receiver);
  t_atom item;
  bool have = items.next(&item);
  while (have) {
    if (item.a_type == A_COMMA) {
      have = items.next(&item);
      continue;
    }
    // This also drops the receiver passed in by the caller, which therefore serves only up to the
    // first semicolon.
    if (item.a_type == A_SEMI) {
      r = nullptr;
      have = items.next(&item);
      continue;
    }
    if (!r) {
      r = receiver_of(&item, n, args);
      have = items.next(&item);
      // Without a receiver every message up to the next semicolon is
      // skipped: none of them may reach another receiver.
      if (!r)
        while (have && item.a_type != A_SEMI) have = items.next(&item);
      continue;
    }
    t_qor_int count = 0;
    // Once set, the remaining items are still read up to the separator, so that the next message
    // starts at the right item.
    bool skip = false;
    while (have && item.a_type != A_SEMI && item.a_type != A_COMMA) {
      if (!skip) {
        // A message of exactly stacksize atoms fits. One more drops the whole message, since a
        // shortened one would reach the receiver with missing arguments; skip also keeps the error
        // from being posted again for it.
        if (count >= stacksize) {
          stack_overflow();
          skip = true;
        } else if (message_atom(&item, n, args, plain, stack + count)) {
          count++;
        } else {
          skip = true;
        }
      }
      have = items.next(&item);
    }
    // The same stack is filled again for the next message, so a receiver must copy atoms that it
    // wants to keep.
    if (!skip && count) result = send_message(r, count, stack);
  }
  return result;
}

// Message stacks of eval, kept per thread and reused, so that nested
// evaluations neither allocate in the steady state nor put 64 KB each on the
// native stack.
class pooled_stack {
 public:
  // A block in use is out of the pool, so a nested evaluation on the same thread cannot overwrite
  // the atoms of the outer one. An empty pool leads to an allocation, and get() returns null when
  // that fails.
  pooled_stack() {
    auto &pool = free_blocks();
    if (!pool.empty()) {
      block_ = pool.back();
      pool.pop_back();
    } else {
      block_ = reinterpret_cast<t_atom *>(sysmem_newptr(EVAL_STACK_ATOMS * sizeof(t_atom)));
    }
  }
  ~pooled_stack() {
    // The block goes back for reuse instead of being freed, so a thread keeps as many blocks as
    // its deepest nesting needed until it exits.
    if (block_) free_blocks().push_back(block_);
  }
  pooled_stack(const pooled_stack &) = delete;
  pooled_stack &operator=(const pooled_stack &) = delete;
  t_atom *get() const { return block_; }

 private:
  struct pool_list : std::vector<t_atom *> {
    ~pool_list() {
      for (t_atom *p : *this) sysmem_freeptr(p);
    }
  };
  static pool_list &free_blocks() {
    // Being per thread, the pool needs no lock.
    static thread_local pool_list pool;
    return pool;
  }
  t_atom *block_;
};

}  // namespace

void *eval_storage(const char *storage, t_qor_int size, t_qor_int valueoffset, t_qor_int n, t_atom *args,
                   void *receiver, t_atom *stack, t_qor_int stacksize) {
  if (!storage || size <= 0 || valueoffset < 0 || !stack || stacksize <= 0) return nullptr;
  storage_items items{storage, size, valueoffset};
  return walk(items, n, args, receiver, stack, stacksize, false);
}

// Runs directly on the handle's memory without copying it, so the messages sent must not resize or
// free the handle. The binbuf functions below work from a storage_copy for this reason.
void *eval_internal(t_handle h, t_qor_int valueoffset, t_qor_int n, t_atom *args, void *receiver,
                    t_atom *stack, t_qor_int stacksize) {
  if (!h || !*h) return nullptr;
  return eval_storage(*h, (t_qor_int)sysmem_handlesize(h), valueoffset, n, args, receiver, stack, stacksize);
}

void *eval(t_handle h, t_qor_int valueoffset, t_qor_int n, t_atom *args, void *receiver) {
  pooled_stack stack;
  if (!stack.get()) {
    error("eval: out of memory");
    return nullptr;
  }
  return eval_internal(h, valueoffset, n, args, receiver, stack.get(), EVAL_STACK_ATOMS);
}

void *aeval(t_qor_int count, t_atom *atoms, t_qor_int n, t_atom *args, void *receiver) {
  if (count <= 0 || !atoms) return nullptr;
  // The local stack, or count + 1 atoms when a message may be longer.
  t_atom local[AEVAL_STACK_ATOMS];
  t_atom *stack = local;
  t_qor_int stacksize = AEVAL_STACK_ATOMS;
  // Each atom fills at most one stack slot, so a message cannot exceed count atoms and the stack
  // check in walk cannot fail here.
  if (count + 1 > AEVAL_STACK_ATOMS) {
    stacksize = count + 1;
    stack = reinterpret_cast<t_atom *>(sysmem_newptr((size_t)stacksize * sizeof(t_atom)));
    if (!stack) {
      error("aeval: out of memory");
      return nullptr;
    }
  }
  atom_items items{atoms, count};
  void *result = walk(items, n, args, receiver, stack, stacksize, true);
  if (stack != local) sysmem_freeptr(stack);
  return result;
}

// Replaces the leading digit with the text of that argument: "1-foo" with "bar" as args[1] gives
// "bar-foo". Only one digit is read, so "12" means argument 1 followed by "2". A leading 0 takes
// args[0], but only when n is above 0. Null means that nothing could be substituted.
t_symbol *getdollsym(t_symbol *s, t_qor_int n, const t_atom *args) {
  if (!s || n <= 0 || !args) return nullptr;
  const char *t = s->s_name;
  if (t[0] < '0' || t[0] > '9') return nullptr;
  t_qor_int k = t[0] - '0';
  if (k > n) return nullptr;
  char buf[1024];
  // The joined text is cut to 1023 characters.
  snprintf(buf, sizeof buf, "%s%s", atom_string(args + k), t + 1);
  return gensym(buf);
}

t_qor_int ispound(const t_atom *a) {
  if (!a || a->a_type != A_SYM || !a->a_w.w_sym) return 0;
  const char *t = a->a_w.w_sym->s_name;
  // Exactly one digit may follow, so "#1" matches and "#10" does not.
  return t[0] == '#' && t[1] >= '0' && t[1] <= '9' && !t[2];
}

// Each argument must have exactly the type read for its letter. Other letters are skipped without
// consuming an argument, and output stops at capacity.
t_qor_int eval_formatatoms(t_atom *out, t_qor_int capacity, const char *fmt, va_list args) {
  t_qor_int n = 0;
  for (const char *p = fmt; p && *p && n < capacity; p++) {
    switch (*p) {
      case 'l': atom_setlong(out + n++, va_arg(args, t_qor_int)); break;
      case 'f': atom_setfloat(out + n++, va_arg(args, double)); break;
      case 's': atom_setsym(out + n++, va_arg(args, t_symbol *)); break;
      case 'o': atom_setobj(out + n++, va_arg(args, void *)); break;
      default: break;
    }
  }
  return n;
}

void vfun(void *obj, method fn, void *x, const char *fmt, ...) {
  if (!fn) return;
  t_atom atoms[32];
  va_list args;
  va_start(args, fmt);
  t_qor_int n = eval_formatatoms(atoms, 32, fmt, args);
  va_end(args);
  // The atoms live in this frame, so fn may use them only during the call.
  dispatch_call<void, void *, void *, t_qor_int, t_atom *>(fn, obj, x, n, atoms);
}

// ---- Evaluating message buffers ---------------------------------------------

namespace {

std::atomic<t_qor_int> s_dollzero{1000};
std::atomic<bool> s_loading{false};

// A copy of a buffer's storage, so that the messages sent may change or
// free the buffer while it is evaluated.
class storage_copy {
 public:
  explicit storage_copy(const t_binbuf *b) {
    if (!b || !b->b_storage || !*b->b_storage || b->b_used <= 0) return;
    size_ = b->b_used;
    // Up to 1024 bytes stay inside the object, and only larger buffers are allocated. A null
    // data_, from an empty buffer or a failed allocation, makes both forms of run return null.
    data_ = size_ <= (t_qor_int)sizeof local_ ? local_ : static_cast<char *>(sysmem_newptr((size_t)size_));
    if (!data_) {
      error("binbuf_eval: out of memory");
      size_ = 0;
      return;
    }
    memcpy(data_, *b->b_storage, (size_t)size_);
    valueoffset_ = b->b_valueoffset;
  }
  ~storage_copy() {
    if (data_ && data_ != local_) sysmem_freeptr(data_);
  }
  storage_copy(const storage_copy &) = delete;
  storage_copy &operator=(const storage_copy &) = delete;

  void *run(t_qor_int n, t_atom *args, void *receiver, t_atom *stack, t_qor_int stacksize) const {
    if (!data_) return nullptr;
    return eval_storage(data_, size_, valueoffset_, n, args, receiver, stack, stacksize);
  }
  void *run(t_qor_int n, t_atom *args, void *receiver) const {
    if (!data_) return nullptr;
    pooled_stack stack;
    if (!stack.get()) {
      error("eval: out of memory");
      return nullptr;
    }
    return run(n, args, receiver, stack.get(), EVAL_STACK_ATOMS);
  }

 private:
  char local_[1024];
  char *data_ = nullptr;
  t_qor_int size_ = 0;
  t_qor_int valueoffset_ = 0;
};

// Ten atoms: a new unique number, the first nine arguments, long 0 after.
void pad_arguments(t_qor_int argc, const t_atom *argv, t_atom *out) {
  atom_setlong(out, binbuf_dollzero_next());
  if (argc < 0 || !argv) argc = 0;
  for (t_qor_int i = 1; i < 10; i++) {
    // With argc 2, atoms 1 and 2 are the arguments and 3 to 9 are long 0; arguments past the ninth
    // are dropped.
    if (i <= argc) out[i] = argv[i - 1];
    else atom_setlong(out + i, 0);
  }
}

}  // namespace

// The value before the addition is returned, so the first number is 1000. Relaxed order is enough
// because only uniqueness matters.
t_qor_int binbuf_dollzero_next(void) { return s_dollzero.fetch_add(1, std::memory_order_relaxed); }

void *binbuf_eval(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver) {
  t_atom args[10];
  pad_arguments(argc, argv, args);
  storage_copy copy(b);
  // Passing 9 whatever argc was makes an absent "$3" read as 0 instead of posting a range error.
  return copy.run(9, args, receiver);
}

void *binbuf_eval_dynamic(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver, t_qor_int stacksize) {
  if (!b) return nullptr;
  // No message is longer than the buffer, so count + 20 serves as well as the
  // used size + 20 without the larger allocation.
  if (stacksize <= 0) stacksize = b->b_count + 20;
  t_atom args[10];
  pad_arguments(argc, argv, args);
  storage_copy copy(b);
  t_atom local[EVAL_DYNAMIC_LOCAL_ATOMS];
  t_atom *stack = local;
  if (stacksize > EVAL_DYNAMIC_LOCAL_ATOMS) {
    stack = reinterpret_cast<t_atom *>(sysmem_newptr((size_t)stacksize * sizeof(t_atom)));
    if (!stack) {
      error("binbuf_eval: out of memory");
      return nullptr;
    }
  }
  // The stack is freed only after the last message has returned, as the atoms handed to receivers
  // lie in it.
  void *result = copy.run(9, args, receiver, stack, stacksize);
  if (stack != local) sysmem_freeptr(stack);
  return result;
}

void *binbuf_make(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver) {
  storage_copy copy(b);
  // Here argv is the argument table itself and argv[0] answers for "$0", so argc 3 provides "$1"
  // and "$2". Unlike in binbuf_eval, nothing is padded and a missing argument is out of range.
  return copy.run(argc > 0 && argv ? argc - 1 : 0, argv, receiver);
}

void *binbuf_loadeval(t_binbuf *b, t_qor_int argc, t_atom *argv, void *receiver) {
  static t_symbol *const ps_table = gensym("table");
  if (binbuf_issym(b, ps_table)) return nullptr;
  return binbuf_make(b, argc, argv, receiver);
}

void *binbuf_binload(t_binbuf *b, const char *name, t_qor_int argc, t_atom *argv) {
  if (!b) return nullptr;
  g_qor_hidethisobject = 0;
  // Cleared before evaluation because its value afterwards decides whether this load failed.
  __atomic_store_n(&g_qor_memislow, 0, __ATOMIC_RELAXED);
  bool expected = false;
  // Only the load that changes the flag from false to true handles the loadbang queue; one nested
  // inside it leaves the queue to the outer load.
  const bool marked = s_loading.compare_exchange_strong(expected, true);
  if (marked) objhook_loadbang_clearqueue();
  // The loader's new-object state is reset by the loader itself once it exists.
  void *made = binbuf_loadeval(b, argc, argv, nullptr);
  const char low = __atomic_load_n(&g_qor_memislow, __ATOMIC_RELAXED);
  if (low) {
    // Other nonzero values fail the load as well, but without this message.
    if (low == 1) error("%s: can't load, out of memory", name ? name : "");
    if (made) object_free(made);
    made = nullptr;
  }
  // The buffer is consumed whether or not the load succeeded, so the caller must not use b again.
  // Only a null b returns earlier.
  object_free(b);
  if (marked) {
    // The mark is dropped before the queue hooks are called, so a load started from inside one
    // would count as an outermost load.
    s_loading.store(false);
    if (low) {
      objhook_loadbang_clearqueue();
    } else {
      objhook_loadbang_dequeue();
    }
  }
  return made;
}

void *binbuf_bang(t_binbuf *b) {
  t_atom args[1];
  atom_setlong(args, 0);
  // With n = 0 there are no arguments, and "$1" is out of range. The temporary copy lives until
  // the end of this statement, past the last message.
  return storage_copy(b).run(0, args, nullptr);
}

void *binbuf_int(t_binbuf *b, t_qor_int n) {
  t_atom args[2];
  atom_setlong(args, 0);
  atom_setlong(args + 1, n);
  return storage_copy(b).run(1, args, nullptr);
}

void *binbuf_float(t_binbuf *b, double f) {
  t_atom args[2];
  atom_setlong(args, 0);
  atom_setfloat(args + 1, f);
  return storage_copy(b).run(1, args, nullptr);
}

// In the buffer "$1" reads n1 and "$2" reads n2; args[0] only fills the "$0" place, which is why
// three atoms go with n = 2.
void *binbuf_fixfix(t_binbuf *b, t_qor_int n1, t_qor_int n2) {
  t_atom args[3];
  atom_setlong(args, 0);
  atom_setlong(args + 1, n1);
  atom_setlong(args + 2, n2);
  return storage_copy(b).run(2, args, nullptr);
}
