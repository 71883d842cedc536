// The JSON reader's classes, making and freeing readers, and the queries
// about the stack and the last parse.
#include "core/runtime/jsonreader.h"

#include <mutex>

#include "core/objects/class.h"
#include "core/runtime/jsonreader_private.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

using qor_method::as_method;

std::once_flag s_once;
t_class *s_reader_class = nullptr;
t_class *s_entry_class = nullptr;

// Indexed by e_jsonreader_mode, so the order must follow the enum. Modes 4 and 8 share one name.
const char *const k_mode_names[10] = {"unknown", "done",  "dictionary", "key",    "string",
                                      "dictvalue", "value", "number",     "string", "array"};

}  // namespace

void jsonreader_initclass(void) {
  // Threads that arrive during the first call wait here, so both class pointers are set when any
  // caller goes on.
  std::call_once(s_once, [] {
    t_symbol *nobox = gensym("nobox");
    t_class *c = class_new("jsonreader", as_method(jsonreader_new), as_method(jsonreader_free),
                           sizeof(t_jsonreader), nullptr, 0);
    class_addmethod(c, as_method(jsonreader_parse), "parse", A_CANT, 0);
    class_addmethod(c, as_method(jsonreader_parse_len), "parse_len", A_CANT, 0);
    class_addmethod(c, as_method(jsonreader_errorstring), "errorstring", A_CANT, 0);
    class_register(nobox, c);
    t_class *e = class_new("jsonreader_stack_entry", as_method(jsonreader_stack_entry_new),
                           as_method(jsonreader_stack_entry_free), sizeof(t_jsonreader_stack_entry), nullptr,
                           A_CANT, 0);
    class_register(nobox, e);
    s_entry_class = e;
    s_reader_class = c;
  });
}

t_class *jsonreader_class(void) {
  jsonreader_initclass();
  return s_reader_class;
}

t_jsonreader *jsonreader_new(void) {
  jsonreader_initclass();
  // Every field starts at zero.
  return static_cast<t_jsonreader *>(object_alloc(s_reader_class));
}

// Keeps only the pointer, and parses do not reset it. Keys are matched by symbol address, so the
// list must hold symbols from gensym.
void jsonreader_setunsignedkeys(t_jsonreader *x, t_symbol *const *keys) {
  if (x) x->r_unsignedkeys = keys;
}

// Releases what the reader holds, not the memory of x itself.
void jsonreader_free(t_jsonreader *x) {
  if (!x) return;
  if (x->r_stack) jsonreader_stack_dispose(x);
  sysmem_freeptr(x->r_buf);
  x->r_buf = nullptr;
}

const char *jsonreader_modestring(t_jsonreader *x) {
  t_qor_int mode = x ? x->r_endmode : -1;
  // -1 stands for a null reader or a parse that ended with no entry on the stack; it must not
  // reach the table as an index.
  if (mode < 0 || mode > 9) return k_mode_names[0];
  return k_mode_names[mode];
}

t_qor_int jsonreader_gettopmode(t_jsonreader *x) {
  if (!x || !x->r_top) return -1;
  return x->r_top->s_mode;
}

t_qor_err jsonreader_append_atoms(t_jsonreader *x, t_qor_int count, const t_atom *atoms) {
  if (!x || !x->r_top) return QOR_ERR_GENERIC;
  return jsonreader_stack_entry_appendatoms(x->r_top, count, atoms);
}

// ---- Stack entries ------------------------------------------------------------

t_jsonreader_stack_entry *jsonreader_stack_entry_new(t_jsonreader *reader, t_qor_int mode) {
  jsonreader_initclass();
  auto *e = static_cast<t_jsonreader_stack_entry *>(object_alloc(s_entry_class));
  if (!e) return nullptr;
  // Four atoms hold a dictionary entry (one) or a key with its value (two) without growing; long
  // arrays grow in appendatoms.
  e->s_argv = reinterpret_cast<t_atom *>(sysmem_newptr(4 * sizeof(t_atom)));
  if (!e->s_argv) {
    object_free(e);
    return nullptr;
  }
  e->s_reader = reader;
  e->s_mode = (int32_t)mode;
  e->s_argc = 0;
  e->s_capacity = 4;
  // Lets code that follows the stack's nodes get back to the entry, as the parser's comma step
  // does through s_node.next->thing.
  e->s_node.thing = e;
  return e;
}

void jsonreader_stack_entry_free(t_jsonreader_stack_entry *e) {
  if (!e) return;
  // Without an error the objects now belong to a dictionary, an array or the caller, and freeing
  // them here would leave those with dangling pointers. The parse therefore sets r_error before it
  // disposes of the stack.
  if (e->s_reader && e->s_reader->r_error) {
    for (t_qor_int i = 0; i < e->s_argc; i++)
      if (e->s_argv[i].a_type == A_OBJ && e->s_argv[i].a_w.w_obj) object_free(e->s_argv[i].a_w.w_obj);
  }
  e->s_argc = 0;
  sysmem_freeptr(e->s_argv);
  e->s_argv = nullptr;
}

t_qor_err jsonreader_stack_entry_appendatoms(t_jsonreader_stack_entry *e, t_qor_int count, const t_atom *atoms) {
  // Null atoms are accepted only with a count of 0.
  if (!e || count < 0 || (count && !atoms)) return QOR_ERR_GENERIC;
  t_qor_int need = e->s_argc + count;
  if (need > e->s_capacity) {
    // Doubles until all fit: 4 atoms held and 5 more need 9, so the capacity goes from 4 to 8 to
    // 16.
    t_qor_int cap = e->s_capacity > 0 ? e->s_capacity : 4;
    while (cap < need) cap *= 2;
    // The old block stays in place until the new one exists, so a failure leaves the entry as it
    // was and the caller still owns the objects in atoms. Since growth frees the old block before
    // atoms is read, atoms must not point into this entry's own s_argv.
    auto *block = reinterpret_cast<t_atom *>(sysmem_newptr((size_t)cap * sizeof(t_atom)));
    if (!block) return QOR_ERR_GENERIC;
    for (t_qor_int i = 0; i < e->s_argc; i++) block[i] = e->s_argv[i];
    sysmem_freeptr(e->s_argv);
    e->s_argv = block;
    e->s_capacity = cap;
  }
  for (t_qor_int i = 0; i < count; i++) e->s_argv[e->s_argc + i] = atoms[i];
  e->s_argc = need;
  return QOR_ERR_NONE;
}
