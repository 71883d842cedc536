// The string object: a growable NUL-terminated text of the kernel allocator.
#include "core/objects/string_object.h"
#include "core/objects/string_object_private.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/container_private.h"
#include "core/objects/object.h"
#include "core/objects/object_alloc_private.h"
#include "core/objects/object_pool_private.h"
#include "core/objects/owned_value_private.h"
#include "core/objects/symbol.h"

using qor_containers::as_method;

namespace {

// Implements a growable text held in one allocated block, whose capacity counts the terminating
// NUL; a string without a block has null text and capacity 0. Appending and reserving enlarge the
// block through grow_to, while the setters hand a finished block to replace_text, which frees the
// old one. The text and blob getters read null text as empty. The class is built on first use and
// published through s_string_class.
std::atomic<t_class *> s_string_class{nullptr};
std::recursive_mutex s_class_mutex;

size_t text_length(const t_string *s) { return s->text ? std::strlen(s->text) : 0; }

// A new block holding a copy of text (length + 1 bytes); null when memory runs out.
char *copy_text(const char *text, t_qor_int *capacity) {
  // The terminator is counted, so "abc" gives a block and a capacity of 4.
  size_t n = std::strlen(text) + 1;
  char *block = qor_pool::new_block(n);
  if (block) std::memcpy(block, text, n);
  *capacity = block ? static_cast<t_qor_int>(n) : 0;
  return block;
}

// Takes ownership of block. The old text is freed first, so block must not be the one the string
// already holds.
void replace_text(t_string *s, char *block, t_qor_int capacity) {
  sysmem_freeptr(s->text);
  s->text = block;
  s->capacity = block ? capacity : 0;
}

// Grows the block to n bytes keeping the text; false when memory runs out.
bool grow_to(t_string *s, t_qor_int n) {
  char *block = sysmem_resizeptr(s->text, static_cast<t_qor_size>(n));
  // The fields change only after success, so string_append can still work within the old capacity
  // when growing fails.
  if (!block) return false;
  // A string that had no block gets one with undefined contents, so it is terminated at once to
  // read as empty.
  if (!s->text) block[0] = 0;
  s->text = block;
  s->capacity = n;
  return true;
}

void make_class() {
  t_class *c = class_new("string", as_method(string_new), as_method(string_free), sizeof(t_string), nullptr,
                         A_CANT, 0);
  if (!c) return;
  c->c_flags |= QOR_CLASS_UNZEROED | QOR_CLASS_POOLED;  // the constructors set every field
  struct {
    method fn;
    const char *name;
  } const messages[] = {
      {as_method(string_getptr), "getptr"},
      {as_method(string_reserve), "reserve"},
      {as_method(string_append), "append"},
      {as_method(string_chop), "chop"},
      {as_method(string_getvalueof), "getvalueof"},
      {as_method(string_setvalueof), "setvalueof"},
      {as_method(string_getvaluetext), "getvaluetext"},
      {as_method(string_setvaluetext), "setvaluetext"},
      {as_method(string_clone), "object_clone"},
      {as_method(string_setptr), "setptr"},
      {as_method(string_serializeblob), "serializeblob"},
      {as_method(string_deserializeblob), "deserializeblob"},
  };
  for (const auto &m : messages) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_register(gensym("nobox"), c);
  // Stored last, when the methods are in place: the release pairs with the acquire in
  // string_class, so a thread that sees the pointer sees a complete class.
  s_string_class.store(c, std::memory_order_release);
}

}  // namespace

void string_initclass(void) {
  qor_containers::make_class_once(s_string_class, s_class_mutex, make_class);
}

t_class *string_class(void) {
  string_initclass();
  return s_string_class.load(std::memory_order_acquire);
}

t_string *string_new(const char *text) {
  t_class *c = string_class();
  auto *s = c ? static_cast<t_string *>(qor_object::alloc_plain(c)) : nullptr;
  if (!s) return nullptr;
  s->text = nullptr;
  s->capacity = 0;
  // If the copy fails, the object is still returned, with null text and capacity 0, just as for a
  // null argument.
  if (text) s->text = copy_text(text, &s->capacity);
  return s;
}

t_string *string_new_span(const char *text, t_qor_int n) {
  t_class *c = string_class();
  if (!c || n < 0) return nullptr;
  // The span needs no terminator of its own: 3 characters of "abcdef" become "abc" with capacity
  // 4. The block is obtained before the object, so a failure of either leaves nothing allocated.
  char *block = qor_pool::new_block(static_cast<uint64_t>(n) + 1);
  if (!block) return nullptr;
  auto *s = static_cast<t_string *>(qor_object::alloc_plain(c));
  if (!s) {
    sysmem_freeptr(block);
    return nullptr;
  }
  std::memcpy(block, text, static_cast<size_t>(n));
  block[n] = 0;
  s->text = block;
  s->capacity = n + 1;
  return s;
}

// As the class's free method this releases the text only; the object itself is disposed of through
// object_free.
void string_free(t_string *s) {
  if (!s) return;
  sysmem_freeptr(s->text);
  s->text = nullptr;
  s->capacity = 0;
}

const char *string_getptr(t_string *s) { return s ? s->text : nullptr; }

// The string takes over the block. It must come from the kernel allocator, which is asked for its
// size, and be NUL-terminated, because lengths are found with strlen.
void string_setptr(t_string *s, char *block) {
  if (!s) return;
  replace_text(s, block, static_cast<t_qor_int>(sysmem_ptrsize(block)));
}

void string_reserve(t_string *s, t_qor_int n) {
  // n counts bytes including the terminator, so 10 characters need 11. The block is never shrunk
  // here.
  if (s && s->capacity < n) grow_to(s, n);
}

// text must not point into this string's own block, which grow_to may move before the copy is
// made.
void string_append(t_string *s, const char *text) {
  if (!s || !text) return;
  size_t have = text_length(s);
  size_t add = std::strlen(text);
  // Growing adds 512 spare bytes so that further short appends need no resize. Appending " world"
  // to "hello" with capacity 6 needs 12 bytes and asks for 6 + 6 + 512 = 524.
  if (static_cast<t_qor_int>(have + add + 1) > s->capacity)
    grow_to(s, s->capacity + static_cast<t_qor_int>(add) + 512);
  if (!s->text || s->capacity <= 0) return;
  // Bounded by the capacity (when growing failed) and always terminated.
  size_t room = static_cast<size_t>(s->capacity) - 1 - have;
  // If growing failed with "abc" in a capacity of 6, room is 2 and only two more characters are
  // added.
  size_t n = add < room ? add : room;
  std::memcpy(s->text + have, text, n);
  s->text[have + n] = 0;
}

t_qor_int string_chop(t_string *s, t_qor_int n) {
  if (!s) return 0;
  t_qor_int length = static_cast<t_qor_int>(text_length(s));
  if (s->text) {
    // For "hello", 2 leaves "hel", 5 or more leaves an empty text and a negative n cuts nothing.
    t_qor_int cut = n < 0 ? 0 : n;
    s->text[cut >= length ? 0 : length - cut] = 0;
  }
  return length - n;
}

t_qor_err string_getvaluetext(t_string *s, t_qor_int *size, char **text) {
  if (!s || !size || !text) return QOR_ERR_GENERIC;
  const char *src = s->text ? s->text : "";
  size_t length = std::strlen(src);
  // Without a usable buffer one is allocated, and it then belongs to the caller. A supplied buffer
  // is filled up to its size: 4 bytes receive "hel" from "hello", and *size stays 4.
  if (*size <= 0 || !*text) {
    *text = sysmem_newptr(length + 1);
    if (!*text) {
      *size = 0;
      return QOR_ERR_OUT_OF_MEM;
    }
    *size = static_cast<t_qor_int>(length + 1);
  }
  size_t n = length < static_cast<size_t>(*size) - 1 ? length : static_cast<size_t>(*size) - 1;
  std::memcpy(*text, src, n);
  (*text)[n] = 0;
  return QOR_ERR_NONE;
}

t_qor_err string_setvaluetext(t_string *s, const char *text) {
  if (!s) return QOR_ERR_GENERIC;
  t_qor_int capacity = 0;
  // Copied before the old block is freed, so running out of memory keeps the old text and text may
  // point into this very string.
  char *block = copy_text(text ? text : "", &capacity);
  if (!block) return QOR_ERR_OUT_OF_MEM;
  replace_text(s, block, capacity);
  return QOR_ERR_NONE;
}

t_qor_err string_getvalueof(t_string *s, t_qor_int *argc, t_atom **argv) {
  if (!s || !argc || !argv) return QOR_ERR_GENERIC;
  if (!s->text) {
    *argc = 0;
    return QOR_ERR_NONE;
  }
  return atom_setparse(argc, argv, s->text);
}

t_qor_err string_setvalueof(t_string *s, t_qor_int argc, t_atom *argv) {
  if (!s) return QOR_ERR_GENERIC;
  if (argc <= 0 || !argv) return string_setvaluetext(s, "");
  t_qor_int size = 0;
  char *text = nullptr;
  // The zero size and null pointer leave the block to atom_gettext; the string then keeps it. On
  // an error the old text stays.
  t_qor_err err = atom_gettext(argc, argv, &size, &text, 0);
  if (err != QOR_ERR_NONE) return err;
  // The capacity describes the block actually held.
  replace_text(s, text, static_cast<t_qor_int>(sysmem_ptrsize(text)));
  return QOR_ERR_NONE;
}

t_string *string_clone(t_string *s) {
  if (!s) return nullptr;
  auto *copy = reinterpret_cast<t_string *>(object_clone_generic(&s->ob));
  if (!copy) return nullptr;
  // Set before any path can free the copy: string_free releases whatever text holds, and that must
  // not be the source's block.
  copy->text = nullptr;
  copy->capacity = 0;
  if (s->text) {
    copy->text = copy_text(s->text, &copy->capacity);
    if (!copy->text) {
      object_free(copy);
      return nullptr;
    }
  }
  return copy;
}

t_qor_err string_serializeblob(t_string *s, t_handle *h) {
  if (!s || !h) return QOR_ERR_GENERIC;
  const char *src = s->text ? s->text : "";
  // The terminator is stored too, so "abc" fills 4 bytes. *h is written only on success.
  size_t n = std::strlen(src) + 1;
  t_handle made = sysmem_newhandle(n);
  if (!made) return QOR_ERR_GENERIC;
  std::memcpy(*made, src, n);
  *h = made;
  return QOR_ERR_NONE;
}

t_qor_err string_deserializeblob(t_string *s, t_qor_int size, const char *text) {
  if (!s) return QOR_ERR_GENERIC;
  // The old text goes first, so every later failure leaves the string without text; the incoming
  // text must not lie in its block.
  replace_text(s, nullptr, 0);
  if (size <= 0) return QOR_ERR_GENERIC;
  char *block = sysmem_newptr(static_cast<t_qor_size>(size));
  if (!block) return QOR_ERR_GENERIC;
  // One byte is kept for the terminator and copying stops at the first NUL: size 4 with "abcdef"
  // yields "abc".
  size_t n = text ? strnlen(text, static_cast<size_t>(size) - 1) : 0;
  if (n) std::memcpy(block, text, n);
  block[n] = 0;
  replace_text(s, block, size);
  return QOR_ERR_NONE;
}

t_qor_int string_toatom(t_atom *a, t_qor_int freeit) {
  if (!atomisstring(a)) return 0;
  auto *s = reinterpret_cast<t_string *>(a->a_w.w_obj);
  const char *text = string_getptr(s);
  // The text belongs to the string, so the symbol is made and stored in the atom before the string
  // may be freed.
  atom_setsym(a, gensym(text ? text : ""));
  if (freeit) owned_value_free(&s->ob);
  return 1;
}
