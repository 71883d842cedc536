// Class "quickmap" in "nobox": two hash tables of plain symbol values.
#include "core/runtime/quickmap.h"

#include <mutex>

#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Stores pairs of symbols so that either one finds its partner. An add writes the pair twice, once
// in each direction, and a drop removes from each table by that table's own key. Both lookups go
// through one helper and differ only in the table they pass. The class is made on the first
// construction at the latest, and both tables are made and freed with the object.
t_class *s_class = nullptr;
std::once_flag s_made;

t_hashtab *data_table() {
  t_hashtab *t = hashtab_new(0);
  if (t) hashtab_flags(t, QOR_HOLD_DATA);
  return t;
}

// A null table or key fails before any table is touched. On failure *other becomes null, so no
// stale partner is left there; other itself may be null when only presence matters.
t_qor_err lookup(t_hashtab *t, t_symbol *key, t_symbol **other) {
  t_object *found = nullptr;
  t_qor_err err = t && key ? hashtab_lookup(t, key, &found) : QOR_ERR_GENERIC;
  if (other) *other = err ? nullptr : (t_symbol *)found;
  return err ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

}  // namespace

void quickmap_initclass(void) {
  // Runs once even if class_new fails; s_class then stays null and each later quickmap_new answers
  // null.
  std::call_once(s_made, [] {
    s_class = class_new("quickmap", QOR_METHOD(quickmap_new), QOR_METHOD(quickmap_free), sizeof(t_quickmap), nullptr, 0);
    if (!s_class) return;
    class_addmethod(s_class, QOR_METHOD(quickmap_add), "add", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(quickmap_drop), "drop", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(quickmap_lookup_key1), "lookup_key1", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(quickmap_lookup_key2), "lookup_key2", A_CANT, 0);
    class_register(gensym("nobox"), s_class);
  });
}

t_quickmap *quickmap_new(void) {
  quickmap_initclass();
  t_quickmap *x = s_class ? (t_quickmap *)object_alloc(s_class) : nullptr;
  if (!x) return nullptr;
  x->m_p1key = data_table();
  x->m_p2key = data_table();
  // One table may exist without the other here, which is why quickmap_free tests each pointer.
  if (!x->m_p1key || !x->m_p2key) {
    object_free(x);
    return nullptr;
  }
  return x;
}

void quickmap_free(t_quickmap *x) {
  if (x->m_p1key) object_free(x->m_p1key);
  if (x->m_p2key) object_free(x->m_p2key);
  x->m_p1key = x->m_p2key = nullptr;
}

void quickmap_add(t_quickmap *x, t_symbol *key1, t_symbol *key2) {
  if (!x || !key1 || !key2) return;
  // For the pair A, B this stores A -> B, and the next line stores B -> A.
  hashtab_storeflags(x->m_p1key, key1, (t_object *)key2, QOR_HOLD_DATA);
  hashtab_storeflags(x->m_p2key, key2, (t_object *)key1, QOR_HOLD_DATA);
}

void quickmap_drop(t_quickmap *x, t_symbol *key1, t_symbol *key2) {
  if (!x) return;
  // The keys are handled separately: a null key leaves its table alone, and nothing checks that
  // the two belong together.
  if (key1) hashtab_chuckkey(x->m_p1key, key1);
  if (key2) hashtab_chuckkey(x->m_p2key, key2);
}

t_qor_err quickmap_lookup_key1(t_quickmap *x, t_symbol *key1, t_symbol **key2) {
  return lookup(x ? x->m_p1key : nullptr, key1, key2);
}

t_qor_err quickmap_lookup_key2(t_quickmap *x, t_symbol *key2, t_symbol **key1) {
  return lookup(x ? x->m_p2key : nullptr, key2, key1);
}

void quickmap_readonly(t_quickmap *x, t_qor_int onoff) {
  if (!x) return;
  hashtab_readonly(x->m_p1key, onoff);
  hashtab_readonly(x->m_p2key, onoff);
}
