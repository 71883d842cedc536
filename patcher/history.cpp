/*
 * Keeps the latest atoms in a fixed block used as a ring and turns them into text. Appending fills
 * the slots from 0 upward; once the block is full, each new atom overwrites the oldest and moves
 * h_start one slot on. Readers count from the oldest atom, so index i lives in slot (h_start + i)
 * % h_size. With 4 slots and atoms 1 to 5 appended, 5 sits in slot 0, h_start is 1 and index 0
 * gives 2.
 */
#include "patcher/history.h"

#include <string.h>

#include <vector>

#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

void history_free(t_history *h) {
  // The pointer may be null here: history_new frees the object this way when the slots cannot be
  // allocated.
  if (h->h_storage) sysmem_freeptr(h->h_storage);
  h->h_storage = nullptr;
}

t_class *history_class() {
  static t_class *const c = [] {
    t_class *k = class_new("history", nullptr, QOR_METHOD(history_free), sizeof(t_history), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Unrolls the ring into one run, oldest first, because the text conversion needs consecutive
// atoms.
std::vector<t_atom> held_atoms(t_history *h) {
  std::vector<t_atom> v((size_t)h->h_count);
  for (t_qor_int i = 0; i < h->h_count; i++) v[(size_t)i] = h->h_storage[(h->h_start + i) % h->h_size];
  return v;
}

}  // namespace

t_history *history_new(t_qor_int size) {
  if (size <= 0) size = QOR_HISTORY_DEFAULT_SIZE;
  t_class *c = history_class();
  t_history *h = c ? (t_history *)object_alloc(c) : nullptr;
  if (!h) return nullptr;
  h->h_storage = (t_atom *)sysmem_newptr((t_qor_size)size * (t_qor_size)sizeof(t_atom));
  if (!h->h_storage) {
    object_free(h);
    return nullptr;
  }
  h->h_size = size;
  h->h_start = 0;
  h->h_count = 0;
  h->h_flag = 0;
  return h;
}

void history_clear(t_history *h) {
  if (!h) return;
  // Both must return to 0: appending to a ring that is not full writes at h_count, which is the
  // right slot only while h_start is 0.
  h->h_start = 0;
  h->h_count = 0;
}

void history_appendatom(t_history *h, const t_atom *a) {
  if (!h || !a) return;
  if (h->h_start + h->h_count < h->h_size) {
    h->h_storage[h->h_count++] = *a;
    return;
  }
  h->h_storage[h->h_start] = *a;
  if (++h->h_start >= h->h_size) h->h_start = 0;
}

void history_append(t_history *h, t_qor_int ac, const t_atom *av) {
  if (!av) return;
  for (t_qor_int i = 0; i < ac; i++) history_appendatom(h, av + i);
}

t_qor_int history_getcount(t_history *h) { return h ? h->h_count : 0; }

t_qor_err history_getatom(t_history *h, t_qor_int index, t_atom *a) {
  if (!h || !a || index < 0 || index >= h->h_count) return QOR_ERR_GENERIC;
  *a = h->h_storage[(h->h_start + index) % h->h_size];
  return QOR_ERR_NONE;
}

t_qor_int history_wrapping(t_history *h, t_qor_int n) { return h && h->h_start + n >= h->h_size; }

void history_textrecent(t_history *h, t_qor_int n, t_qor_int size, char *text) {
  if (!text || size <= 0) return;
  *text = 0;
  if (!h || h->h_count < 2) return;
  if (n == 0) n = 3;
  if (n > 16) n = 16;
  // The newest atom is never counted. With 10 atoms and n 3, indices 8, 7 and 6 are taken; with 3
  // atoms only 1 and 0 are left.
  t_qor_int take = n < h->h_count - 1 ? n : h->h_count - 1;
  std::vector<t_atom> recent;
  for (t_qor_int i = h->h_count - 2; i >= h->h_count - 1 - take; i--) {
    t_atom a;
    history_getatom(h, i, &a);
    recent.push_back(a);
  }
  t_qor_int textsize = size;
  atom_gettext((t_qor_int)recent.size(), recent.data(), &textsize, &text, 1);
}

t_qor_err history_totext(t_history *h, t_qor_int, t_qor_int flags, t_qor_int *length, char **text) {
  if (!h || !length || !text) return QOR_ERR_GENERIC;
  std::vector<t_atom> all = held_atoms(h);
  if (all.empty()) {
    if (*length > 0 && *text) **text = 0;
    else *length = 0;
    return QOR_ERR_NONE;
  }
  // A null *text with no length asks for an allocated result; otherwise the text goes into the
  // caller's buffer.
  if (*length <= 0) *text = nullptr;
  return atom_gettext((t_qor_int)all.size(), all.data(), length, text, flags + 1);
}
