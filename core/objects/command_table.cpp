// Command tables in the class's extra table.
#include "core/objects/command_table.h"
#include "core/objects/dispatch.h"

#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

struct command_symbols {
  t_symbol *commandtab, *enablertab;
};

// The symbols are made on the first call, not while the program loads.
const command_symbols &sym() {
  static const command_symbols s = {gensym("commandtab"), gensym("enablertab")};
  return s;
}

// The class's table under key, made read-only on first use. Functions are
// stored as data: the table never frees or messages them.
t_hashtab *table_enforce(t_class *c, t_symbol *key) {
  t_hashtab *t = (t_hashtab *)class_extra_lookup(c, key);
  if (t) return t;
  t = hashtab_new(0);
  if (!t) return nullptr;
  hashtab_flags(t, QOR_HOLD_DATA);
  hashtab_readonly(t, 1);
  if (class_extra_store(c, key, (t_object *)t) != QOR_ERR_NONE) {
    // The class did not take the table, so it is still owned here and must be freed.
    object_free(t);
    return nullptr;
  }
  return t;
}

t_qor_err lookup(t_object *x, t_symbol *key, t_symbol *name, method *fn) {
  // Cleared first, so every failing path leaves the caller with a null function.
  if (fn) *fn = nullptr;
  t_class *c = x && x->o_messlist ? object_class(x) : nullptr;
  t_hashtab *t = c ? (t_hashtab *)class_extra_lookup(c, key) : nullptr;
  if (!t) return QOR_ERR_GENERIC;
  t_object *value = nullptr;
  t_qor_err err = hashtab_lookup(t, name, &value);
  if (fn) *fn = QOR_METHOD(value);
  return err;
}

}  // namespace

t_qor_err class_addcommand(t_class *c, method cmd, method enabler, method handler, const char *name) {
  if (!c || !cmd || !name) return QOR_ERR_INVALID_PTR;
  // Both tables are obtained before anything is registered, so a failure here leaves neither the
  // message nor a command entry behind.
  t_hashtab *commands = table_enforce(c, sym().commandtab);
  t_hashtab *enablers = table_enforce(c, sym().enablertab);
  if (!commands || !enablers) return QOR_ERR_GENERIC;
  // The message and the table can lead to different functions: sending the message runs handler
  // when one is given, while object_handlecommand always runs cmd.
  class_addmethod(c, handler ? handler : cmd, name, A_GIMMERET, 0);
  t_symbol *s = gensym(name);
  hashtab_store(commands, s, (t_object *)(void *)cmd);
  if (enabler) hashtab_store(enablers, s, (t_object *)(void *)enabler);
  return QOR_ERR_NONE;
}

t_qor_err object_getcommand(t_object *x, t_symbol *name, method *cmd) {
  return lookup(x, sym().commandtab, name, cmd);
}

t_qor_err object_getenabler(t_object *x, t_symbol *name, method *enabler) {
  return lookup(x, sym().enablertab, name, enabler);
}

t_qor_err object_handlecommand(t_object *x, t_symbol *name, t_qor_int argc, t_atom *argv, t_atom *rv) {
  method cmd = nullptr;
  // A missing command is not reported as an error: the result is 0 and rv is not written.
  if (object_getcommand(x, name, &cmd) != QOR_ERR_NONE || !cmd) return QOR_ERR_NONE;
  return call_method_typed(cmd, x, name, argc, argv, rv);
}

t_qor_int object_commandenabled(t_object *x, t_symbol *name) {
  method enabler = nullptr;
  // A command without an enabler counts as disabled.
  if (object_getenabler(x, name, &enabler) != QOR_ERR_NONE || !enabler) return 0;
  // The name is passed along, so one enabler can serve several commands and tell them apart.
  return dispatch_call<t_qor_int>(enabler, x, name);
}
