// The dict and dictwrap classes: construction, the name, the whole-dictionary
// messages and dictwrap's typed calls.
#include <stddef.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/proxy.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "internals/dict_private.h"
#include "internals/dictobj.h"

using namespace dict_impl;

namespace {

// Implements two message-driven classes over one struct, t_dict_object: dict, with four outlets
// and a second inlet, and dictwrap, which has none and answers through a result atom. Both hold a
// dictionary registered under d_name, so objects given the same name work on the same contents.
// dict_new builds either class and binds the name through dict_setname; dict_free gives up what
// was bound. Contents coming from another dictionary are copied in place, which keeps the
// registration intact. File and coll work passes through defer. dictobj_initclass must run before
// an object can be made, since dict_new refuses while the class pointers are null.
t_class *s_dict = nullptr;
t_class *s_dictwrap = nullptr;

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

// These index d_outlets and follow the same order as the outlet texts in dict_assist, so a change
// here has to be made there too.
enum { OUT_DICTIONARY, OUT_VALUES, OUT_KEYS, OUT_NAMES };

t_symbol *ps_dictionary() {
  static t_symbol *const s = gensym("dictionary");
  return s;
}

// ---- The name ---------------------------------------------------------------------

// A new name registers an empty dictionary under it (or joins the one there)
// and gives up this object's hold on the dictionary of the old name.
t_qor_err dict_setname(t_dict_object *x, t_object *, t_qor_int ac, t_atom *av) {
  t_symbol *name = ac > 0 && av && atom_gettype(av) == A_SYM ? atom_getsym(av) : nullptr;
  // A missing, non-symbol or empty argument ends up as a fresh unique name, so the object is not
  // bound to the empty symbol.
  if (!name || name == gensym("")) name = symbol_unique();
  // Setting the current name again changes nothing. The dictionary is tested as well, so an object
  // that has a name but no dictionary yet still registers one.
  if (name == x->d_name && x->d_dictionary) return QOR_ERR_NONE;
  // If the name is taken, the new empty dictionary is freed and the registered one comes back: a
  // second object named "a" ends up with the first one's pointer and contents.
  t_dictionary *d = dictobj_register(dictionary_new(), &name);
  if (!d) {
    object_error(&x->d_ob, "cannot register a dictionary named %s", name->s_name);
    return QOR_ERR_GENERIC;
  }
  // The old dictionary is let go last. A failed registration has returned by now, leaving the
  // previous name and dictionary in force.
  t_dictionary *old = x->d_dictionary;
  x->d_dictionary = d;
  x->d_name = name;
  if (old) object_free(old);
  return QOR_ERR_NONE;
}

// ---- Construction --------------------------------------------------------------------

void dict_free(t_dict_object *x) {
  // The tests for null matter because dict_new frees an object that got no dictionary, and because
  // a dictwrap has no proxy.
  if (x->d_editor) object_free(x->d_editor);
  x->d_editor = nullptr;
  if (x->d_proxy) proxy_delete(x->d_proxy);
  if (x->d_dictionary) object_free(x->d_dictionary);
  x->d_dictionary = nullptr;
}

void dict_deferred_import(t_dict_object *x, t_symbol *s, long, t_atom *) { dict_import(x, s); }

void *dict_new(t_symbol *s, long argc, t_atom *argv) {
  // Both classes share this constructor, and the name it was called with decides which one is
  // made.
  const bool wrap = s == gensym("dictwrap");
  t_class *c = wrap ? s_dictwrap : s_dict;
  if (!c) return nullptr;
  auto *x = (t_dict_object *)object_alloc(c);
  if (!x) return nullptr;
  t_symbol *unique = symbol_unique();
  if (!wrap) {
    // Each new outlet goes to the left of those already there, so they are made in reverse: names
    // first, and the dictionary outlet last to become the leftmost.
    x->d_outlets[OUT_NAMES] = outlet_new(x, nullptr);
    x->d_outlets[OUT_KEYS] = outlet_new(x, nullptr);
    x->d_outlets[OUT_VALUES] = outlet_new(x, nullptr);
    x->d_outlets[OUT_DICTIONARY] = outlet_new(x, "dictionary");
    // The proxy is inlet 1. It records the receiving inlet in d_inletnum, which dict_dictionary
    // asks for through proxy_getinlet.
    x->d_proxy = proxy_new(x, 1, &x->d_inletnum);
  }
  // Counts the arguments before the first @attribute. With "foo data.json @embed 1" it is 2, so
  // foo is the name and data.json the file; with "foo @embed 1" it is 1 and there is no file.
  const t_qor_int plain = argv ? attr_args_offset((short)argc, argv) : 0;
  t_symbol *name = plain >= 1 && atom_gettype(argv) == A_SYM ? atom_getsym(argv) : nullptr;
  t_symbol *file = plain >= 2 && atom_gettype(argv + 1) == A_SYM ? atom_getsym(argv + 1) : nullptr;
  // Attributes go first: an @name among them runs dict_setname, and the dictionary it binds makes
  // the test below skip the positional name.
  if (argv) attr_args_process(x, (short)argc, argv);
  if (!x->d_dictionary) {
    t_atom a;
    atom_setsym(&a, name ? name : unique);
    dict_setname(x, nullptr, 1, &a);
  }
  // dict_setname has already reported the failure. The half-built object goes through dict_free,
  // and null tells the caller that nothing was made.
  if (!x->d_dictionary) {
    object_free(x);
    return nullptr;
  }
  // A box made from a saved box dictionary takes back its embedded contents.
  t_object *box = wrap ? nullptr : gensym("#D")->s_thing;
  // The "data" entry is what dict_appendtodictionary writes when embed is on. It is copied, so the
  // box dictionary keeps its own, and a dictionary shared by name gets these contents for every
  // holder.
  t_object *data = nullptr;
  if (is_dictionary(box) && dictionary_getdictionary((t_dictionary *)box, gensym("data"), &data) == 0 &&
      is_dictionary(data))
    replace_contents(x->d_dictionary, (t_dictionary *)data);
  // Queued at low priority, so the import runs after construction and its file is read after any
  // embedded contents were restored.
  if (file && file != gensym("")) defer_low(x, M(dict_deferred_import), file, 0, nullptr);
  return x;
}

// ---- Whole-dictionary messages -------------------------------------------------------

void send_reference(t_dict_object *x) {
  t_atom a;
  // What leaves the outlet is the name, not a pointer: an object named foo sends "dictionary foo",
  // and the receiver looks foo up in the registry.
  atom_setsym(&a, x->d_name);
  outlet_anything(x->d_outlets[OUT_DICTIONARY], ps_dictionary(), 1, &a);
}

void dict_bang(t_dict_object *x) { send_reference(x); }

// An unknown name leaves the contents as they are; the reference is sent
// either way.
void dict_dictionary(t_dict_object *x, t_symbol *name) {
  // Working from a copy keeps the two names independent afterwards. It also means that naming this
  // object's own dictionary does not read from the one being overwritten.
  if (t_dictionary *copy = dictobj_findregistered_clone(name)) {
    replace_contents(x->d_dictionary, copy);
    object_free(copy);
  }
  // Inlet 0 stores and sends; the proxy inlet stores without sending.
  if (proxy_getinlet(&x->d_ob) == 0) send_reference(x);
  notify_modified(x->d_dictionary);
}

// Copies as dict_dictionary does, but sends no reference whichever inlet it came in by. An unknown
// name leaves the contents alone.
void dict_clone(t_dict_object *x, t_symbol *name) {
  if (t_dictionary *copy = dictobj_findregistered_clone(name)) {
    replace_contents(x->d_dictionary, copy);
    object_free(copy);
  }
}

void dict_clear(t_dict_object *x) {
  if (!x->d_dictionary) return;
  // Emptied in place rather than replaced, so the registration stays and others sharing the name
  // see the empty dictionary too.
  dictionary_clear(x->d_dictionary);
  notify_modified(x->d_dictionary);
}

void dict_getsyntax(t_dict_object *, t_symbol **syntax) {
  if (syntax) *syntax = gensym(".js");
}

void dict_appendtodictionary(t_dict_object *x, t_dictionary *boxdict) {
  if (!x->d_embed || !boxdict || !x->d_dictionary) return;
  // The box dictionary takes ownership of what is appended to it, so it is given a clone; the live
  // dictionary has to remain with this object and its name.
  if (t_dictionary *copy = dictionary_clone(x->d_dictionary))
    dictionary_appenddictionary(boxdict, gensym("data"), (t_object *)copy);
}

void dict_assist(t_dict_object *, void *, long m, long a, char *s) {
  static const char *const inlets[] = {"dictionary input clones and sends, bang sends",
                                       "dictionary input clones but does not send"};
  static const char *const outlets[] = {"dictionary", "value for an invidual key in response to the 'get' message",
                                        "list of keys in response to 'getkeys' message",
                                        "list of dictionaries in response to 'getnames' message"};
  if (!s) return;
  // An m of 1 asks about an inlet, another value about an outlet. An index outside the table gives
  // an empty text: m 1 with a 2 is past the two inlets.
  const char *text = m == 1 ? (a >= 0 && a < 2 ? inlets[a] : "") : (a >= 0 && a < 4 ? outlets[a] : "");
  strcpy(s, text);
}

void dict_dblclick(t_dict_object *x) { dict_edit(x); }

// The file and coll messages run on the main thread.
void run_import(t_dict_object *x, t_symbol *s, long, t_atom *) { dict_import(x, s); }
void run_export(t_dict_object *x, t_symbol *s, long, t_atom *) { dict_export(x, s); }
void run_pull(t_dict_object *x, t_symbol *s, long, t_atom *) { dict_pull_from_coll(x, s); }
void run_push(t_dict_object *x, t_symbol *s, long, t_atom *) { dict_push_to_coll(x, s); }

// The name travels in defer's symbol argument and arrives as s in run_import, so no atoms need to
// be passed. The three below work alike.
void dict_import_msg(t_dict_object *x, t_symbol *s) { defer(x, M(run_import), s, 0, nullptr); }
void dict_export_msg(t_dict_object *x, t_symbol *s) { defer(x, M(run_export), s, 0, nullptr); }
void dict_pull_msg(t_dict_object *x, t_symbol *s) { defer(x, M(run_pull), s, 0, nullptr); }
void dict_push_msg(t_dict_object *x, t_symbol *s) { defer(x, M(run_push), s, 0, nullptr); }

// ---- dictwrap: typed calls -----------------------------------------------------------

t_symbol *sym_arg(long ac, t_atom *av) { return ac > 0 && av && atom_gettype(av) == A_SYM ? atom_getsym(av) : gensym(""); }
// A missing argument counts as 0, so getkeys without one leaves the keys unsorted and getnames
// passes false for all.
t_qor_int long_arg(long ac, t_atom *av) { return ac > 0 && av ? atom_getlong(av) : 0; }

t_qor_err wrap_clear(t_dict_object *x, t_symbol *, long, t_atom *, t_atom *) {
  if (!x->d_dictionary) return QOR_ERR_GENERIC;
  dict_clear(x);
  return QOR_ERR_NONE;
}

t_qor_err wrap_clone(t_dict_object *x, t_symbol *, long ac, t_atom *av, t_atom *) {
  if (!x->d_dictionary) return QOR_ERR_GENERIC;
  dict_clone(x, sym_arg(ac, av));
  return QOR_ERR_NONE;
}

t_qor_err wrap_get_msg(t_dict_object *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!x->d_dictionary) return QOR_ERR_GENERIC;
  return wrap_get(x, sym_arg(ac, av), rv);
}

t_qor_err wrap_set(t_dict_object *x, t_symbol *s, long ac, t_atom *av, t_atom *) {
  if (!x->d_dictionary) return QOR_ERR_GENERIC;
  dict_set(x, s, ac, av);
  return QOR_ERR_NONE;
}

// An array of symbols as a new atom array result; an empty one when none.
void symbols_result(t_qor_int n, t_symbol **syms, t_atom *rv) {
  t_atomarray *arr = atomarray_new(0, nullptr);
  for (t_qor_int i = 0; i < n && arr; i++) {
    t_atom a;
    atom_setsym(&a, syms[i]);
    atomarray_appendatom(arr, &a);
  }
  // The result atom takes over the array. A caller that gave no result atom has nowhere to receive
  // it, so it is freed here.
  if (arr && rv) atom_setobj(rv, arr);
  else if (arr) object_free(arr);
}

t_qor_err wrap_getkeys(t_dict_object *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!x->d_dictionary) return QOR_ERR_GENERIC;
  t_symbol **keys = nullptr;
  const t_qor_int n = keys_of(x->d_dictionary, long_arg(ac, av) != 0, &keys);
  symbols_result(n, keys, rv);
  // Just the array is ours to free. The symbols in it belong to the symbol table, and the result
  // still refers to them.
  sysmem_freeptr(keys);
  return QOR_ERR_NONE;
}

t_qor_err wrap_getnames(t_dict_object *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!x->d_dictionary) return QOR_ERR_GENERIC;
  t_symbol **names = nullptr;
  const t_qor_int n = names_of(long_arg(ac, av) != 0, &names);
  symbols_result(n, names, rv);
  sysmem_freeptr(names);
  return QOR_ERR_NONE;
}

// The worker is a template parameter because the method signature has no room for it; each
// instance is a separate function to register. QOR_ERR_NONE means the work was handed to defer,
// not that the import or export succeeded.
template <void (*Work)(t_dict_object *, t_symbol *, long, t_atom *)>
t_qor_err wrap_deferred(t_dict_object *x, t_symbol *, long ac, t_atom *av, t_atom *) {
  if (!x->d_dictionary) return QOR_ERR_GENERIC;
  defer(x, M(Work), sym_arg(ac, av), 0, nullptr);
  return QOR_ERR_NONE;
}

// ---- Classes --------------------------------------------------------------------------

void add_name_attr(t_class *c) {
  // Writes go through dict_setname, so name and dictionary change together. There is no getter, so
  // reads take d_name directly at its offset.
  class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, M(dict_setname),
                                   (t_qor_int)offsetof(t_dict_object, d_name)));
  class_attr_addattr_parse(c, "name", "category", gensym("symbol"), 0, "Dictionary");
  class_attr_addattr_parse(c, "name", "label", gensym("symbol"), 0, "Name");
  class_attr_addattr_parse(c, "name", "basic", gensym("long"), 0, "1");
}

void make_dict_class() {
  t_class *c = class_new("dict", M(dict_new), M(dict_free), sizeof(t_dict_object), nullptr, A_GIMME, 0);
  add_name_attr(c);
  // With neither getter nor setter, the value is stored straight into d_embed, which is looked at
  // when the box is saved.
  class_addattr(c, attr_offset_new("embed", gensym("long"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_dict_object, d_embed)));
  class_attr_addattr_parse(c, "embed", "category", gensym("symbol"), 0, "Storage");
  class_attr_addattr_parse(c, "embed", "label", gensym("symbol"), 0, "Embed");
  class_attr_addattr_parse(c, "embed", "style", gensym("symbol"), 0, "onoff");
  class_attr_addattr_parse(c, "embed", "basic", gensym("long"), 0, "1");
  // The argument types settle what each function may count on: A_DEFINT supplies 0 and A_DEFSYM
  // the empty symbol when nothing was sent, while A_GIMME hands over the raw atoms. A_CANT entries
  // are for calls from code and cannot be sent from a patcher.
  class_addmethod(c, M(dict_bang), "bang", 0);
  class_addmethod(c, M(dict_dictionary), "dictionary", A_SYM, 0);
  class_addmethod(c, M(dict_clone), "clone", A_SYM, 0);
  class_addmethod(c, M(dict_clear), "clear", 0);
  class_addmethod(c, M(dict_getsize), "getsize", A_SYM, 0);
  class_addmethod(c, M(dict_get), "get", A_SYM, 0);
  class_addmethod(c, M(dict_set), "set", A_GIMME, 0);
  class_addmethod(c, M(dict_append), "append", A_GIMME, 0);
  class_addmethod(c, M(dict_getkeys), "getkeys", A_DEFINT, 0);
  class_addmethod(c, M(dict_getnames), "getnames", A_DEFINT, 0);
  class_addmethod(c, M(dict_import_msg), "import", A_DEFSYM, 0);
  class_addmethod(c, M(dict_export_msg), "export", A_DEFSYM, 0);
  class_addmethod(c, M(dict_pull_msg), "pull_from_coll", A_SYM, 0);
  class_addmethod(c, M(dict_push_msg), "push_to_coll", A_SYM, 0);
  class_addmethod(c, M(dict_edit), "edit", 0);
  class_addmethod(c, M(dict_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, M(dict_appendtodictionary), "appendtodictionary", A_CANT, 0);
  class_addmethod(c, M(dict_edclose), "edclose", A_CANT, 0);
  class_addmethod(c, M(dict_okclose), "okclose", A_CANT, 0);
  class_addmethod(c, M(dict_getsyntax), "getsyntax", A_CANT, 0);
  class_addmethod(c, M(dict_assist), "assist", A_CANT, 0);
  class_register(gensym("box"), c);
  s_dict = c;
}

void make_dictwrap_class() {
  t_class *c = class_new("dictwrap", M(dict_new), M(dict_free), sizeof(t_dict_object), nullptr, A_GIMME, 0);
  c->c_flags |= 0x02;
  add_name_attr(c);
  class_addmethod(c, M(wrap_clear), "clear", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_clone), "clone", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_get_msg), "get", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_set), "set", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_getkeys), "getkeys", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_getnames), "getnames", A_GIMMERET, 0);
  // The workers are the same ones dict uses for import and export; just the message names differ.
  class_addmethod(c, M(wrap_deferred<run_import>), "import_json", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_deferred<run_export>), "export_json", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_deferred<run_pull>), "pull_from_coll", A_GIMMERET, 0);
  class_addmethod(c, M(wrap_deferred<run_push>), "push_to_coll", A_GIMMERET, 0);
  class_register(gensym("nobox"), c);
  s_dictwrap = c;
}

}  // namespace

namespace dict_impl {

t_symbol *sym_modified() {
  static t_symbol *const s = gensym("modified");
  return s;
}

// The magic number is compared before object_class is asked, because a symbol's s_thing, as read
// in dict_new, may point to something that is not an object of this kind.
bool is_dictionary(t_object *o) { return o && o->o_magic == QOR_OBJECT_MAGIC && object_class(o) == dictionary_class(); }
// Without the test of s_dictwrap, a question asked before registration would compare against a
// null class.
bool is_dictwrap(t_object *o) { return o && s_dictwrap && o->o_magic == QOR_OBJECT_MAGIC && object_class(o) == s_dictwrap; }
t_class *dictwrap_class() { return s_dictwrap; }

void notify_modified(t_dictionary *d) {
  if (d) object_notify(d, sym_modified(), nullptr);
}

// The destination comes first here but second in dictionary_clone_to_existing. The dst pointer
// stays the same, so its holders and its registration remain valid.
void replace_contents(t_dictionary *dst, t_dictionary *src) {
  if (dst && src) dictionary_clone_to_existing(src, dst);
}

}  // namespace dict_impl

void dictobj_initclass(void) {
  // s_dict doubles as the mark that registration has been done, so repeated calls do not register
  // the classes twice.
  if (s_dict) return;
  // The safe symbols of values that leave an outlet.
  gensym("<dictionary-object>");
  gensym("<atomarray-object>");
  gensym("<string-object>");
  gensym("<other-object>");
  gensym("dictwrap");
  make_dict_class();
  make_dictwrap_class();
}
