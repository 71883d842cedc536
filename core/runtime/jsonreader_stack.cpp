// The reader's parse stack: pushing entries, popping them into the entry
// below, and freeing what is left after a parse.
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader_private.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

namespace {

t_jsonreader_stack_entry *entry_of(t_llelem *node) {
  return node ? static_cast<t_jsonreader_stack_entry *>(node->thing) : nullptr;
}

// An entry that held its atoms' objects until they were handed on.
void retire(t_jsonreader *x, t_jsonreader_stack_entry *e) {
  e->s_argc = 0;
  linklist_removenode(x->r_stack, &e->s_node);
  x->r_top = entry_of(x->r_stack->head);
  e->s_nextfree = x->r_spare;
  x->r_spare = e;
}

t_qor_err pop_dictionary(t_jsonreader_stack_entry *e, t_jsonreader_stack_entry *below) {
  if (e->s_argc != 1) post("jsonreader_pop: MODE_DICTIONARY: argc not 1!");
  return jsonreader_stack_entry_appendatoms(below, e->s_argc, e->s_argv);
}

void pop_key(t_jsonreader *x, t_jsonreader_stack_entry *e) {
  if (!e->s_argc) {
    x->r_key = nullptr;
    return;
  }
  t_atom *a = &e->s_argv[0];
  if (a->a_type == A_OBJ) {
    // A key given as a string object becomes the symbol of its text.
    string_toatom(a, 1);
  }
  x->r_key = a->a_type == A_SYM ? a->a_w.w_sym : atom_getsym(a);
}

t_qor_err pop_dictvalue(t_jsonreader_stack_entry *e, t_jsonreader_stack_entry *below) {
  if (!below->s_argc || below->s_argv[0].a_type != A_OBJ) {
    post("jsonreader_pop: MODE_OBJECT: e1 is not an obj!");
    return QOR_ERR_GENERIC;
  }
  auto *d = reinterpret_cast<t_dictionary *>(below->s_argv[0].a_w.w_obj);
  t_atom value;
  if (e->s_argc > 1) {
    value = e->s_argv[1];
  } else {
    value.a_type = A_NOTHING;
    value.a_w.w_long = 0;
  }
  t_symbol *key = e->s_argc ? e->s_argv[0].a_w.w_sym : nullptr;
  return dictionary_appendatom(d, key, &value);
}

t_qor_err pop_array(t_jsonreader_stack_entry *e, t_jsonreader_stack_entry *below) {
  t_atomarray *a = atomarray_new(e->s_argc, e->s_argv);
  if (!a) return QOR_ERR_GENERIC;
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  t_atom arr;
  arr.a_type = A_OBJ;
  arr.a_w.w_obj = reinterpret_cast<t_object *>(a);
  if (jsonreader_stack_entry_appendatoms(below, 1, &arr) != QOR_ERR_NONE) {
    // The elements stay with the entry, which frees them with the failure.
    atomarray_flags(a, 0);
    object_free(a);
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err jsonreader_push(t_jsonreader *x, t_qor_int mode, const t_atom *atom) {
  t_jsonreader_stack_entry *e = x->r_spare;
  if (e) {
    x->r_spare = e->s_nextfree;
    e->s_mode = (int32_t)mode;
  } else {
    e = jsonreader_stack_entry_new(x, mode);
    if (!e) return QOR_ERR_GENERIC;
  }
  e->s_nextfree = nullptr;
  if (atom) {
    // Every entry has room for at least four atoms.
    json_store_atom(&e->s_argv[0], atom->a_type, json_atom_word(*atom));
    e->s_argc = 1;
  }
  linklist_insertnodeindex(x->r_stack, &e->s_node, -1);
  x->r_top = e;
  return QOR_ERR_NONE;
}

t_qor_err jsonreader_pop(t_jsonreader *x, t_qor_int expected) {
  t_jsonreader_stack_entry *e = x->r_top;
  if (!e || e->s_mode != expected) return QOR_ERR_GENERIC;
  t_jsonreader_stack_entry *below = entry_of(e->s_node.next);
  t_qor_err err = QOR_ERR_NONE;
  switch (e->s_mode) {
    case JSON_MODE_DICTIONARY:
      err = below ? pop_dictionary(e, below) : QOR_ERR_GENERIC;
      break;
    case JSON_MODE_KEY:
      pop_key(x, e);
      break;
    case JSON_MODE_DICTVALUE:
      err = below ? pop_dictvalue(e, below) : QOR_ERR_GENERIC;
      break;
    case JSON_MODE_ARRAY:
      err = below ? pop_array(e, below) : QOR_ERR_GENERIC;
      break;
    default:
      break;
  }
  if (err != QOR_ERR_NONE) return err;
  retire(x, e);
  return QOR_ERR_NONE;
}

t_qor_err jsonreader_turn(t_jsonreader *x, t_qor_int from, t_qor_int to) {
  t_jsonreader_stack_entry *e = x->r_top;
  if (!e || e->s_mode != from) return QOR_ERR_GENERIC;
  t_jsonreader_stack_entry *below = entry_of(e->s_node.next);
  if (from == JSON_MODE_KEY) {
    pop_key(x, e);
  } else if (from != JSON_MODE_DICTVALUE || !below || pop_dictvalue(e, below) != QOR_ERR_NONE) {
    return QOR_ERR_GENERIC;
  }
  // The entry stays on top in its new mode, holding the key for a value.
  e->s_mode = (int32_t)to;
  e->s_argc = 0;
  if (to == JSON_MODE_DICTVALUE) {
    json_store_atom(&e->s_argv[0], A_SYM, (uint64_t)(uintptr_t)x->r_key);
    e->s_argc = 1;
  }
  return QOR_ERR_NONE;
}

void jsonreader_stack_dispose(t_jsonreader *x) {
  t_linklist *stack = x->r_stack;
  // The nodes belong to the entries: take them out before the list goes.
  while (t_jsonreader_stack_entry *e = entry_of(stack->head)) {
    linklist_removenode(stack, &e->s_node);
    object_free(e);
  }
  object_free(stack);
  x->r_stack = nullptr;
  x->r_top = nullptr;
  while (t_jsonreader_stack_entry *e = x->r_spare) {
    x->r_spare = e->s_nextfree;
    object_free(e);
  }
}
