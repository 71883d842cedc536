/*
 * Reads the two ends of a cord through its attributes and keeps a temporary flag per cord as an
 * entry under one private key, where a missing entry means 0.
 */
#include "patcher/patchline_least.h"

#include "core/attr_typed.h"
#include "core/linklist.h"
#include "core/obex.h"
#include "core/symbol.h"

t_object *jpatchline_get_box1(t_object *line) {
  static t_symbol *const ps_box1 = gensym("box1");
  return line ? (t_object *)object_attr_getobj(line, ps_box1) : nullptr;
}

t_object *jpatchline_get_box2(t_object *line) {
  static t_symbol *const ps_box2 = gensym("box2");
  return line ? (t_object *)object_attr_getobj(line, ps_box2) : nullptr;
}

namespace {
t_symbol *temp_key() {
  static t_symbol *const s = gensym("#jpatchline_temp");
  return s;
}
}  // namespace

void jpatchline_settemp(t_object *line, t_atom_long on) {
  if (!line) return;
  // The stored value is the number 1 cast to a pointer, not an object, hence OBJ_FLAG_DATA;
  // clearing removes the entry instead of storing a 0.
  if (on) object_obex_storeflags(line, temp_key(), (t_object *)(intptr_t)1, OBJ_FLAG_DATA);
  else object_obex_chuck(line, temp_key());
}

t_atom_long jpatchline_gettemp(t_object *line) {
  t_object *v = nullptr;
  return line && !object_obex_lookup(line, temp_key(), &v) && v ? 1 : 0;
}

void jpatchline_cleartemp(t_object *line) { jpatchline_settemp(line, 0); }

void jpatchline_counttemp(t_object *line, long *n) {
  if (n && jpatchline_gettemp(line)) (*n)++;
}
