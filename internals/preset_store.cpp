// Storing, recalling and clearing presets; the storing API that the "preset"
// methods of other objects call while a store runs.
#include <stdarg.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/preset.h"
#include "internals/preset_private.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_traverse.h"

namespace {

// The symbol is looked up once and kept. What its s_thing points to is the state shared between a
// store and the preset methods that report into it.
t_symbol *sym_preset_buffer() {
  static t_symbol *const s = gensym("_preset");
  return s;
}

// The running store's buffer, or null.
t_binbuf *running_buffer() {
  // Other code can bind "_preset" too, so the magic number and then the class name are checked
  // before the cast. Outside a store this gives null and the reporting functions do nothing.
  t_object *b = sym_preset_buffer()->s_thing;
  static t_symbol *const ps_binbuf = gensym("binbuf");
  if (!b || b->o_magic != QOR_OBJECT_MAGIC || object_classname(b) != ps_binbuf) return nullptr;
  return (t_binbuf *)b;
}

// Binds a fresh buffer to "_preset", lets fill() report into it, and appends
// the converted entries to the slot's data.
template <typename F>
void collect_into(t_preobj *slot, F fill) {
  t_binbuf *b = binbuf_new();
  if (!b) return;
  // Saved and put back after fill(), so that a collection started from inside another one leaves
  // the outer buffer bound again.
  t_object *previous = sym_preset_buffer()->s_thing;
  sym_preset_buffer()->s_thing = (t_object *)b;
  fill();
  sym_preset_buffer()->s_thing = previous;
  t_qor_int n = 0;
  // Null means that nothing was reported, and the slot stays as it was. Otherwise the array
  // belongs to this function and is freed once its atoms are appended.
  if (t_atom *av = jpreset_convertbinbuf(b, &n)) {
    atomarray_appendatoms(slot->p_data, n, av);
    sysmem_freeptr(av);
  }
  object_free(b);
}

struct exclude_walk {
  t_jpreset *x;
  t_preobj *slot;
  bool excluding;
};

// Called for each box of the patcher. The preset's own box, "newobj" boxes, nested patchers and
// objects without a "preset" method add nothing to the slot.
t_qor_int store_box(void *arg, t_object *target) {
  static t_symbol *const ps_newobj = gensym("newobj"), *const ps_preset = gensym("preset");
  exclude_walk *w = (exclude_walk *)arg;
  t_jbox *box = (t_jbox *)target;
  if (!box || box == &w->x->p_box || object_classname(box) == ps_newobj) return 0;
  t_object *obj = jbox_getobject(box);
  if (!obj || ispatcher(obj)) return 0;
  method fn = zgetfn(obj, ps_preset);
  if (!fn) return 0;
  if (w->excluding && outlet_connected(w->x->p_excludeout, obj)) return 0;
  // Each object reports into a buffer of its own, so the entries end up in the slot in the order
  // of the walk.
  collect_into(w->slot, [&] { object_method(obj, ps_preset); });
  return 0;
}

// Enters a box under two keys, itself and the object it holds, because a stored entry may name
// either one. Both lead to the box, whose id is what gets compared later.
t_qor_int collect_live(void *arg, t_object *target) {
  preset_liveset *live = (preset_liveset *)arg;
  t_jbox *box = (t_jbox *)target;
  if (!box) return 0;
  live->emplace((t_object *)box, box);
  if (t_object *held = box->b_firstin) live->emplace(held, box);
  return 0;
}

bool has_connection(void *outlet) { return outlet && ((t_outlet *)outlet)->connections; }

}  // namespace

// Builds p_ids parallel to the entries of p_data, so that id k belongs to entry k. An object that
// is not in the live set, or whose box has no id, gets the empty symbol to keep the positions
// aligned.
void jpreset_noteids(t_preobj *slot, const preset_liveset &live) {
  static t_symbol *const ps_none = gensym("");
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::vector<t_atom> ids;
  atomarray_getatoms(slot->p_data, &ac, &av);
  for (t_qor_int i = 0; av && i < ac;) {
    const t_qor_int len = atom_getlong(av + i);
    // An entry needs its length, object, class and message, so four is the least. The test also
    // stops a zero length from looping forever and a long one from reading past the end.
    if (len < 4 || len > ac - i) break;
    t_object *o = av[i + 1].a_type == A_OBJ ? av[i + 1].a_w.w_obj : nullptr;
    auto found = o ? live.find(o) : live.end();
    t_atom id;
    atom_setsym(&id, found != live.end() && found->second->b_id ? found->second->b_id : ps_none);
    ids.push_back(id);
    i += len;
  }
  atomarray_setatoms(slot->p_ids, (t_qor_int)ids.size(), ids.empty() ? nullptr : ids.data());
}

// Gives the box of a stored object if it is still the same one. An address alone does not prove
// that, since a new object can be allocated where a freed one was, so the box's present id must
// also equal the one noted at the store. An empty id matches nothing.
t_jbox *jpreset_entrybox(t_preobj *slot, const preset_liveset &live, t_object *o, t_qor_int entry) {
  auto found = live.find(o);
  if (found == live.end()) return nullptr;
  t_atom id;
  if (atomarray_getindex(slot->p_ids, entry, &id) || id.a_type != A_SYM) return nullptr;
  return found->second->b_id == id.a_w.w_sym && id.a_w.w_sym->s_name[0] ? found->second : nullptr;
}

void jpreset_sendlong(t_object *o, t_symbol *s, t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  object_method_typed(o, s, 1, &a, nullptr);
}

// Recursive because a store sends messages while it holds the lock, and a receiver may call back
// into storing or clearing on the same thread.
std::recursive_mutex &jpreset_storelock() {
  static std::recursive_mutex m;
  return m;
}

// Built anew for each use, since boxes come and go between calls. Subpatchers are included because
// objects wired to the include outlet need not be the only ones reporting. Without a patcher the
// map is empty.
preset_liveset jpreset_liveobjects(t_jpreset *x) {
  preset_liveset live;
  if (t_jpatcher *p = (t_jpatcher *)x->p_box.b_patcher)
    jpatcher_iterate(p, collect_live, &live, JPATCHER_ITERATE_BOXES | JPATCHER_ITERATE_SUBPATCHERS, nullptr);
  return live;
}

// Turns messages separated by semicolons into entries that start with their length. Object, class,
// "int", 7 and a semicolon become 5, object, class, "int", 7. The caller frees the result with
// sysmem_freeptr; null comes with a count of 0.
t_atom *jpreset_convertbinbuf(t_binbuf *b, t_qor_int *count) {
  *count = 0;
  if (!b) return nullptr;
  std::vector<t_atom> all;
  t_qor_int typepos = 0, valuepos = 0;
  t_atom a;
  while (binbuf_getatom(b, &typepos, &valuepos, &a) == 0) all.push_back(a);
  if (all.empty()) return nullptr;
  std::vector<t_atom> out;
  // Each length takes the place of a semicolon, except for a last message without one, hence the
  // one extra atom.
  out.reserve(all.size() + 1);
  size_t start = 0;
  // Runs one step past the end, so that a last message without a semicolon is closed as well.
  // Empty messages are dropped.
  for (size_t i = 0; i <= all.size(); i++) {
    if (i < all.size() && all[i].a_type != A_SEMI) continue;
    if (i > start) {  // one message: its length (counting the slot) and its atoms
      t_atom len;
      atom_setlong(&len, (t_qor_int)(i - start) + 1);
      out.push_back(len);
      out.insert(out.end(), all.begin() + (long)start, all.begin() + (long)i);
    }
    start = i + 1;
  }
  if (out.empty()) return nullptr;
  t_atom *av = (t_atom *)sysmem_newptr((t_qor_size)(sizeof(t_atom) * out.size()));
  if (!av) return nullptr;
  memcpy(av, out.data(), sizeof(t_atom) * out.size());
  *count = (t_qor_int)out.size();
  return av;
}

// Reports an entry that a recall turns into the message "int" with n, sent to x. The class name
// goes along so that the recall can check it.
void preset_int(t_object *x, t_qor_int n) {
  if (t_binbuf *b = running_buffer()) binbuf_vinsert(b, "ossl", x, object_classname(x), gensym("int"), n);
}

void preset_set(t_object *x, t_qor_int n) {
  if (t_binbuf *b = running_buffer()) binbuf_vinsert(b, "ossl", x, object_classname(x), gensym("set"), n);
}

// The format must begin with the object, its class symbol and the message symbol, since the recall
// reads those three positions; whatever follows becomes the arguments.
void preset_store(const char *fmt, ...) {
  t_binbuf *b = running_buffer();
  if (!b || !fmt) return;
  va_list args;
  va_start(args, fmt);
  binbuf_valistinsert(b, fmt, args);
  va_end(args);
}

// Slot 0 stands for the current slot, or slot 1 if there is none. The contents come from one
// source: the pattr object if set, else what is wired to the include outlet, else the boxes of the
// patcher.
void jpreset_store(t_jpreset *x, t_qor_int n) {
  static t_symbol *const ps_store = gensym("store"), *const ps_preset = gensym("preset");
  if (!x || n > PRESET_MAXSLOT || n < 0) return;
  std::lock_guard<std::recursive_mutex> lock(jpreset_storelock());
  if (x->p_busy) return;
  if (n == 0) {
    if (x->p_current < 1) x->p_current = 1;
    n = x->p_current;
  }
  t_preobj *slot = jpreset_expandto(x, n);
  if (!slot) return;
  // Collecting appends, so the old entries must go first, and their ids with them to keep the two
  // arrays parallel.
  atomarray_clear(slot->p_data);
  atomarray_clear(slot->p_ids);
  if (x->p_pattrobject) {
    jpreset_sendlong(x->p_pattrobject, ps_store, n);
  } else if (has_connection(x->p_includeout)) {
    collect_into(slot, [&] { outlet_anything_exact(x->p_includeout, ps_preset, 0, nullptr); });
  } else if (t_jpatcher *p = (t_jpatcher *)x->p_box.b_patcher) {
    exclude_walk w{x, slot, has_connection(x->p_excludeout)};
    jpatcher_iterate(p, store_box, &w, JPATCHER_ITERATE_BOXES, nullptr);
  }
  // Must follow the collecting, as it reads the finished entries. With a pattr object the slot
  // holds no entries of its own from this store, and no ids result.
  jpreset_noteids(slot, jpreset_liveobjects(x));
  slot->p_stored = 1;
  jbox_redraw(&x->p_box);
}

void jpreset_execute(t_jpreset *x, t_qor_int n) {
  static t_symbol *const ps_int = gensym("int");
  if (!x) return;
  t_object *pattr = nullptr;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::vector<bool> live_entry;
  {
    // The slot is read under the lock; the messages go out without it (a
    // recalled object may wait on another thread that stores), and the busy
    // flag refuses stores, clears and recalls of this box meanwhile.
    std::lock_guard<std::recursive_mutex> lock(jpreset_storelock());
    jpreset_finishpending(x);
    if (n < 1 || x->p_busy) return;
    t_preobj *slot = jpreset_getslot(x, n);
    if (!slot) return;
    if (x->p_pattrobject) {
      pattr = x->p_pattrobject;
    } else if (atomarray_getsize(slot->p_data) >= 2 && atomarray_copyatoms(slot->p_data, &ac, &av) == 0 && av) {
      const preset_liveset live = jpreset_liveobjects(x);
      // The index entry counts entries while i counts atoms; it selects the id in p_ids and later
      // the flag in live_entry.
      for (t_qor_int i = 0, entry = 0; i < ac; entry++) {
        const t_qor_int len = atom_getlong(av + i);
        if (len < 4 || len > ac - i) break;
        t_object *o = av[i + 1].a_type == A_OBJ ? av[i + 1].a_w.w_obj : nullptr;
        // Only objects still held by their box: a freed one is never read.
        live_entry.push_back(o && jpreset_entrybox(slot, live, o, entry));
        i += len;
      }
    }
    if (av) x->p_busy = 1;
  }
  const bool sending = av != nullptr;
  if (pattr) jpreset_sendlong(pattr, ps_int, n);
  // Walks the copy with the same length test as above, so entry stays within live_entry.
  for (t_qor_int i = 0, entry = 0; sending && i < ac; entry++) {
    const t_qor_int len = atom_getlong(av + i);
    if (len < 4 || len > ac - i) break;
    t_object *o = av[i + 1].a_w.w_obj;
    // The liveness flag is tested first because the class name is read from the object. For an
    // entry of length 5 one argument is sent, starting at the fifth atom.
    if (live_entry[(size_t)entry] && av[i + 2].a_type == A_SYM && av[i + 3].a_type == A_SYM &&
        object_classname(o) == av[i + 2].a_w.w_sym)
      object_method_typed(o, av[i + 3].a_w.w_sym, len - 4, av + i + 4, nullptr);
    i += len;
  }
  if (sending) sysmem_freeptr(av);
  {
    std::lock_guard<std::recursive_mutex> lock(jpreset_storelock());
    if (sending) x->p_busy = 0;
    x->p_current = n;
    jbox_redraw(&x->p_box);  // under the lock, as a store's redraw is
  }
}

// A positive n clears one slot, 0 the current one and -1 all of them. With a pattr object the
// request is passed on as "delete", without a number when all are meant.
void jpreset_clear(t_jpreset *x, t_qor_int n) {
  static t_symbol *const ps_delete = gensym("delete");
  if (!x || n < -1 || n > PRESET_MAXSLOT) return;
  std::lock_guard<std::recursive_mutex> lock(jpreset_storelock());
  if (x->p_busy) return;
  if (n == 0) {
    if (x->p_current < 1) x->p_current = 1;
    n = x->p_current;
  }
  if (x->p_pattrobject) {
    if (n > 0)
      jpreset_sendlong(x->p_pattrobject, ps_delete, n);
    else
      object_method_typed(x->p_pattrobject, ps_delete, 0, nullptr, nullptr);
  } else if (n < 1) {
    const t_qor_int count = linklist_getsize(x->p_slots);
    for (t_qor_int i = 1; i <= count; i++) jpreset_clearslot(jpreset_getslot(x, i));
  } else {
    jpreset_clearslot(jpreset_getslot(x, n));
  }
  // For n of 0 the current number was put into n above, so this holds then too. With the current
  // slot reset, the next store to 0 goes to slot 1.
  if (n == x->p_current || n == -1) x->p_current = 0;
  jbox_redraw(&x->p_box);
}
