// The atom array object.
#include "core/objects/atomarray.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/container_private.h"
#include "core/objects/dictionary_blob.h"
#include "core/objects/object.h"
#include "core/objects/object_alloc_private.h"
#include "core/objects/object_pool_private.h"
#include "core/objects/owned_value_private.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

using qor_containers::as_method;

namespace {

std::atomic<t_class *> s_atomarray_class{nullptr};
std::recursive_mutex s_class_mutex;

template <class T>
T *new_block(t_qor_int n) {
  if (n <= 0) return nullptr;
  // A short block from the pools, beside the arrays themselves (freed,
  // sized and resized by the sysmem calls as any other block).
  return reinterpret_cast<T *>(qor_pool::new_block(static_cast<uint64_t>(n) * sizeof(T)));
}

void drop_wide(t_atomarray *a) {
  sysmem_freeptr(a->av64);
  a->av64 = nullptr;
}

// Replaces the atom block (the old one freed); the wide copy goes.
void take_block(t_atomarray *a, t_atom *block, t_qor_int n) {
  drop_wide(a);
  sysmem_freeptr(a->av);
  a->av = block;
  a->ac = block ? n : 0;
}

bool in_range(const t_atomarray *a, t_qor_int i) { return i >= 0 && i < a->ac; }

// The wide copy that a's atoms give; null when memory runs out.
t_atom64 *make_wide(const t_atomarray *a) {
  t_atom64 *wide = new_block<t_atom64>(a->ac);
  for (t_qor_int i = 0; wide && i < a->ac; i++) atom64_from_atom(wide + i, a->av + i);
  return wide;
}

t_qor_err set_value_of(t_atomarray *a, t_qor_int n, t_atom *atoms) { return atomarray_setatoms(a, n, atoms); }

void make_class() {
  t_class *c = class_new("atomarray", as_method(atomarray_new), as_method(atomarray_free), sizeof(t_atomarray),
                         nullptr, A_CANT, 0);
  if (!c) return;
  c->c_flags |= QOR_CLASS_UNZEROED | QOR_CLASS_POOLED;  // atomarray_new sets every field
  struct {
    method fn;
    const char *name;
  } const messages[] = {
      {as_method(atomarray_setatoms), "setatoms"},
      {as_method(atomarray_getatoms), "getatoms"},
      {as_method(atomarray_setatoms64), "setatoms64"},
      {as_method(atomarray_getatoms64), "getatoms64"},
      {as_method(atomarray_copyatoms), "copyatoms"},
      {as_method(atomarray_copyatoms), "getvalueof"},
      {as_method(set_value_of), "setvalueof"},
      {as_method(atomarray_getindex), "getindex"},
      {as_method(atomarray_setindex), "setindex"},
      {as_method(atomarray_duplicate), "duplicate"},
      {as_method(atomarray_getsize), "getsize"},
      {as_method(atomarray_clone), "object_clone"},
      {as_method(atomarray_appendatom), "append"},
      {as_method(atomarray_appendatoms), "appendatoms"},
      {as_method(atomarray_chuckindex), "chuckindex"},
      {as_method(atomarray_clear), "clear"},
      {as_method(atomarray_funall), "funall"},
      {as_method(atomarray_serializeblob), "serializeblob"},
      {as_method(atomarray_deserializeblob), "deserializeblob"},
  };
  for (const auto &m : messages) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_atomarray_class.store(c, std::memory_order_release);
}

}  // namespace

// ---- Class and lifetime ------------------------------------------------------

void atomarray_init(void) {
  qor_containers::make_class_once(s_atomarray_class, s_class_mutex, make_class);
}

t_class *atomarray_class(void) {
  atomarray_init();
  return s_atomarray_class.load(std::memory_order_acquire);
}

t_atomarray *atomarray_new(t_qor_int n, t_atom *atoms) {
  t_class *c = atomarray_class();
  auto *a = c ? static_cast<t_atomarray *>(qor_object::alloc_plain(c)) : nullptr;
  if (!a) return nullptr;
  a->ac = 0;
  a->av = nullptr;
  a->flags = 0;
  a->av64 = nullptr;
  if (n > 0 && atoms && atomarray_setatoms(a, n, atoms) != QOR_ERR_NONE) {
    object_free(a);
    return nullptr;
  }
  return a;
}

void atomarray_free(t_atomarray *a) {
  if (!a) return;
  if (a->flags & ATOMARRAY_FLAG_FREECHILDREN) {
    for (t_qor_int i = 0; i < a->ac; i++) {
      void *o = atom_getobj(a->av + i);
      if (o) owned_value_free(static_cast<t_object *>(o));
    }
  }
  take_block(a, nullptr, 0);
}

t_qor_int atomarray_flags(t_atomarray *a, t_qor_int flags) {
  if (a) a->flags = flags;
  return flags;
}

t_qor_int atomarray_getflags(t_atomarray *a) { return a ? a->flags : 0; }
t_qor_int atomarray_getsize(t_atomarray *a) { return a ? a->ac : 0; }

// ---- Reading -------------------------------------------------------------------

t_qor_err atomarray_getatoms(t_atomarray *a, t_qor_int *argc, t_atom **argv) {
  if (!a || !argc || !argv) return QOR_ERR_GENERIC;
  *argc = a->ac;
  *argv = a->av;
  return QOR_ERR_NONE;
}

t_qor_err atomarray_copyatoms(t_atomarray *a, t_qor_int *argc, t_atom **argv) {
  if (!a) return QOR_ERR_GENERIC;
  return copyatoms(a->ac, a->av, argc, argv);
}

t_qor_err atomarray_getindex(t_atomarray *a, t_qor_int i, t_atom *value) {
  if (!a || !value || !in_range(a, i)) return QOR_ERR_GENERIC;
  *value = a->av[i];
  return QOR_ERR_NONE;
}

// ---- Changing ------------------------------------------------------------------

t_qor_err atomarray_setindex(t_atomarray *a, t_qor_int i, t_atom *value) {
  if (!a || !value || !in_range(a, i)) return QOR_ERR_GENERIC;
  drop_wide(a);
  a->av[i] = *value;
  return QOR_ERR_NONE;
}

t_qor_err atomarray_setatoms(t_atomarray *a, t_qor_int n, t_atom *atoms) {
  if (!a) return QOR_ERR_GENERIC;
  if (n <= 0 || !atoms) {
    take_block(a, nullptr, 0);
    return QOR_ERR_NONE;
  }
  if (n == a->ac) {
    drop_wide(a);
    std::memmove(a->av, atoms, static_cast<size_t>(n) * sizeof(t_atom));
    return QOR_ERR_NONE;
  }
  // Copied before the old block goes: atoms may lie inside it.
  t_atom *block = new_block<t_atom>(n);
  if (block) std::memcpy(block, atoms, static_cast<size_t>(n) * sizeof(t_atom));
  take_block(a, block, n);
  return block ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err atomarray_appendatoms(t_atomarray *a, t_qor_int n, t_atom *atoms) {
  if (!a) return QOR_ERR_GENERIC;
  if (n <= 0 || !atoms) return QOR_ERR_NONE;
  if (a->ac == 0) return atomarray_setatoms(a, n, atoms);
  t_atom *block = new_block<t_atom>(a->ac + n);
  if (!block) return QOR_ERR_GENERIC;
  std::memcpy(block, a->av, static_cast<size_t>(a->ac) * sizeof(t_atom));
  std::memcpy(block + a->ac, atoms, static_cast<size_t>(n) * sizeof(t_atom));
  take_block(a, block, a->ac + n);
  return QOR_ERR_NONE;
}

t_qor_err atomarray_appendatom(t_atomarray *a, t_atom *value) { return atomarray_appendatoms(a, 1, value); }

void atomarray_chuckindex(t_atomarray *a, t_qor_int i) {
  if (!a || !in_range(a, i)) return;
  t_qor_int n = a->ac - 1;
  t_atom *block = new_block<t_atom>(n);
  if (n > 0 && !block) {
    // No smaller block: close the gap in place.
    drop_wide(a);
    std::memmove(a->av + i, a->av + i + 1, static_cast<size_t>(n - i) * sizeof(t_atom));
    a->ac = n;
    return;
  }
  if (block) {
    std::memcpy(block, a->av, static_cast<size_t>(i) * sizeof(t_atom));
    std::memcpy(block + i, a->av + i + 1, static_cast<size_t>(n - i) * sizeof(t_atom));
  }
  take_block(a, block, n);
}

void atomarray_clear(t_atomarray *a) {
  if (a) take_block(a, nullptr, 0);
}

void atomarray_funall(t_atomarray *a, t_llfn fn, void *arg) {
  if (!a || !fn) return;
  for (t_qor_int i = 0; i < a->ac; i++) fn(a->av + i, arg);
}

// ---- Copies --------------------------------------------------------------------

t_atomarray *atomarray_duplicate(t_atomarray *a) {
  if (!a) return nullptr;
  t_atomarray *b = atomarray_new(a->ac, a->av);
  if (!b) return nullptr;
  if (a->av64 && b->ac == a->ac) {
    b->av64 = new_block<t_atom64>(a->ac);
    if (b->av64) std::memcpy(b->av64, a->av64, static_cast<size_t>(a->ac) * sizeof(t_atom64));
  }
  return b;
}

t_atomarray *atomarray_clone(t_atomarray *a) {
  t_atomarray *b = atomarray_duplicate(a);
  if (!b) return nullptr;
  b->flags = a->flags;
  for (t_qor_int i = 0; i < b->ac; i++) {
    if (b->av[i].a_type != A_OBJ) continue;
    t_object *o = b->av[i].a_w.w_obj;
    void *copy = o && object_clonable(o) ? object_clone(o) : nullptr;
    if (!copy)
      cpost("atomarray_clone: non-clonable entity; class is %s\n", o ? object_classname(o)->s_name : "<NULL>");
    atom_setobj(b->av + i, copy);
  }
  drop_wide(b);
  return b;
}

// ---- Wide atoms ----------------------------------------------------------------

void atom_from_atom64(t_atom *a, const t_atom64 *wide) {
  if (!a || !wide) return;
  a->a_type = wide->a_type;
  a->a_w.w_obj = nullptr;
  switch (wide->a_type) {
    case A_FLOAT: a->a_w.w_float = static_cast<t_qor_float>(wide->a_w.w_float); break;
    case A_SYM:
    case A_DOLLSYM: a->a_w.w_sym = wide->a_w.w_sym; break;
    case A_OBJ: a->a_w.w_obj = wide->a_w.w_obj; break;
    default: a->a_w.w_long = static_cast<t_qor_int>(wide->a_w.w_long); break;
  }
}

void atom64_from_atom(t_atom64 *wide, const t_atom *a) {
  if (!a || !wide) return;
  wide->a_type = a->a_type;
  wide->a_w.w_long = 0;
  switch (a->a_type) {
    case A_FLOAT: wide->a_w.w_float = static_cast<double>(a->a_w.w_float); break;
    case A_SYM:
    case A_DOLLSYM: wide->a_w.w_sym = a->a_w.w_sym; break;
    case A_OBJ: wide->a_w.w_obj = a->a_w.w_obj; break;
    default: wide->a_w.w_long = a->a_w.w_long; break;
  }
}

t_qor_err atomarray_getatoms64(t_atomarray *a, t_qor_int *argc, t_atom64 **wide) {
  if (!a || !argc || !wide) return QOR_ERR_GENERIC;
  t_qor_err result = QOR_ERR_NONE;
  if (!a->av64) {
    a->av64 = make_wide(a);
    result = QOR_ERR_GENERIC;
  }
  *argc = a->ac;
  *wide = a->av64;
  return result;
}

t_qor_err atomarray_setatoms64(t_atomarray *a, t_qor_int n, t_atom64 *wide) {
  if (!a) return QOR_ERR_GENERIC;
  if (n <= 0 || !wide) {
    take_block(a, nullptr, 0);
    return QOR_ERR_NONE;
  }
  if (!(n == a->ac && a->av && a->av64)) {
    t_atom *block = new_block<t_atom>(n);
    t_atom64 *block64 = new_block<t_atom64>(n);
    if (!block || !block64) {
      sysmem_freeptr(block);
      sysmem_freeptr(block64);
      take_block(a, nullptr, 0);
      return QOR_ERR_GENERIC;
    }
    // The wide atoms may lie in the old wide block: copy before freeing it.
    std::memcpy(block64, wide, static_cast<size_t>(n) * sizeof(t_atom64));
    take_block(a, block, n);
    a->av64 = block64;
  } else {
    std::memmove(a->av64, wide, static_cast<size_t>(n) * sizeof(t_atom64));
  }
  for (t_qor_int i = 0; i < n; i++) atom_from_atom64(a->av + i, a->av64 + i);
  return QOR_ERR_NONE;
}

void atomarray_reset64(t_atomarray *a) {
  if (a) drop_wide(a);
}

// ---- Arguments -----------------------------------------------------------------

t_qor_int atomarray_replaceargs(t_atomarray *a, t_qor_int argc, t_atom *argv, char prefix, char keep) {
  if (!a) return 0;
  // A replaced string goes with the atom only when the array owns it.
  char keepstring = (a->flags & ATOMARRAY_FLAG_FREECHILDREN) ? 0 : 1;
  t_qor_int changed = 0;
  for (t_qor_int i = 0; i < a->ac; i++)
    if (atom_replacearg(a->av + i, argc, argv, prefix, keep, keepstring)) changed = 1;
  if (changed) drop_wide(a);
  return changed;
}

t_qor_int atomarray_replacepoundargs(t_atomarray *a, t_qor_int argc, t_atom *argv) {
  return atomarray_replaceargs(a, argc, argv, '#', 0);
}

// ---- Text form -----------------------------------------------------------------

t_qor_err atomarray_serializeblob(t_atomarray *a, t_handle *h) {
  if (!a || !h) return QOR_ERR_GENERIC;
  return qor_dictionary::blob_write(gensym("writeatomarray"), &a->ob, h);
}

t_qor_err atomarray_deserializeblob(t_atomarray *a, t_symbol *s, const char *text) {
  if (!a || !text) return QOR_ERR_GENERIC;
  t_atom result;
  t_qor_err err = qor_dictionary::blob_read(text, &result);
  auto *o = static_cast<t_object *>(atom_getobj(&result));
  if (!o) return err;
  if (!atomisatomarray(&result)) {
    object_free(o);
    return err;
  }
  // Swap the contents: the old ones go with the result, under its own flags.
  auto *parsed = reinterpret_cast<t_atomarray *>(o);
  t_qor_int ac = a->ac;
  t_atom *av = a->av;
  t_atom64 *av64 = a->av64;
  a->ac = parsed->ac;
  a->av = parsed->av;
  a->av64 = parsed->av64;
  parsed->ac = ac;
  parsed->av = av;
  parsed->av64 = av64;
  object_free(parsed);
  // The parsed array owned its strings, which it just handed over.
  for (t_qor_int i = 0; i < a->ac; i++) string_toatom(a->av + i, 1);
  drop_wide(a);
  return err;
}
