// What a patcher's cords are written with: the box ids, read through the
// box's "id" attribute once per box and then from its field, and the class
// attributes of cords without attributes of their own, found once.
#include <string.h>

#include <unordered_map>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/attr_generation.h"
#include "core/objects/attr_private.h"
#include "core/objects/class.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/jpatchline_private.h"

namespace {

// Where a box keeps its id: good while neither the box's class nor any
// object's attributes changed since it was found.
struct id_field {
  t_class *cls;
  const qor_class_cache *cache;  // the class's
  uint32_t class_generation;
  t_object *attr;  // read again as a plain field each time (a get filter may come)
  t_qor_int offset;
};

// Whether attr is still the plain symbol field at offset.
bool plain_symbol_field(t_object *attr, t_qor_int *offset) {
  static t_symbol *const ps_symbol = gensym("symbol");
  t_symbol *type = nullptr;
  return attr_offset_plainfield(attr, offset, &type) && type == ps_symbol;
}

// A class attribute found by name: good while the class's attributes are
// those of the generation it was found in.
struct class_attr_found {
  t_class *cls;
  const qor_class_cache *cache;
  uint32_t class_generation;
  t_symbol *name;
  t_object *attr;
};

struct id_memo {
  uint32_t generation = attr_generation();
  std::unordered_map<const t_object *, id_field> boxes;
  std::vector<class_attr_found> class_attrs;  // few: the cord class's
};

thread_local id_memo *t_ids = nullptr;

// Forgets what was found once an attribute may answer differently.
void follow_changes(id_memo &memo) {
  const uint32_t now = attr_generation();
  if (now == memo.generation) return;
  memo.boxes.clear();
  memo.class_attrs.clear();
  memo.generation = now;
}

// Notes where box keeps its id when the attribute object_attr_get finds is a
// plain symbol field of the box itself.
void note_field(id_memo &memo, t_object *box) {
  static t_symbol *const ps_id = gensym("id");
  t_class *c = object_class(box);
  const qor_class_cache *cache = c ? qor_class::cache_get(c) : nullptr;
  if (!cache || !attr_access_targets_self(box)) return;
  const uint32_t class_generation = __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE);
  t_qor_int offset = 0;
  t_object *attr = nullptr;
  // Found without asking a class hook again (jbox_get_id just asked it).
  if (!attr_access_tabled(box, ps_id, &attr) || !plain_symbol_field(attr, &offset)) return;
  memo.boxes[box] = {c, cache, class_generation, attr, offset};
}

}  // namespace

jpatchline_write_scope::jpatchline_write_scope() : outer_(t_ids == nullptr) {
  if (outer_) t_ids = new id_memo;
}

jpatchline_write_scope::~jpatchline_write_scope() {
  if (!outer_) return;
  delete t_ids;
  t_ids = nullptr;
}

t_object *jpatchline_found_attr(t_object *line, t_symbol *name) {
  id_memo *memo = t_ids;
  if (!memo || !line || attr_access_instance_table(line)) return object_attr_get(line, name);
  follow_changes(*memo);
  t_class *c = object_class(line);
  const qor_class_cache *cache = c ? qor_class::cache_get(c) : nullptr;
  if (!cache) return object_attr_get(line, name);
  const uint32_t class_generation = __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE);
  for (class_attr_found &f : memo->class_attrs) {
    if (f.cls != c || f.name != name) continue;
    if (f.cache != cache || f.class_generation != class_generation) {
      f.cache = cache;
      f.class_generation = class_generation;
      f.attr = class_attr_get(c, name);
    }
    // None in the class: the class's hook may answer.
    return f.attr ? f.attr : object_attr_get(line, name);
  }
  t_object *a = class_attr_get(c, name);
  if (!a) return object_attr_get(line, name);
  memo->class_attrs.push_back({c, cache, class_generation, name, a});
  return a;
}

t_symbol *jpatchline_end_id(t_object *box) {
  id_memo *memo = t_ids;
  if (!memo || !box) return box ? jbox_get_id(box) : nullptr;
  follow_changes(*memo);
  auto found = memo->boxes.find(box);
  if (found != memo->boxes.end()) {
    const id_field &f = found->second;
    t_qor_int offset = 0;
    if (object_class(box) == f.cls && __atomic_load_n(&f.cache->generation, __ATOMIC_ACQUIRE) == f.class_generation &&
        plain_symbol_field(f.attr, &offset) && offset == f.offset) {
      t_symbol *id;
      memcpy(&id, (const char *)box + f.offset, sizeof id);
      return id;
    }
    memo->boxes.erase(found);
  }
  t_symbol *id = jbox_get_id(box);
  if (attr_generation() == memo->generation) note_field(*memo, box);
  return id;
}
