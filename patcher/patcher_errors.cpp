// Obtrusive errors: one entry per text in the patcher that shows them, the
// owner told on dismissal; and the dispatcher that sends atoms to a box.
#include "patcher/patcher_errors.h"

#include <stdint.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/jpatcher_private.h"

namespace {

// Keeps a list of error entries on a patcher, each a dictionary with an object, an optional owner,
// a param and the message text. A new error goes to the nearest patcher up the chain with a view
// to show it, or to the console path when there is none. Raising an error appends an entry and
// notifies; dismissing it tells the owner, deletes the entry and usually notifies again. Entries
// do not own their objects, so lookups check that these are live before handing them out. The send
// functions are separate and turn an atom list into a typed message.
struct error_syms {
  t_symbol *object = gensym("object");
  t_symbol *owner = gensym("owner");
  t_symbol *param = gensym("param");
  t_symbol *message = gensym("message");
  t_symbol *obtrusiveerror = gensym("obtrusiveerror");
  t_symbol *errordismissed = gensym("errordismissed");
  t_symbol *vis = gensym("vis");
  t_symbol *_int = gensym("int");
  t_symbol *_float = gensym("float");
  t_symbol *list = gensym("list");
};

// The table is built on the first call, so gensym does not run during static initialization.
const error_syms &es() {
  static const error_syms s;
  return s;
}

t_linklist *errors_of(t_jpatcher *x) { return x ? (t_linklist *)x->p_obtrusiveerrors : nullptr; }

t_dictionary *entry_at(t_jpatcher *x, t_qor_int index) {
  t_linklist *list = errors_of(x);
  return list && index >= 0 ? (t_dictionary *)linklist_getindex(list, index) : nullptr;
}

// A missing key gives null, which is also how an entry looks after jpatcher_obtrusive_forgetbox
// has dropped its object or owner.
t_object *entry_object(t_dictionary *e, t_symbol *key) {
  t_object *o = nullptr;
  if (dictionary_getobject(e, key, &o)) return nullptr;
  return o;
}

// The owner and param are read from the entry, so the owner must be told before the entry is
// deleted. An index without an entry does nothing.
void dismiss(t_jpatcher *x, t_qor_int index, bool notify) {
  t_dictionary *e = entry_at(x, index);
  if (!e) return;
  if (t_object *owner = entry_object(e, es().owner)) {
    t_qor_int param = 0;
    dictionary_getlong(e, es().param, &param);
    // The owner may have been freed since the error was raised, so the registry is asked before
    // the message is sent. The integer param is turned back into the pointer that was given when
    // raising.
    if (object_islive(owner)) object_method(owner, es().errordismissed, (void *)(intptr_t)param);
  }
  linklist_deleteindex(errors_of(x), index);
  if (notify) jpatcher_patchernotify(x, es().obtrusiveerror);
}

}  // namespace

void jpatcher_obtrusive_forgetbox(t_jpatcher *x, t_object *box) {
  t_linklist *list = errors_of(x);
  if (!list || !box) return;
  t_object *held = jpatcher_boxobject(box);
  // Only the references go; the entry and its text stay in the list, so the error is still shown
  // and counted.
  for (t_object *e : jpatcher_snapshot(list))
    for (t_symbol *key : {es().object, es().owner}) {
      t_object *o = entry_object((t_dictionary *)e, key);
      // An error can name either the box or the object inside it, so both are compared.
      if (o && (o == box || o == held)) dictionary_chuckentry((t_dictionary *)e, key);
    }
}

t_qor_int jpatcher_match_obstrusive_cb(t_object *entry, const char *text) {
  const char *message = nullptr;
  if (!entry || !text || dictionary_getstring((t_dictionary *)entry, es().message, &message) || !message) return 0;
  return strcmp(message, text) == 0;
}

namespace {

// jpatcher_match_obstrusive_cb in the comparison type of the lists.
t_qor_int same_error_text(void *entry, void *text) {
  return jpatcher_match_obstrusive_cb((t_object *)entry, (const char *)text);
}

}  // namespace

void jpatcher_error_obtrusive_owner(t_object *p, t_object *x, const char *text, t_object *owner,
                                    void *parameter) {
  if (!text) return;
  t_jpatcher *patcher = (t_jpatcher *)p;
  // The nearest patcher up the chain with a visible view in a window.
  t_object *view = nullptr;
  // An invalid patcher starts as null, which skips the climb and leads to the console path.
  t_jpatcher *shown = jpatcher_valid(patcher) ? patcher : nullptr;
  while (shown && !(view = jpatcher_getview(shown, 1 | 2))) {
    t_object *box = shown->p_box;
    // The climb goes from a subpatcher to the patcher that contains its box; a patcher without a
    // box ends it.
    shown = box ? (t_jpatcher *)jpatcher_asbox(box)->b_patcher : nullptr;
    if (!jpatcher_valid(shown)) shown = nullptr;
  }
  if (!view) {
    // No window shows it: a console error, its owner still told on dismissal.
    jpatcher_kernel_error_pending(p, x, text, owner, parameter);
    return;
  }
  if (shown != patcher) {
    // The second call finds a view on its own patcher at once, so this goes only one level deep.
    jpatcher_error_obtrusive_owner(&shown->p_ob, x, text, owner, parameter);
    return;
  }
  // The list is made with the first error, so a patcher without errors has none and counts 0.
  if (!patcher->p_obtrusiveerrors) patcher->p_obtrusiveerrors = (t_object *)linklist_new();
  t_linklist *list = errors_of(patcher);
  if (!list) return;
  void *found = nullptr;
  // Raising the same text twice leaves one entry with the first object, owner and param; the later
  // ones are not recorded.
  if (linklist_findfirst(list, &found, same_error_text, (void *)text) >= 0 && found) return;
  t_dictionary *e = dictionary_new();
  if (!e) return;
  // The hold flag keeps the dictionary from freeing the object along with the entry.
  dictionary_appendobject_flags(e, es().object, x, QOR_HOLD_DATA);
  if (owner) dictionary_appendobject_flags(e, es().owner, owner, QOR_HOLD_DATA);
  dictionary_appendlong(e, es().param, (t_qor_int)(intptr_t)parameter);
  dictionary_appendstring(e, es().message, text);
  linklist_append(list, e);
  // This comes after the append, so a listener that reads the list finds the new entry complete.
  jpatcher_patchernotify(patcher, es().obtrusiveerror);
  object_method(view, es().vis);
}

void jpatcher_error_obtrusive(t_object *p, t_object *x, const char *text) {
  jpatcher_error_obtrusive_owner(p, x, text, nullptr, nullptr);
}

void jpatcher_error_dismiss(t_object *p) {
  if (jpatcher_valid((t_jpatcher *)p)) jpatcher_clearall_obtrusiveerrors((t_jpatcher *)p);
  jpatcher_kernel_error_dismiss(p);
}

void jpatcher_error(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  char *text = nullptr;
  t_qor_int size = 0;
  // atom_gettext allocates the text here, and it is freed below even when it is empty and raises
  // nothing.
  if (!x || argc < 1 || atom_gettext(argc, argv, &size, &text, 0) || !text) return;
  if (text[0]) jpatcher_error_obtrusive_owner(&x->p_ob, nullptr, text, nullptr, nullptr);
  sysmem_freeptr(text);
}

t_qor_int jpatcher_obtrusiveerror_count(t_jpatcher *x) {
  t_linklist *list = errors_of(x);
  return list ? linklist_getsize(list) : 0;
}

t_qor_err jpatcher_get_obtrusiveerror(t_jpatcher *x, t_qor_int index, t_object **object, const char **text,
                                      t_object **owner, t_qor_int *param) {
  // Both are cleared before the lookup, so an index without an entry leaves them null.
  if (object) *object = nullptr;
  if (text) *text = nullptr;
  t_dictionary *e = entry_at(x, index);
  if (!e) return QOR_ERR_GENERIC;
  if (text) dictionary_getstring(e, es().message, text);
  // Entries hold their objects without owning them: asked of the object
  // registry, a freed one is never read.
  if (object) {
    t_object *o = entry_object(e, es().object);
    *object = object_islive(o) ? o : nullptr;
    if (owner) {
      t_object *w = entry_object(e, es().owner);
      *owner = object_islive(w) ? w : nullptr;
    }
    if (param) dictionary_getlong(e, es().param, param);
  }
  return QOR_ERR_NONE;
}

// The answer is no error even when the index has no entry.
t_qor_err jpatcher_clear_obtrusiveerror(t_jpatcher *x, t_qor_int index) {
  dismiss(x, index, true);
  return QOR_ERR_NONE;
}

void jpatcher_clearall_obtrusiveerrors(t_jpatcher *x) {
  t_linklist *list = errors_of(x);
  if (!list) return;
  // A patcher being freed sends no notifications, though owners are still told. Each dismissal
  // removes entry 0, so the next one moves up until the list is empty.
  const bool notify = !x->p_freeing;
  while (linklist_getsize(list) > 0) dismiss(x, 0, notify);
  object_free(list);
  // Clearing the pointer lets the next error make a new list instead of using the freed one.
  x->p_obtrusiveerrors = nullptr;
}

void *jpatcher_sendmessage(t_object *target, long argc, t_atom *argv) {
  if (!target || argc < 1 || !argv) return nullptr;
  switch (argv[0].a_type) {
    case A_INT:
      // A single 3 is sent as "int", while 3 4 is sent as "list" with both atoms; only the first
      // atom's type is looked at.
      return typedmess(target, argc == 1 ? es()._int : es().list, argc, argv);
    case A_FLOAT:
      return typedmess(target, argc == 1 ? es()._float : es().list, argc, argv);
    case A_SYM:
      // The symbol becomes the message name and is taken off the arguments: "set 5" sends "set"
      // with the one atom 5.
      return typedmess(target, argv[0].a_w.w_sym, argc - 1, argv + 1);
    default:
      return nullptr;
  }
}

void *jpatcher_sendbox(t_jpatcher *, t_object *box, long argc, t_atom *argv) {
  return jpatcher_sendmessage(box, argc, argv);
}

void *jpatcher_sendobj(t_jpatcher *, t_object *box, long argc, t_atom *argv) {
  t_object *held = jpatcher_boxobject(box);
  // A box without an object of its own receives the message itself.
  return jpatcher_sendmessage(held ? held : box, argc, argv);
}

void jpatcher_errors_initclass(void) {
  if (t_class *c = jpatcher_class()) class_addmethod(c, QOR_METHOD(jpatcher_error), "error", A_GIMME, 0);
}
